# Secrets: authenticated encryption of the user's PIN under a per-user key (libsodium).
target_sources(zorvex_platform PRIVATE secrets_sodium.cpp)
target_link_libraries(zorvex_platform PRIVATE PkgConfig::SODIUM)
