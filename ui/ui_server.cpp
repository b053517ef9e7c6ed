/*
 * Runs the request socket's server thread, which polls the listening socket, the clients still
 * sending their request lines and a stop event all at once. Each complete request line goes to a
 * queue, and from there to an answering thread of its own, with at most kMaxClients such threads
 * at a time. An answering thread carries the request out on the UI thread through
 * CarryOutUiRequest and writes the reply. The destructor signals the stop event, then joins the
 * server thread before any answering thread, since the server thread alone adds to clients_.
 */
#include "ui/ui_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>

#include "platform/ipc/line_requests.h"
#include "platform/ipc/line_socket.h"
#include "ui/ui_protocol.h"

namespace zorvex::platform::ui {

namespace {

// The whole request line must arrive within this time.
constexpr auto kRequestDeadline = std::chrono::seconds(2);
// Longest request line, 64 KiB, that LineRequests accepts.
constexpr size_t kMaxRequest = 64 * 1024;
// How long the answer may take to leave when the asker does not read it.
constexpr auto kAnswerTimeout = std::chrono::milliseconds(5000);
// Requests answered at once; further complete ones wait for a free place.
constexpr size_t kMaxClients = 16;

// An error reply is the encoded fields "error" and the reason, ended by a newline, as the success
// reply starts with the line "ok".
std::string ErrorReply(const std::string& why) { return EncodeFields({"error", why}) + "\n"; }

}  // namespace

std::unique_ptr<UiServer> UiServer::Start(WindowManager& wm, std::filesystem::path socketPath,
                                          std::string* error) {
  std::error_code ec;
  // The error code is not checked; Listen is tried either way.
  std::filesystem::create_directories(socketPath.parent_path(), ec);
  int fd = platform::ipc::Listen(socketPath, error, 8);
  if (fd < 0) return nullptr;
  // The destructor writes to this event to wake the poll in Serve, which otherwise may wait with
  // no timeout.
  int stop = eventfd(0, EFD_CLOEXEC);
  if (stop < 0) {
    *error = std::string("cannot make an event: ") + std::strerror(errno);
    close(fd);
    // Removes the socket path Listen has just made, so no stale socket is left behind.
    unlink(socketPath.c_str());
    return nullptr;
  }
  std::unique_ptr<UiServer> server(new UiServer(wm, socketPath, fd, stop));
  // The raw pointer stays valid because the destructor joins thread_ before the server goes away.
  server->thread_ = std::thread([s = server.get()] { s->Serve(); });
  return server;
}

UiServer::UiServer(WindowManager& wm, std::filesystem::path path, int listenFd, int stopFd)
    : wm_(wm), path_(std::move(path)), listenFd_(listenFd), stopFd_(stopFd) {}

UiServer::~UiServer() {
  // Set before the joins: answering threads pass it to CarryOutUiRequest, which then gives up
  // within one 50 ms slice. A reply write may still take up to kAnswerTimeout.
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
    // done is stored only after the thread has closed its socket, so joining it here does not
    // block.
    if (all || c.done->load()) {
      c.thread.join();
    } else {
      still.push_back(std::move(c));
    }
  }
  clients_ = std::move(still);
}

void UiServer::Serve() {
  platform::ipc::LineRequests requests(listenFd_, kRequestDeadline, kMaxRequest);
  std::deque<platform::ipc::LineRequests::Request> waiting;  // complete, not yet answered
  std::vector<pollfd> fds;
  for (;;) {
    JoinFinished(false);
    while (!waiting.empty() && clients_.size() < kMaxClients) {
      auto request = std::move(waiting.front());
      waiting.pop_front();
      auto done = std::make_shared<std::atomic<bool>>(false);
      clients_.push_back({std::thread([this, request, done] {
                            Answer(request.fd, request.line);
                            // The answering thread owns the client socket from here on.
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
      // Any poll error other than an interrupt ends serving.
      break;
    }
    if (fds[0].revents) break;
    // Skips the stop event at index 0; the remaining entries are the ones LineRequests added.
    for (auto& request : requests.Collect(fds.data() + 1, fds.size() - 1)) {
      waiting.push_back(std::move(request));
    }
  }
  // Queued requests are dropped unanswered when serving stops.
  for (const auto& request : waiting) close(request.fd);
}

void UiServer::Answer(int client, const std::string& line) {
  // The answer may be long (a dump): written in full unless the asker stops reading it.
  int flags = fcntl(client, F_GETFL);
  // Blocking writes let a long dump go out in full, while the I/O timeouts set next still bound a
  // client that does not read.
  if (flags >= 0) fcntl(client, F_SETFL, flags & ~O_NONBLOCK);
  platform::ipc::SetIoTimeouts(client, static_cast<int>(kAnswerTimeout.count()));
  UiOutcome o = CarryOutUiRequest(wm_, DecodeFields(line), stopping_);
  platform::ipc::WriteAll(client, o.ok ? "ok\n" + o.payload : ErrorReply(o.error));
}

}  // namespace zorvex::platform::ui
