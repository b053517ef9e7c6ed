#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/device.h"

namespace zorvex::platform {
namespace {

TEST(DevicePath, MapsIntoFs) {
  Device dev("/dev-root");
  struct Case {
    std::u16string in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {u"\\Program Files\\Orvane\\Zorvex\\country.dat",
       "/dev-root/fs/Program Files/Orvane/Zorvex/country.dat"},
      {u"\\Windows\\Zorvex.cpl", "/dev-root/fs/Windows/Zorvex.cpl"},
      {u"country.dat", "/dev-root/fs/country.dat"},
      {u"/Temp//x/./y", "/dev-root/fs/Temp/x/y"},
      {u"\\", "/dev-root/fs"},
      {u"\\Temp\\..\\..\\etc\\passwd", nullptr},
      {u"..", nullptr},
      {u"\\a\\..", nullptr},
      {std::u16string(u"\\a\0b", 4), nullptr},
  };
  for (const auto& c : cases) {
    auto got = dev.HostPath(c.in);
    if (c.out == nullptr) {
      EXPECT_FALSE(got.has_value()) << got->string();
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->string(), c.out);
    }
  }
}

// The kind file: a short word, read without waiting on whatever stands in its place.
TEST(DeviceKindTest, ReadsTheWordOrTakesTouch) {
  char pattern[] = "/tmp/zorvex-kind-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  Device dev(pattern);
  struct Case {
    const char* name;
    std::string content;  // "fifo": a FIFO in its place; "none": no file
    DeviceKind kind;
  } cases[] = {
      {"keypad", "keypad\n", DeviceKind::Keypad},
      {"touch", "touch", DeviceKind::Touch},
      {"trailing spaces", "keypad  \n", DeviceKind::Keypad},
      {"unknown word", "rotary\n", DeviceKind::Touch},
      {"too long", "keypad" + std::string(64, ' '), DeviceKind::Touch},
      {"no file", "none", DeviceKind::Touch},
      {"a FIFO", "fifo", DeviceKind::Touch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dev.KindFile());
    if (c.content == "fifo") {
      ASSERT_EQ(::mkfifo(dev.KindFile().c_str(), 0600), 0);
    } else if (c.content != "none") {
      std::ofstream(dev.KindFile(), std::ios::binary) << c.content;
    }
    EXPECT_EQ(dev.Kind(), c.kind);
  }
  std::filesystem::remove_all(pattern);
}

TEST(DevicePath, RootFromEnvironment) {
  ::setenv("ZORVEX_DEVICE", "/tmp/zv-dev", 1);
  std::string err;
  EXPECT_EQ(DeviceRootFromEnvironment(&err)->string(), "/tmp/zv-dev");
  ::unsetenv("ZORVEX_DEVICE");
  ::setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
  EXPECT_EQ(DeviceRootFromEnvironment(&err)->string(), "/tmp/xdg/zorvex/device");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(DeviceRootFromEnvironment(&err)->string(), "/home/u/.local/share/zorvex/device");
  ::unsetenv("HOME");
  EXPECT_FALSE(DeviceRootFromEnvironment(&err).has_value());
  EXPECT_FALSE(err.empty());
}

TEST(DevicePath, OpenRefusesAnUncreatedDevice) {
  ::setenv("ZORVEX_DEVICE", "/nonexistent/zv-device", 1);
  std::string err;
  EXPECT_FALSE(OpenDeviceFromEnvironment(&err).has_value());
  EXPECT_NE(err.find("no device at /nonexistent/zv-device"), std::string::npos);
  ::unsetenv("ZORVEX_DEVICE");
}

}  // namespace
}  // namespace zorvex::platform
