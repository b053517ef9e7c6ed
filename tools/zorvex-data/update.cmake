# Update verbs: update-keygen, update-publish (the index format lives with the update tool).
list(APPEND ZORVEX_DATA_SOURCES zorvex-data/verb_update.cpp)
list(APPEND ZORVEX_DATA_LIBS zorvex_update_index)
