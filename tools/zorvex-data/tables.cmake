# Table verbs: scramble, unscramble, check, dump.
list(APPEND ZORVEX_DATA_SOURCES zorvex-data/verb_tables.cpp)
