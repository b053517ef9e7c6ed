// Reading one-line requests from many clients at once, on the caller's thread and without
// waiting on any one of them. Each client has a deadline for its whole request line (not per
// byte): a client that trickles its bytes is dropped when the deadline passes, and meanwhile
// the others are read and answered as if it were not there. Every waiting client is accepted
// at once; when the clients being read reach their bound, the one that has waited longest is
// dropped for the newcomer, so connections that send nothing never keep a request waiting.
//
// Not safe for concurrent use; one owner polls and collects.
#pragma once

#include <poll.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/ipc/line_socket.h"

namespace zorvex::platform::ipc {

class LineRequests {
 public:
  // A complete request: the line without its "\n", and the client's descriptor, which the
  // caller now owns (it answers and closes it).
  struct Request {
    int fd = -1;
    std::string line;
  };

  // listenFd stays the caller's (it is made non-blocking). Lines longer than maxLine bytes
  // are refused. At most maxClients are read at a time: a newcomer beyond them takes the
  // place of the client that has waited longest.
  LineRequests(int listenFd, std::chrono::milliseconds deadline, size_t maxLine = kMaxLine,
               size_t maxClients = 256);
  ~LineRequests();  // closes every client still being read
  LineRequests(const LineRequests&) = delete;
  LineRequests& operator=(const LineRequests&) = delete;

  // Appends what to poll for reading: the listening socket, then every client.
  void AddPollFds(std::vector<pollfd>* fds) const;
  // Milliseconds until the nearest client deadline; -1 without clients.
  int MsUntilDeadline() const;
  // After a poll over the descriptors AddPollFds appended (polled starts at them): accepts
  // waiting clients of the same user, reads what is ready, drops clients past their deadline,
  // too long a line or an early end, and returns the requests that are complete.
  std::vector<Request> Collect(const pollfd* polled, size_t count);

  size_t Reading() const { return clients_.size(); }

 private:
  struct Client {
    int fd;
    std::string data;
    std::chrono::steady_clock::time_point deadline;
  };
  void AcceptWaiting();

  int listenFd_;
  std::chrono::milliseconds deadline_;
  size_t maxLine_;
  size_t maxClients_;
  std::vector<Client> clients_;
};

}  // namespace zorvex::platform::ipc
