// Fakes for the phone application's tests: a phone whose status the test sets, and libraries
// that record how the in-call menu called them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/phone-app/menu_extensions.h"
#include "platform/phone/phone.h"
#include "platform/process/process.h"

namespace zorvex::test {

// Records every request; its status is whatever the test says (MakeCall starts a call that is
// calling, as the radio does).
class ScriptedPhone : public platform::Phone {
 public:
  int32_t MakeCall(std::u16string_view dialString) override;
  int32_t KeyEvent(uint8_t, uint32_t) override { return platform::kPhoneOk; }
  int32_t HangUp() override;
  int32_t Continue() override;
  int32_t SendTones(std::u16string_view tones) override;
  int32_t SetNetworkOperator(std::u16string_view) override { return platform::kPhoneOk; }
  std::optional<platform::PhoneStatus> Status() override;
  std::string LastError() const override { return lastError; }

  std::optional<platform::PhoneStatus> status = platform::PhoneStatus{};
  int32_t makeCallResult = platform::kPhoneOk;
  std::string lastError;  // the phone's words for a refused request
  std::vector<std::u16string> calls;
  std::vector<std::u16string> tones;
  int hangUps = 0;
  int continues = 0;
};

// What the fake extension library saw.
struct ExtensionProbe {
  std::vector<std::vector<uint8_t>> classIds;  // the 16 bytes of each request
  std::vector<std::vector<uint8_t>> interfaceIds;
  bool sinkBoundDuringCall = false;
  std::u16string typeOnCall;  // typed into the foreground window through the process's sink
};
ExtensionProbe& Probe();

// Loads the fake extension library under any name in `libraries`; records every name asked.
class FakeProcesses : public platform::Processes {
 public:
  std::unique_ptr<platform::Process> Create(std::u16string_view, std::u16string_view,
                                            std::string* error) override;
  std::unique_ptr<platform::Library> LoadLibrary(std::u16string_view name,
                                                 std::u16string_view callerDirectory,
                                                 std::string* error) override;

  // Library name -> whether it exports the key-sink hook.
  std::set<std::u16string> libraries;
  std::vector<std::u16string> loaded;
};

}  // namespace zorvex::test
