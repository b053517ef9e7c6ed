#include "platform/process/daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zorvex::platform {

int LockPidFile(const std::filesystem::path& path, const std::string& who, std::string* error) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot open " + path.string() + ": " + std::strerror(errno);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof(buf) - 1, 0);
    std::string pid = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "?";
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    *error = who + " is already running (pid " + (pid.empty() ? "?" : pid) + ")";
    ::close(fd);
    return -1;
  }
  if (::ftruncate(fd, 0) != 0) {
    *error = "cannot write " + path.string();
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WritePid(int pidFd) {
  std::string pid = std::to_string(::getpid()) + "\n";
  return ::pwrite(pidFd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
}

sigset_t MaskStopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  return stop;
}

int BlockStopSignals() {
  sigset_t stop = MaskStopSignals();
  ::signal(SIGPIPE, SIG_IGN);
  return ::signalfd(-1, &stop, SFD_CLOEXEC);
}

}  // namespace zorvex::platform
