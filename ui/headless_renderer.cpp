/*
 * Implements the headless wait with a condition variable over one woken_ flag. Wake sets the flag
 * and notifies; Wait consumes it, returning at once if a wake came first. In kFailWhenIdle mode
 * Wait throws instead of blocking.
 */
#include "ui/headless_renderer.h"

#include <chrono>
#include <stdexcept>

namespace zorvex::platform::ui {

void HeadlessRenderer::Wait(int timeoutMs) {
  std::unique_lock lock(mu_);
  if (woken_) {
    woken_ = false;
    return;
  }
  if (waiting_ == Waiting::kFailWhenIdle) {
    throw std::logic_error(
        "message loop has nothing to do: act as the user from the idle handler or advance "
        "the clock");
  }
  if (timeoutMs < 0) {
    cv_.wait(lock, [this] { return woken_; });
  } else {
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return woken_; });
  }
  woken_ = false;
}

void HeadlessRenderer::Wake() {
  {
    std::lock_guard lock(mu_);
    woken_ = true;
  }
  cv_.notify_all();
}

}  // namespace zorvex::platform::ui
