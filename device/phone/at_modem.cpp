/*
 * Emulates a voice-only AT modem on top of a radio model. Execute takes one command line, splits
 * it into basic, extended and dial commands, and answers each with framed lines, ending in OK or
 * in the first failing result. Settings made by commands (functionality, registration report mode,
 * operator format, tone duration) and the operator set through SetOperator shape later answers.
 * The radio advances to the caller's time before each line and before each Unsolicited poll.
 * Unsolicited drains the registration reports queued by SetOperator and +CFUN, and adds NO CARRIER
 * for a call that ended by itself. Accepted lines go into a bounded record.
 */
#include "device/phone/at_modem.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/base/text.h"
#include "platform/phone/phone.h"

namespace zorvex::phone {

using platform::FileTime;

namespace {

// Identification of the modem; the SIM is a test SIM of the test network 001 01.
constexpr const char* kManufacturer = "Orvane";
constexpr const char* kModel = "Zorvex AT modem";
constexpr const char* kRevision = "1.0";
constexpr const char* kSerial = "001010000000001";
constexpr const char* kSubscriber = "001010123456789";
// A SIM file the modem does not have (GET RESPONSE, READ BINARY ...): 6A 82 "file not found".
constexpr const char* kNoSuchFile = "+CRSM: 106,130";
constexpr const char* kNotAllowed = "+CME ERROR: 3";
// The single call this modem reports in +CLCC and accepts by id in +CHLD=1x.
constexpr int kCallId = 1;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The whole text must be a number: "" and "12a" give nullopt, and "-3" parses while "+5" does not.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The comma-separated arguments of a set command, quotes removed.
std::vector<std::string> Arguments(std::string_view args) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char c : args) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Every response line is framed with CR LF on both sides.
std::string Frame(const std::string& line) { return "\r\n" + line + "\r\n"; }

}  // namespace

AtModem::AtModem(FileTime start, Radio::Percent percent, Radio::Log log)
    : start_(start), radio_(state_, calls_, std::move(percent), std::move(log)) {
  radio_.Start();
}

// Each entry carries the time since start_ divided by 10000 (milliseconds for 100 ns file time),
// with times before start_ clamped to 0. Past kMaxRecord the oldest entries go first, and dropped_
// counts them.
void AtModem::Remember(std::string text, FileTime now) {
  record_.push_back(
      {static_cast<uint64_t>(std::max<FileTime>(now - start_, 0) / 10000), std::move(text)});
  while (record_.size() > kMaxRecord) {
    record_.pop_front();
    ++dropped_;
  }
}

bool AtModem::SetOperator(std::u16string_view mccMnc) {
  // An empty code is accepted and clears the operator.
  if (!mccMnc.empty() && !platform::IsOperatorCode(mccMnc)) return false;
  bool was = Registered();
  std::u16string before = operator_;
  operator_ = mccMnc;
  radio_.SetNetwork(mccMnc);
  // A new registration state or another network: the host asks for the operator again.
  if (registrationMode_ > 0 && (was != Registered() || before != operator_)) {
    // Queued only when reports are switched on (mode 1 or 2) and the registration or the operator
    // actually changed.
    pendingReports_ += Frame(RegistrationLine(true));
  }
  return true;
}

// Example: in mode 2 while registered, the answer to a read is +CREG: 2,1,"0001","0001", while the
// unsolicited form leaves out the mode: +CREG: 1,"0001","0001".
std::string AtModem::RegistrationLine(bool unsolicited) const {
  std::string stat = Registered() ? "1" : "0";
  std::string line = "+CREG: ";
  if (!unsolicited) line += std::to_string(registrationMode_) + ",";
  line += stat;
  if (registrationMode_ == 2 && Registered()) line += ",\"0001\",\"0001\"";
  return line;
}

std::string AtModem::Execute(std::string_view line, FileTime now) {
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == '\n' || line.front() == ' ')) line.remove_prefix(1);
  // A blank line gets no answer at all, not even OK.
  if (line.empty()) return {};
  radio_.Advance(now);
  std::string upper = Upper(line);
  // The "AT" prefix is matched in any case. Other lines are recorded and answered with ERROR.
  if (upper.rfind("AT", 0) != 0) {
    Remember(std::string(line), now);
    return Frame("ERROR");
  }

  std::string out;
  std::string_view rest = std::string_view(line).substr(2);
  // Ensures that a line with several commands is recorded once.
  bool remembered = false;
  auto rememberLine = [&] {
    if (!remembered) Remember(std::string(line), now);
    remembered = true;
  };
  while (!rest.empty()) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(rest.front())));
    Reply reply;
    if (c == 'D') {
      // A dial command takes the rest of the line, its ";" (a voice call) included.
      rememberLine();
      reply = Dial(rest.substr(1), now);
      rest = {};
    } else if (c == '+' || c == '%' || c == '^' || c == '*' || c == '$') {
      // The name is the prefix character followed by alphanumerics, in upper case. "=?" means
      // test, "?" means read, and "=" means set, with arguments up to a ';' outside quotes;
      // anything else is exec. For example, AT+CREG=2;+COPS? runs +CREG as set with "2", then
      // +COPS as read.
      size_t end = 1;
      while (end < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[end])))) ++end;
      std::string name = Upper(rest.substr(0, end));
      Kind kind = Kind::Exec;
      std::string args;
      size_t next = end;
      if (rest.substr(end, 2) == "=?") {
        kind = Kind::Test;
        next = end + 2;
      } else if (end < rest.size() && rest[end] == '?') {
        kind = Kind::Read;
        next = end + 1;
      } else if (end < rest.size() && rest[end] == '=') {
        kind = Kind::Set;
        bool quoted = false;
        next = end + 1;
        while (next < rest.size() && (quoted || rest[next] != ';')) {
          if (rest[next] == '"') quoted = !quoted;
          args += rest[next++];
        }
      }
      if (name == "+VTS" && kind == Kind::Set) {
        // A tone command is recorded as "tone X", not as the raw line.
        Remember("tone " + Arguments(args)[0], now);
      } else {
        rememberLine();
      }
      reply = Extended(name, kind, args, now);
      rest = rest.substr(std::min(next, rest.size()));
      if (!rest.empty() && rest.front() == ';') rest.remove_prefix(1);
    } else {
      // A basic command is one letter, or '&' plus one character, followed by optional digits,
      // which default to 0. For example, ATE0V1 runs E with 0 and then V with 1.
      rememberLine();
      size_t end = 1;
      if (c == '&' && rest.size() > 1) end = 2;
      size_t digits = end;
      while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) {
        ++digits;
      }
      int value = Number(rest.substr(end, digits - end)).value_or(0);
      reply = Basic(c, value, now);
      rest = rest.substr(digits);
      if (!rest.empty() && rest.front() == ';') rest.remove_prefix(1);
    }
    for (const auto& l : reply.lines) out += Frame(l);
    // The first result other than OK ends the line: the remaining commands never run, and the
    // lines gathered so far are kept.
    if (reply.final != "OK") return out + Frame(reply.final);
  }
  return out + Frame("OK");
}

std::string AtModem::Unsolicited(FileTime now) {
  radio_.Advance(now);
  std::string out = std::move(pendingReports_);
  pendingReports_.clear();
  // The call ended without the host asking (it never connected): the host asks for the list.
  if (callUp_ && radio_.Status().state == platform::CallState::Idle) {
    callUp_ = false;
    out += Frame("NO CARRIER");
  }
  return out;
}

AtModem::Reply AtModem::Dial(std::string_view text, FileTime now) {
  std::string number(text);
  bool voice = !number.empty() && number.back() == ';';
  if (voice) number.pop_back();
  // CLIR and CUG modifiers of the dial string say nothing about the number.
  std::erase_if(number, [](char c) { return c == 'I' || c == 'i' || c == 'G' || c == 'g'; });
  if (!voice) return {{}, "NO CARRIER"};  // data calls are not offered
  if (!Registered() || refuseCalls_) return {{}, "NO CARRIER"};
  if (radio_.Dial(platform::Utf8ToUtf16(number), now) != platform::kPhoneOk) {
    return {{}, "NO CARRIER"};
  }
  callUp_ = true;
  return {};
}

AtModem::Reply AtModem::HangUp(FileTime now) {
  callUp_ = false;
  radio_.HangUp(now);
  return {};
}

// E, V, Q, Z and '&' settings are accepted without effect, so echo and result format never change;
// unknown letters give ERROR.
AtModem::Reply AtModem::Basic(char command, int value, FileTime now) {
  switch (command) {
    case 'H':
      return HangUp(now);
    case 'A':
      return {{}, "NO CARRIER"};  // nobody ever calls this modem
    case 'E':
    case 'V':
    case 'Q':
    case 'Z':
    case '&':
      (void)value;
      return {};
    default:
      return {{}, "ERROR"};
  }
}

AtModem::Reply AtModem::Extended(const std::string& name, Kind kind, const std::string& args,
                                 FileTime now) {
  auto argv = Arguments(args);
  auto first = [&]() { return Number(argv[0]); };

  if (name == "+CFUN") {
    if (kind == Kind::Read) return {{"+CFUN: " + std::to_string(functionality_)}};
    if (kind == Kind::Test) return {{"+CFUN: (0,1,4),(0-1)"}};
    if (kind == Kind::Set) {
      auto f = first();
      // Only 0, 1 and 4 are accepted. Leaving full functionality hangs up any call, and a report
      // is queued if the registration state reads differently afterwards.
      if (!f || (*f != 0 && *f != 1 && *f != 4)) return {{}, kNotAllowed};
      bool was = Registered();
      functionality_ = *f;
      if (functionality_ != 1 && radio_.Status().state != platform::CallState::Idle) HangUp(now);
      if (registrationMode_ > 0 && was != Registered()) {
        pendingReports_ += Frame(RegistrationLine(true));
      }
    }
    return {};
  }
  if (name == "+CPIN") {
    if (kind == Kind::Read) return {{"+CPIN: READY"}};
    return {};
  }
  if (name == "+SIMSTATE") return {{"+SIMSTATE: 1"}};
  if (name == "+CIMI") return {{kSubscriber}};
  if (name == "+CGMI") return {{kManufacturer}};
  if (name == "+CGMM") return {{kModel}};
  if (name == "+CGMR") return {{kRevision}};
  if (name == "+CGSN") return {{kSerial}};
  if (name == "+GCAP") return {{"+GCAP: +CGSM"}};
  if (name == "+CRSM") return {{kNoSuchFile}};
  if (name == "+CSQ") return {{Registered() ? "+CSQ: 20,99" : "+CSQ: 99,99"}};
  if (name == "+CREG") {
    if (kind == Kind::Test) return {{"+CREG: (0-2)"}};
    if (kind == Kind::Read) return {{RegistrationLine(false)}};
    if (kind == Kind::Set) {
      auto n = first();
      // Only modes 0 to 2 are accepted.
      if (!n || *n < 0 || *n > 2) return {{}, kNotAllowed};
      registrationMode_ = *n;
    }
    return {};
  }
  if (name == "+COPS") {
    std::string code = platform::Utf16ToUtf8(operator_);
    if (kind == Kind::Test) {
      if (!Registered()) return {{"+COPS: ,,(0-4),(0-2)"}};
      return {
          {"+COPS: (2,\"Network " + code + "\",\"" + code + "\",\"" + code + "\"),,(0-4),(0-2)"}};
    }
    if (kind == Kind::Read) {
      if (!Registered()) return {{"+COPS: 0"}};
      // Format 2 gives the bare code; any other format gives "Network " plus the code.
      std::string name = operatorFormat_ == 2 ? code : "Network " + code;
      return {{"+COPS: 0," + std::to_string(operatorFormat_) + ",\"" + name + "\""}};
    }
    if (kind == Kind::Set) {
      auto mode = first();
      if (!mode) return {{}, kNotAllowed};
      // Only mode 3 changes anything (the format). Other modes are accepted and ignored.
      if (*mode == 3) {
        auto format = argv.size() > 1 ? Number(argv[1]) : std::nullopt;
        if (!format || *format < 0 || *format > 2) return {{}, kNotAllowed};
        operatorFormat_ = *format;
      }
    }
    return {};
  }
  if (name == "+CLCC") {
    auto s = radio_.Status();
    // Without a call the list has no lines. Otherwise stat is 0 while Talking and 2 for any other
    // state; for example, "+4930" is reported as "4930" with type 145.
    if (s.state == platform::CallState::Idle) return {};
    // A "+" number travels as its digits with type 145 (international).
    std::string number = platform::Utf16ToUtf8(s.number);
    int type = 129;
    if (!number.empty() && number.front() == '+') {
      number.erase(0, 1);
      type = 145;
    }
    int stat = s.state == platform::CallState::Talking ? 0 : 2;
    return {{"+CLCC: " + std::to_string(kCallId) + ",0," + std::to_string(stat) + ",0,0,\"" +
             number + "\"," + std::to_string(type)}};
  }
  if (name == "+CHUP") return HangUp(now);
  if (name == "+CHLD") {
    if (kind == Kind::Test) return {{"+CHLD: (0,1,1x,2,2x,3,4)"}};
    // Releasing all active calls, or our one call by its id, ends it; the rest holds nothing.
    if (kind == Kind::Set && (args == "1" || args == "1" + std::to_string(kCallId))) {
      return HangUp(now);
    }
    return {};
  }
  if (name == "+VTS") {
    if (kind != Kind::Set) return {{}, kNotAllowed};
    // Exactly one tone character per command; a bad character or a refusal by the radio both give
    // CME error 3.
    std::string tone = argv[0];
    if (tone.size() != 1 || !platform::IsToneCharacter(static_cast<char16_t>(tone[0]))) {
      return {{}, kNotAllowed};
    }
    if (radio_.SendTones(platform::Utf8ToUtf16(tone), now) != platform::kPhoneOk) {
      return {{}, kNotAllowed};
    }
    return {};
  }
  if (name == "+VTD") {
    if (kind == Kind::Read) return {{"+VTD: " + std::to_string(toneDuration_)}};
    if (kind == Kind::Set) {
      auto n = first();
      // Stored in the range 0..255 and read back by +VTD?; nothing here passes it on to the radio.
      if (!n || *n < 0 || *n > 255) return {{}, kNotAllowed};
      toneDuration_ = *n;
    }
    return {};
  }
  // Everything else a host switches on or asks for at start (caller id, supplementary
  // service notes, character set ...) is accepted without an answer.
  return {};
}

}  // namespace zorvex::phone
