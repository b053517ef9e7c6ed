/*
 * Frames the phone protocol: it joins and splits tab-separated fields, builds answer lines, and
 * maps a PhoneStatus to and from its six fields. Ask makes one round trip: it checks the fields,
 * connects, checks that the peer is the same user, writes one line, reads one line, and closes.
 * Then it sorts the answer into a code, its fields and an error text.
 */
#include "platform/phone/phone_protocol.h"

#include <unistd.h>

#include <charconv>

#include "platform/base/text.h"

namespace zorvex::platform::phone_wire {

namespace {

// The whole text must be a decimal int: "12" gives 12, while "12x", "" or an out-of-range number
// give the fallback.
int ParseInt(const std::string& text, int fallback) {
  int v = fallback;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return (ec == std::errc() && ptr == text.data() + text.size()) ? v : fallback;
}

}  // namespace

std::filesystem::path SocketPath(const Device& device) { return device.RunDir() / "phone.sock"; }
std::filesystem::path PidPath(const Device& device) { return device.RunDir() / "phone.pid"; }

std::string Join(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += '\t';
    out += fields[i];
  }
  return out;
}

std::vector<std::string> Split(std::string_view line) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    // A final piece without a tab takes the rest, so "a\t\tb" gives "a", "", "b", and "" gives one
    // empty field; fields[0] in Ask therefore always exists.
    out.emplace_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return out;
}

bool FitsField(std::string_view text) {
  // The explicit length 4 keeps the NUL in the set.
  return text.find_first_of(std::string_view("\t\n\r\0", 4)) == std::string_view::npos;
}

std::string OkLine(const std::vector<std::string>& fields) {
  std::vector<std::string> all{"ok"};
  all.insert(all.end(), fields.begin(), fields.end());
  return Join(all);
}

std::string ErrorLine(int32_t code, std::string_view text) {
  std::string clean(text);
  for (char& c : clean) {
    // Tabs and line breaks become spaces so the text stays one field.
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return Join({"err", std::to_string(code), clean});
}

std::vector<std::string> EncodeStatus(const PhoneStatus& s) {
  // The field order must match DecodeStatus.
  return {
      std::string(CallStateName(s.state)),  Utf16ToUtf8(s.number),  std::to_string(s.tonesLeft),
      std::string(ToneWaitName(s.waiting)), Utf16ToUtf8(s.network), std::to_string(s.endRequests)};
}

std::optional<PhoneStatus> DecodeStatus(const std::vector<std::string>& f) {
  if (f.size() != 6) return std::nullopt;
  PhoneStatus s;
  if (f[0] == "idle") {
    s.state = CallState::Idle;
  } else if (f[0] == "calling") {
    s.state = CallState::Calling;
  } else if (f[0] == "talking") {
    s.state = CallState::Talking;
  } else {
    return std::nullopt;
  }
  s.number = Utf8ToUtf16(f[1]);
  // The -1 fallback makes an unreadable or negative count refuse the whole status.
  int tones = ParseInt(f[2], -1);
  if (tones < 0) return std::nullopt;
  s.tonesLeft = static_cast<uint32_t>(tones);
  if (f[3] == "none") {
    s.waiting = ToneWait::None;
  } else if (f[3] == "pause") {
    s.waiting = ToneWait::Pause;
  } else if (f[3] == "continue") {
    s.waiting = ToneWait::Continue;
  } else {
    return std::nullopt;
  }
  s.network = Utf8ToUtf16(f[4]);
  int ends = ParseInt(f[5], -1);
  if (ends < 0) return std::nullopt;
  s.endRequests = static_cast<uint32_t>(ends);
  return s;
}

Answer Ask(const std::filesystem::path& socketPath, const std::vector<std::string>& request) {
  Answer answer;
  for (const auto& f : request) {
    // Every field is checked before connecting, so a bad request never reaches the phone.
    if (!FitsField(f)) {
      answer.code = kPhoneBadRequest;
      answer.error = "a request field holds a tab, line break or NUL";
      return answer;
    }
  }
  int fd = ipc::Connect(socketPath, nullptr);
  if (fd < 0) {
    answer.error = "the phone is not running (" + socketPath.string() + ")";
    return answer;
  }
  // With I/O timeouts set, a stuck phone ends as "did not answer" instead of blocking.
  ipc::SetIoTimeouts(fd, kIoTimeoutMs);
  std::optional<std::string> line;
  if (!ipc::PeerIsSameUser(fd)) {
    answer.error = "the phone socket belongs to another user";
  } else if (!ipc::WriteLine(fd, Join(request)) || !(line = ipc::ReadLine(fd))) {
    answer.error = "the phone did not answer";
  }
  ::close(fd);
  // Without an answer line, the code stays kPhoneUnavailable.
  if (!line) return answer;

  auto fields = Split(*line);
  if (fields[0] == "ok") {
    answer.code = kPhoneOk;
    answer.fields.assign(fields.begin() + 1, fields.end());
  } else if (fields[0] == "err" && fields.size() == 3) {
    answer.code = ParseInt(fields[1], kPhoneUnavailable);
    // A non-negative or unreadable code becomes kPhoneUnavailable: "err\t0\tx" gives -4, so an
    // error never reads as success.
    if (answer.code >= 0) answer.code = kPhoneUnavailable;
    answer.error = fields[2];
  } else {
    answer.error = "the phone answered something unreadable";
  }
  return answer;
}

}  // namespace zorvex::platform::phone_wire
