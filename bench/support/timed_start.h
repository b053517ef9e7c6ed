// Timing programs from their start: to their first frame (the start-up benchmarks) or to
// their end (a tool's whole run).
//
// A program under timing for its first frame says "shown" once its window has been drawn: on its
// standard output, or in a file that a program it starts writes to (the control panel's log). The
// clock runs from the spawn until that word arrives, not until the program ends. The sides of a
// figure start back to back within each round, in an order that rotates from round to round, so
// that the machine's drift falls on all of them alike; each side's time is taken over the first
// side's time of the same round.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/figure.h"

extern "C" char** environ;

namespace zorvex::bench {

using Clock = std::chrono::steady_clock;

// The environment of a timed program: entries, then this program's environment without its
// ZORVEX_ variables and QT_QPA_PLATFORM (which entries set as the figure wants them).
inline std::vector<std::string> StartEnvironment(std::vector<std::string> entries) {
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    if (!entry.starts_with("ZORVEX_") && !entry.starts_with("QT_QPA_PLATFORM=")) {
      entries.push_back(entry);
    }
  }
  return entries;
}

// A timed start: the milliseconds until "shown" (or the end), and what the program wrote on
// its standard output (all of it, read until it ended).
struct Shown {
  double ms = 0;
  std::string output;
};

// Starts program with args and env and times it until "shown": on its standard output, or,
// when shownIn names a file, written to that file after the start (it is created when
// missing). Nothing when the program cannot start, says nothing within 30 s, or does not end
// with exit code 0 (waited for after the clock has stopped).
inline std::optional<Shown> TimeToShown(const std::string& program,
                                        const std::vector<std::string>& args,
                                        const std::vector<std::string>& env,
                                        const std::filesystem::path& shownIn = {}) {
  // The file's end before the start: only what is written behind it counts.
  int watch = -1;
  std::streamoff seen = 0;
  if (!shownIn.empty()) {
    std::ofstream(shownIn, std::ios::app).flush();
    std::error_code ec;
    seen = static_cast<std::streamoff>(std::filesystem::file_size(shownIn, ec));
    watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || inotify_add_watch(watch, shownIn.c_str(), IN_MODIFY) < 0) return std::nullopt;
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) close(fd);
    }
  } closeWatch{watch};
  auto shownInFile = [&] {
    std::ifstream in(shownIn, std::ios::binary);
    in.seekg(seen);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("shown\n") != std::string::npos;
  };

  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envCopy = env;
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : envCopy) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto begin = Clock::now();
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::optional<double> ms;
  std::string text;
  bool ended = false;  // the program's output has ended
  const auto deadline = begin + std::chrono::seconds(30);
  while (!ms && Clock::now() < deadline) {
    pollfd p[2] = {{ended ? -1 : out[0], POLLIN, 0}, {watch, POLLIN, 0}};
    if (poll(p, 2, 100) <= 0) continue;
    const auto now = Clock::now();
    if (p[0].revents != 0) {
      char buf[256];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) {
        ended = true;
      } else {
        text.append(buf, static_cast<size_t>(n));
      }
      if (watch < 0 && text.find("shown") != std::string::npos)
        ms = ms.value_or(std::chrono::duration<double, std::milli>(now - begin).count());
    }
    if (watch >= 0 && p[1].revents != 0) {
      alignas(inotify_event) char events[4096];
      while (read(watch, events, sizeof events) > 0) {
      }
      if (shownInFile()) ms = std::chrono::duration<double, std::milli>(now - begin).count();
    }
    if (ended && watch < 0 && !ms) break;
  }
  if (!ms) kill(pid, SIGKILL);
  // The rest of the output, to its end.
  for (char buf[256];;) {
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!ms || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return Shown{*ms, text};
}

// Starts program with args and env and times it until it ends; its standard output is kept.
// Nothing when it cannot start, takes longer than 60 s (it is then killed) or does not end
// with the exit code expected.
inline std::optional<Shown> TimeToExit(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::vector<std::string>& env, int expectedExit = 0) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envCopy = env;
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : envCopy) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto begin = Clock::now();
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string text;
  const auto deadline = begin + std::chrono::seconds(60);
  bool timedOut = false;
  for (char buf[4096];;) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {
      if (Clock::now() < deadline) continue;
      timedOut = true;
      break;
    }
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
  if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != expectedExit) return std::nullopt;
  return Shown{ms, text};
}

// One side of a figure timed in rounds: how to start it once, timed (nothing when it failed).
struct StartSide {
  std::string name;
  std::function<std::optional<double>()> start;
  std::vector<double> samples;
};

// One unmeasured round (it warms the page cache for every side), then `rounds` rounds in
// which the sides start back to back in a rotating order. ratios[k] gets side k's time over
// side 0's, per round (ratios[0] stays empty). False, with a message, when a start failed.
inline bool RunRounds(const char* bench, std::vector<StartSide>& sides, int rounds,
                      std::vector<std::vector<double>>* ratios) {
  for (auto& side : sides) {
    if (!side.start()) {
      std::fprintf(stderr, "%s: %s failed\n", bench, side.name.c_str());
      return false;
    }
  }
  ratios->assign(sides.size(), {});
  for (int round = 0; round < rounds; ++round) {
    std::vector<double> times(sides.size());
    for (size_t k = 0; k < sides.size(); ++k) {
      const size_t at = (k + static_cast<size_t>(round)) % sides.size();
      auto ms = sides[at].start();
      if (!ms) {
        std::fprintf(stderr, "%s: %s failed\n", bench, sides[at].name.c_str());
        return false;
      }
      sides[at].samples.push_back(*ms);
      times[at] = *ms;
    }
    for (size_t k = 1; k < sides.size(); ++k) (*ratios)[k].push_back(times[k] / times[0]);
  }
  for (const auto& side : sides) {
    std::printf("%-24s median %.1f ms (%s)\n", side.name.c_str(), Median(side.samples),
                Spread(side.samples, "%.1f").c_str());
  }
  return true;
}

}  // namespace zorvex::bench
