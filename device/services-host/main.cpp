// zorvex-services: the services host of a device. Starts the registered services that are not
// marked no-auto-load, then starts, finds and stops services on request over
// run/services.sock. One per device (run/services.pid holds a lock, taken once the host
// answers); SIGTERM or SIGINT stop every service and end it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "device/services-host/services_host.h"
#include "platform/faults/process_faults.h"
#include "platform/ipc/line_requests.h"
#include "platform/ipc/line_socket.h"
#include "platform/phone/phone_protocol.h"
#include "platform/process/daemon.h"
#include "platform/process/process.h"
#include "platform/services/device_services.h"
#include "platform/services/services.h"

namespace {

using namespace zorvex;
namespace wire = platform::phone_wire;
namespace ipc = platform::ipc;

constexpr const char* kProgram = "zorvex-services";
// Each client must send its whole request line within this time; a slow one is dropped.
constexpr std::chrono::milliseconds kRequestDeadline{2000};
// How long the answer may take to leave when the client does not read it.
constexpr int kAnswerTimeoutMs = 2000;

void Say(const std::string& line) { std::cerr << kProgram << ": " << line << std::endl; }

int Fail(const std::string& message) {
  Say(message);
  return 1;
}

void Serve(const ipc::LineRequests::Request& request, services_host::ServicesHost& host) {
  int flags = ::fcntl(request.fd, F_GETFL);
  if (flags >= 0) ::fcntl(request.fd, F_SETFL, flags & ~O_NONBLOCK);
  ipc::SetIoTimeouts(request.fd, kAnswerTimeoutMs);
  ipc::WriteLine(request.fd, services_host::Answer(host, wire::Split(request.line)));
  ::close(request.fd);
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

  auto registry = platform::WithProcessFaults(platform::OpenDeviceRegistry(*device, &error));
  if (!registry) return Fail(error);
  platform::DeviceProcesses processes(*device);

  int sigFd = platform::BlockStopSignals();

  const auto socketPath = platform::services_wire::SocketPath(*device);
  int listenFd = ipc::Listen(socketPath, &error);
  if (listenFd < 0 || sigFd < 0) return Fail(listenFd < 0 ? error : "cannot watch signals");

  {
    services_host::ServicesHost host(*registry, processes, Say);
    host.AutoActivate();
    // The pid goes in once requests are answered, so "running" means ready.
    if (!platform::WritePid(pidFd)) return Fail("cannot write " + pidPath.string());
    Say("started (pid " + std::to_string(getpid()) + ")");
    // Clients are read side by side: one that sends nothing holds up no other.
    ipc::LineRequests requests(listenFd, kRequestDeadline);
    std::vector<pollfd> fds;
    while (true) {
      fds.assign({{sigFd, POLLIN, 0}});
      requests.AddPollFds(&fds);
      int rc = ::poll(fds.data(), fds.size(), requests.MsUntilDeadline());
      if (rc < 0 && errno != EINTR) break;
      if (rc > 0 && (fds[0].revents & POLLIN)) break;
      for (const auto& request : requests.Collect(fds.data() + 1, fds.size() - 1)) {
        Serve(request, host);
      }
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
