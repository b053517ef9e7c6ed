// Sending, posting and the message loop of the window manager, and its timers.
#include <algorithm>
#include <future>

#include "ui/window_manager.h"

namespace zorvex::platform::ui {

// A queue is created on first use for any thread id and kept in queues_ under mu_. The shared_ptr
// lets callers keep using a queue after mu_ is released.
std::shared_ptr<WindowManager::ThreadQueue> WindowManager::QueueOf(std::thread::id thread) {
  std::lock_guard lock(mu_);
  auto& q = queues_[thread];
  if (!q) q = std::make_shared<ThreadQueue>();
  return q;
}

void WindowManager::Push(std::thread::id thread, Posted posted) {
  auto q = QueueOf(thread);
  {
    std::lock_guard lock(q->mu);
    q->posted.push_back(std::move(posted));
  }
  q->cv.notify_all();
  // The UI thread sleeps inside the renderer rather than on q->cv, so the renderer must be woken
  // as well.
  if (thread == uiThread_) renderer_->Wake();
}

LResult WindowManager::CallProc(const std::shared_ptr<Window>& w, uint32_t message, WParam wParam,
                                LParam lParam) {
  WndProc proc = w->proc;  // a copy: the procedure may subclass or destroy its own window
  return proc ? proc(w->hwnd, message, wParam, lParam) : 0;
}

LResult WindowManager::SendMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  // Handles that are not local go to deviceWindows_. If there is none, the send returns 0.
  if (hwnd != kNoWindow && !IsLocal(hwnd)) {
    LResult result = 0;
    if (deviceWindows_) deviceWindows_->Send(hwnd, message, wParam, lParam, &result);
    return result;
  }
  auto w = Lookup(hwnd);
  if (!w || w->destroyed) return 0;
  if (w->thread != std::this_thread::get_id()) {
    // Another thread's window: its own loop runs the procedure; this thread waits.
    auto done = std::make_shared<std::promise<LResult>>();
    auto result = done->get_future();
    // The task runs on the owning thread's loop, and the destroyed check there covers a window
    // destroyed while the task waited. The caller blocks in get() until that thread pumps its
    // queue.
    Push(w->thread, {{}, [this, w, message, wParam, lParam, done] {
                       done->set_value(w->destroyed ? 0 : CallProc(w, message, wParam, lParam));
                     }});
    return result.get();
  }
  return CallProc(w, message, wParam, lParam);
}

bool WindowManager::PostMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  // A message without a window goes to this thread's own queue and comes back from PeekMessage
  // with hwnd kNoWindow.
  if (hwnd == kNoWindow) {
    Push(std::this_thread::get_id(), {{hwnd, message, wParam, lParam}, {}});
    return true;
  }
  if (!IsLocal(hwnd)) {
    return deviceWindows_ && deviceWindows_->Post(hwnd, message, wParam, lParam);
  }
  auto w = Lookup(hwnd);
  if (!w || w->destroyed) return false;
  Push(w->thread, {{hwnd, message, wParam, lParam}, {}});
  return true;
}

bool WindowManager::PostTask(Hwnd hwnd, std::function<void()> fn) {
  auto w = Lookup(hwnd);
  if (!w || w->destroyed) return false;
  Push(w->thread, {{}, std::move(fn)});
  return true;
}

void WindowManager::PostTaskToThread(std::thread::id thread, std::function<void()> fn) {
  Push(thread, {{}, std::move(fn)});
}

// Quit is a flag rather than a queued message, so PeekMessage reports it only after the posted
// messages. A second call before delivery overwrites the exit code.
void WindowManager::PostQuitMessage(int exitCode) {
  auto q = QueueOf(std::this_thread::get_id());
  {
    std::lock_guard lock(q->mu);
    q->quit = true;
    q->quitCode = exitCode;
  }
  if (std::this_thread::get_id() == uiThread_) renderer_->Wake();
}

bool WindowManager::PeekMessage(Message* message) {
  auto q = QueueOf(std::this_thread::get_id());
  // Tasks run inline during the peek and are never returned as messages.
  for (;;) {
    Posted p;
    bool have = false;
    {
      std::lock_guard lock(q->mu);
      if (!q->posted.empty()) {
        p = std::move(q->posted.front());
        q->posted.pop_front();
        have = true;
      }
    }
    if (!have) break;
    if (p.task) {
      p.task();
      continue;
    }
    if (p.msg.hwnd != kNoWindow && !Lookup(p.msg.hwnd)) continue;  // window gone
    *message = p.msg;
    return true;
  }
  {
    std::lock_guard lock(q->mu);
    // The flag is cleared on delivery, so each PostQuitMessage yields one WM_QUIT.
    if (q->quit) {
      q->quit = false;
      *message = {kNoWindow, WM_QUIT, static_cast<WParam>(q->quitCode), 0};
      return true;
    }
  }
  // Timers come last, as on the phone: only when nothing else waits.
  FileTime now = clock_.Now();
  Timer* due = nullptr;
  // One timer fires per peek: the earliest due. Its next due time counts from now, not from the
  // old due time; a 100 ms timer peeked 250 ms late fires once, then again 100 ms later.
  for (auto& t : q->timers) {
    if (t.due <= now && (!due || t.due < due->due)) due = &t;
  }
  if (due) {
    due->due = now + MsToFileTime(due->elapseMs);
    *message = {due->hwnd, WM_TIMER, due->id, 0};
    return true;
  }
  return false;
}

bool WindowManager::GetMessage(Message* message) {
  auto q = QueueOf(std::this_thread::get_id());
  for (;;) {
    if (PeekMessage(message)) {
      if (message->message != WM_QUIT) return true;
      RunIdleWaiters(*q);  // the loop ends: nothing more will happen for those who wait
      return false;
    }
    // With nothing queued, the UI thread runs its idle handler while that returns true, then the
    // idle waiters, then sleeps until the next timer or a wake. A timeout of -1 means there is no
    // timer.
    if (std::this_thread::get_id() == uiThread_ && idleHandler_ && idleHandler_()) continue;
    if (RunIdleWaiters(*q)) continue;
    int timeout = MsUntilNextTimer();
    if (std::this_thread::get_id() == uiThread_) {
      renderer_->Wait(timeout);
    } else {
      std::unique_lock lock(q->mu);
      // Other threads sleep on their queue's cv and wake for posts, quit or new idle waiters.
      // Timers reach them only through the timeout.
      auto ready = [&] { return !q->posted.empty() || q->quit || !q->idleWaiters.empty(); };
      if (timeout < 0) {
        q->cv.wait(lock, ready);
      } else {
        q->cv.wait_for(lock, std::chrono::milliseconds(timeout), ready);
      }
    }
  }
}

LResult WindowManager::DispatchMessage(const Message& message) {
  if (message.hwnd == kNoWindow) return 0;
  auto w = Lookup(message.hwnd);
  // Only windows of the calling thread are dispatched; others' messages are dropped with 0.
  if (!w || w->destroyed || w->thread != std::this_thread::get_id()) return 0;
  return CallProc(w, message.message, message.wParam, message.lParam);
}

int WindowManager::RunMessageLoop() {
  Message m;
  while (GetMessage(&m)) {
    // A dialog's top-level window sees the message first through IsDialogMessage, and a message it
    // handles is not dispatched.
    Hwnd top = TopLevelOf(m.hwnd);
    const Window* w = Find(top);
    if (w && w->IsDialog() && IsDialogMessage(top, m)) continue;
    DispatchMessage(m);
  }
  // When GetMessage returns false, m holds WM_QUIT, whose wParam is the exit code.
  return static_cast<int>(m.wParam);
}

int WindowManager::PumpUntilIdle() {
  int dispatched = 0;
  Message m;
  while (PeekMessage(&m)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));  // left for the loop that owns it
      break;
    }
    Hwnd top = TopLevelOf(m.hwnd);
    const Window* w = Find(top);
    if (!(w && w->IsDialog() && IsDialogMessage(top, m))) DispatchMessage(m);
    ++dispatched;
  }
  // Idle waiters run after the drain, including when a quit stopped it.
  RunIdleWaiters(*QueueOf(std::this_thread::get_id()));
  return dispatched;
}

// Unlike PeekMessage, fires every due timer at once and dispatches it directly. The pairs are
// collected first, so a timer procedure that sets or kills timers does not change the vector being
// walked.
int WindowManager::FireDueTimers() {
  auto q = QueueOf(std::this_thread::get_id());
  FileTime now = clock_.Now();
  std::vector<std::pair<Hwnd, uintptr_t>> due;
  for (auto& t : q->timers) {
    if (t.due <= now) {
      due.emplace_back(t.hwnd, t.id);
      t.due = now + MsToFileTime(t.elapseMs);
    }
  }
  for (auto [hwnd, id] : due) DispatchMessage({hwnd, WM_TIMER, id, 0});
  return static_cast<int>(due.size());
}

void WindowManager::SetIdleHandler(std::function<bool()> handler) {
  idleHandler_ = std::move(handler);
}

void WindowManager::WhenIdle(std::thread::id thread, std::function<void()> fn) {
  auto q = QueueOf(thread);
  {
    std::lock_guard lock(q->mu);
    q->idleWaiters.push_back(std::move(fn));
  }
  // A loop waiting already must look again to see that it is settled.
  q->cv.notify_all();
  if (thread == uiThread_) renderer_->Wake();
}

void WindowManager::SettleIdleWaiters(std::thread::id thread) { RunIdleWaiters(*QueueOf(thread)); }

bool WindowManager::RunIdleWaiters(ThreadQueue& q) {
  std::vector<std::function<void()>> waiters;
  {
    std::lock_guard lock(q.mu);
    // The waiters are swapped out under the lock and called outside it, so a waiter can add new
    // waiters without deadlocking. Those new waiters run on the next call.
    waiters.swap(q.idleWaiters);
  }
  for (auto& fn : waiters) fn();
  return !waiters.empty();
}

uintptr_t WindowManager::SetTimer(Hwnd hwnd, uintptr_t id, uint32_t elapseMs) {
  // Timers belong to the calling thread's queue, not the window's thread. Setting an existing hwnd
  // and id pair again restarts it with the new interval. An unknown window returns 0.
  if (!Find(hwnd)) return 0;
  auto q = QueueOf(std::this_thread::get_id());
  FileTime due = clock_.Now() + MsToFileTime(elapseMs);
  for (auto& t : q->timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.elapseMs = elapseMs;
      t.due = due;
      return id;
    }
  }
  q->timers.push_back({hwnd, id, elapseMs, due});
  return id;
}

bool WindowManager::KillTimer(Hwnd hwnd, uintptr_t id) {
  auto q = QueueOf(std::this_thread::get_id());
  // Only the calling thread's timers are searched.
  return std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) > 0;
}

int WindowManager::MsUntilNextTimer() {
  auto q = QueueOf(std::this_thread::get_id());
  if (q->timers.empty()) return -1;
  FileTime next = q->timers.front().due;
  for (const auto& t : q->timers) next = std::min(next, t.due);
  FileTime left = next - clock_.Now();
  if (left <= 0) return 0;
  // Rounds up, so 1.5 ms left waits 2 ms and the loop does not wake before the timer is due. An
  // overdue timer gives 0.
  return static_cast<int>((left + MsToFileTime(1) - 1) / MsToFileTime(1));
}

LResult WindowManager::DefWindowProc(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_SETTEXT: {
      const char16_t* text = ParamPtr<const char16_t>(lParam);
      w->text = text ? text : u"";
      Changed(hwnd, Change::kText);
      return 1;
    }
    case WM_GETTEXT: {
      // wParam is the buffer size in characters, terminator included. At most wParam - 1
      // characters are copied, so a buffer of 4 for "hello" gets "hel" and 3 is returned.
      if (wParam == 0 || lParam == 0) return 0;
      size_t n = std::min<size_t>(wParam - 1, w->text.size());
      char16_t* out = ParamPtr<char16_t>(lParam);
      std::copy_n(w->text.data(), n, out);
      out[n] = u'\0';
      return static_cast<LResult>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LResult>(w->text.size());
    case WM_CLOSE:
      // By default a close request destroys the window.
      DestroyWindow(hwnd);
      return 0;
    case WM_SETFONT:
      w->font = wParam;
      // The low word of lParam asks for a redraw.
      if (LoWord(static_cast<uintptr_t>(lParam))) Changed(hwnd, Change::kState);
      return 0;
    case WM_GETFONT:
      return static_cast<LResult>(w->font);
    default:
      return 0;
  }
}

}  // namespace zorvex::platform::ui
