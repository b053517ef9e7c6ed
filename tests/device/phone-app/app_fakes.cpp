/*
 * Fakes standing in for the phone and for program and library loading in the phone application's
 * tests. ScriptedPhone records each request and answers with whatever status the test set, except
 * that a successful MakeCall puts it into the calling state. FakeProcesses never starts a program;
 * for a name in its set it returns a library whose single export logs the class and interface id
 * bytes into the shared Probe, types the probe's text into the foreground window through the
 * process's key sink, and refuses the object.
 */
#include "tests/device/phone-app/app_fakes.h"

#include <cstring>

#include "platform/shell/key_sink.h"

namespace zorvex::test {

namespace {

using phone_app::ClassIdBytes;
using phone_app::kGetClassObjectExport;
using platform::CallState;

// Copies sizeof(ClassIdBytes) raw bytes, so the probe keeps them after the caller's id is gone.
std::vector<uint8_t> Bytes(const ClassIdBytes* id) {
  const auto* p = reinterpret_cast<const uint8_t*>(id);
  return {p, p + sizeof(ClassIdBytes)};
}

int32_t FakeGetClassObject(const ClassIdBytes* classId, const ClassIdBytes* interfaceId,
                           void** object) {
  ExtensionProbe& p = Probe();
  p.classIds.push_back(Bytes(classId));
  p.interfaceIds.push_back(Bytes(interfaceId));
  KeySink* sink = platform::ProcessKeySink();
  p.sinkBoundDuringCall = sink != nullptr;
  if (sink) {
    WindowHandle window = sink->ForegroundWindow();
    // Sent while the export is still running, so a test sees whether keys reach the window during
    // the call.
    for (char16_t c : p.typeOnCall) sink->Send(window, kWmChar, c, 1);
  }
  *object = nullptr;
  // Always fails with a null object, whatever ids were asked for.
  return static_cast<int32_t>(0x80040111u);
}

class FakeLibrary : public platform::Library {
 public:
  void* FindExport(std::string_view name) override {
    if (name == kGetClassObjectExport) return reinterpret_cast<void*>(&FakeGetClassObject);
    return nullptr;
  }
};

}  // namespace

ExtensionProbe& Probe() {
  // Nothing here clears it, so entries from every call accumulate.
  static ExtensionProbe probe;
  return probe;
}

int32_t ScriptedPhone::MakeCall(std::u16string_view dialString) {
  calls.emplace_back(dialString);
  // A refused call is still recorded in calls but leaves status as it was.
  if (makeCallResult != platform::kPhoneOk) return makeCallResult;
  platform::PhoneStatus s;
  s.state = CallState::Calling;
  s.number = platform::DialedPart(dialString);
  // Counts only tone characters after the dialed part's length.
  for (char16_t c : dialString.substr(s.number.size())) s.tonesLeft += platform::IsToneCharacter(c);
  status = s;
  return platform::kPhoneOk;
}

int32_t ScriptedPhone::HangUp() {
  ++hangUps;
  status = platform::PhoneStatus{};
  return platform::kPhoneOk;
}

int32_t ScriptedPhone::Continue() {
  ++continues;
  return platform::kPhoneOk;
}

int32_t ScriptedPhone::SendTones(std::u16string_view t) {
  tones.emplace_back(t);
  return platform::kPhoneOk;
}

std::optional<platform::PhoneStatus> ScriptedPhone::Status() { return status; }

std::unique_ptr<platform::Process> FakeProcesses::Create(std::u16string_view, std::u16string_view,
                                                         std::string* error) {
  *error = "no programs here";
  return nullptr;
}

std::unique_ptr<platform::Library> FakeProcesses::LoadLibrary(std::u16string_view name,
                                                              std::u16string_view,
                                                              std::string* error) {
  // Recorded before the lookup, so names that miss appear too.
  loaded.emplace_back(name);
  auto it = libraries.find(std::u16string(name));
  if (it == libraries.end()) {
    *error = "no such library";
    return nullptr;
  }
  return std::make_unique<FakeLibrary>();
}

}  // namespace zorvex::test
