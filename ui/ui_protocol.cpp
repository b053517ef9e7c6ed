/*
 * Encodes and decodes the line format, names each process's socket, and runs one client request. A
 * request connects, writes its line, half-closes, and reads until the server closes or the
 * deadline passes. It then splits the answer into a status line and a payload.
 */
#include "ui/ui_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/ipc/line_socket.h"

namespace zorvex::platform::ui {

std::string EncodeFields(const std::vector<std::string>& fields) {
  std::string out;
  // Backslash is escaped as well, so decoding cannot mistake it. A field holding a, a tab and b,
  // followed by the field c, becomes a, backslash, t, b, a real tab, then c.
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
  // Decoding starts with one field, so an empty line gives one empty field and never an empty
  // vector. An unknown escape keeps the escaped character, and a trailing lone backslash is kept
  // as is.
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

// Closes the socket on every return path of UiRequest.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // The result is clamped at 0, so polling after the deadline returns at once; a negative poll
  // timeout would wait without limit.
  return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

}  // namespace

UiReply UiRequest(const std::filesystem::path& socketPath, const std::vector<std::string>& fields,
                  int timeoutMs) {
  UiReply reply;
  std::string path = socketPath.string();
  Fd s{platform::ipc::Connect(socketPath, &reply.error)};
  if (s.fd < 0) return reply;
  std::string request = EncodeFields(fields) + "\n";
  // Only the poll calls below wait against this deadline.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (!platform::ipc::WriteAll(s.fd, request)) {
    reply.error = "cannot send to " + path;
    return reply;
  }
  // Half-closing the write side tells the server the request is complete, and the answer is then
  // read until the server closes.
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
    // recv returns 0 when the server closes; an error also ends the read, and whatever arrived so
    // far is parsed.
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  size_t eol = answer.find('\n');
  std::string head = answer.substr(0, eol);
  // An answer with no newline is all status line with an empty payload.
  reply.payload = eol == std::string::npos ? "" : answer.substr(eol + 1);
  auto status = DecodeFields(head);
  // status always has an element, since DecodeFields never returns an empty vector. An empty
  // answer therefore fails as malformed.
  if (status[0] == "ok") {
    reply.ok = true;
  } else {
    // error, a tab and a message gives that message. A lone status other than ok is reported as
    // malformed.
    reply.error = status.size() > 1 ? status[1] : "malformed answer from " + path;
  }
  return reply;
}

}  // namespace zorvex::platform::ui
