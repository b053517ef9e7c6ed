// The front script ./zorvex: every command's --help prints help without installing, building
// or testing; an unknown command or argument is named; 'run' builds only what the phone needs
// and hands over to zorvex-run. Run on a copy of the script whose cmake, ctest, dpkg-query and
// zorvex-run are stand-ins that write down how they were called.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/firstrun/scratch.h"

namespace zorvex::test {
namespace {

namespace fs = std::filesystem;

void WriteScript(const fs::path& path, const std::string& text) {
  std::ofstream(path) << "#!/bin/sh\n" << text;
  fs::permissions(path, fs::perms::owner_all);
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FrontScript, HelpNeverBuildsUnknownIsNamedRunBuildsOnlyWhatThePhoneNeeds) {
  Scratch scratch;
  ASSERT_FALSE(scratch.dir().empty());
  const fs::path checkout = scratch.dir() / "checkout", stand = scratch.dir() / "stand-ins";
  const fs::path calls = scratch.dir() / "calls";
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
  const std::string path = stand.string() + ":" + std::getenv("PATH");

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
      {{"run", "--keypad"},
       0,
       "zorvex-run --keypad",
       "",
       "cmake --build build --target zorvex-device zorvex-data zorvex-phone zorvex-services "
       "zorvex-phone-app zorvex_package zorvex-modem zorvex-ofono\n"},
      {{"run", "--phone", "ofono"},
       0,
       "zorvex-run --phone ofono",
       "",
       "cmake --build build --target zorvex-device zorvex-data zorvex-phone zorvex-services "
       "zorvex-phone-app zorvex_package zorvex-modem zorvex-ofono\n"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    SCOPED_TRACE("./zorvex " + name);
    fs::remove(calls);
    ToolRun r = RunTool(checkout / "zorvex", c.args, scratch.dir(), {}, {{"PATH", path}});
    EXPECT_EQ(r.exitCode, c.exit) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(calls), c.called);
  }
}

}  // namespace
}  // namespace zorvex::test
