#The user's stores (profiles, card settings), publishing the settings, gathering from files.
target_sources(zorvex_core PRIVATE stores.cpp store_files.cpp damaged_file.cpp gather_files.cpp
  publish.cpp)
