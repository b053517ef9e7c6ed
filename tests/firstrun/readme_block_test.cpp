// The README's blocks, taken from README.md itself and fed to bash as a person pastes them:
// "Try it" on a fresh device, and "Set up your card" on the phone that zorvex-run makes. Each
// must run to its end (bash -e: every command succeeds) and print what the README shows on its
// "# →" lines; "Try it" leaves the call log empty and the device stopped, and after "Set up your
// card" a number dialed goes through the card it made.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "platform/base/device.h"
#include "platform/calllog/sqlite_calllog.h"
#include "platform/process/process.h"
#include "tests/firstrun/scratch.h"

namespace zorvex::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kShown = "# \u2192 ";

// The first ```sh block after the heading ("## Try it").
std::string BlockUnder(const std::string& heading) {
  std::ifstream in(kSourceDir / "README.md");
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  size_t section = text.find("\n" + heading + "\n");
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

// Every output the README shows, in its order.
void ExpectShown(const std::vector<std::string>& shown, const ToolRun& bash) {
  auto lines = bash.outLines();
  auto at = lines.begin();
  for (const std::string& want : shown) {
    at = std::find(at, lines.end(), want);
    ASSERT_NE(at, lines.end()) << "the README shows \"" << want << "\"; the block printed:\n"
                               << bash.out;
    ++at;
  }
}

// The reader's checkout in the scratch directory: build/ is the build tree.
fs::path Checkout(Scratch& scratch) {
  const fs::path work = scratch.dir() / "checkout";
  fs::create_directories(work);
  fs::create_directory_symlink(fs::path(ZORVEX_BUILD_DIR), work / "build");
  return work;
}

TEST(ReadmeBlock, PastedWholeIntoBashRunsToTheEndAndLeavesNoTrace) {
  const std::string block = BlockUnder("## Try it");
  ASSERT_FALSE(block.empty()) << "no ```sh block under \"## Try it\" in README.md";
  const std::vector<std::string> shown = ShownOutput(block);
  ASSERT_FALSE(shown.empty()) << "the block shows no output";

  Scratch scratch;
  ASSERT_FALSE(scratch.dir().empty());
  // mktemp puts the device in tmp/.
  const fs::path work = Checkout(scratch), tmp = scratch.dir() / "tmp";
  fs::create_directories(tmp);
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

  ASSERT_NO_FATAL_FAILURE(ExpectShown(shown, bash));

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

// zorvex-run's phone, headless, running while the block is pasted in a second terminal.
class SetUpYourCardBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.dir().empty());
    root_ = scratch_.dir() / "device";
    log_ = scratch_.dir() / "zorvex-run.out";
  }
  void TearDown() override {
    if (run_ && !run_->ExitCode()) {
      ::kill(run_->Id(), SIGINT);
      if (run_->Wait(30000) != platform::WaitResult::Exited) run_->Terminate(1);
    }
    if (fs::exists(root_)) Device({"stop"});
  }
  ToolRun Device(const std::vector<std::string>& args) {
    return scratch_.Run("zorvex-device", args, root_);
  }
  std::string Single(const std::string& program, const std::vector<std::string>& args) {
    ToolRun r = scratch_.Run(program, args, root_);
    EXPECT_EQ(r.exitCode, 0) << program << " " << args[0] << ": " << r.err;
    return r.outLines().empty() ? "" : r.outLines().back();
  }
  std::string Printed() {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  Scratch scratch_;
  fs::path root_, log_;
  std::unique_ptr<platform::Process> run_;
};

TEST_F(SetUpYourCardBlock, PastedOnTheRunsPhoneMakesACardThatTheNextCallGoesThrough) {
  const std::string block = BlockUnder("## Set up your card");
  ASSERT_FALSE(block.empty()) << "no ```sh block under \"## Set up your card\" in README.md";
  const std::vector<std::string> shown = ShownOutput(block);
  ASSERT_FALSE(shown.empty()) << "the block shows no output";

  std::string error;
  run_ = platform::SpawnHostProgram(kBuildBin / "zorvex-run", {},
                                    {"ZORVEX_DEVICE=" + root_.string(), "ZORVEX_UI=headless"}, log_,
                                    &error);
  ASSERT_TRUE(run_) << error;
  ASSERT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
    return Printed().find("Ctrl-C here stops the phone.") != std::string::npos || run_->ExitCode();
  })) << Printed();
  ASSERT_FALSE(run_->ExitCode()) << Printed();

  // As pasted: in the checkout, on the device the run printed.
  ToolRun bash = RunTool(
      "/bin/bash", {"-c", "cd \"$1\" && exec bash -e -s", "bash", Checkout(scratch_).string()},
      scratch_.dir(), block, {{"ZORVEX_DEVICE", root_.string()}});
  ASSERT_EQ(bash.exitCode, 0) << "stdout:\n" << bash.out << "stderr:\n" << bash.err << Printed();
  ASSERT_NO_FATAL_FAILURE(ExpectShown(shown, bash));
  EXPECT_EQ(Device({"ui", "windows"}).out.find("Zorvex 1.0"), std::string::npos)
      << "the settings are still open";

  // Another number abroad: the dial string is the card's, composed from what the block typed
  // (Nordvox's Cologne number, a 4 s wait, account 5550001, PIN 86420975).
  const std::string dialed = "+442079460123";
  const std::string sequence =
      Single("zorvex-data", {"sequence", "encode", "access", "wait:4", "account", "pin", "dest"});
  const std::string composed =
      Single("zorvex-data",
             {"compose", "--kind", "international", "--sequence", sequence, "--access",
              "02214710140", "--account", "5550001", "--pin", "86420975", "--dest", dialed});
  ASSERT_EQ(Device({"phone", "dial", dialed}).exitCode, 0);
  ToolRun talking = Device({"phone", "wait", "talking", "02214710140"});
  ASSERT_EQ(talking.exitCode, 0) << talking.err << Printed();
  ToolRun number = Device({"reg", "query", "HKLM\\System\\State\\Phone", "Caller Number"});
  EXPECT_EQ(number.out, composed + "\n") << number.err;
  ASSERT_EQ(Device({"phone", "hangup"}).exitCode, 0);
  ToolRun cleaned = Device({"calllog", "wait", "0"});
  EXPECT_EQ(cleaned.exitCode, 0) << cleaned.err;
}

}  // namespace
}  // namespace zorvex::test
