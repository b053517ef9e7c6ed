# Reference records: countries, networks, card providers, access numbers.
target_sources(zorvex_core PRIVATE record_types.cpp records.cpp)
