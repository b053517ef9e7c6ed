# The interception latency on the real SQLite registry and state broker, as a ratio to one
# committed registry write.
zorvex_add_bench(service_bench SOURCES service/interception_bench.cpp LIBS zorvex_service_logic)
