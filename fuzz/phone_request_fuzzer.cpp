// Requests to the phone program's socket, as any process of the same user may send them: each
// input line is one request, split and answered by the radio in turn (time moving on), as the
// phone program does. Every answer is one line beginning "ok" or "err".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/phone/phone_server.h"
#include "device/phone/radio.h"
#include "fuzz/fuzz_check.h"
#include "platform/calllog/memory_calllog.h"
#include "platform/phone/phone_protocol.h"
#include "platform/registry/memory_registry.h"

using namespace zorvex;
namespace wire = platform::phone_wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::MemoryRegistry registry;
  platform::MemoryCallLog callLog;
  uint32_t percent = 0;
  phone::Radio radio(
      registry, callLog, [&percent] { return percent++ % 100; }, [](const std::string&) {});
  radio.Start();
  platform::FileTime now = 133'000'000'000'000'000;

  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (line.size() > wire::kMaxLine) continue;  // the socket refuses such a line

    std::string answer = phone::Answer(radio, wire::Split(line), now);
    fuzz::Check(answer.find('\n') == std::string::npos, "an answer is one line");
    auto fields = wire::Split(answer);
    fuzz::Check(!fields.empty() && (fields[0] == "ok" || fields[0] == "err"), "answer verb");
    now += 7'000'000;  // 0.7 s
    radio.Advance(now);
  }
  wire::DecodeStatus(wire::Split(std::string_view(reinterpret_cast<const char*>(data), size)));
  radio.Stop(now);
  return 0;
}
