// The front script ./zorvex: every command's --help prints help without installing, building
// or testing; an unknown command or argument is named; 'run' builds only what the phone needs
// and hands over to zorvex-run; 'update-server' builds only what it serves, and points the
// device at its port only once the port is its own. Run on a copy of the script whose cmake,
// ctest, dpkg-query, zorvex-run and zorvex-device are stand-ins that write down how they were
// called.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/process/process.h"
#include "tests/firstrun/scratch.h"
#include "tests/support/read_all.h"

namespace zorvex::test {
namespace {

namespace fs = std::filesystem;

void WriteScript(const fs::path& path, const std::string& text) {
  std::ofstream(path) << "#!/bin/sh\n" << text;
  fs::permissions(path, fs::perms::owner_all);
}

// A copy of the script in a checkout of its own, with stand-ins for the tools it calls.
class FrontScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch.dir().empty());
    fs::create_directories(checkout / "build" / "bin");
    fs::create_directories(stand);
    fs::copy_file(kSourceDir / "zorvex", checkout / "zorvex");
    std::ofstream(checkout / "build" / "build.ninja") << "# configured\n";
    for (const char* tool : {"cmake", "ctest", "apt-get", "sudo"}) {
      WriteScript(stand / tool,
                  std::string("echo \"") + tool + " $*\" >> '" + calls.string() + "'\n");
    }
    WriteScript(stand / "dpkg-query", "echo 'install ok installed'\n");
    WriteScript(checkout / "build" / "bin" / "zorvex-run", "echo \"zorvex-run $*\"\n");
    WriteScript(checkout / "build" / "bin" / "zorvex-device",
                "echo \"zorvex-device $*\" >> '" + calls.string() + "'\n");
  }
  ToolRun Run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    env.emplace("PATH", path);
    return RunTool(checkout / "zorvex", args, scratch.dir(), {}, env);
  }

  Scratch scratch;
  const fs::path checkout = scratch.dir() / "checkout", stand = scratch.dir() / "stand-ins";
  const fs::path calls = scratch.dir() / "calls";
  const std::string path = stand.string() + ":" + std::getenv("PATH");
};

TEST_F(FrontScript, HelpNeverBuildsUnknownIsNamedRunBuildsOnlyWhatThePhoneNeeds) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string out, err, called;  // each must appear; called "" means no tool was called
  } cases[] = {
      {{"--help"}, 0, "usage: ./zorvex COMMAND", "", ""},
      {{"run", "--help"}, 0, "usage: ./zorvex run [--keypad]", "", ""},
      {{"run", "--keypad", "-h"}, 0, "F1 and F2 are the soft keys", "", ""},
      {{"test", "--help"}, 0, "usage: ./zorvex test", "", ""},
      {{"build", "--help"}, 0, "usage: ./zorvex build", "", ""},
      {{"foo"}, 2, "", "zorvex: unknown command 'foo'", ""},
      {{}, 2, "", "usage: ./zorvex COMMAND", ""},
      {{"run", "--bogus"}, 2, "", "zorvex: run: unexpected argument '--bogus'", ""},
      {{"test", "extra"}, 2, "", "zorvex: test: unexpected argument 'extra'", ""},
      {{"update-server", "--help"}, 0, "usage: ./zorvex update-server [PORT]", "", ""},
      {{"update-server", "70000"}, 2, "", "PORT must be a number from 1 to 65535", ""},
      {{"update-server", "80", "81"}, 2, "", "update-server: unexpected argument '81'", ""},
      {{"run", "--keypad"},
       0,
       "zorvex-run --keypad",
       "",
       "cmake --build build --target zorvex_phone_set\n"},
      {{"run", "--phone", "ofono"},
       0,
       "zorvex-run --phone ofono",
       "",
       "cmake --build build --target zorvex_phone_set\n"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    SCOPED_TRACE("./zorvex " + name);
    fs::remove(calls);
    ToolRun r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(calls), c.called);
  }
}

// A listening socket on a free port of the loopback, as another server holds it.
struct Listener {
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof(a);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      return;
    }
    port = ntohs(a.sin_port);
  }
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
  int port = 0;
};

// An HTTP GET of the path on the loopback port: the whole answer, or "" when nobody answers.
std::string HttpGet(int port, const std::string& path) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) {
    std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
    if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buf[4096];
      for (ssize_t n; (n = ::read(fd, buf, sizeof(buf))) > 0;) answer.append(buf, n);
    }
  }
  ::close(fd);
  return answer;
}

TEST_F(FrontScript, UpdateServerBuildsOnlyWhatItServesAndLeavesTheDeviceAloneOnABusyPort) {
  const fs::path device = scratch.dir() / "device";
  fs::create_directories(device);
  std::ofstream(device / "registry.db") << "";
  fs::create_directories(checkout / "build" / "update" / "demo-site" / "zorvex");
  std::ofstream(checkout / "build" / "update" / "demo-site" / "zorvex" / "update.xml")
      << "<demo index/>";
  const std::string build = "cmake --build build --target zorvex_update_demo zorvex-device\n";

  // A port another server holds: one line, the device not touched.
  Listener busy;
  ASSERT_GT(busy.port, 0);
  ToolRun r =
      Run({"update-server", std::to_string(busy.port)}, {{"ZORVEX_DEVICE", device.string()}});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("zorvex: update-server: cannot serve on 127.0.0.1:" +
                       std::to_string(busy.port) + ": Address already in use"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(ReadAll(calls), build);

  // A free port: served, and only then the device is pointed at it.
  int port = 0;
  {
    Listener free;  // closed again at once: the port is free for the server
    port = free.port;
  }
  ASSERT_GT(port, 0);
  fs::remove(calls);
  std::string error;
  const fs::path out = scratch.dir() / "server.out";
  auto server =
      platform::SpawnHostProgram(checkout / "zorvex", {"update-server", std::to_string(port)},
                                 {"PATH=" + path, "ZORVEX_DEVICE=" + device.string()}, out, &error);
  ASSERT_TRUE(server) << error;
  const std::string pointed =
      "zorvex-device reg set HKCU\\Software\\Orvane\\Zorvex\\Update "
      "Server --sz http://127.0.0.1:" +
      std::to_string(port) + "/zorvex\n";
  EXPECT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
    return ReadAll(out).find("Ctrl-C stops it") != std::string::npos || server->ExitCode();
  })) << ReadAll(out);
  EXPECT_EQ(ReadAll(calls), build + pointed);
  EXPECT_NE(HttpGet(port, "/zorvex/update.xml").find("<demo index/>"), std::string::npos);
  ASSERT_EQ(::kill(server->Id(), SIGINT), 0);
  ASSERT_EQ(server->Wait(30000), platform::WaitResult::Exited);
  EXPECT_EQ(server->ExitCode(), 0) << ReadAll(out);
  EXPECT_EQ(ReadAll(out).find("Traceback"), std::string::npos) << ReadAll(out);
}

}  // namespace
}  // namespace zorvex::test
