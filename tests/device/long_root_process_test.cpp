// A device deep in the host's tree: its root is over 100 characters, so every socket in its
// run/ directory (the phone's, the services host's, each window process's request socket) is
// longer than a socket address holds. Every program of the device still starts and is reached:
// the phone, the services host, the phone application, the settings, and Dialgate placing a
// card call through its dialog.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "core/registry_schema.h"
#include "platform/base/text.h"
#include "platform/phone/phone_client.h"
#include "platform/process/process.h"
#include "tests/applet/applet_device.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;
using test::WaitFor;

constexpr const char* kAccess = "03023125101";
constexpr const char* kAccount = "123456";
constexpr const char* kPin = "83917264";

class LongRootTest : public test::AppletDeviceTest {
 protected:
  void SetUp() override {
    AppletDeviceTest::SetUp();
    root_ = dir_ / std::string(90, 'r') / "device";
    fs::create_directories(root_.parent_path());
  }
  void TearDown() override {
    if (phoneApp_) phoneApp_->Terminate(-1);
    AppletDeviceTest::TearDown();
  }

  // The first line of the dump that starts with `Dialog "title"`.
  std::string WindowLine(const std::string& title) {
    std::istringstream lines(Dump());
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("Dialog \"" + title + "\"", 0) == 0) return line;
    }
    return "";
  }

  std::unique_ptr<platform::Process> phoneApp_;
};

TEST_F(LongRootTest, EveryProgramRunsOnADeviceDeepInTheHostTree) {
  ASSERT_GE(root_.string().size(), 100u);
  ASSERT_GT((root_ / "run" / "ui-1.sock").string().size(), sizeof(sockaddr_un::sun_path));

  // A card whose international calls go through the card, asked before each call.
  MustRun("zorvex-device", {"create"});
  MustRun("zorvex-device", {"install", test::kPackage.string()});
  std::string sequence =
      Single("zorvex-data", {"sequence", "encode", "access", "wait:2", "account", "pin", "dest"});
  MustRun("zorvex-data", {"profiles", "add", "--name", "Travel", "--account", kAccount,
                          "--provider", "1", "--home-country", "276", "--pin", kPin});
  MustRun("zorvex-data", {"cards", "set", "--provider", "1", "--location", "49", "--home", "49",
                          "--kind", "international", "--access", kAccess, "--sequence", sequence});
  MustRun("zorvex-data", {"publish", "--enable", "1", "--location", "276"});
  schema::Write(Registry(), schema::kPhoneSettings,
                schema::kAskBeforeDialing | schema::kAllCallsUseCard);

  // The phone and the services host.
  MustRun("zorvex-device", {"start"});
  started_ = true;
  EXPECT_EQ(Single("zorvex-device", {"phone", "status"}), "idle");
  struct stat st {};
  ASSERT_EQ(::stat((root_ / "run" / "phone.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The phone application, reached through its request socket.
  std::string error;
  phoneApp_ = platform::SpawnHostProgram(test::kBin / "zorvex-phone-app", {},
                                         {"ZORVEX_DEVICE=" + root_.string(), "ZORVEX_UI=headless"},
                                         dir_ / "phone-app.out", &error);
  ASSERT_TRUE(phoneApp_) << error;
  std::string phone;
  ASSERT_TRUE(
      WaitFor(std::chrono::seconds(60), [&] { return !(phone = WindowLine("Phone")).empty(); }))
      << Dump() << test::ReadAll(dir_ / "phone-app.out");

  // Dialgate: the service takes the call over, the dialog asks, Talk places the card call.
  const std::string dialed = "+12125550142";
  std::string composed = Single(
      "zorvex-data", {"compose", "--kind", "international", "--sequence", sequence, "--access",
                      kAccess, "--account", kAccount, "--pin", kPin, "--dest", dialed});
  MustRun("zorvex-device", {"phone", "dial", dialed});
  ASSERT_NO_FATAL_FAILURE(
      WaitForScreen({"Button #210 \"International call\" auto radio, checked"}));
  Ui({"menu", "1"});  // Talk
  platform::PhoneClient phoneClient{platform::Device(root_)};
  std::string talking;
  EXPECT_TRUE(WaitFor(std::chrono::seconds(120),
                      [&] {
                        auto s = phoneClient.Status();
                        if (!s || s->state != platform::CallState::Talking) return false;
                        talking = platform::Utf16ToUtf8(
                            schema::Read(Registry(), schema::kCallerNumber).value_or(u""));
                        return talking == composed;
                      }))
      << "talking to " << talking << "\n"
      << Logs();
  MustRun("zorvex-device", {"phone", "hangup"});

  // The settings: the sheet opens and its OK ends the control panel.
  auto [code, opened] = Tool("zorvex-device", {"settings"});
  ASSERT_EQ(code, 0) << opened << Logs();
  ASSERT_NE(opened.find("settings: open (pid "), std::string::npos) << opened;
  settingsPid_ = std::atoi(opened.c_str() + opened.find("pid ") + 4);
  ASSERT_NO_FATAL_FAILURE(WaitForScreen({"tab[0]* \"General\""}));
  Ui({"click", "1"});
  EXPECT_TRUE(WaitFor(std::chrono::seconds(60), [&] { return ::kill(settingsPid_, 0) != 0; }))
      << Dump() << Logs();
  EXPECT_EQ(schema::Read(Registry(), schema::kEnable), 1u);
}

}  // namespace
}  // namespace zorvex
