#include "platform/phone/phone_protocol.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/base/text.h"

namespace zorvex::platform::phone_wire {

namespace {

// A socket address for path. A path too long for sun_path is reached through an O_PATH
// descriptor of its directory (/proc/self/fd/N/name); *dirFd then holds it for the caller
// to close after bind or connect.
bool MakeAddress(const std::filesystem::path& path, sockaddr_un* addr, int* dirFd) {
  *dirFd = -1;
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  std::string p = path.string();
  if (p.size() >= sizeof(addr->sun_path)) {
    *dirFd = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*dirFd < 0) return false;
    p = "/proc/self/fd/" + std::to_string(*dirFd) + "/" + path.filename().string();
    if (p.size() >= sizeof(addr->sun_path)) return false;
  }
  std::memcpy(addr->sun_path, p.c_str(), p.size() + 1);
  return true;
}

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
    out.emplace_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return out;
}

bool FitsField(std::string_view text) {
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
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return Join({"err", std::to_string(code), clean});
}

std::vector<std::string> EncodeStatus(const PhoneStatus& s) {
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

void SetIoTimeouts(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

std::optional<std::string> ReadLine(int fd) {
  std::string line;
  char c;
  while (true) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    if (line.size() >= kMaxLine) return std::nullopt;
    line.push_back(c);
  }
}

bool WriteLine(int fd, std::string_view line) {
  std::string data(line);
  data += '\n';
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int ListenOn(const std::filesystem::path& socketPath, std::string* error) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::string("cannot create a socket: ") + std::strerror(errno);
    return -1;
  }
  sockaddr_un addr;
  int dirFd;
  bool ok = MakeAddress(socketPath, &addr, &dirFd);
  if (ok) {
    ::unlink(addr.sun_path);
    // Owner-only from the start: the socket takes its mode from the umask at bind time.
    mode_t old = ::umask(0077);
    ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(fd, 16) == 0;
    ::umask(old);
  }
  int saved = errno;
  if (dirFd >= 0) ::close(dirFd);
  if (!ok) {
    if (error) *error = "cannot listen on " + socketPath.string() + ": " + std::strerror(saved);
    ::close(fd);
    return -1;
  }
  return fd;
}

Answer Ask(const std::filesystem::path& socketPath, const std::vector<std::string>& request) {
  Answer answer;
  for (const auto& f : request) {
    if (!FitsField(f)) {
      answer.code = kPhoneBadRequest;
      answer.error = "a request field holds a tab, line break or NUL";
      return answer;
    }
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    answer.error = std::string("cannot create a socket: ") + std::strerror(errno);
    return answer;
  }
  sockaddr_un addr;
  int dirFd;
  bool connected = MakeAddress(socketPath, &addr, &dirFd) &&
                   ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  if (dirFd >= 0) ::close(dirFd);
  if (!connected) {
    answer.error = "the phone is not running (" + socketPath.string() + ")";
    ::close(fd);
    return answer;
  }
  SetIoTimeouts(fd, kIoTimeoutMs);
  std::optional<std::string> line;
  if (!PeerIsSameUser(fd)) {
    answer.error = "the phone socket belongs to another user";
  } else if (!WriteLine(fd, Join(request)) || !(line = ReadLine(fd))) {
    answer.error = "the phone did not answer";
  }
  ::close(fd);
  if (!line) return answer;

  auto fields = Split(*line);
  if (fields[0] == "ok") {
    answer.code = kPhoneOk;
    answer.fields.assign(fields.begin() + 1, fields.end());
  } else if (fields[0] == "err" && fields.size() == 3) {
    answer.code = ParseInt(fields[1], kPhoneUnavailable);
    if (answer.code >= 0) answer.code = kPhoneUnavailable;
    answer.error = fields[2];
  } else {
    answer.error = "the phone answered something unreadable";
  }
  return answer;
}

}  // namespace zorvex::platform::phone_wire
