// What each request of the request socket does, on the UI thread.
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/text.h"
#include "ui/control_actions.h"
#include "ui/dump.h"
#include "ui/ui_server.h"
#include "ui/user_actions.h"

namespace zorvex::platform::ui {

namespace {

// How long a request may wait for the UI thread to take it (it may be busy placing a call), and
// how long for the UI thread to settle after it.
constexpr auto kUiThreadWait = std::chrono::seconds(5);
constexpr auto kSettleWait = std::chrono::seconds(30);

bool ParseNumber(const std::string& s, long long* out) {
  try {
    size_t used = 0;
    *out = std::stoll(s, &used, 0);
    return used == s.size();
  } catch (const std::exception&) {
    return false;
  }
}

// One key of 'ui key': a virtual key, or a character typed with a key no virtual key names.
struct KeyStroke {
  uint32_t virtualKey = 0;
  char16_t character = 0;
};

// "left" (the left soft key), "right", "up", "down", "enter", "back", "escape", or the keys of
// a dial string: digits, '*', '#', '+', ',' and 'W'.
std::optional<std::vector<KeyStroke>> KeyStrokes(const std::string& text) {
  static const std::pair<const char*, uint32_t> kNamed[] = {
      {"left", VK_TSOFT1},  {"right", VK_TSOFT2}, {"up", VK_UP},        {"down", VK_DOWN},
      {"enter", VK_RETURN}, {"back", VK_BACK},    {"escape", VK_ESCAPE}};
  for (const auto& [name, vk] : kNamed) {
    if (text == name) return std::vector<KeyStroke>{{vk, 0}};
  }
  if (text.empty()) return std::nullopt;
  std::vector<KeyStroke> strokes;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == 'W' || c == 'w') {
      strokes.push_back({static_cast<uint32_t>(c == 'w' ? 'W' : c), 0});
    } else if (c == '*' || c == '#' || c == '+' || c == ',') {
      strokes.push_back({0, static_cast<char16_t>(c)});
    } else {
      return std::nullopt;
    }
  }
  return strokes;
}

}  // namespace

bool PerformUiRequest(WindowManager& wm, const std::vector<std::string>& request,
                      std::string* payload, std::string* error) {
  auto fail = [error](std::string why) {
    *error = std::move(why);
    return false;
  };
  auto done = [&](const UserActions::Outcome& o) { return o ? true : fail(o.error); };
  if (request.empty() || request[0].empty()) return fail("empty request");
  const std::string& verb = request[0];
  std::vector<long long> n(request.size(), 0);
  auto number = [&](size_t i) { return i < request.size() && ParseNumber(request[i], &n[i]); };
  if (verb == "dump") {
    // The asker may name the device's foreground window, which may be another process's.
    *payload = number(1) ? DumpTopLevels(wm, static_cast<Hwnd>(n[1])) : DumpTopLevels(wm);
    return true;
  }
  if (!number(1)) return fail(verb + ": expected a window handle");
  auto hwnd = static_cast<Hwnd>(n[1]);
  if (hwnd == kNoWindow) hwnd = wm.GetForegroundWindow();
  if (!wm.Find(hwnd)) return fail("no such window in this process");
  if (verb == "view") {
    Hwnd front = number(2) ? static_cast<Hwnd>(n[2]) : wm.GetForegroundWindow();
    bool all = request.size() > 3 && request[3] == "all";
    *payload = DumpWindowTree(wm, hwnd, front, all ? DumpOptions{} : ReadableDump());
    return true;
  }
  UserActions user(wm);
  auto control = [&](size_t i, Hwnd* out) {
    if (!number(i)) return fail(verb + ": expected a control id");
    *out = FindControl(wm, hwnd, static_cast<int>(n[i]));
    return *out ? true : fail("the dialog has no control " + request[i]);
  };
  Hwnd item = kNoWindow;
  if (verb == "click") {
    if (number(2) && n[2] == IDOK && !wm.GetDlgItem(hwnd, IDOK)) {
      const Window* d = wm.Find(hwnd);
      if (!d->dialog || !(d->dialog->shellFlags & SHIDIF_DONEBUTTON)) {
        return fail("the dialog has no control 1 and no Done button");
      }
      return done(user.ClickDone(hwnd));
    }
    if (!control(2, &item)) return false;
    return done(user.Click(item));
  }
  if (verb == "select") {
    if (!control(2, &item)) return false;
    if (!number(3)) return fail("select: expected an item index");
    int index = static_cast<int>(n[3]);
    const Window* w = wm.Find(item);
    if (w->cls != kListBoxClass && w->cls != kComboBoxClass) return fail("not a list");
    if (w->cls == kComboBoxClass && !w->dropped) {
      // A person opens a drop-down before choosing, and its dialog fills the list then.
      if (auto o = user.OpenDropDown(item); !o) return fail(o.error);
      if ((w = wm.Find(item)) == nullptr) return fail("the list went away when it opened");
    }
    if (index < 0 || index >= static_cast<int>(w->list.items.size())) {
      return fail("no item " + request[3] + " (the list has " +
                  std::to_string(w->list.items.size()) + ")");
    }
    return done(user.ChooseItem(item, index));
  }
  if (verb == "dropdown") {
    if (!control(2, &item)) return false;
    return done(user.OpenDropDown(item));
  }
  if (verb == "key") {
    if (request.size() < 3) return fail("key: expected a key");
    auto strokes = KeyStrokes(request[2]);
    if (!strokes) return fail("key: '" + request[2] + "' is no key (see ui key --help)");
    for (const KeyStroke& k : *strokes) {
      auto o = k.virtualKey ? user.PressKey(k.virtualKey) : user.TypeCharacter(k.character);
      if (!o) return fail(o.error);
    }
    return true;
  }
  if (verb == "type") {
    if (!control(2, &item)) return false;
    if (request.size() < 4) return fail("type: expected the text");
    const Window* w = wm.Find(item);
    bool editable = (w->cls == kEditClass && !(w->style & ES_READONLY)) ||
                    (w->cls == kComboBoxClass && (w->style & CBS_KINDMASK) == CBS_DROPDOWN);
    if (!editable) return fail("control " + request[2] + " cannot be typed into");
    // Empty text clears the field, as selecting all and deleting does.
    return done(user.TypeText(item, Utf8ToUtf16(request[3])));
  }
  if (verb == "spin") {
    if (!control(2, &item)) return false;
    if (!number(3)) return fail("spin: expected a step");
    return done(user.Spin(item, static_cast<int>(n[3])));
  }
  if (verb == "menu") {
    if (request.size() < 3) return fail("menu: expected left, right or a command");
    Hwnd bar = wm.MenuBarOf(hwnd);
    if (!bar) return fail("the dialog has no menu bar");
    const auto& items = wm.Find(bar)->menuBar->menu.items;
    if (request[2] == "left" || request[2] == "right") {
      size_t index = request[2] == "left" ? 0 : 1;
      if (index >= items.size()) return fail("the menu bar has no " + request[2] + " soft key");
      return done(user.PressSoftKey(hwnd, index == 0 ? SoftKey::kLeft : SoftKey::kRight));
    }
    if (!number(2)) return fail("menu: expected left, right or a command number");
    int command = static_cast<int>(n[2]);
    std::function<bool(const std::vector<MenuItem>&)> has = [&](const auto& list) {
      for (const MenuItem& i : list) {
        if ((i.children.empty() && i.command == command && i.enabled) || has(i.children)) {
          return true;
        }
      }
      return false;
    };
    if (!has(items)) return fail("the menu has no enabled command " + request[2]);
    return done(user.ChooseMenuCommand(hwnd, command));
  }
  if (verb == "close") return done(user.Close(hwnd));
  if (verb == "front") return wm.SetForegroundWindow(hwnd) ? true : fail("cannot bring to front");
  if (verb == "post" || verb == "send") {
    if (!number(2) || !number(3) || !number(4)) return fail(verb + ": expected MSG W L");
    auto message = static_cast<uint32_t>(n[2]);
    auto w = static_cast<WParam>(n[3]);
    auto l = static_cast<LParam>(n[4]);
    if (!CanCrossProcess(message, w, l)) return fail("message cannot cross processes");
    if (verb == "post") return wm.PostMessage(hwnd, message, w, l) ? true : fail("post failed");
    *payload = std::to_string(wm.SendMessage(hwnd, message, w, l));
    return true;
  }
  if (IsControlRequest(verb)) return PerformControlRequest(wm, hwnd, request, payload, error);
  return fail("unknown request '" + verb + "'");
}

UiOutcome CarryOutUiRequest(WindowManager& wm, const std::vector<std::string>& request,
                            const std::atomic<bool>& stopping) {
  // Shared by the asking thread and the UI thread; the first answer counts.
  struct Pending {
    std::mutex mu;
    bool answered = false;
    std::promise<UiOutcome> promise;
    std::atomic<bool> started{false};
    std::atomic<bool> cancelled{false};
    std::string payload;  // UI thread only
    void Answer(UiOutcome o) {
      std::lock_guard lock(mu);
      if (answered) return;
      answered = true;
      promise.set_value(std::move(o));
    }
  };
  auto pending = std::make_shared<Pending>();
  auto future = pending->promise.get_future();
  // A message between programs is answered once delivered: a program that waited for
  // another's loop could wait for its own.
  const bool message = !request.empty() && (request[0] == "post" || request[0] == "send");
  wm.PostTaskToThread(wm.uiThread(), [&wm, request, pending, message] {
    if (pending->cancelled) return;  // the asker gave up; a late action would surprise everyone
    pending->started = true;
    // Registered before acting: an action that opens a modal dialog returns only when the
    // dialog ends, and the answer is due as soon as the dialog waits in its own loop.
    if (!message) {
      wm.WhenIdle(wm.uiThread(), [pending] { pending->Answer({true, pending->payload, {}}); });
    }
    std::string error;
    bool ok = PerformUiRequest(wm, request, &pending->payload, &error);
    if (!ok) {
      pending->Answer({false, {}, error});
    } else if (message) {
      pending->Answer({true, pending->payload, {}});
    }
  });
  // Waited in slices, so that a server being stopped (on the UI thread) is not held up.
  const auto asked = std::chrono::steady_clock::now();
  while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    auto waited = std::chrono::steady_clock::now() - asked;
    if (stopping) {
      pending->cancelled = true;
      return {false, {}, "the window system is closing"};
    }
    if (!pending->started && waited >= kUiThreadWait) {
      pending->cancelled = true;
      return {false, {}, "the window's thread is busy"};
    }
    if (waited >= kSettleWait) {
      return {false,
              {},
              "the dialog is still busy after " + std::to_string(kSettleWait.count()) +
                  " s (the action goes on)"};
    }
  }
  return future.get();
}

}  // namespace zorvex::platform::ui
