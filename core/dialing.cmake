#Dialing : the sequence, classification and composition, network detection.
target_sources(zorvex_core PRIVATE dialing.cpp network.cpp sequence.cpp)
