// The renderer that shows nothing: for tests and for programs run without a display. What the
// windows look like is read from the dump (dump.h).
#pragma once

#include <condition_variable>
#include <mutex>

#include "ui/renderer.h"

namespace zorvex::platform::ui {

class HeadlessRenderer : public Renderer {
 public:
  enum class Waiting {
    kReal,  // the loop sleeps until woken or a timer is due
    // The loop must never wait: tests drive everything through an idle handler and a
    // manual clock, so a loop with nothing left to do is a test fault. Wait throws
    // std::logic_error instead of hanging.
    kFailWhenIdle,
  };

  explicit HeadlessRenderer(Waiting waiting = Waiting::kReal) : waiting_(waiting) {}

  const char* Name() const override { return "headless"; }
  void Wait(int timeoutMs) override;
  void Wake() override;

 private:
  Waiting waiting_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
};

}  // namespace zorvex::platform::ui
