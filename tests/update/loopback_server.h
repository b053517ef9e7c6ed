// A tiny HTTP server on a free loopback port for the update tests: serves documents by path
// and can misbehave on purpose (wrong status, redirect, cut short, endless, stalled).
// One connection at a time on its own thread; stopped and joined by the destructor.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zorvex::test {

struct Reply {
  enum Kind {
    Body,      // 200 with the body and its length
    Status,    // the status code with the body (an error page), if any
    Redirect,  // 302 to location
    CutShort,  // announces the body's length, sends half of it, closes
    Endless,   // 200 without a length, then bytes until the client gives up
    Stall,     // announces the body, then sends nothing until the client gives up
  };
  Reply(Kind kind = Body, std::string body = {}, int status = 200, std::string location = {})
      : kind(kind), body(std::move(body)), status(status), location(std::move(location)) {}
  Kind kind;
  std::string body;
  int status;
  std::string location;
};

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Serves reply for the path (e.g. "/zorvex/update.xml"); unknown paths get 404.
  void Route(const std::string& path, Reply reply);
  int port() const { return port_; }
  // "http://127.0.0.1:PORT"
  std::string Origin() const;

 private:
  void Serve();
  void Answer(int fd);

  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::mutex mu_;
  std::map<std::string, Reply> routes_;
  std::thread thread_;
};

}  // namespace zorvex::test
