// zorvex-run's first run, headless, as a new user meets it: the device is made, Zorvex installed
// with the demo calling card and asking first, so that the first number dialed on the pad opens
// the call-time dialog; that dialog is driven with 'zorvex-device ui' (its drop-downs fill when
// opened); Ctrl-C stops the device and every program on it, the open dialog included. One run
// per device, of the device's kind; the settings open; Escape never ends the phone, and closing
// it during a card call leaves no card call in the call log.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "platform/process/process.h"
#include "tests/firstrun/scratch.h"

namespace zorvex::test {
namespace {

namespace fs = std::filesystem;

class ZorvexRunTest : public ::testing::Test {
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
  void Start(const std::vector<std::string>& args = {}) {
    std::string error;
    run_ = platform::SpawnHostProgram(kBuildBin / "zorvex-run", args,
                                      {"ZORVEX_DEVICE=" + root_.string(), "ZORVEX_UI=headless"},
                                      log_, &error);
    ASSERT_TRUE(run_) << error;
  }
  // Once the phone application shows its window.
  void WaitUntilRunning() {
    ASSERT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
      return Printed().find("Ctrl-C here stops the phone.") != std::string::npos ||
             run_->ExitCode();
    })) << Printed();
    ASSERT_FALSE(run_->ExitCode()) << Printed();
    ASSERT_NE(DumpWhen("Dialog \"Phone\"").find("Dialog \"Phone\""), std::string::npos);
  }
  std::string Printed() {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The dump once it holds text, or the last one.
  std::string DumpWhen(const std::string& text) {
    std::string dump;
    WaitFor(std::chrono::seconds(60), [&] {
      dump = Device({"ui", "dump"}).out;
      return dump.find(text) != std::string::npos;
    });
    return dump;
  }

  Scratch scratch_;
  fs::path root_, log_;
  std::unique_ptr<platform::Process> run_;
};

TEST_F(ZorvexRunTest, FirstNumberDialedOpensTheCallTimeDialogAndCtrlCEndsEveryProgram) {
  std::string error;
  run_ = platform::SpawnHostProgram(kBuildBin / "zorvex-run", {},
                                    {"ZORVEX_DEVICE=" + root_.string(), "ZORVEX_UI=headless"}, log_,
                                    &error);
  ASSERT_TRUE(run_) << error;
  ASSERT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
    return Printed().find("Ctrl-C here stops the phone.") != std::string::npos || run_->ExitCode();
  })) << Printed();
  ASSERT_FALSE(run_->ExitCode()) << Printed();
  // It says what to do: the headless commands for dialing, Talk, the in-call menu, End, hang-up.
  std::string printed = Printed();
  for (const char* hint : {"ui click 112", "ui menu 40001", "ui menu 1 ", "ui menu 41000",
                           "40002 End", "ui menu 40003", "PhoneSettings 3"}) {
    EXPECT_NE(printed.find(hint), std::string::npos) << hint << " missing in:\n" << printed;
  }
  ASSERT_NE(DumpWhen("Dialog \"Phone\"").find("Dialog \"Phone\""), std::string::npos);

  // "+1" and Talk on the pad: nothing else is needed for the call-time dialog to open.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"ui", "click", "112"}, {"ui", "click", "101"}, {"ui", "menu", "40001"}}) {
    ToolRun r = Device(args);
    ASSERT_EQ(r.exitCode, 0) << args[1] << " " << args[2] << ": " << r.err;
  }
  std::string dump = DumpWhen("Dialog \"Orvane Zorvex\" [foreground");
  ASSERT_NE(dump.find("Dialog \"Orvane Zorvex\" [foreground"), std::string::npos) << dump;
  // One window of the device is in front, though each program has its own foreground.
  EXPECT_EQ(dump.find("foreground"), dump.rfind("foreground")) << dump;
  // "process PID" is the line above the call-time dialog's own.
  const size_t dialog = dump.find("\nDialog \"Orvane Zorvex\"");
  const size_t process = dump.rfind("process ", dialog);
  ASSERT_NE(process, std::string::npos) << dump;
  const int dialgate = std::stoi(dump.substr(process + 8, dialog - process - 8));

  // The profile list fills when it opens, as under a person's tap; select opens it first.
  ASSERT_EQ(Device({"ui", "select", "202", "0"}).exitCode, 0);
  EXPECT_NE(DumpWhen("[0]* \"Demo\"").find("[0]* \"Demo\""), std::string::npos);
  ASSERT_EQ(Device({"ui", "dropdown", "203"}).exitCode, 0);
  EXPECT_NE(DumpWhen("dropped").find("#203 \"Germany\" drop-down with edit, selected"),
            std::string::npos);

  // Usage errors say what is wrong once, exit 2; a wait that is not met fails with the state.
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string err;
  } cases[] = {
      {{"ui", "click", "abc"}, 2, "zorvex-device: ui click: 'abc' is not a control id"},
      {{"ui", "select", "202", "x"}, 2, "zorvex-device: ui select: 'x' is not an item index"},
      {{"ui", "key", "?"}, 1, "zorvex-device: ui key: '?' is no key"},
      {{"ui", "click", "999"}, 1, "zorvex-device: ui click: the dialog has no control 999"},
      {{"phone", "wait", "ringing"}, 2, "expected idle, calling or talking, not 'ringing'"},
      {{"phone", "wait", "talking", "--timeout", "1"},
       1,
       "zorvex-device: phone wait: the phone is idle after 1 s, not talking"},
  };
  for (const Case& c : cases) {
    ToolRun r = Device(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << c.args[1] << " " << c.args[2] << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }

  // Ctrl-C on zorvex-run: the phone application, the call-time dialog, the services host and
  // the radio all end; no window of the device is left.
  ASSERT_EQ(::kill(run_->Id(), SIGINT), 0);
  ASSERT_EQ(run_->Wait(60000), platform::WaitResult::Exited) << Printed();
  EXPECT_EQ(run_->ExitCode(), 130);
  EXPECT_TRUE(WaitFor(std::chrono::seconds(30), [&] { return ProcessGone(dialgate); }))
      << "the call-time dialog outlived the device";
  EXPECT_EQ(Device({"ui", "dump"}).out, "");
  EXPECT_EQ(Device({"status"}).out, "kind touch\nphone stopped\nservices stopped\n");
  EXPECT_NE(Printed().find("Dialgate.exe (pid " + std::to_string(dialgate) + "): stopped"),
            std::string::npos)
      << Printed();
}

TEST_F(ZorvexRunTest, OneRunPerDeviceOfItsKindAndClosingThePhoneMidCallLeavesNoCardCall) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitUntilRunning());

  // A second run, and a keypad run, on this touch device: refused, saying what to do, and
  // the running phone is left alone.
  struct Refused {
    std::vector<std::string> args;
    int exit;
    std::string says;
  } refused[] = {
      {{}, 1, "the phone already runs on " + root_.string() + " (zorvex-run pid "},
      {{"--keypad"}, 2, "is a touch phone: run it without --keypad, or name a keypad device"},
  };
  for (const Refused& r : refused) {
    ToolRun second = scratch_.Run("zorvex-run", r.args, root_);
    EXPECT_EQ(second.exitCode, r.exit) << second.err;
    EXPECT_NE(second.err.find(r.says), std::string::npos) << second.err;
  }
  EXPECT_EQ(Device({"status"}).out.find("stopped"), std::string::npos) << "the phone was stopped";

  // The settings open (the control panel is built with the phone) and close again.
  ToolRun settings = Device({"settings"});
  ASSERT_EQ(settings.exitCode, 0) << settings.err;
  ASSERT_EQ(Device({"ui", "close"}).exitCode, 0);
  ASSERT_NE(DumpWhen("Dialog \"Phone\" [foreground").find("Dialog \"Phone\" [foreground"),
            std::string::npos);

  // Escape on the idle pad does nothing.
  ASSERT_EQ(Device({"ui", "key", "escape"}).exitCode, 0) << Printed();
  EXPECT_NE(Device({"ui", "dump"}).out.find("Dialog \"Phone\""), std::string::npos);
  EXPECT_FALSE(run_->ExitCode()) << Printed();

  // A card call: the demo card asks first; Talk in the call-time dialog places it.
  for (const char* key : {"112", "101"}) ASSERT_EQ(Device({"ui", "click", key}).exitCode, 0);
  ASSERT_EQ(Device({"ui", "menu", "40001"}).exitCode, 0);
  ASSERT_NE(DumpWhen("Dialog \"Orvane Zorvex\" [foreground").find("Orvane Zorvex"),
            std::string::npos);
  ASSERT_EQ(Device({"ui", "menu", "1"}).exitCode, 0);
  ToolRun talking = Device({"phone", "wait", "talking", "03023125101"});
  ASSERT_EQ(talking.exitCode, 0) << talking.err;

  // Closing the phone application mid-call stops the device; the services finish the
  // clean-up before they stop, and say so in their log.
  ASSERT_NE(DumpWhen("Dialog \"Phone\" [foreground").find("Dialog \"Phone\" [foreground"),
            std::string::npos);
  ASSERT_EQ(Device({"ui", "close"}).exitCode, 0);
  ASSERT_EQ(run_->Wait(60000), platform::WaitResult::Exited) << Printed();
  EXPECT_EQ(run_->ExitCode(), 0) << Printed();
  EXPECT_EQ(Device({"status"}).out, "kind touch\nphone stopped\nservices stopped\n");
  EXPECT_EQ(Device({"calllog", "list"}).out, "") << "the card call is still in the call log";
  std::string log = Device({"log"}).out;
  for (const char* line : {"Zorvex: taken over: the call to a number of 2 characters",
                           "Zorvex: let through: the calling-card call Dialgate placed",
                           "Zorvex: cleaned up: the calling-card call's entry removed"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " missing in:\n" << log;
  }
  EXPECT_EQ(log.find("4711"), std::string::npos) << log;
  EXPECT_EQ(log.find("123456"), std::string::npos) << log;

  // The next run's banner shows the settings as they are now, not the demo's.
  ASSERT_EQ(
      Device({"reg", "set", "HKCU\\Software\\Orvane\\Zorvex", "PhoneSettings", "--dword", "1"})
          .exitCode,
      0);
  fs::remove(log_);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(WaitUntilRunning());
  EXPECT_NE(Printed().find("PhoneSettings 1: ask first, international calls and every call "
                           "while travelling"),
            std::string::npos)
      << Printed();
}

}  // namespace
}  // namespace zorvex::test
