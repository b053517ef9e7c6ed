// The README's "Try it" block, taken from README.md itself and fed to bash as a person pastes
// it, on a fresh device: it must run to its end (bash -e: every command succeeds), print what
// the README shows on its "# →" lines, and leave the call log empty and the device stopped.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/calllog_sqlite.h"
#include "platform/device.h"
#include "tests/firstrun/scratch.h"

namespace zorvex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kShown = "# \u2192 ";

// The first ```sh block after the "## Try it" heading.
std::string TryItBlock() {
  std::ifstream in(kSourceDir / "README.md");
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  size_t section = text.find("\n## Try it\n");
  size_t open = text.find("\n```sh\n", section == std::string::npos ? 0 : section);
  if (section == std::string::npos || open == std::string::npos) return "";
  size_t start = open + 7;
  size_t end = text.find("\n```\n", start);
  return end == std::string::npos ? "" : text.substr(start, end + 1 - start);
}

// What the README says the commands print, in order; "(nothing)" marks a silent command.
std::vector<std::string> ShownOutput(const std::string& block) {
  std::vector<std::string> shown;
  std::istringstream in(block);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(kShown, 0) == 0 && line != std::string(kShown) + "(nothing)") {
      shown.push_back(line.substr(kShown.size()));
    }
  }
  return shown;
}

// The devices the block made under its TMPDIR (mktemp -d, then device/).
std::vector<fs::path> DevicesUnder(const fs::path& tmp) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(tmp, ec)) {
    if (fs::exists(e.path() / "device" / "registry.db")) found.push_back(e.path() / "device");
  }
  return found;
}

TEST(ReadmeBlock, PastedWholeIntoBashRunsToTheEndAndLeavesNoTrace) {
  const std::string block = TryItBlock();
  ASSERT_FALSE(block.empty()) << "no ```sh block under \"## Try it\" in README.md";
  const std::vector<std::string> shown = ShownOutput(block);
  ASSERT_FALSE(shown.empty()) << "the block shows no output";

  Scratch scratch;
  ASSERT_FALSE(scratch.dir().empty());
  // The reader's checkout: build/ is the build tree; mktemp puts the device in tmp/.
  const fs::path work = scratch.dir() / "checkout", tmp = scratch.dir() / "tmp";
  fs::create_directories(work);
  fs::create_directories(tmp);
  fs::create_directory_symlink(fs::path(ZORVEX_BUILD_DIR), work / "build");
  // Whatever happens, no device of this test is left running.
  struct StopLeftovers {
    Scratch& s;
    fs::path tmp;
    ~StopLeftovers() {
      for (const auto& root : DevicesUnder(tmp)) s.Run("zorvex-device", {"stop"}, root);
    }
  } stopLeftovers{scratch, tmp};

  ToolRun bash = RunTool("/bin/bash", {"-c", "cd \"$1\" && exec bash -e -s", "bash", work.string()},
                         scratch.dir(), block, {{"TMPDIR", tmp.string()}});
  ASSERT_EQ(bash.exitCode, 0) << "stdout:\n" << bash.out << "stderr:\n" << bash.err;

  // Every output the README shows, in its order.
  auto lines = bash.outLines();
  auto at = lines.begin();
  for (const std::string& want : shown) {
    at = std::find(at, lines.end(), want);
    ASSERT_NE(at, lines.end()) << "the README shows \"" << want << "\"; the block printed:\n"
                               << bash.out;
    ++at;
  }

  auto devices = DevicesUnder(tmp);
  ASSERT_EQ(devices.size(), 1u);
  const fs::path root = devices[0];
  platform::SqliteCallLog callLog(platform::Device(root).PimVolume());
  auto entries = callLog.List();
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty()) << entries->size() << " entries left in the call log";
  ToolRun status = scratch.Run("zorvex-device", {"status"}, root);
  EXPECT_EQ(status.out, "kind touch\nphone stopped\nservices stopped\n");
  ToolRun dump = scratch.Run("zorvex-device", {"ui", "dump"}, root);
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_EQ(dump.out, "") << "a program of the device still shows a window";
}

}  // namespace
}  // namespace zorvex::test
