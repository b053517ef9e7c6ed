/*
 * Serves many one-line clients from a single poll loop: the owner adds AddPollFds to its poll set,
 * uses MsUntilDeadline as the poll time-out, then passes the polled entries to Collect. Collect
 * reads what each ready client sent, hands over finished lines with their descriptors, closes
 * clients that ended, overran or expired, and only then accepts newcomers, so the polled entries
 * still line up with clients_.
 */
#include "platform/ipc/line_requests.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/ipc/line_socket.h"

namespace zorvex::platform::ipc {

using Clock = std::chrono::steady_clock;

// maxClients of 0 is raised to 1 so a newcomer always has a place; the listening socket is made
// non-blocking so accept4 reports an empty queue instead of waiting.
LineRequests::LineRequests(int listenFd, std::chrono::milliseconds deadline, size_t maxLine,
                           size_t maxClients)
    : listenFd_(listenFd),
      deadline_(deadline),
      maxLine_(maxLine),
      maxClients_(std::max<size_t>(maxClients, 1)) {
  int flags = ::fcntl(listenFd_, F_GETFL);
  if (flags >= 0) ::fcntl(listenFd_, F_SETFL, flags | O_NONBLOCK);
}

LineRequests::~LineRequests() {
  for (const auto& c : clients_) ::close(c.fd);
}

void LineRequests::AddPollFds(std::vector<pollfd>* fds) const {
  fds->push_back({listenFd_, POLLIN, 0});
  for (const auto& c : clients_) fds->push_back({c.fd, POLLIN, 0});
}

int LineRequests::MsUntilDeadline() const {
  if (clients_.empty()) return -1;
  auto nearest = std::min_element(clients_.begin(), clients_.end(), [](auto& a, auto& b) {
                   return a.deadline < b.deadline;
                 })->deadline;
  // Rounded up so poll does not wake just before the deadline; a passed deadline gives 0, and at
  // most a minute is waited.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(ms, 0, 60000));
}

// Takes every client waiting in the listen queue (a bounded batch per call, so that a flood
// of connections does not starve the clients being read). With the house full, the client
// read longest (the nearest deadline: they all get the same time) gives way.
void LineRequests::AcceptWaiting() {
  for (int batch = 0; batch < 64; ++batch) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // EAGAIN: none left
    // A peer of another user is closed before it takes a place, so it cannot push a waiting client
    // out.
    if (!PeerIsSameUser(fd)) {
      ::close(fd);
      continue;
    }
    if (clients_.size() >= maxClients_) {
      auto oldest = std::min_element(clients_.begin(), clients_.end(),
                                     [](auto& a, auto& b) { return a.deadline < b.deadline; });
      ::close(oldest->fd);
      clients_.erase(oldest);
    }
    clients_.push_back({fd, {}, Clock::now() + deadline_});
  }
}

std::vector<LineRequests::Request> LineRequests::Collect(const pollfd* polled, size_t count) {
  std::vector<Request> done;
  // Clients are read in the order AddPollFds listed them (the listening socket first).
  size_t listed = std::min(count > 0 ? count - 1 : 0, clients_.size());
  std::vector<bool> readable(clients_.size(), false);
  for (size_t i = 0; i < listed; ++i) readable[i] = polled[i + 1].revents != 0;

  std::vector<Client> still;
  auto now = Clock::now();
  for (size_t i = 0; i < clients_.size(); ++i) {
    Client& c = clients_[i];
    bool drop = false;
    if (readable[i]) {
      char buf[1024];
      ssize_t n;
      // Stops once a line is complete or over maxLine, so one client cannot keep the loop reading.
      while ((n = ::recv(c.fd, buf, sizeof buf, 0)) > 0) {
        c.data.append(buf, static_cast<size_t>(n));
        if (c.data.find('\n') != std::string::npos || c.data.size() > maxLine_) break;
      }
      // An end or hard error drops the client only when no whole line has arrived; a line sent
      // before closing is still served.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        drop = c.data.find('\n') == std::string::npos;
      }
    }
    size_t end = c.data.find('\n');
    // Bytes after the first newline are dropped; a 4096-byte line is served with maxLine 4096, a
    // 4097-byte one is refused.
    if (end != std::string::npos && end <= maxLine_) {
      done.push_back({c.fd, c.data.substr(0, end)});
      continue;
    }
    if (drop || c.data.size() > maxLine_ || now >= c.deadline) {
      ::close(c.fd);
      continue;
    }
    still.push_back(std::move(c));
  }
  clients_ = std::move(still);
  if (count > 0 && polled[0].fd >= 0 && polled[0].revents) AcceptWaiting();
  return done;
}

}  // namespace zorvex::platform::ipc
