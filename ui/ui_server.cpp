#include "ui/ui_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>

#include "platform/phone/phone_protocol.h"
#include "platform/ipc/line_requests.h"
#include "ui/ui_protocol.h"

namespace zorvex::platform::ui {

namespace {

// The whole request line must arrive within this time.
constexpr auto kRequestDeadline = std::chrono::seconds(2);
constexpr size_t kMaxRequest = 64 * 1024;
// How long the answer may take to leave when the asker does not read it.
constexpr auto kAnswerTimeout = std::chrono::milliseconds(5000);
// Requests answered at once; further complete ones wait for a free place.
constexpr size_t kMaxClients = 16;

void Reply(int client, const std::string& text) {
  for (size_t sent = 0; sent < text.size();) {
    ssize_t n = send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

std::string ErrorReply(const std::string& why) { return EncodeFields({"error", why}) + "\n"; }

}  // namespace

std::unique_ptr<UiServer> UiServer::Start(WindowManager& wm, std::filesystem::path socketPath,
                                          std::string* error) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = socketPath.string();
  if (path.size() >= sizeof(addr.sun_path)) {
    *error = "socket path too long: " + path;
    return nullptr;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  std::error_code ec;
  std::filesystem::create_directories(socketPath.parent_path(), ec);
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
    *error = "cannot serve " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return nullptr;
  }
  int stop = eventfd(0, EFD_CLOEXEC);
  if (stop < 0) {
    *error = std::string("cannot make an event: ") + std::strerror(errno);
    close(fd);
    unlink(path.c_str());
    return nullptr;
  }
  std::unique_ptr<UiServer> server(new UiServer(wm, socketPath, fd, stop));
  server->thread_ = std::thread([s = server.get()] { s->Serve(); });
  return server;
}

UiServer::UiServer(WindowManager& wm, std::filesystem::path path, int listenFd, int stopFd)
    : wm_(wm), path_(std::move(path)), listenFd_(listenFd), stopFd_(stopFd) {}

UiServer::~UiServer() {
  stopping_ = true;
  uint64_t one = 1;
  (void)!write(stopFd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  JoinFinished(true);
  close(listenFd_);
  close(stopFd_);
  unlink(path_.c_str());
}

void UiServer::JoinFinished(bool all) {
  std::vector<Client> still;
  for (auto& c : clients_) {
    if (all || c.done->load()) {
      c.thread.join();
    } else {
      still.push_back(std::move(c));
    }
  }
  clients_ = std::move(still);
}

void UiServer::Serve() {
  phone_wire::LineRequests requests(listenFd_, kRequestDeadline, kMaxRequest);
  std::deque<phone_wire::LineRequests::Request> waiting;  // complete, not yet answered
  std::vector<pollfd> fds;
  for (;;) {
    JoinFinished(false);
    while (!waiting.empty() && clients_.size() < kMaxClients) {
      auto request = std::move(waiting.front());
      waiting.pop_front();
      auto done = std::make_shared<std::atomic<bool>>(false);
      clients_.push_back({std::thread([this, request, done] {
                            Answer(request.fd, request.line);
                            close(request.fd);
                            done->store(true);
                          }),
                          done});
    }
    fds.assign({{stopFd_, POLLIN, 0}});
    requests.AddPollFds(&fds);
    int timeout = requests.MsUntilDeadline();
    // Requests wait for an answering thread to finish (looked at again every 100 ms).
    if (!waiting.empty() && (timeout < 0 || timeout > 100)) timeout = 100;
    if (poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    for (auto& request : requests.Collect(fds.data() + 1, fds.size() - 1)) {
      waiting.push_back(std::move(request));
    }
  }
  for (const auto& request : waiting) close(request.fd);
}

void UiServer::Answer(int client, const std::string& line) {
  // The answer may be long (a dump): written in full unless the asker stops reading it.
  int flags = fcntl(client, F_GETFL);
  if (flags >= 0) fcntl(client, F_SETFL, flags & ~O_NONBLOCK);
  phone_wire::SetIoTimeouts(client, static_cast<int>(kAnswerTimeout.count()));
  UiOutcome o = CarryOutUiRequest(wm_, DecodeFields(line), stopping_);
  Reply(client, o.ok ? "ok\n" + o.payload : ErrorReply(o.error));
}

}  // namespace zorvex::platform::ui
