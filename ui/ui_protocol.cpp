#include "ui/ui_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace zorvex::platform::ui {

std::string EncodeFields(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += '\t';
    for (char c : fields[i]) {
      switch (c) {
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\\':
          out += "\\\\";
          break;
        default:
          out += c;
      }
    }
  }
  return out;
}

std::vector<std::string> DecodeFields(std::string_view line) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      char e = line[++i];
      fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::filesystem::path UiSocketPath(const std::filesystem::path& runDir, int pid) {
  return runDir / ("ui-" + std::to_string(pid) + ".sock");
}

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

}  // namespace

UiReply UiRequest(const std::filesystem::path& socketPath, const std::vector<std::string>& fields,
                  int timeoutMs) {
  UiReply reply;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = socketPath.string();
  if (path.size() >= sizeof(addr.sun_path)) {
    reply.error = "socket path too long: " + path;
    return reply;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  Fd s{socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0 || connect(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    reply.error = "cannot reach " + path + ": " + std::strerror(errno);
    return reply;
  }
  std::string request = EncodeFields(fields) + "\n";
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (size_t sent = 0; sent < request.size();) {
    ssize_t n = send(s.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      reply.error = "cannot send to " + path;
      return reply;
    }
    sent += static_cast<size_t>(n);
  }
  shutdown(s.fd, SHUT_WR);
  std::string answer;
  char buf[4096];
  for (;;) {
    pollfd p{s.fd, POLLIN, 0};
    int r = poll(&p, 1, MsLeft(deadline));
    if (r == 0) {
      reply.error = "no answer from " + path + " in time";
      return reply;
    }
    if (r < 0 && errno == EINTR) continue;
    ssize_t n = recv(s.fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  size_t eol = answer.find('\n');
  std::string head = answer.substr(0, eol);
  reply.payload = eol == std::string::npos ? "" : answer.substr(eol + 1);
  auto status = DecodeFields(head);
  if (status[0] == "ok") {
    reply.ok = true;
  } else {
    reply.error = status.size() > 1 ? status[1] : "malformed answer from " + path;
  }
  return reply;
}

}  // namespace zorvex::platform::ui
