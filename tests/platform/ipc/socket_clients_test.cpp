// The servers that read one request line per connection (the phone's and the services host's
// reader, a process's ui socket): connections that send nothing never keep another client's
// request waiting. Each test opens the idle connections first, then sends a request, and
// looks whether it was answered while the idle ones were still open; the waits only catch a
// hang.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/ipc/line_requests.h"
#include "platform/phone/phone_protocol.h"
#include "tests/support/temp_dir.h"
#include "ui/headless_renderer.h"
#include "ui/ui_protocol.h"
#include "ui/ui_server.h"
#include "ui/window_manager.h"

namespace zorvex::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPatience = 20s;

// A connection to the socket; -1 when the server does not take it in time.
int Connect(const fs::path& socket) {
  auto until = std::chrono::steady_clock::now() + kPatience;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket.c_str(), socket.string().size() + 1);
  while (std::chrono::steady_clock::now() < until) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    if (errno != EAGAIN) return -1;
    std::this_thread::sleep_for(1ms);  // the server's queue is full: it has not accepted yet
  }
  return -1;
}

// Whether the server still holds the connection: nothing to read, and no end of it.
bool StillOpen(int fd) {
  char c;
  return ::recv(fd, &c, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

struct Connections {
  std::vector<int> fds;
  ~Connections() {
    for (int fd : fds) ::close(fd);
  }
};

// The phone program's and the services host's reader, served on a thread of its own. The
// request deadline is long, so an idle connection is never dropped for its time here.
TEST(LineRequestsTest, IdleConnectionsNeverKeepARequestWaiting) {
  struct Case {
    size_t maxClients;
    size_t idle;
  };
  for (const Case& c : {Case{256, 50}, Case{4, 10}}) {
    SCOPED_TRACE(std::to_string(c.idle) + " idle, at most " + std::to_string(c.maxClients));
    test::TempDir dir;
    auto socket = dir.path() / "phone.sock";
    std::string error;
    int listenFd = ipc::Listen(socket, &error);
    ASSERT_GE(listenFd, 0) << error;

    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> lines;
    std::atomic<bool> stop{false};
    std::thread server([&] {
      ipc::LineRequests requests(listenFd, 60s, ipc::kMaxLine, c.maxClients);
      std::vector<pollfd> fds;
      while (!stop) {
        fds.clear();
        requests.AddPollFds(&fds);
        ::poll(fds.data(), fds.size(), 20);
        for (auto& request : requests.Collect(fds.data(), fds.size())) {
          ipc::WriteLine(request.fd, "ok");
          ::close(request.fd);
          std::lock_guard lock(mu);
          lines.push_back(request.line);
          cv.notify_all();
        }
      }
    });

    Connections idle;
    for (size_t i = 0; i < c.idle; ++i) {
      int fd = Connect(socket);
      ASSERT_GE(fd, 0) << "connection " << i << " was not taken";
      idle.fds.push_back(fd);
    }
    Connections asker;
    asker.fds.push_back(Connect(socket));
    ASSERT_GE(asker.fds[0], 0);
    ASSERT_TRUE(ipc::WriteLine(asker.fds[0], "status"));
    bool answered;
    {
      std::unique_lock lock(mu);
      answered = cv.wait_for(lock, kPatience, [&] { return !lines.empty(); });
    }
    // The newest idle connections (all of them when they fit) are still being read.
    size_t kept = std::min(c.idle, c.maxClients - 1);
    std::vector<size_t> closed;
    for (size_t i = c.idle - kept; i < c.idle; ++i) {
      if (!StillOpen(idle.fds[i])) closed.push_back(i);
    }
    stop = true;
    server.join();
    ::close(listenFd);
    EXPECT_TRUE(answered) << "the request waited behind the idle connections";
    EXPECT_TRUE(closed.empty()) << closed.size() << " idle connections closed before the answer";
    if (answered) {
      EXPECT_EQ(lines, std::vector<std::string>{"status"});
    }
    // A connection beyond the bound made the one that had waited longest give way.
    if (c.idle >= c.maxClients) {
      EXPECT_FALSE(StillOpen(idle.fds[0]));
    }
  }
}

// A process's ui socket: fifty idle connections, then a dump from another thread, answered on
// the UI thread (this one) while they are all still open.
TEST(UiServerTest, IdleConnectionsNeverKeepARequestWaiting) {
  test::TempDir dir;
  auto socket = dir.path() / "ui.sock";
  SystemClock clock;
  ui::WindowManager wm(clock, std::make_unique<ui::HeadlessRenderer>());
  std::string error;
  auto server = ui::UiServer::Start(wm, socket, &error);
  ASSERT_TRUE(server) << error;

  Connections idle;
  for (int i = 0; i < 50; ++i) {
    int fd = Connect(socket);
    ASSERT_GE(fd, 0) << "connection " << i << " was not taken";
    idle.fds.push_back(fd);
  }
  std::atomic<bool> done{false};
  ui::UiReply reply;
  size_t openAtAnswer = 0;
  std::thread asker([&] {
    reply = ui::UiRequest(socket, {"dump"}, static_cast<int>(kPatience / 1ms));
    for (int fd : idle.fds) openAtAnswer += StillOpen(fd) ? 1 : 0;
    done = true;
  });
  auto until = std::chrono::steady_clock::now() + kPatience + 5s;
  while (!done && std::chrono::steady_clock::now() < until) {
    wm.PumpUntilIdle();
    std::this_thread::sleep_for(1ms);
  }
  asker.join();
  EXPECT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(openAtAnswer, idle.fds.size()) << "idle connections were dropped before the answer";
}

// A device deep in the host's tree: the ui socket lies beyond what a socket address holds, is
// owner-only from the start, and answers as any other.
TEST(UiServerTest, ServesASocketBeyondTheAddressLength) {
  test::TempDir dir;
  fs::path socket = dir.path() / std::string(80, 'd') / std::string(80, 'e') / "run" / "ui-1.sock";
  ASSERT_GT(socket.string().size(), sizeof(sockaddr_un::sun_path));
  SystemClock clock;
  ui::WindowManager wm(clock, std::make_unique<ui::HeadlessRenderer>());
  std::string error;
  auto server = ui::UiServer::Start(wm, socket, &error);
  ASSERT_TRUE(server) << error;
  struct stat st {};
  ASSERT_EQ(::stat(socket.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::atomic<bool> done{false};
  ui::UiReply reply;
  std::thread asker([&] {
    reply = ui::UiRequest(socket, {"dump"}, static_cast<int>(kPatience / 1ms));
    done = true;
  });
  auto until = std::chrono::steady_clock::now() + kPatience + 5s;
  while (!done && std::chrono::steady_clock::now() < until) {
    wm.PumpUntilIdle();
    std::this_thread::sleep_for(1ms);
  }
  asker.join();
  EXPECT_TRUE(reply.ok) << reply.error;
}

}  // namespace
}  // namespace zorvex::platform
