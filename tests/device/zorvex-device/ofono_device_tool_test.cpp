// zorvex-device for a device whose phone is oFono: what create takes and refuses, what status
// shows before anything runs, the modem verbs on devices that have no AT modem, and a phone
// whose bus cannot be reached failing its start in words instead of hanging.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/device_process_test.h"

namespace zorvex {
namespace {

class OfonoDeviceTool : public test::DeviceProcessTest {
 protected:
  OfonoDeviceTool() : DeviceProcessTest("zorvex-ofono-tool") {}

  std::string PhoneFile() { return test::ReadAll(root_ / "phone"); }
};

TEST_F(OfonoDeviceTool, CreateTakesThePhoneAndStatusShowsIt) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string said;  // in the output; for a made device, the "phone" file instead
  };
  const Case cases[] = {
      {{"create", "--phone", "satellite"}, 2, "--phone wants radio or ofono, not 'satellite'"},
      {{"create", "--ofono-bus", "system"}, 2, "--ofono-bus goes with --phone ofono"},
      {{"create", "--phone", "ofono", "--ofono-bus", "nowhere"},
       2,
       "--ofono-bus wants private, system or a D-Bus address, not 'nowhere'"},
      {{"create", "--phone", "ofono"}, 0, "ofono private\n"},
      {{"create", "--force", "--phone", "ofono", "--ofono-bus", "system"}, 0, "ofono system\n"},
      {{"create", "--force", "--phone", "ofono", "--ofono-bus", "unix:path=/run/x/bus.sock"},
       0,
       "ofono unix:path=/run/x/bus.sock\n"},
  };
  for (const auto& c : cases) {
    auto [code, output] = Tool("zorvex-device", c.args);
    EXPECT_EQ(code, c.exit) << output;
    if (c.exit == 0) {
      EXPECT_EQ(PhoneFile(), c.said);
    } else {
      EXPECT_NE(output.find(c.said), std::string::npos) << output;
      EXPECT_FALSE(std::filesystem::exists(root_)) << "a refused create made the device";
    }
  }

  // The private stack before it runs; a device made again with the radio shows nothing new.
  MustRun("zorvex-device", {"create", "--force", "--phone", "ofono"});
  EXPECT_EQ(Single("zorvex-device", {"status"}),
            "kind touch\nphone: ofono\nofono bus: private (not running)\nmodem stopped\n"
            "ofono stopped\nphone stopped\nservices stopped");
  EXPECT_NE(Single("zorvex-device", {"status", "--json"})
                .find("\"phoneBackend\":\"ofono\",\"ofonoBus\":\"private (not running)\""),
            std::string::npos);
  MustRun("zorvex-device", {"create", "--force"});
  EXPECT_FALSE(std::filesystem::exists(root_ / "phone"));
  EXPECT_EQ(Single("zorvex-device", {"status"}), "kind touch\nphone stopped\nservices stopped");

  // A phone file that names no phone is said, not guessed at.
  std::ofstream(root_ / "phone") << "ofono nowhere\n";
  for (const char* verb : {"status", "start"}) {
    auto [code, output] = Tool("zorvex-device", {verb});
    EXPECT_EQ(code, 1) << verb << ": " << output;
    EXPECT_NE(output.find("phone names no phone: 'ofono nowhere'"), std::string::npos) << output;
  }
}

TEST_F(OfonoDeviceTool, ModemVerbsSayWhenThereIsNoModemAndStartFailsInWordsWithoutABus) {
  struct Case {
    std::vector<std::string> create;
    std::vector<std::string> verb;
    int exit;
    std::string said;
  };
  const Case cases[] = {
      {{"create"}, {"modem", "log"}, 1, "this device's phone is the simulated radio"},
      {{"create", "--force", "--phone", "ofono", "--ofono-bus", "system"},
       {"modem", "operator", "26201"},
       1,
       "this device uses the oFono on system; it has no AT modem of its own"},
      {{"create", "--force", "--phone", "ofono"},
       {"modem", "log"},
       1,
       "the AT modem is not running (zorvex-device start)"},
      {{"create", "--force", "--phone", "ofono"},
       {"modem", "operator", "2620"},
       2,
       "modem operator: wants MCC+MNC (5 or 6 digits) or none, not '2620'"},
      {{"create", "--force", "--phone", "ofono"}, {"modem", "refuse", "maybe"}, 2, "on or off"},
      {{"create", "--force", "--phone", "ofono"},
       {"modem", "config", "--connect-ms", "5"},
       2,
       "wants --connect-ms N and --failure-percent P"},
  };
  for (const auto& c : cases) {
    MustRun("zorvex-device", c.create);
    auto [code, output] = Tool("zorvex-device", c.verb);
    EXPECT_EQ(code, c.exit) << c.verb[1] << ": " << output;
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
  }

  // A bus that is not there: the phone ends at once and start says why.
  MustRun("zorvex-device", {"create", "--force", "--phone", "ofono", "--ofono-bus",
                            "unix:path=" + (dir_ / "no-bus.sock").string()});
  auto [code, output] = Tool("zorvex-device", {"start"});
  started_ = true;
  EXPECT_EQ(code, 1) << output;
  EXPECT_NE(output.find("phone did not start (exit 1): zorvex-phone: cannot connect to the bus "
                        "unix:path="),
            std::string::npos)
      << output;
}

}  // namespace
}  // namespace zorvex
