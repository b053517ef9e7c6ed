# Dialing verbs: classify, compose, sequence.
list(APPEND ZORVEX_DATA_SOURCES zorvex-data/verb_dialing.cpp)
