// The AT modem: the simulated radio behind the command interface of 3GPP TS 27.007, as a
// modem daemon's "phonesim" driver speaks to a modem over TCP. It answers what that driver
// sends to bring a modem up (power, SIM state, identification), to register (+CREG, +COPS)
// and to make calls (ATD, +CHUP, +CLCC, +VTS), and reports what the network does unasked:
// "NO CARRIER" when a call ends on its own, "+CREG:" when the operator changes.
//
// Every command and every tone it receives goes into its record with the time in ms since
// the modem started. The record holds the tones of a card call, the PIN among them: it lives
// in memory only, and only its owner hands it out.
//
// Not safe for concurrent use; the modem program serialises calls.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/phone/radio.h"
#include "platform/base/clock.h"
#include "platform/calllog/memory_calllog.h"
#include "platform/registry/memory_registry.h"

namespace zorvex::phone {

struct ModemRecordEntry {
  uint64_t ms = 0;   // since the modem started
  std::string text;  // the command line as received, or "tone D" for each tone
};

class AtModem {
 public:
  // The oldest entries go when the record holds more than this.
  static constexpr size_t kMaxRecord = 100000;

  // start: the time the record counts from. percent: a random number 0-99 per call (the
  // radio's failure chance).
  AtModem(platform::FileTime start, Radio::Percent percent, Radio::Log log);

  // The answer to one command line (without its "\r"): information lines and the final
  // result, each framed as "\r\nTEXT\r\n". Empty lines get no answer.
  std::string Execute(std::string_view line, platform::FileTime now);
  // What the modem reports unasked by `now`, framed like an answer; empty when nothing.
  std::string Unsolicited(platform::FileTime now);
  // When Unsolicited next may have something to say; nullopt when only a command can move.
  std::optional<platform::FileTime> NextEvent() const { return radio_.NextEvent(); }

  // The operator the modem is registered with (MCC+MNC), or empty: not registered. False
  // for anything but 5 or 6 digits.
  bool SetOperator(std::u16string_view mccMnc);
  std::u16string Operator() const { return operator_; }
  // Every ATD is answered "NO CARRIER" while on, as a network that bars calls does.
  void SetRefuseCalls(bool refuse) { refuseCalls_ = refuse; }
  bool RefusesCalls() const { return refuseCalls_; }
  void Configure(const RadioSettings& settings) { radio_.Configure(settings); }
  const RadioSettings& Settings() const { return radio_.settings(); }

  const std::deque<ModemRecordEntry>& Record() const { return record_; }
  // Entries dropped from the front so far: entry i of Record() is number dropped + i.
  uint64_t RecordDropped() const { return dropped_; }

  platform::PhoneStatus CallStatus() const { return radio_.Status(); }

 private:
  struct Reply {
    std::vector<std::string> lines;
    std::string final = "OK";
  };
  enum class Kind { Exec, Read, Test, Set };

  Reply Dial(std::string_view number, platform::FileTime now);
  Reply Extended(const std::string& name, Kind kind, const std::string& args,
                 platform::FileTime now);
  Reply Basic(char command, int value, platform::FileTime now);
  Reply HangUp(platform::FileTime now);
  std::string RegistrationLine(bool unsolicited) const;
  bool Registered() const { return !operator_.empty() && functionality_ == 1; }
  void Remember(std::string text, platform::FileTime now);

  platform::FileTime start_;
  platform::MemoryRegistry state_;  // the radio's own state values; the device never sees them
  platform::MemoryCallLog calls_;
  Radio radio_;
  std::u16string operator_;
  bool refuseCalls_ = false;
  bool callUp_ = false;       // a call the network may end: its end is reported
  int functionality_ = 4;     // +CFUN: radio off until the host asks for full functionality
  int registrationMode_ = 0;  // +CREG=n
  int operatorFormat_ = 0;    // +COPS=3,n
  int toneDuration_ = 1;      // +VTD, in tenths of a second
  std::string pendingReports_;
  std::deque<ModemRecordEntry> record_;
  uint64_t dropped_ = 0;
};

}  // namespace zorvex::phone
