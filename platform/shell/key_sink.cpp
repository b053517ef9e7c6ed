#include "platform/shell/key_sink.h"

#include <atomic>

namespace zorvex::platform {

namespace {
std::atomic<KeySink*> processSink{nullptr};
}  // namespace

void SetProcessKeySink(KeySink* sink) { processSink.store(sink); }
KeySink* ProcessKeySink() { return processSink.load(); }

}  // namespace zorvex::platform
