/*
 * Runs a one-thread HTTP/1.1 server on the loopback interface for tests. The constructor binds a
 * kernel-chosen port and starts Serve, which polls the listening socket and a stop pipe and
 * answers one accepted connection at a time through Answer. Answer reads to the end of the request
 * head, looks its path up in the route map it shares with Route under the mutex, and writes what
 * the reply's kind asks for. The destructor writes to the stop pipe, which ends Serve and any wait
 * inside Answer, then joins the thread before closing the descriptors.
 */
#include "tests/update/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace zorvex::test {
namespace {

bool SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL makes a send to a peer that has hung up fail with an error instead of raising
    // SIGPIPE, which would end the whole test process.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Head(int status, const std::string& extra) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\n" + extra + "\r\n";
}

}  // namespace

LoopbackServer::LoopbackServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  // The port stays zero from value initialisation, so bind takes a free port, which getsockname
  // then reads back into addr.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listenFd_, 8) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot open a loopback server");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
  (void)!::write(stopPipe_[1], "x", 1);
  thread_.join();
  ::close(listenFd_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

void LoopbackServer::Route(const std::string& path, Reply reply) {
  std::lock_guard lock(mu_);
  routes_[path] = std::move(reply);
}

std::string LoopbackServer::Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // The stop pipe is never drained, so once written it stays readable and every later poll also
    // ends here.
    if (fds[1].revents) return;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Answer(fd);
    ::close(fd);
  }
}

void LoopbackServer::Answer(int fd) {
  // Waits for the client to send, close, or for the server to stop; false on the latter two.
  auto waitClient = [&](int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    return ::poll(fds, 2, timeoutMs) > 0 && !fds[1].revents;
  };
  std::string request;
  char buf[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    if (!waitClient(10000)) return;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, static_cast<size_t>(n));
  }
  // For a head starting "GET /a HTTP/1.1", start is 4 and path is "/a"; a query string stays part
  // of the path.
  size_t start = request.find(' ') + 1;
  std::string path = request.substr(start, request.find(' ', start) - start);
  // An unrouted path gets status 404 with an empty body.
  Reply reply{Reply::Status, "", 404, ""};
  {
    std::lock_guard lock(mu_);
    if (auto it = routes_.find(path); it != routes_.end()) reply = it->second;
  }
  const std::string length = "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  switch (reply.kind) {
    case Reply::Body:
      SendAll(fd, Head(200, length) + reply.body);
      break;
    case Reply::Status:
      SendAll(fd, Head(reply.status, length) + reply.body);
      break;
    case Reply::Redirect:
      SendAll(fd, Head(302, "Location: " + reply.location + "\r\nContent-Length: 0\r\n"));
      break;
    case Reply::CutShort:
      // A ten-byte body announces length 10 but only five bytes go out before the connection
      // closes.
      SendAll(fd, Head(200, length) + reply.body.substr(0, reply.body.size() / 2));
      break;
    case Reply::Endless: {
      if (!SendAll(fd, Head(200, ""))) break;
      const std::string chunk(64 * 1024, 'x');
      // At most 1024 chunks of 64 KiB, 64 MiB in all, stopping at the first failed send.
      for (int i = 0; i < 1024 && SendAll(fd, chunk); ++i) {
      }
      break;
    }
    case Reply::Stall:
      if (!SendAll(fd, Head(200, length))) break;
      // Hold the connection open, sending nothing, until the client hangs up.
      while (waitClient(-1) && ::recv(fd, buf, sizeof buf, 0) > 0) {
      }
      break;
  }
}

}  // namespace zorvex::test
