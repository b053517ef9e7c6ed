// Waiting for a state another process or thread brings about: the tests look at the state, never
// sleep for a guessed time.
#pragma once

#include <chrono>
#include <thread>

namespace zorvex::test {

// Waits until cond holds, looking every 10 ms; false when it still does not after limit (a
// generous deadline: the machine may be loaded).
template <typename Cond>
bool WaitFor(std::chrono::milliseconds limit, Cond cond) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The same with a deadline of 30 s.
template <typename Cond>
bool WaitFor(Cond cond) {
  return WaitFor(std::chrono::seconds(30), cond);
}

}  // namespace zorvex::test
