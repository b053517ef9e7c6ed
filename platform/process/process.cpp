#include "platform/process/process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/text.h"
#include "platform/files/device_tree.h"

extern char** environ;

namespace zorvex::platform {

namespace {

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

class HostProcess : public Process {
 public:
  explicit HostProcess(pid_t pid) : pid_(pid) {}

  ~HostProcess() override {
    std::lock_guard lock(mu_);
    if (exitCode_) return;
    // Nobody waits any more: reap in the background so the child never stays a zombie.
    pid_t pid = pid_;
    std::thread([pid] {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }

  int Id() const override { return pid_; }

  WaitResult Wait(uint32_t timeoutMs) override {
    std::lock_guard lock(mu_);
    if (exitCode_) return WaitResult::Exited;
    if (timeoutMs != kWaitForever && !WaitReadable(timeoutMs)) {
      return Reap(WNOHANG) ? WaitResult::Exited : WaitResult::TimedOut;
    }
    return Reap(0) ? WaitResult::Exited : WaitResult::Failed;
  }

  std::optional<int> ExitCode() override {
    std::lock_guard lock(mu_);
    if (!exitCode_) Reap(WNOHANG);
    return exitCode_;
  }

  bool Terminate(int exitCode) override {
    std::lock_guard lock(mu_);
    if (exitCode_ || Reap(WNOHANG)) return false;
    if (kill(pid_, SIGKILL) != 0) return false;
    Reap(0);
    exitCode_ = exitCode;
    return true;
  }

 private:
  // True when the child ended (or may have) within the time-out; a pidfd turns the wait into
  // one poll, and without one we poll waitpid in short steps.
  bool WaitReadable(uint32_t timeoutMs) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      int rc;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      do {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        rc = poll(&p, 1, static_cast<int>(std::max<int64_t>(left, 0)));
      } while (rc < 0 && errno == EINTR);
      close(fd);
      return rc > 0;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Reap(WNOHANG)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Collects the exit status; true once the child has ended.
  bool Reap(int options) {
    if (exitCode_) return true;
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid_, &status, options);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) return false;
    exitCode_ = ExitCodeOf(status);
    return true;
  }

  std::mutex mu_;
  pid_t pid_;
  std::optional<int> exitCode_;
};

class HostLibrary : public Library {
 public:
  explicit HostLibrary(void* handle) : handle_(handle) {}
  ~HostLibrary() override { dlclose(handle_); }
  void* FindExport(std::string_view name) override {
    return dlsym(handle_, std::string(name).c_str());
  }

 private:
  void* handle_;
};

// The environment of the parent with extra "NAME=value" entries replacing any of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& x : extra) {
      auto name = x.substr(0, x.find('=') + 1);
      if (entry.substr(0, name.size()) == name) replaced = true;
    }
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> CPointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::unique_ptr<Process> Spawn(const std::filesystem::path& program, std::vector<std::string> argv,
                               std::vector<std::string> env, const std::filesystem::path& output,
                               bool newSession, std::string* error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with no blocked signals and default handlers, whatever this process uses.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (newSession) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);

  auto args = CPointers(argv);
  auto envp = CPointers(env);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = "cannot start " + program.string() + ": " + std::strerror(rc);
    return nullptr;
  }
  return std::make_unique<HostProcess>(pid);
}

bool HasSeparator(std::u16string_view name) {
  return name.find_first_of(u"\\/") != std::u16string_view::npos;
}

// Any function of this library: its address names the library's own file.
void PlatformAnchor() {}

}  // namespace

std::optional<std::filesystem::path> DeviceProcesses::FindModule(
    std::u16string_view devicePath) const {
  // Names ignore case and no link leads out of the device's fs/.
  return DeviceTree(device_.FsRoot()).ResolveFile(devicePath);
}

std::unique_ptr<Process> DeviceProcesses::Create(std::u16string_view modulePath,
                                                 std::u16string_view commandLine,
                                                 std::string* error) {
  if (commandLine.find(u'\0') != std::u16string_view::npos) {
    if (error) *error = "command line holds a NUL character";
    return nullptr;
  }
  auto host = FindModule(modulePath);
  if (!host) {
    if (error) *error = "no program " + Utf16ToUtf8(modulePath) + " on the device";
    return nullptr;
  }
  if (access(host->c_str(), X_OK) != 0) {
    if (error) *error = "program " + Utf16ToUtf8(modulePath) + " is not executable";
    return nullptr;
  }
  std::vector<std::string> argv{host->string(), Utf16ToUtf8(commandLine)};
  auto env = ChildEnvironment({"ZORVEX_DEVICE=" + device_.Root().string()});
  return Spawn(*host, std::move(argv), std::move(env), {}, false, error);
}

std::unique_ptr<Library> DeviceProcesses::LoadLibrary(std::u16string_view name,
                                                      std::u16string_view callerDirectory,
                                                      std::string* error) {
  if (EqualsNoCase(name, u"coredll.dll")) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PlatformAnchor), &info) == 0 || !info.dli_fname) {
      if (error) *error = "cannot locate the platform library";
      return nullptr;
    }
    void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!self) {
      if (error) *error = std::string("cannot open the platform library: ") + dlerror();
      return nullptr;
    }
    return std::make_unique<HostLibrary>(self);
  }

  std::vector<std::u16string> candidates;
  if (HasSeparator(name)) {
    candidates.emplace_back(name);
  } else {
    candidates.push_back(u"\\Windows\\" + std::u16string(name));
    if (!callerDirectory.empty()) {
      std::u16string dir(callerDirectory);
      if (dir.back() != u'\\' && dir.back() != u'/') dir += u'\\';
      candidates.push_back(dir + std::u16string(name));
    }
  }
  for (const auto& candidate : candidates) {
    auto host = FindModule(candidate);
    if (!host) continue;
    void* handle = dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      if (error) *error = "cannot load " + Utf16ToUtf8(candidate) + ": " + dlerror();
      return nullptr;
    }
    return std::make_unique<HostLibrary>(handle);
  }
  if (error) *error = "no library " + Utf16ToUtf8(name) + " on the device";
  return nullptr;
}

std::unique_ptr<Process> SpawnHostProgram(const std::filesystem::path& program,
                                          const std::vector<std::string>& args,
                                          const std::vector<std::string>& extraEnv,
                                          const std::filesystem::path& outputPath,
                                          std::string* error) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spawn(program, std::move(argv), ChildEnvironment(extraEnv), outputPath, true, error);
}

}  // namespace zorvex::platform
