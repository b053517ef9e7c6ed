#include "platform/phone_requests.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/phone_protocol.h"

namespace zorvex::platform::phone_wire {

using Clock = std::chrono::steady_clock;

LineRequests::LineRequests(int listenFd, std::chrono::milliseconds deadline, size_t maxClients)
    : listenFd_(listenFd), deadline_(deadline), maxClients_(maxClients) {}

LineRequests::~LineRequests() {
  for (const auto& c : clients_) ::close(c.fd);
}

void LineRequests::AddPollFds(std::vector<pollfd>* fds) const {
  // A full house stops listening; the kernel's queue holds the rest meanwhile.
  fds->push_back({clients_.size() < maxClients_ ? listenFd_ : -1, POLLIN, 0});
  for (const auto& c : clients_) fds->push_back({c.fd, POLLIN, 0});
}

int LineRequests::MsUntilDeadline() const {
  if (clients_.empty()) return -1;
  auto nearest = std::min_element(clients_.begin(), clients_.end(), [](auto& a, auto& b) {
                   return a.deadline < b.deadline;
                 })->deadline;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(ms, 0, 60000));
}

// One client per readable event: the listening socket may block, and the next poll reports
// the ones still waiting.
void LineRequests::AcceptWaiting() {
  if (clients_.size() >= maxClients_) return;
  int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  if (!PeerIsSameUser(fd)) {
    ::close(fd);
    return;
  }
  clients_.push_back({fd, {}, Clock::now() + deadline_});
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
      while ((n = ::recv(c.fd, buf, sizeof buf, 0)) > 0) {
        c.data.append(buf, static_cast<size_t>(n));
        if (c.data.find('\n') != std::string::npos || c.data.size() > kMaxLine) break;
      }
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        drop = c.data.find('\n') == std::string::npos;
      }
    }
    size_t end = c.data.find('\n');
    if (end != std::string::npos && end <= kMaxLine) {
      done.push_back({c.fd, c.data.substr(0, end)});
      continue;
    }
    if (drop || c.data.size() > kMaxLine || now >= c.deadline) {
      ::close(c.fd);
      continue;
    }
    still.push_back(std::move(c));
  }
  clients_ = std::move(still);
  if (count > 0 && polled[0].fd >= 0 && polled[0].revents) AcceptWaiting();
  return done;
}

}  // namespace zorvex::platform::phone_wire
