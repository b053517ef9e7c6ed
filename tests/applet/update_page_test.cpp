// The Update page on fakes: the update tool is a scripted process on the manual clock, so the
// progress dialog's 200 ms timer, the tool's exit codes, "Cancel update", the log viewer and
// the reload of the reference tables run at once.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "applet/pages/dlg_do_update.h"
#include "applet/pages/frm_update.h"
#include "applet/pages/settings_data.h"
#include "core/registry_schema.h"
#include "core/table_file.h"
#include "platform/base/text.h"
#include "platform/files/memory_files.h"
#include "platform/process/process.h"
#include "platform/registry/reg_key.h"
#include "tests/applet/applet_fixture.h"
#include "update/command_line.h"

namespace zorvex::applet {
namespace {

namespace res = resources::applet;
using platform::FileTime;
using platform::MsToFileTime;

// Index of the Update tab among the sheet's pages; PickTab takes the same zero-based index used
// for Card settings (1) and General (0) further down.
constexpr int kUpdateTab = 3;
constexpr const char16_t* kInstallDir = u"\\Program Files\\Orvane\\Zorvex\\";
constexpr const char16_t* kToolPath = u"\\Program Files\\Orvane\\Zorvex\\Update.exe";
constexpr const char16_t* kLogPath = u"\\Program Files\\Orvane\\Zorvex\\update.log";
constexpr const char16_t* kCountryPath = u"\\Program Files\\Orvane\\Zorvex\\country.dat";
// An end time no clock reaches: with it, Wait always times out, so the scripted tool runs until
// Terminate ends it.
constexpr FileTime kNever = std::numeric_limits<FileTime>::max();

// What the scripted tool does and what was done to it.
struct ToolScript {
  FileTime endsAt = kNever;         // clock time at which it ends by itself
  // Defaults to 1, so a run whose case sets nothing else reports "No new data available".
  std::optional<int> exitCode = 1;  // nullopt: the exit code cannot be read
  // When set, every Wait returns Failed before the end time is even looked at, so the page never
  // sees the tool end.
  bool waitFails = false;
  std::function<void()> onEnd;  // what it leaves behind (new tables, its log)
  std::vector<uint32_t> waits;  // the time-out of every wait
  // Set only by Terminate; ExitCode prefers it over the scripted exitCode.
  std::optional<int> terminatedWith;
  bool ended = false;
};

// A started update tool. Waiting takes the clock's time, as a real wait does.
class FakeTool : public platform::Process {
 public:
  FakeTool(platform::ManualClock& clock, std::shared_ptr<ToolScript> script)
      : clock_(clock), s_(std::move(script)) {}
  int Id() const override { return 4242; }
  // Compares the time left to the requested time-out: if the tool ends within it, the clock moves
  // only to the end time and Exited is returned; otherwise the whole time-out passes and TimedOut
  // comes back. With the end 100 ms ahead and a 50 ms wait, the clock moves 50 ms and the wait
  // times out.
  platform::WaitResult Wait(uint32_t timeoutMs) override {
    // Every call is recorded, even failing ones, so tests can count how often the page looked at
    // the tool and with what time-out.
    s_->waits.push_back(timeoutMs);
    if (s_->waitFails) return platform::WaitResult::Failed;
    if (s_->ended) return platform::WaitResult::Exited;
    FileTime now = clock_.Now();
    if (s_->endsAt - now <= MsToFileTime(timeoutMs)) {
      // An end time already behind the clock ends the tool at once without moving it; the division
      // turns the FileTime difference back into the milliseconds SleepMs takes.
      if (s_->endsAt > now) clock_.SleepMs(static_cast<uint32_t>((s_->endsAt - now) / 10000));
      End();
      return platform::WaitResult::Exited;
    }
    clock_.SleepMs(timeoutMs);
    return platform::WaitResult::TimedOut;
  }
  // Unknown while the tool runs; afterwards the code given to Terminate wins, else the scripted
  // code, which may itself be nullopt for the "exit code unreadable" case.
  std::optional<int> ExitCode() override {
    if (!s_->ended) return std::nullopt;
    return s_->terminatedWith ? s_->terminatedWith : s_->exitCode;
  }
  // A second call returns false and keeps the first code. It does not run onEnd, so a cancelled
  // tool leaves no new tables or log behind.
  bool Terminate(int exitCode) override {
    if (s_->ended) return false;
    s_->terminatedWith = exitCode;
    s_->ended = true;
    return true;
  }

 private:
  // Reached only from Wait, so onEnd runs only when the tool ends by itself.
  void End() {
    s_->ended = true;
    if (s_->onEnd) s_->onEnd();
  }
  platform::ManualClock& clock_;
  std::shared_ptr<ToolScript> s_;
};

// Starts programs that exist in the file system; each start gets the current script.
class FakeProcesses : public platform::Processes {
 public:
  FakeProcesses(platform::ManualClock& clock, platform::FileSystem& files)
      : clock_(clock), files_(files) {}
  // Every attempt is recorded in started, including those refused for a missing module; a refused
  // start returns null with the error text set.
  std::unique_ptr<platform::Process> Create(std::u16string_view module,
                                            std::u16string_view commandLine,
                                            std::string* error) override {
    started.push_back({std::u16string(module), std::u16string(commandLine)});
    if (!files_.Exists(module)) {
      if (error) *error = "no such program";
      return nullptr;
    }
    // The tool shares the current script with the test, so what it records stays readable after
    // the page drops the process.
    return std::make_unique<FakeTool>(clock_, script);
  }
  std::unique_ptr<platform::Library> LoadLibrary(std::u16string_view, std::u16string_view,
                                                 std::string* error) override {
    if (error) *error = "no libraries here";
    return nullptr;
  }

  // Tests replace this before a run so the next started tool gets a fresh script, while earlier
  // tools keep the old one.
  std::shared_ptr<ToolScript> script = std::make_shared<ToolScript>();
  std::vector<std::pair<std::u16string, std::u16string>> started;

 private:
  platform::ManualClock& clock_;
  platform::FileSystem& files_;
};

// Puts plain table text through ScrambleTable in place, giving file contents in the form
// EnsureCountries reads back.
std::string Scrambled(std::string plain) {
  ScrambleTable(std::span(reinterpret_cast<uint8_t*>(plain.data()), plain.size()));
  return plain;
}

// One shown message box, comparable as a whole so a run's messages can be checked as one vector
// with EXPECT_EQ.
struct Shown {
  std::u16string text;
  uint32_t type;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend std::ostream& operator<<(std::ostream& o, const Shown& s) {
    return o << platform::Utf16ToUtf8(s.text) << " (type " << s.type << ")";
  }
};

class UpdatePageTest : public AppletTest {
 protected:
  void SetUp() override {
    env.files = &files;
    env.processes = &processes;
    AppletTest::SetUp();
    schema::Write(registry, schema::kInstallDir, kInstallDir);
    platform::RegKey::Create(registry, platform::Hive::CurrentUser,
                             u"\\Software\\Orvane\\Zorvex\\Update")
        ->WriteString(u"Server", u"http://127.0.0.1:9/zorvex");
    // The tool must exist as a file, since FakeProcesses::Create refuses modules missing from the
    // file system.
    files.Put(kToolPath, "#!tool");
    // Every box must carry the product caption. The country count is taken at the moment each box
    // shows, which tells whether the message came before a reload; Yes/No boxes get `answer` (No
    // unless a test changes it), all others OK.
    wm.SetMessageBoxHandler([this](const ui::MessageBoxRecord& box) {
      EXPECT_EQ(box.caption, u"Orvane Zorvex");
      countriesAtMessage = TheSettingsData().tables.countries.size();
      return (box.type & ui::MB_TYPEMASK) == ui::MB_YESNO ? answer : ui::IDOK;
    });
    Prepare();
  }

  // The tables as the pages hold them before an update, and the profile the Card settings
  // page is to follow afterwards (it follows none yet).
  void Prepare() {
    // Leaves exactly one loaded country, so a reload shows as an empty table and a kept table as
    // size 1.
    ResetSettingsData();
    files.Put(kCountryPath, Scrambled("49;Oldland;49\r\n"));
    SettingsData& data = TheSettingsData();
    data.tables.EnsureCountries(files, registry);
  }

  static CFrmProvider& Provider() { return *dynamic_cast<CFrmProvider*>(PageTable()[1].page); }
  // All boxes shown since the fixture started; tests with several cases erase the first `before`
  // entries to keep only the current run's.
  std::vector<Shown> Messages() {
    std::vector<Shown> out;
    for (const auto& box : wm.MessageBoxesShown()) out.push_back({box.text, box.type});
    return out;
  }
  Hwnd Progress() { return wm.FindWindow(ui::kDialogClass, u"Update"); }
  // Opens the sheet on the Update page, taps "Check for updates", runs `during` one step per
  // idle turn of the loops that follow (the progress dialog's, a log viewer's), then closes
  // the sheet.
  void RunUpdate(std::vector<std::function<void()>> during) {
    // The first two steps pick the Update tab and tap the button, with the click time kept in
    // `start`; the test's steps follow, and closing the sheet comes last so ShowSettingsSheet
    // returns.
    std::vector<std::function<void()>> steps{
        [&] { ASSERT_TRUE(controls.PickTab(Sheet(), kUpdateTab)); },
        [&] {
          start = clock.Now();
          ASSERT_TRUE(user.Click(ui::FindControl(wm, Sheet(), res::kCheckForUpdatesButton)));
        }};
    for (auto& step : during) steps.push_back(std::move(step));
    steps.push_back([&] { EXPECT_TRUE(user.Close(Sheet())); });
    Script(std::move(steps));
    ShowSettingsSheet(ui::kNoWindow);
  }
  // One timer period of the progress dialog passes.
  std::function<void()> Tick() {
    // Advancing the manual clock by the poll period is what fires the progress dialog's timer
    // once.
    return [&] { clock.Advance(kUpdatePollPeriodMs); };
  }
  // Only a reload drops the country table that Prepare loaded (the Card settings page, never
  // shown here, has no list to fill again).
  bool Reloaded() { return TheSettingsData().tables.countries.empty(); }

  platform::MemoryFileSystem files;
  FakeProcesses processes{clock, files};
  int answer = ui::IDNO;
  size_t countriesAtMessage = 0;
  FileTime start = 0;
};

const uint32_t kInformation = ui::MB_OK | ui::MB_ICONINFORMATION;
const uint32_t kExclamation = ui::MB_OK | ui::MB_ICONEXCLAMATION;
const uint32_t kErrorQuestion = ui::MB_YESNO | ui::MB_ICONHAND;

// Each case runs a fresh script and reloaded tables; only exit code 0 reloads, codes 0 to 2 each
// show one message, and every other outcome (any other code, no readable code, a failing wait)
// shows none.
TEST_F(UpdatePageTest, EachExitCodeHasItsMessageAndOnlyNewDataReloads) {
  struct Case {
    const char* what;
    std::optional<int> exitCode;
    bool waitFails;
    std::vector<Shown> shown;
    bool reloads;
  };
  const Case cases[] = {
      {"new data", 0, false, {{u"Data were updated successfully", kInformation}}, true},
      {"nothing newer", 1, false, {{u"No new data available", kInformation}}, false},
      {"failed, log declined",
       2,
       false,
       {{u"An error occured\n\nWould you like to see log file ?", kErrorQuestion}},
       false},
      {"another code", 3, false, {}, false},
      {"killed", 137, false, {}, false},
      {"exit code unreadable", std::nullopt, false, {}, false},
      {"cannot be waited for", 0, true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare();
    size_t before = wm.MessageBoxesShown().size();
    processes.script = std::make_shared<ToolScript>();
    processes.script->exitCode = c.exitCode;
    processes.script->waitFails = c.waitFails;
    // At the first tick 100 ms of the run remain, more than one wait, so that wait times out; by
    // the second tick the end time has passed and the tool is seen to end.
    processes.script->endsAt = clock.Now() + MsToFileTime(300);  // during the second wait
    RunUpdate({Tick(), Tick()});
    std::vector<Shown> shown = Messages();
    shown.erase(shown.begin(), shown.begin() + static_cast<long>(before));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(Reloaded(), c.reloads);
    // The message comes before the reload; the tables are dropped only after new data.
    if (!c.shown.empty()) {
      // One country still loaded when the box showed means the reload follows the message.
      EXPECT_EQ(countriesAtMessage, 1u);
    }
    EXPECT_EQ(TheSettingsData().tables.countries.size(), c.reloads ? 0u : 1u);
    EXPECT_EQ(Progress(), ui::kNoWindow);
    EXPECT_EQ(wm.FindWindow(ui::kDialogClass, u"Log file"), ui::kNoWindow);
  }
}

TEST_F(UpdatePageTest, AToolEndingBeforeTheFirstTickIsSeenAtThatTick) {
  // Ends 10 ms in, well before the 200 ms the two steps add up to, which is one timer period.
  processes.script->endsAt = clock.Now() + MsToFileTime(10);
  processes.script->exitCode = 1;
  std::string dump;
  RunUpdate({[&] {
               ASSERT_NE(Progress(), ui::kNoWindow);
               dump = ui::DumpWindowTree(wm, Progress());
               // While the tool runs the sheet cannot be closed or left.
               EXPECT_FALSE(user.ClickDone(Sheet()));
               EXPECT_FALSE(controls.PickTab(Sheet(), 0));
               // Less than a period passes, so no timer fires and the tool is not asked yet.
               clock.Advance(150);
             },
             [&] {
               // 150 ms on, the tool has ended, but nobody has looked yet.
               EXPECT_NE(Progress(), ui::kNoWindow);
               EXPECT_TRUE(processes.script->waits.empty());
               EXPECT_TRUE(wm.MessageBoxesShown().empty());
               clock.Advance(50);
             }});
  // Only one look was needed: the tick found the tool already ended within its single wait.
  EXPECT_EQ(processes.script->waits, std::vector<uint32_t>{kUpdatePollWaitMs});
  EXPECT_EQ(Messages(), (std::vector<Shown>{{u"No new data available", kInformation}}));
  for (const char* text :
       {"Dialog \"Update\"", "\"Updating...\"", "\"This action can take a few minutes\"",
        "Button #2 \"Cancel update\""}) {
    EXPECT_NE(dump.find(text), std::string::npos) << text << "\n" << dump;
  }
}

TEST_F(UpdatePageTest, ALongRunLooksAtTheToolEveryTickForAtMost50Ms) {
  // 30 steps of 200 ms give 6000 ms, enough to cover the 5000 ms run; once the dialog has closed,
  // the remaining steps do nothing.
  processes.script->endsAt = clock.Now() + MsToFileTime(5000);
  processes.script->exitCode = 1;
  std::vector<std::function<void()>> ticks;
  for (int i = 0; i < 30; ++i) {
    ticks.push_back([&] {
      if (Progress()) clock.Advance(kUpdatePollPeriodMs);
    });
  }
  RunUpdate(std::move(ticks));
  ASSERT_FALSE(processes.script->waits.empty());
  for (uint32_t w : processes.script->waits) EXPECT_EQ(w, kUpdatePollWaitMs);
  EXPECT_EQ(Messages(), (std::vector<Shown>{{u"No new data available", kInformation}}));
  // The tool ends only when the clock reaches its end time, so the run took at least 5000 ms of
  // clock time.
  EXPECT_GE(clock.Now() - start, MsToFileTime(5000));
}

TEST_F(UpdatePageTest, CancelEndsTheToolAtOnceAndReloadsNothing) {
  struct Case {
    const char* how;
    bool closeTheDialog;  // else "Cancel update"
  };
  const Case cases[] = {{"Cancel update", false}, {"closing the dialog", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    size_t before = wm.MessageBoxesShown().size();
    // A fresh script keeps the default end time, so only the cancel ends the tool.
    processes.script = std::make_shared<ToolScript>();  // runs until it is ended
    RunUpdate({Tick(), [&] {
                 Hwnd progress = Progress();
                 EXPECT_TRUE(c.closeTheDialog ? user.Close(progress)
                                              : user.Click(wm.GetDlgItem(progress, ui::IDCANCEL)));
               }});
    // Both ways of cancelling end the tool with code 0; the one recorded wait is from the first
    // tick.
    EXPECT_EQ(processes.script->terminatedWith, 0);
    EXPECT_EQ(processes.script->waits.size(), 1u);  // nobody waits for it to go
    std::vector<Shown> shown = Messages();
    shown.erase(shown.begin(), shown.begin() + static_cast<long>(before));
    EXPECT_EQ(shown, (std::vector<Shown>{{u"Update tool terminated by user !", kExclamation}}));
    EXPECT_FALSE(Reloaded());
    EXPECT_EQ(TheSettingsData().tables.countries.size(), 1u);
  }
}

TEST_F(UpdatePageTest, AMissingToolIsTheOnlyMessage) {
  struct Case {
    const char* what;
    bool toolFile;
    bool processes;
  };
  for (const Case& c :
       {Case{"no Update.exe", false, true}, Case{"no way to start programs", true, false}}) {
    SCOPED_TRACE(c.what);
    size_t before = wm.MessageBoxesShown().size();
    // Each case removes only one precondition and restores both at its end, so the next case
    // starts whole.
    if (!c.toolFile) files.RemoveFile(kToolPath);
    env.processes = c.processes ? &processes : nullptr;
    RunUpdate({});
    std::vector<Shown> shown = Messages();
    shown.erase(shown.begin(), shown.begin() + static_cast<long>(before));
    EXPECT_EQ(shown, (std::vector<Shown>{{u"Unable to start update service", kExclamation}}));
    EXPECT_FALSE(Reloaded());
    env.processes = &processes;
    files.Put(kToolPath, "#!tool");
  }
  // Only the first case reached Create, which refused the missing file; the second had no way to
  // start programs at all.
  EXPECT_EQ(processes.started.size(), 1u);
}

TEST_F(UpdatePageTest, AfterAFailureYesShowsTheLogInTheDeviceCodePage) {
  struct Case {
    const char* what;
    std::optional<std::string> log;  // nullopt: no log file
    std::u16string shown;
  };
  const Case cases[] = {
      {"a log",
       std::string("Connecting\r\nDownload of \x9A"
                   "koda.dat failed\r\n"),
       u"Connecting\r\nDownload of \u0161koda.dat failed\r\n"},
      {"an empty log", std::string(), u""},
      {"no log", std::nullopt, u""},
  };
  // Yes to the error question opens the log viewer in every case.
  answer = ui::IDYES;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t before = wm.MessageBoxesShown().size();
    processes.script = std::make_shared<ToolScript>();
    processes.script->exitCode = 2;
    // The tool ends at the first wait, and onEnd writes or removes the log just then, so the
    // viewer reads what this case left.
    processes.script->endsAt = clock.Now();
    processes.script->onEnd = [&] {
      if (c.log) {
        files.Put(kLogPath, *c.log);
      } else {
        files.RemoveFile(kLogPath);
      }
    };
    std::u16string text;
    std::string dump;
    uint32_t style = 0;
    bool done = false;
    RunUpdate({Tick(), [&] {
                 Hwnd viewer = wm.FindWindow(ui::kDialogClass, u"Log file");
                 ASSERT_NE(viewer, ui::kNoWindow);
                 Hwnd edit = wm.GetDlgItem(viewer, res::kLogFileEdit);
                 text = wm.GetWindowText(edit);
                 style = wm.Find(edit)->style;
                 dump = ui::DumpWindowTree(wm, viewer);
                 // Done must close the viewer, or the remaining step, closing the sheet, never
                 // runs.
                 done = user.ClickDone(viewer).ok;
               }});
    EXPECT_TRUE(done);
    EXPECT_EQ(text, c.shown);
    // The viewer's edit must be multi-line, read-only and scrollable whatever the log holds.
    uint32_t wanted = ui::ES_MULTILINE | ui::ES_READONLY | ui::WS_VSCROLL;
    EXPECT_EQ(style & wanted, wanted) << dump;
    std::vector<Shown> shown = Messages();
    shown.erase(shown.begin(), shown.begin() + static_cast<long>(before));
    EXPECT_EQ(shown, (std::vector<Shown>{{u"An error occured\n\nWould you like to see log file ?",
                                          kErrorQuestion}}));
    EXPECT_FALSE(Reloaded());
  }
}

TEST_F(UpdatePageTest, AfterNewDataTheCardSettingsPageListsTheNewCountries) {
  processes.script->exitCode = 0;
  processes.script->endsAt = clock.Now() + MsToFileTime(100);
  // The new table appears only when the tool ends with exit code 0, so the reload after the
  // message must pick it up.
  processes.script->onEnd = [&] { files.Put(kCountryPath, Scrambled("49;Newland;49\r\n")); };
  std::vector<std::u16string> listed;
  RunUpdate({Tick(), [&] { ASSERT_TRUE(controls.PickTab(Sheet(), 1)); },
             [&] {
               // Picking the Card settings tab after the reload fills its list from the reloaded
               // table, not the one Prepare loaded.
               Hwnd list = ui::FindControl(wm, Sheet(), res::kLocationList);
               ASSERT_NE(list, ui::kNoWindow);
               for (const auto& item : wm.Find(list)->list.items) listed.push_back(item.text);
             }});
  EXPECT_EQ(listed, std::vector<std::u16string>{u"Newland"});
  // Neither the user's files nor the settings are touched.
  EXPECT_FALSE(files.Exists(u"\\Program Files\\Orvane\\Zorvex\\profiles.dat"));
  EXPECT_FALSE(files.Exists(u"\\Program Files\\Orvane\\Zorvex\\settings.dat"));
  // The run must write no current location.
  EXPECT_FALSE(schema::Read(registry, schema::kCurrentLocation).has_value());
}

TEST_F(UpdatePageTest, TheCommandLineNamesTheInstallationDirectoryWithOneBackslash) {
  struct Case {
    const char16_t* installDir;
    const char16_t* server;  // null: the setting is missing
    std::u16string tool;
    std::u16string line;
  };
  // The first case has a trailing backslash and a configured server; the second has neither, so
  // the default server is used and the directory gains its one backslash inside the quotes.
  const Case cases[] = {
      {u"\\Program Files\\Orvane\\Zorvex\\", u"http://127.0.0.1:9/zorvex",
       u"\\Program Files\\Orvane\\Zorvex\\Update.exe",
       u"http://127.0.0.1:9/zorvex \"\\Program Files\\Orvane\\Zorvex\\\" update.xml "
       u"\"\\Program Files\\Orvane\\Zorvex\\\" \"\\Temp\\Zorvex\" "
       u"\"\\Program Files\\Orvane\\Zorvex\\update.log\""},
      {u"\\Zorvex", nullptr, u"\\Zorvex\\Update.exe",
       u"http://update.orvane.example/zorvex \"\\Zorvex\\\" update.xml \"\\Zorvex\\\" "
       u"\"\\Temp\\Zorvex\" \"\\Zorvex\\update.log\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.installDir));
    schema::Write(registry, schema::kInstallDir, c.installDir);
    auto key = platform::RegKey::Create(registry, platform::Hive::CurrentUser,
                                        u"\\Software\\Orvane\\Zorvex\\Update");
    if (c.server) {
      key->WriteString(u"Server", c.server);
    } else {
      key->DeleteValue(u"Server");
    }
    processes.started.clear();
    // The tool path follows the install directory, so each case puts the tool where that directory
    // leads.
    files.Put(c.tool, "#!tool");
    processes.script = std::make_shared<ToolScript>();
    processes.script->endsAt = clock.Now();
    RunUpdate({Tick()});
    ASSERT_EQ(processes.started.size(), 1u);
    EXPECT_EQ(processes.started[0].first, c.tool);
    EXPECT_EQ(processes.started[0].second, c.line);
    // The tool reads it as its six arguments.
    std::string why;
    auto args = update::ParseUpdateArgs(update::SplitCommandLine(c.line), &why);
    ASSERT_TRUE(args) << why;
    // The temporary directory is written without a trailing backslash but is parsed with one.
    EXPECT_EQ(args->tempDir, u"\\Temp\\Zorvex\\");
  }
  // Any number of trailing backslashes becomes one.
  EXPECT_EQ(UpdateCommandLine(u"B", u"\\D\\\\"), UpdateCommandLine(u"B", u"\\D"));
}

}  // namespace
}  // namespace zorvex::applet
