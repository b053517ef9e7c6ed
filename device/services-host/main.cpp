// zorvex-services: the services host of a device. Starts the registered services that are not
// marked no-auto-load, then starts, finds and stops services on request over
// run/services.sock. One per device (run/services.pid holds a lock, taken once the host
// answers); SIGTERM or SIGINT stop every service and end it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "device/services-host/services_host.h"
#include "platform/daemon.h"
#include "platform/device_services.h"
#include "platform/phone_protocol.h"
#include "platform/process.h"
#include "platform/services.h"

namespace {

using namespace zorvex;
namespace wire = platform::phone_wire;

constexpr const char* kProgram = "zorvex-services";
constexpr int kClientTimeoutMs = 2000;

void Say(const std::string& line) { std::cerr << kProgram << ": " << line << std::endl; }

int Fail(const std::string& message) {
  Say(message);
  return 1;
}

void Serve(int listenFd, services_host::ServicesHost& host) {
  int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  wire::SetIoTimeouts(fd, kClientTimeoutMs);
  if (!wire::PeerIsSameUser(fd)) {
    Say("refused a request from another user");
  } else if (auto line = wire::ReadLine(fd)) {
    wire::WriteLine(fd, services_host::Answer(host, wire::Split(*line)));
  }
  ::close(fd);
}

int Run() {
  std::string error;
  auto device = platform::OpenDeviceFromEnvironment(&error);
  if (!device) return Fail(error);
  std::error_code ec;
  std::filesystem::create_directories(device->RunDir(), ec);

  // A second host must not take the socket from the first: the lock comes before listening.
  const auto pidPath = platform::services_wire::PidPath(*device);
  int pidFd = platform::LockPidFile(pidPath, "the services host of this device", &error);
  if (pidFd < 0) return Fail(error);

  auto registry = platform::OpenDeviceRegistry(*device, &error);
  if (!registry) return Fail(error);
  platform::DeviceProcesses processes(*device);

  int sigFd = platform::BlockStopSignals();

  const auto socketPath = platform::services_wire::SocketPath(*device);
  int listenFd = wire::ListenOn(socketPath, &error);
  if (listenFd < 0 || sigFd < 0) return Fail(listenFd < 0 ? error : "cannot watch signals");

  {
    services_host::ServicesHost host(*registry, processes, Say);
    host.AutoActivate();
    // The pid goes in once requests are answered, so "running" means ready.
    if (!platform::WritePid(pidFd)) return Fail("cannot write " + pidPath.string());
    Say("started (pid " + std::to_string(getpid()) + ")");
    while (true) {
      pollfd fds[2] = {{sigFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
      int rc = ::poll(fds, 2, -1);
      if (rc < 0 && errno != EINTR) break;
      if (rc > 0 && (fds[0].revents & POLLIN)) break;
      if (rc > 0 && (fds[1].revents & POLLIN)) Serve(listenFd, host);
    }
    host.StopAll();
  }

  ::close(listenFd);
  ::unlink(socketPath.c_str());
  ::unlink(pidPath.c_str());
  ::close(pidFd);
  Say("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << "usage: " << kProgram << "\n\n"
                << "The services host of the device named by ZORVEX_DEVICE: starts the services\n"
                << "registered under HKLM \"Services\" (unless their Flags say no auto-load) and\n"
                << "starts, finds and stops services on request over run/services.sock.\n"
                << "Ends on SIGTERM, stopping every service first.\n";
      return 0;
    }
    std::cerr << kProgram << ": unexpected argument '" << a << "' (see --help)\n";
    return 2;
  }
  try {
    return Run();
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
