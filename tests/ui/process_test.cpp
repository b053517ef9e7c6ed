// Windows across processes, with real programs on a temporary device: one process finds
// another's dialog by class and title and closes it; zorvex-device ui dumps and drives one,
// returns from each action only once the dialog has handled it, and reaches any visible
// window by caption or process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/base/clock.h"
#include "ui/headless_renderer.h"
#include "ui/run_dir_windows.h"
#include "ui/window_manager.h"

extern char** environ;

namespace zorvex::platform::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBin = fs::path(ZORVEX_BUILD_DIR) / "bin";

// A child program with its output on a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;

  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }

  // stderr too goes to the pipe when withErrors is set.
  static std::unique_ptr<Child> Start(const std::vector<std::string>& argv, const fs::path& device,
                                      bool withErrors = false) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (withErrors) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<std::string> env{"ZORVEX_DEVICE=" + device.string(), "ZORVEX_UI=headless"};
    for (char** e = environ; *e; ++e) {
      std::string s = *e;
      if (s.rfind("ZORVEX_DEVICE=", 0) != 0 && s.rfind("ZORVEX_UI=", 0) != 0) env.push_back(s);
    }
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    auto child = std::make_unique<Child>();
    int rc = posix_spawn(&child->pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    child->out = pipeFds[0];
    if (rc != 0) child->pid = -1;
    return child;
  }

  // Waits (generous deadline) for the exit; the exit code, or -1 when it did not end.
  int Wait(std::string* output, std::chrono::seconds deadline = 20s) {
    auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) return -1;
      std::this_thread::sleep_for(10ms);
    }
    pid = -1;
    char buf[4096];
    ssize_t n;
    while ((n = read(out, buf, sizeof buf)) > 0) output->append(buf, static_cast<size_t>(n));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

class UiProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = fs::temp_directory_path() / ("zorvex-ui-" + std::to_string(getpid()));
    fs::create_directories(device_ / "fs");
    fs::create_directories(device_ / "run");
    std::ofstream(device_ / "registry.db").put('\0');
  }
  void TearDown() override { fs::remove_all(device_); }

  std::unique_ptr<Child> StartApp(const std::string& title) {
    return Child::Start({(kBin / "ui_test_app").string(), title}, device_);
  }

  // Waits until a dialog with the title is listed device-wide.
  bool WaitListed(const std::u16string& title) {
    RunDirWindows windows(device_ / "run");
    auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      for (const auto& e : windows.List()) {
        if (e.title == title && e.visible) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // zorvex-device with args; its exit code, stdout in *out (and stderr, with withErrors).
  int Tool(const std::vector<std::string>& args, std::string* out, bool withErrors = false) {
    std::vector<std::string> argv{(kBin / "zorvex-device").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = Child::Start(argv, device_, withErrors);
    out->clear();
    return child->Wait(out);
  }
  // zorvex-device ui with args must succeed; its output.
  std::string Ui(const std::vector<std::string>& args) {
    std::vector<std::string> all{"ui"};
    all.insert(all.end(), args.begin(), args.end());
    std::string out;
    EXPECT_EQ(Tool(all, &out), 0) << "ui " << args[0] << (args.size() > 1 ? " " + args[1] : "");
    return out;
  }

  fs::path device_;
};

TEST_F(UiProcessTest, FindsAnotherProcesssDialogByClassAndTitleAndClosesIt) {
  auto app = StartApp("Orvane Zorvex");
  ASSERT_TRUE(app && app->pid > 0);
  ASSERT_TRUE(WaitListed(u"Orvane Zorvex"));

  SystemClock clock;
  RunDirWindows windows(device_ / "run");
  WindowManager wm(clock, std::make_unique<HeadlessRenderer>());
  wm.SetDeviceWindows(&windows);
  Hwnd other = wm.FindWindow(u"Dialog", u"Orvane Zorvex");
  ASSERT_NE(other, kNoWindow);
  EXPECT_EQ(HandleProcess(other), app->pid);
  EXPECT_EQ(wm.FindWindow(u"Dialog", u"Someone else"), kNoWindow);
  EXPECT_TRUE(wm.IsWindow(other));
  EXPECT_TRUE(wm.SetForegroundWindow(other));
  // Pointers cannot cross to another process.
  EXPECT_FALSE(wm.PostMessage(other, WM_SETTEXT, 0, PtrParam(u"x")));

  pid_t appPid = app->pid;
  wm.SendMessage(other, WM_CLOSE);
  std::string output;
  ASSERT_EQ(app->Wait(&output), 0);
  EXPECT_EQ(output, "command 2/0\nresult 2\n");  // closing is the dialog's Cancel
  EXPECT_EQ(wm.FindWindow(u"Dialog", u"Orvane Zorvex"), kNoWindow);
  // The program took its socket and its list entry with it.
  EXPECT_FALSE(fs::exists(device_ / "run" / ("ui-" + std::to_string(appPid) + ".sock")));
  EXPECT_FALSE(fs::exists(device_ / "run" / "windows" / std::to_string(appPid)));
}

TEST_F(UiProcessTest, DeviceToolDumpsAndDrivesTheForegroundDialog) {
  auto app = StartApp("Tool demo");
  ASSERT_TRUE(app && app->pid > 0);
  ASSERT_TRUE(WaitListed(u"Tool demo"));
  std::string out;
  ASSERT_EQ(Tool({"ui", "dump"}, &out), 0);
  EXPECT_NE(out.find("process " + std::to_string(app->pid) + "\nDialog \"Tool demo\""),
            std::string::npos)
      << out;

  struct Step {
    std::vector<std::string> args;
    int exit;
  } steps[] = {
      {{"ui", "click", "220"}, 0},
      {{"ui", "type", "300", "1234"}, 0},
      {{"ui", "select", "1000", "2"}, 0},
      {{"ui", "spin", "1003", "1"}, 0},
      {{"ui", "click", "999"}, 1},         // no such control
      {{"ui", "select", "1000", "7"}, 1},  // no such item
      {{"ui", "type", "203", "x"}, 1},     // a drop-down list has no field
      {{"ui", "menu", "77"}, 1},           // no such command
      {{"ui", "click"}, 2},
      {{"ui", "wave"}, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.args[1] + (s.args.size() > 2 ? " " + s.args[2] : ""));
    EXPECT_EQ(Tool(s.args, &out), s.exit);
  }
  ASSERT_EQ(Tool({"ui", "dump"}, &out), 0);
  EXPECT_NE(out.find("Button #220 \"Remember\" auto check box, checked"), std::string::npos) << out;
  EXPECT_NE(out.find("Edit #300 \"\u2022\u2022\u2022\u2022\" masked"), std::string::npos) << out;
  EXPECT_EQ(out.find("1234"), std::string::npos) << "the PIN left the process";
  EXPECT_NE(out.find("[2]* \"Zulu\""), std::string::npos) << out;
  EXPECT_NE(out.find("[1]* \"Local call\""), std::string::npos) << out;

  ASSERT_EQ(Tool({"ui", "menu", "left"}, &out), 0);  // Talk ends the dialog
  std::string heard;
  ASSERT_EQ(app->Wait(&heard), 0);
  EXPECT_EQ(heard,
            "command 220/0\n"
            "command 300/1024\ncommand 300/768\ncommand 300/1024\ncommand 300/768\n"
            "command 300/1024\ncommand 300/768\ncommand 300/1024\ncommand 300/768\n"
            "command 1000/1\n"
            "notify 1003/-722 pos 0 delta 1\ncommand 1001/1\n"
            "command 1/0\nresult 1\n");
  ASSERT_EQ(Tool({"ui", "close"}, &out), 1) << "no dialog is left";
}

TEST_F(UiProcessTest, DeviceToolOpensDropDownsAsATapDoesAndPressesKeys) {
  auto app = StartApp("Keys demo");
  ASSERT_TRUE(app && app->pid > 0);
  ASSERT_TRUE(WaitListed(u"Keys demo"));
  std::string out;
  struct Step {
    std::vector<std::string> args;
    int exit;
  } steps[] = {
      {{"ui", "dropdown", "203"}, 0},
      {{"ui", "select", "214", "1"}, 0},  // closed and empty: opened, filled, then chosen
      {{"ui", "dropdown", "300"}, 1},     // an edit field has no list
      {{"ui", "key", "?"}, 1},
      {{"ui", "key", "1*#"}, 0},  // typed over the chosen number in the drop-down's field
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.args[1] + " " + s.args[2]);
    EXPECT_EQ(Tool(s.args, &out), s.exit);
  }
  ASSERT_EQ(Tool({"ui", "dump"}, &out), 0);
  EXPECT_NE(out.find("ComboBox #203 \"\" drop-down list, sorted, selected -1, dropped"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ComboBox #214 \"1*#\" drop-down with edit, selected 1, focused"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[1]* \"08002220202\""), std::string::npos) << out;

  ASSERT_EQ(Tool({"ui", "key", "left"}, &out), 0);  // the left soft key: Talk
  std::string heard;
  ASSERT_EQ(app->Wait(&heard), 0);
  EXPECT_EQ(heard,
            "command 203/7\n"
            "command 214/7\ncommand 214/1\ncommand 214/8\n"
            "command 214/6\ncommand 214/5\ncommand 214/6\ncommand 214/5\n"
            "command 214/6\ncommand 214/5\n"
            "command 1/0\nresult 1\n");
}

// "Continue" opens the Details dialog only after some work, from a message the program posts
// itself: each command still finds what the one before opened, with no wait in between.
TEST_F(UiProcessTest, EachActionReturnsOnceTheDialogHandledItAndWhatItOpenedIsThere) {
  auto app = StartApp("Tap demo");
  ASSERT_TRUE(app && app->pid > 0);
  ASSERT_TRUE(WaitListed(u"Tap demo"));

  Ui({"click", "3"});
  Ui({"type", "500", "hello"});
  std::string dump = Ui({"dump"});
  EXPECT_NE(dump.find("Dialog \"Details\" [foreground"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Edit #500 \"hello\""), std::string::npos) << dump;
  // An empty text clears the field, as a person selecting all and deleting does.
  Ui({"type", "500", ""});
  EXPECT_NE(Ui({"dump"}).find("Edit #500 \"\""), std::string::npos);
  Ui({"click", "1"});
  EXPECT_EQ(Ui({"windows"}), std::to_string(app->pid) + " \"Tap demo\" [foreground]\n");
  // And again: the program is back in its own loop, ready for the next tap.
  Ui({"click", "3"});
  Ui({"type", "500", "again"});
  Ui({"click", "1"});
  Ui({"menu", "left"});
  std::string heard;
  ASSERT_EQ(app->Wait(&heard), 0);
  EXPECT_EQ(heard,
            "details 1 \"\"\ndetails 1 \"again\"\n"
            "command 3/0\ncommand 3/0\ncommand 1/0\nresult 1\n");
}

TEST_F(UiProcessTest, AnyShownWindowIsReachedByCaptionOrProcessAndComesToTheFront) {
  auto first = StartApp("First");
  ASSERT_TRUE(first && first->pid > 0);
  ASSERT_TRUE(WaitListed(u"First"));
  auto second = StartApp("Second");
  ASSERT_TRUE(second && second->pid > 0);
  ASSERT_TRUE(WaitListed(u"Second"));
  const std::string p1 = std::to_string(first->pid), p2 = std::to_string(second->pid);
  EXPECT_EQ(Ui({"windows"}), p2 + " \"Second\" [foreground]\n" + p1 + " \"First\"\n");

  // The window behind is tapped: it comes to the front and takes the text.
  Ui({"--window", "First", "type", "302", "abc"});
  EXPECT_EQ(Ui({"windows"}), p1 + " \"First\" [foreground]\n" + p2 + " \"Second\"\n");
  std::string front = Ui({"dump"});
  EXPECT_EQ(front.rfind("process " + p1 + "\nDialog \"First\" [foreground", 0), 0u) << front;
  EXPECT_NE(front.find("Edit #302 \"abc\""), std::string::npos) << front;
  // Looking does not bring a window forward; --all shows every program's windows whole.
  std::string behind = Ui({"dump", "--window", "Second"});
  EXPECT_EQ(behind.rfind("process " + p2 + "\nDialog \"Second\" [done button", 0), 0u) << behind;
  EXPECT_EQ(front.find("#213 \"Home call\""), std::string::npos) << "a hidden control shows";
  std::string all = Ui({"dump", "--all"});
  EXPECT_NE(all.find("Button #213 \"Home call\" auto radio, hidden"), std::string::npos) << all;
  EXPECT_NE(all.find("Dialog \"Second\""), std::string::npos) << all;
  Ui({"--pid", p2, "click", "220"});
  EXPECT_EQ(Ui({"windows"}).rfind(p2 + " \"Second\" [foreground]\n", 0), 0u);

  // A window waiting for a dialog of its own sends the asker there; what is not shown is named.
  Ui({"--window", "First", "click", "3"});
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string error;
  } cases[] = {
      {{"ui", "--window", "First", "click", "220"},
       1,
       "ui click: window \"First\" waits for its dialog \"Details\""},
      {{"ui", "--window", "Nobody", "click", "1"}, 1, "ui click: no window \"Nobody\" is shown"},
      {{"ui", "--pid", "1", "close"}, 1, "ui close: no window of process 1 is shown"},
      {{"ui", "front"}, 2, "ui front: name the window with --window CAPTION or --pid PID"},
      {{"ui", "--pid", "x", "close"}, 2, "--pid wants a process id, not 'x'"},
      {{"ui", "--window"}, 2, "--window wants a value"},
      {{"ui", "dump", "--all", "--colour"}, 2, "ui dump: unknown option '--colour'"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    std::string out;
    EXPECT_EQ(Tool(c.args, &out, true), c.exit);
    EXPECT_EQ(out.rfind("zorvex-device: ", 0), 0u) << out;
    EXPECT_NE(out.find(c.error), std::string::npos) << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
  }
  Ui({"--window", "Details", "click", "1"});
  Ui({"--window", "First", "front"});
  EXPECT_EQ(Ui({"windows"}).rfind(p1 + " \"First\" [foreground]\n", 0), 0u);

  // The window list is private like the rest of the device.
  struct stat st {};
  ASSERT_EQ(::stat((device_ / "run" / "windows").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const auto& e : fs::directory_iterator(device_ / "run" / "windows")) {
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
  }

  Ui({"--window", "First", "menu", "left"});
  Ui({"--window", "Second", "menu", "left"});
  std::string heard;
  ASSERT_EQ(first->Wait(&heard), 0);
  EXPECT_NE(heard.find("details 1 \"\""), std::string::npos) << heard;
  ASSERT_EQ(second->Wait(&heard), 0);
  EXPECT_NE(heard.find("command 220/0"), std::string::npos) << heard;
}

}  // namespace
}  // namespace zorvex::platform::ui
