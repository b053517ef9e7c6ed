#include "tools/zorvex-data/secret_line.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace zorvex::data_tool {

namespace {

// Echo off for the life of the object when fd is a terminal.
class NoEcho {
 public:
  explicit NoEcho(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    active_ = tcsetattr(fd_, TCSANOW, &quiet) == 0;
  }
  ~NoEcho() {
    if (active_) tcsetattr(fd_, TCSANOW, &saved_);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace

bool ReadSecretLine(const std::string& prompt, std::string* line, std::string* error) {
  line->clear();
  const bool terminal = isatty(STDIN_FILENO) != 0;
  std::optional<NoEcho> quiet;
  if (terminal) {
    // Echo goes off before the prompt shows, so that nothing typed after it is echoed. The
    // prompt goes where the person looks, even when stdout is redirected.
    quiet.emplace(STDIN_FILENO);
    (void)!write(STDERR_FILENO, prompt.data(), prompt.size());
  }
  bool any = false;
  for (;;) {
    char c = 0;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::string("cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    any = true;
    if (c == '\n') break;
    *line += c;
  }
  if (!any) {
    *error = "no line on standard input";
    return false;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

}  // namespace zorvex::data_tool
