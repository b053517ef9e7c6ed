/*
 * Starts a program with posix_spawn, its stdout and stderr each sent into a pipe, and collects
 * what it writes. Pump is the only place that reads the pipes. ReadLine and Wait both call Pump in
 * a loop until they have a result or the deadline passes. Each pipe's descriptor is set to -1 once
 * it reaches EOF, and that -1 is what ends those loops. Run puts these together: it waits, kills
 * the child at the deadline, and returns the code and output.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zorvex::test {
namespace {

// Clamps a passed deadline to 0, so poll is never handed a negative timeout, which would mean
// waiting forever.
int MsUntil(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env) {
  // Keys are unique here, so if a name appears twice in environ, the later entry wins.
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    // An empty value removes the variable, so a test cannot set a variable to the empty string.
    if (v.empty()) {
      merged.erase(k);
    } else {
      merged[k] = v;
    }
  }
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : merged) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // The copies give posix_spawn the non-const char pointers it takes, and they stay alive until
  // the call returns.
  std::vector<std::string> argCopy = argv;
  for (auto& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);

  int outPipe[2], errPipe[2];
  // O_CLOEXEC keeps the pipe ends out of the child; only the dup2 targets, fds 1 and 2, are
  // inherited.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // The program is found by argv[0] alone (not posix_spawnp), so it must be a path, not a name to
  // search in PATH.
  int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write ends, or a read would never see EOF after the child exits.
  close(outPipe[1]);
  close(errPipe[1]);
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  if (rc != 0) {
    close(outFd_);
    close(errFd_);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
}

ChildProcess::~ChildProcess() {
  // Kills and reaps a child that was never waited for, so no zombie is left behind.
  if (!exit_) {
    Kill();
    waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

void ChildProcess::Pump(int timeoutMs) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  // On a timeout or a poll error, nothing is read this round.
  if (poll(fds, 2, timeoutMs) <= 0) return;
  char buf[4096];
  for (int i = 0; i < 2; ++i) {
    // POLLHUP counts too, so a closed pipe is read once more, returns 0, and is marked done. An fd
    // of -1 is ignored by poll.
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = read(fds[i].fd, buf, sizeof buf);
    if (n > 0) {
      (i == 0 ? out_ : err_).append(buf, n);
    } else if (n == 0) {
      // Setting the fd to -1 is what ReadLine and Wait test to know that the stream has ended.
      close(fds[i].fd);
      (i == 0 ? outFd_ : errFd_) = -1;
    }
  }
}

std::optional<std::string> ChildProcess::ReadLine(Deadline deadline) {
  for (;;) {
    // out_ is never trimmed, so out() still holds every line. lineStart_ only marks what ReadLine
    // has already handed out.
    auto nl = out_.find('\n', lineStart_);
    if (nl != std::string::npos) {
      std::string line = out_.substr(lineStart_, nl - lineStart_);
      lineStart_ = nl + 1;
      return line;
    }
    // Output left after the last newline is never returned as a line.
    if (outFd_ < 0 || MsUntil(deadline) == 0) return std::nullopt;
    Pump(MsUntil(deadline));
  }
}

std::optional<int> ChildProcess::Wait(Deadline deadline) {
  while (!exit_) {
    int status;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // A signal death maps to 128 + signal; for example, SIGKILL (9) gives 137.
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (MsUntil(deadline) == 0) return std::nullopt;
    if (outFd_ >= 0 || errFd_ >= 0) {
      // Reading while waiting keeps the child from blocking on a full pipe. The 10 ms cap means
      // waitpid is checked again soon.
      Pump(std::min(MsUntil(deadline), 10));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // polling for the exit
    }
  }
  while (outFd_ >= 0 || errFd_ >= 0) Pump(1000);  // the rest of the output
  return exit_;
}

void ChildProcess::Kill() {
  // Once the child has been reaped, its pid may belong to another process, so it is not signalled.
  if (!exit_) kill(pid_, SIGKILL);
}

RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              Deadline deadline) {
  ChildProcess child(argv, env);
  auto code = child.Wait(deadline);
  RunResult r;
  // At the deadline, the child is killed and waited for again so that it is reaped and its output
  // drained. r.code stays -1 because it comes from the first Wait.
  if (!code) {
    child.Kill();
    child.Wait(After(kPatience));
  }
  r.code = code.value_or(-1);
  r.out = child.out();
  r.err = child.err();
  return r;
}

}  // namespace zorvex::test
