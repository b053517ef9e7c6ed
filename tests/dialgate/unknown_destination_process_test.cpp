// A call whose country cannot be found out, with the real programs on a headless device: only
// some calls use the card, the phone is at home, and country.dat cannot be read. The service
// takes the call over and the call-time dialog shows an international call and names the
// table, instead of letting the call go out without the card.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/phone/phone_client.h"
#include "tests/applet/applet_device.h"

namespace zorvex {
namespace {

namespace fs = std::filesystem;
using test::WaitFor;

class UnknownDestinationTest : public test::AppletDeviceTest {};

TEST_F(UnknownDestinationTest, AnInternationalCallIsTakenOverAndTheUnreadableTableNamed) {
  MustRun("zorvex-device", {"create"});
  MustRun("zorvex-device", {"install", test::kPackage.string()});
  MustRun("zorvex-device", {"start"});
  started_ = true;
  MustRun("zorvex-data", {"profiles", "add", "--name", "Travel card", "--account", "5550001",
                          "--provider", "1", "--home-country", "276", "--pin", "4711"});
  MustRun("zorvex-data", {"publish", "--location", "276"});  // at home in Germany
  schema::Write(Registry(), schema::kPhoneSettings, schema::kAskBeforeDialing);  // restricted
  const fs::path countries = InstallDir() / "country.dat";
  fs::remove(countries);
  ASSERT_EQ(::mkfifo(countries.c_str(), 0600), 0);

  MustRun("zorvex-device", {"phone", "dial", "+12125550199"});
  ASSERT_NO_FATAL_FAILURE(
      WaitForScreen({"country.dat", "The country of the dialed number cannot be found out."}));
  auto status = platform::PhoneClient{platform::Device(root_)}.Status();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, platform::CallState::Idle) << "the call went out without the card";
  EXPECT_EQ(schema::Read(Registry(), schema::kDelNumber), u"+12125550199");

  Ui({"click", "1"});  // the message
  ASSERT_NO_FATAL_FAILURE(
      WaitForScreen({"Button #210 \"International call\" auto radio, checked"}));
  Ui({"menu", "2"});  // Cancel
  EXPECT_TRUE(WaitFor(std::chrono::seconds(60), [&] {
    return Dump().find("International call") == std::string::npos;
  })) << Dump();
}

}  // namespace
}  // namespace zorvex
