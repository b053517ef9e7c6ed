// 'zorvex-data profiles add --pin-stdin' reads exactly one line of standard input, so that a
// script (or a block pasted into a shell) goes on after it; on a terminal it asks for the PIN
// and does not echo it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/firstrun/scratch.h"

// The child's environment is built from this one, with ZORVEX_DEVICE replaced.
extern char** environ;

namespace zorvex::test {
namespace {

namespace fs = std::filesystem;

// zorvex-data on the device with the given descriptors as stdin and stderr (stdout: /dev/null).
pid_t SpawnData(const fs::path& root, const std::vector<std::string>& args, int in, int err) {
  // argv[0] must be a full path, because posix_spawn, unlike posix_spawnp, does no PATH search.
  std::vector<std::string> argStrings{(kBuildBin / "zorvex-data").string()};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into argStrings, so argStrings must outlive the posix_spawn call.
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings{"ZORVEX_DEVICE=" + root.string()};
  for (char** e = environ; *e; ++e) {
    // Any inherited ZORVEX_DEVICE is dropped, so the one put first is the only one the child sees.
    if (std::string(*e).rfind("ZORVEX_DEVICE=", 0) != 0) envStrings.push_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The given descriptor becomes the child's fd 0; the caller keeps its own copy open.
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  pid_t pid = -1;
  // On failure pid is -1, which the tests' ASSERT_GT(pid, 0) catches.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  // Polls without blocking for up to 60 s. A child still running after that is killed and reaped,
  // so no zombie outlives the test, and the result is -1, the same as a death by signal.
  bool ended =
      WaitFor(std::chrono::seconds(60), [&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whatever can be read from fd within a short while.
std::string Drain(int fd, int waitMs) {
  std::string out;
  pollfd p{fd, POLLIN, 0};
  char buf[256];
  // Each poll waits up to waitMs for more data. The loop ends after a quiet period, at end of
  // file, or on a read error, as on a pty whose other side has closed.
  while (poll(&p, 1, waitMs) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

class PinStdinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.dir().empty());
    root_ = scratch_.dir() / "device";
    // The device must be created before the package can be installed on it, and both must succeed.
    ASSERT_EQ(scratch_.Run("zorvex-device", {"create"}, root_).exitCode, 0);
    ToolRun install = scratch_.Run(
        "zorvex-device", {"install", (fs::path(ZORVEX_BUILD_DIR) / "package").string()}, root_);
    ASSERT_EQ(install.exitCode, 0) << install.err;
  }
  std::vector<std::string> Add(const std::string& name) {
    // Only the name differs between calls, so the "Piped", "Typed" and "Refused" entries can be
    // told apart in profiles list.
    return {"profiles", "add",        "--name", name,         "--account",
            "123456",   "--provider", "1",      "--pin-stdin"};
  }

  Scratch scratch_;
  fs::path root_;
};

TEST_F(PinStdinTest, ReadsOneLineAndLeavesTheRestOfAScript) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string script = "4711\nzorvex-data cards list\nzorvex-device stop\n";
  ASSERT_EQ(write(fds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
  // The whole script is written and the write end closed before the spawn, so the child reads from
  // a pipe that ends; whatever it leaves unread stays there for Drain.
  close(fds[1]);
  pid_t pid = SpawnData(root_, Add("Piped"), fds[0], 2);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid), 0);
  // Only "4711\n" may be consumed. A tool that read ahead into a buffer would swallow the lines a
  // pasted block still needs.
  EXPECT_EQ(Drain(fds[0], 100), "zorvex-data cards list\nzorvex-device stop\n");
  close(fds[0]);

  // Nothing to read, or a line too long: refused, nothing added.
  struct Case {
    std::string input;
    int exit;
    std::string err;
  } cases[] = {{"", 1, "--pin-stdin: no line on standard input"},
               {"1234567890123456\n4711\n", 2, "the PIN takes at most 15 characters, not 16"}};
  for (const Case& c : cases) {
    ToolRun r = scratch_.Run("zorvex-data", Add("Refused"), root_, c.input);
    EXPECT_EQ(r.exitCode, c.exit) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  ToolRun list = scratch_.Run("zorvex-data", {"profiles", "list", "--show-pin"}, root_);
  EXPECT_NE(list.out.find("Piped  account 123456  PIN 4711"), std::string::npos) << list.out;
  // Neither refused case may have added a profile.
  EXPECT_EQ(list.out.find("Refused"), std::string::npos) << list.out;
}

TEST_F(PinStdinTest, OnATerminalAsksAndDoesNotEcho) {
  int master = -1, slave = -1;
  // The child gets the slave side as both stdin and stderr, so it sees a terminal and prompts
  // there.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  pid_t pid = SpawnData(root_, Add("Typed"), slave, slave);
  ASSERT_GT(pid, 0);
  // The parent drops its slave copy, leaving the child as the only holder.
  close(slave);
  std::string screen;
  // The prompt may arrive in pieces, so each 20 ms drain is appended until "PIN: " appears, for up
  // to 30 s.
  ASSERT_TRUE(WaitFor(std::chrono::seconds(30), [&] {
    screen += Drain(master, 20);
    return screen.find("PIN: ") != std::string::npos;
  })) << screen;
  // Echo is off by the time the prompt shows; typing goes to the line discipline.
  ASSERT_EQ(write(master, "2468\n", 5), 5);
  int exit = WaitExit(pid);
  screen += Drain(master, 100);
  close(master);
  EXPECT_EQ(exit, 0) << screen;
  // With echo off, the typed digits never come back through the master.
  EXPECT_EQ(screen.find("2468"), std::string::npos) << "the PIN was echoed: " << screen;
  ToolRun list = scratch_.Run("zorvex-data", {"profiles", "list", "--show-pin"}, root_);
  EXPECT_NE(list.out.find("Typed  account 123456  PIN 2468"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace zorvex::test
