// Programs and libraries of the device: start a program by device path with one command-line
// string, wait for it, end it; load a library by device path or bare name and look up its
// exports by name.
//
// A program receives its command line as ONE argument (argv = [module host path, command
// line]); nothing passes through a shell, so quotes, spaces and semicolons arrive as written.
// DeviceProcesses is the real implementation; tests of product logic use a fake of Processes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/device.h"

namespace zorvex::platform {

enum class WaitResult {
  Exited,    // the process has ended; ExitCode() holds its code
  TimedOut,  // still running when the time-out passed
  Failed,    // the process cannot be waited for
};

// Waits without a time-out limit.
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// A started program. Destroying the handle neither waits for nor ends the program; an
// unfinished child is reaped in the background so that it never lingers as a zombie.
class Process {
 public:
  virtual ~Process() = default;
  virtual int Id() const = 0;
  virtual WaitResult Wait(uint32_t timeoutMs) = 0;
  // The exit code once the process has ended (a program killed by a signal reads as
  // 128 + signal, as a shell reports it); nullopt while it runs.
  virtual std::optional<int> ExitCode() = 0;
  // Ends the process at once (SIGKILL); ExitCode() then reads exitCode. False when it had
  // already ended.
  virtual bool Terminate(int exitCode) = 0;
};

// A loaded library. Unloaded when the object is destroyed; pointers found through it are
// valid only until then.
class Library {
 public:
  virtual ~Library() = default;
  // The export of that name, or nullptr.
  virtual void* FindExport(std::string_view name) = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;

  // Starts the program at modulePath (a device path) with commandLine as its one argument.
  // nullptr with a message in *error when the module is missing, not executable or refused.
  virtual std::unique_ptr<Process> Create(std::u16string_view modulePath,
                                          std::u16string_view commandLine, std::string* error) = 0;

  // Loads a library. A name with a separator is a device path; a bare name is looked for in
  // "\Windows\" and then in callerDirectory (a device path, may be empty). "coredll.dll" names
  // the platform library itself. nullptr with a message in *error when it cannot be loaded.
  virtual std::unique_ptr<Library> LoadLibrary(std::u16string_view name,
                                               std::u16string_view callerDirectory,
                                               std::string* error) = 0;
};

// Processes of a device on the host: modules live under the device's fs/, every child gets
// ZORVEX_DEVICE naming the device root.
class DeviceProcesses : public Processes {
 public:
  explicit DeviceProcesses(Device device) : device_(std::move(device)) {}

  std::unique_ptr<Process> Create(std::u16string_view modulePath, std::u16string_view commandLine,
                                  std::string* error) override;
  std::unique_ptr<Library> LoadLibrary(std::u16string_view name,
                                       std::u16string_view callerDirectory,
                                       std::string* error) override;

  // The host file a device path names; a file name that differs only in letter case from the
  // one asked for is found too, as the phone's file system does not mind case.
  std::optional<std::filesystem::path> FindModule(std::u16string_view devicePath) const;

 private:
  Device device_;
};

// Starts a host program (not a device module) with an argument vector and extra environment
// entries, never through a shell. stdout and stderr go to outputPath when it is not empty
// (appended); the child starts its own session so that it outlives the caller's terminal.
// Used by the device tool to start the device's own programs.
std::unique_ptr<Process> SpawnHostProgram(const std::filesystem::path& program,
                                          const std::vector<std::string>& args,
                                          const std::vector<std::string>& extraEnv,
                                          const std::filesystem::path& outputPath,
                                          std::string* error);

}  // namespace zorvex::platform
