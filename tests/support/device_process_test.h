// A temporary device for the process tests that run the real programs of the build on it
// (zorvex-device, zorvex-data, the phone, the services host, the control panel): each program
// run is a real process with its output kept, and every wait is for a state, with a generous
// deadline (the machine may be loaded).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/device.h"
#include "platform/process/process.h"
#include "platform/registry/volatile_registry.h"
#include "platform/services/device_services.h"
#include "tests/support/read_all.h"
#include "tests/support/wait_for.h"

namespace zorvex::test {

inline const std::filesystem::path kBin = std::filesystem::path(ZORVEX_BUILD_DIR) / "bin";
inline const std::filesystem::path kPackage = std::filesystem::path(ZORVEX_BUILD_DIR) / "package";

class DeviceProcessTest : public ::testing::Test {
 protected:
  // name: the temporary directory's prefix; env: set for every program run on the device
  // (beside ZORVEX_DEVICE), e.g. the windows' renderer.
  explicit DeviceProcessTest(std::string name, std::vector<std::string> env = {})
      : name_(std::move(name)), env_(std::move(env)) {}

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / (name_ + "-XXXXXX")).string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    root_ = dir_ / "device";
  }
  void TearDown() override {
    if (started_) Tool("zorvex-device", {"stop"});
    registry_.reset();
    platform::ClearVolatileState(root_, nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Runs a program of the build on the device; its exit code and output (stdout and stderr).
  std::pair<int, std::string> Tool(const std::string& program,
                                   const std::vector<std::string>& args) {
    std::filesystem::path out = dir_ / ("run-" + std::to_string(++runs_) + ".out");
    std::vector<std::string> env{"ZORVEX_DEVICE=" + root_.string()};
    env.insert(env.end(), env_.begin(), env_.end());
    std::string error;
    auto p = platform::SpawnHostProgram(kBin / program, args, env, out, &error);
    if (!p) return {-1, error};
    if (p->Wait(60000) != platform::WaitResult::Exited) p->Terminate(-1);
    return {p->ExitCode().value_or(-1), ReadAll(out)};
  }
  void MustRun(const std::string& program, const std::vector<std::string>& args) {
    auto [code, output] = Tool(program, args);
    ASSERT_EQ(code, 0) << program << " " << (args.empty() ? "" : args[0]) << ": " << output;
  }
  // The output of a run that must succeed, without its final line ends.
  std::string Single(const std::string& program, const std::vector<std::string>& args) {
    auto [code, output] = Tool(program, args);
    EXPECT_EQ(code, 0) << output;
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
  }
  // The device's registry, opened as another process would (kept open until tear-down).
  platform::Registry& Registry() {
    if (!registry_) {
      std::string error;
      registry_ = platform::OpenDeviceRegistry(platform::Device(root_), &error);
      EXPECT_TRUE(registry_) << error;
    }
    return *registry_;
  }
  // Closes the registry Registry() opened, so that only the device's programs hold its files
  // (it opens again on the next call).
  void CloseRegistry() { registry_.reset(); }
  // The logs of the device's programs (the phone's and the services host's; an oFono
  // device's modem and oFono stack too), for a failure's message.
  std::string Logs() {
    std::string all;
    for (const char* name : {"phone.log", "services.log", "modem.log", "ofono.log"}) {
      if (!std::filesystem::exists(root_ / "run" / name)) continue;
      all += std::string("--- ") + name + "\n" + ReadAll(root_ / "run" / name);
    }
    return all;
  }

  std::filesystem::path dir_, root_;
  bool started_ = false;  // stopped at tear-down

 private:
  std::string name_;
  std::vector<std::string> env_;
  int runs_ = 0;
  std::unique_ptr<platform::Registry> registry_;
};

}  // namespace zorvex::test
