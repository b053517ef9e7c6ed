# Store verbs: profiles, cards, publish.
list(APPEND ZORVEX_DATA_SOURCES zorvex-data/verb_stores.cpp zorvex-data/secret_line.cpp)
