/*
 * Runs the request socket: Start binds a Unix socket with mode 0600 and starts Serve on a thread
 * of its own, and Serve waits on the listening socket and an eventfd, giving each accepted client
 * its own thread. A client thread refuses peers of another user, reads one newline-ended request
 * under a deadline, hands the decoded fields to CarryOutUiRequest and writes back "ok\n" and the
 * payload or an encoded error line, then marks itself done so Serve can join it. The destructor
 * signals the eventfd, which wakes Serve and any client still reading, joins every thread and only
 * then closes the descriptors and removes the socket file.
 */
#include "platform/ui/ui_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/ui/ui_protocol.h"

namespace zorvex::platform::ui {

namespace {

// The whole request line must arrive within this time.
constexpr auto kRequestDeadline = std::chrono::seconds(2);
// Reading stops once this many bytes have come without a newline, and the request is then refused
// as incomplete.
constexpr size_t kMaxRequest = 64 * 1024;
// Clients served at once; further ones wait in the listen queue.
constexpr size_t kMaxClients = 16;

// Loops because send may take only part of the text; MSG_NOSIGNAL turns a vanished peer into an
// error instead of SIGPIPE, and any error ends the reply silently.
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
  // sun_path must also hold the terminating zero, hence >=.
  if (path.size() >= sizeof(addr.sun_path)) {
    *error = "socket path too long: " + path;
    return nullptr;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  std::error_code ec;
  // A failure is ignored here and shows up at bind.
  std::filesystem::create_directories(socketPath.parent_path(), ec);
  // A leftover socket file at the path would make bind fail.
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
  // The raw pointer stays valid because the destructor joins this thread before any member goes
  // away.
  server->thread_ = std::thread([s = server.get()] { s->Serve(); });
  return server;
}

UiServer::UiServer(WindowManager& wm, std::filesystem::path path, int listenFd, int stopFd)
    : wm_(wm), path_(std::move(path)), listenFd_(listenFd), stopFd_(stopFd) {}

UiServer::~UiServer() {
  stopping_ = true;
  // Writing the eventfd wakes Serve's poll and every ReadRequest still waiting, since all of them
  // poll stopFd_.
  uint64_t one = 1;
  (void)!write(stopFd_, &one, sizeof one);
  // Serve is joined first so it can add no client while JoinFinished(true) goes over clients_.
  if (thread_.joinable()) thread_.join();
  JoinFinished(true);
  close(listenFd_);
  close(stopFd_);
  unlink(path_.c_str());
}

// Joins the finished clients, or all of them when all is true, and keeps the rest; done is set
// only after the socket is closed, so such a join returns promptly.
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
  for (;;) {
    JoinFinished(false);
    // A full house stops accepting until a client is done (checked again every 100 ms).
    bool full = clients_.size() >= kMaxClients;
    // A negative fd makes poll skip that entry, so while full only the stop event or the 100 ms
    // timeout wakes the loop.
    pollfd p[2] = {{full ? -1 : listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (poll(p, 2, full ? 100 : -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Shared so the thread's copy outlives moves of its Client within clients_.
    auto done = std::make_shared<std::atomic<bool>>(false);
    clients_.push_back({std::thread([this, client, done] {
                          Answer(client);
                          close(client);
                          done->store(true);
                        }),
                        done});
  }
}

std::optional<std::string> UiServer::ReadRequest(int client) {
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + kRequestDeadline;
  std::string line;
  char buf[4096];
  while (line.find('\n') == std::string::npos && line.size() < kMaxRequest) {
    // Rounded up, so 0.4 ms left waits 1 ms instead of counting as expired.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p[2] = {{client, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    int rc = poll(p, 2, static_cast<int>(left));
    if (rc < 0 && errno == EINTR) continue;
    // rc 0 is the deadline passing; the stop event also ends the read.
    if (rc <= 0 || p[1].revents) return std::nullopt;
    ssize_t n = recv(client, buf, sizeof buf, 0);
    if (n <= 0) return std::nullopt;
    line.append(buf, static_cast<size_t>(n));
  }
  size_t end = line.find('\n');
  if (end == std::string::npos) return std::nullopt;
  // Anything after the first newline is dropped.
  line.resize(end);
  return line;
}

void UiServer::Answer(int client) {
  ucred peer{};
  socklen_t len = sizeof peer;
  // A peer whose uid differs from this process's effective uid is refused.
  if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != geteuid()) {
    Reply(client, ErrorReply("refused: another user"));
    return;
  }
  auto line = ReadRequest(client);
  if (!line) {
    Reply(client, ErrorReply("incomplete request"));
    return;
  }
  UiOutcome o = CarryOutUiRequest(wm_, DecodeFields(*line), stopping_);
  Reply(client, o.ok ? "ok\n" + o.payload : ErrorReply(o.error));
}

}  // namespace zorvex::platform::ui
