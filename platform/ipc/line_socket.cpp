#include "platform/ipc/line_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zorvex::platform::ipc {

namespace {

// A socket address for path, and the directory descriptor that keeps a long one reachable.
class Address {
 public:
  // A path too long for sun_path is reached through an O_PATH descriptor of its directory
  // (/proc/self/fd/N/name), held until this address is gone: after bind or connect.
  explicit Address(const std::filesystem::path& path) {
    addr_.sun_family = AF_UNIX;
    std::string p = path.string();
    if (p.size() >= sizeof(addr_.sun_path)) {
      dirFd_ = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dirFd_ < 0) return;
      p = "/proc/self/fd/" + std::to_string(dirFd_) + "/" + path.filename().string();
      if (p.size() >= sizeof(addr_.sun_path)) {
        errno = ENAMETOOLONG;
        return;
      }
    }
    std::memcpy(addr_.sun_path, p.c_str(), p.size() + 1);
    ok_ = true;
  }
  ~Address() {
    if (dirFd_ >= 0) ::close(dirFd_);
  }
  Address(const Address&) = delete;
  Address& operator=(const Address&) = delete;

  bool ok() const { return ok_; }
  const char* path() const { return addr_.sun_path; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t size() const { return sizeof(addr_); }

 private:
  sockaddr_un addr_{};
  int dirFd_ = -1;
  bool ok_ = false;
};

std::string Why(const std::string& what, const std::filesystem::path& path, int err) {
  return what + " " + path.string() + ": " + std::strerror(err);
}

}  // namespace

int Listen(const std::filesystem::path& path, std::string* error, int backlog) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::string("cannot create a socket: ") + std::strerror(errno);
    return -1;
  }
  Address addr(path);
  // Owner-only from the start: the socket file takes the socket's own mode at bind (then the
  // umask), so no other user can ever connect in the moment after bind. The process's umask
  // is left alone: other threads may be creating files meanwhile.
  bool ok = addr.ok() && ::fchmod(fd, 0600) == 0;
  if (ok) {
    ::unlink(addr.path());
    ok = ::bind(fd, addr.get(), addr.size()) == 0 && ::listen(fd, backlog) == 0;
  }
  if (!ok) {
    if (error) *error = Why("cannot listen on", path, errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

int Connect(const std::filesystem::path& path, std::string* error) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::string("cannot create a socket: ") + std::strerror(errno);
    return -1;
  }
  Address addr(path);
  if (!addr.ok() || ::connect(fd, addr.get(), addr.size()) != 0) {
    if (error) *error = Why("cannot reach", path, errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

void SetIoTimeouts(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

std::optional<std::string> ReadLine(int fd, size_t maxLine) {
  std::string line;
  char c;
  while (true) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    if (line.size() >= maxLine) return std::nullopt;
    line.push_back(c);
  }
}

bool WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteLine(int fd, std::string_view line) {
  std::string data(line);
  data += '\n';
  return WriteAll(fd, data);
}

}  // namespace zorvex::platform::ipc
