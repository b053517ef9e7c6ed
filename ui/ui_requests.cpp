// What each request of the request socket does, on the UI thread.
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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

// The verbs of the request socket; the control requests (control_actions.h) come on top.
constexpr std::string_view kDumpVerb = "dump";
constexpr std::string_view kViewVerb = "view";
constexpr std::string_view kClickVerb = "click";
constexpr std::string_view kSelectVerb = "select";
constexpr std::string_view kDropDownVerb = "dropdown";
constexpr std::string_view kKeyVerb = "key";
constexpr std::string_view kTypeVerb = "type";
constexpr std::string_view kSpinVerb = "spin";
constexpr std::string_view kMenuVerb = "menu";
constexpr std::string_view kCloseVerb = "close";
constexpr std::string_view kFrontVerb = "front";
constexpr std::string_view kPostVerb = "post";
constexpr std::string_view kSendVerb = "send";

// One request: its words (the verb, the window, then the verb's own), their values as numbers
// and the window it is for, with the answers it gives.
class Request {
 public:
  Request(WindowManager& wm, const std::vector<std::string>& words, std::string* payload,
          std::string* error)
      : wm(wm), user(wm), words(words), payload(payload), error_(error), n_(words.size(), 0) {}

  const std::string& verb() const { return words[0]; }
  // Whether word i is there and a number; its value is then N(i).
  bool Number(size_t i) { return i < words.size() && ParseNumber(words[i], &n_[i]); }
  long long N(size_t i) const { return n_[i]; }
  bool Fail(std::string why) {
    *error_ = std::move(why);
    return false;
  }
  bool Done(const UserActions::Outcome& o) { return o ? true : Fail(o.error); }
  // The control of the window whose id is word i.
  bool Control(size_t i, Hwnd* out) {
    if (!Number(i)) return Fail(verb() + ": expected a control id");
    *out = FindControl(wm, hwnd, static_cast<int>(N(i)));
    return *out ? true : Fail("the dialog has no control " + words[i]);
  }

  WindowManager& wm;
  UserActions user;
  const std::vector<std::string>& words;
  std::string* payload;
  Hwnd hwnd = kNoWindow;

 private:
  std::string* error_;
  std::vector<long long> n_;
};

bool Dump(Request& r) {
  // The asker may name the device's foreground window, which may be another process's.
  *r.payload = r.Number(1) ? DumpTopLevels(r.wm, static_cast<Hwnd>(r.N(1))) : DumpTopLevels(r.wm);
  return true;
}

bool View(Request& r) {
  Hwnd front = r.Number(2) ? static_cast<Hwnd>(r.N(2)) : r.wm.GetForegroundWindow();
  bool all = r.words.size() > 3 && r.words[3] == "all";
  *r.payload = DumpWindowTree(r.wm, r.hwnd, front, all ? DumpOptions{} : ReadableDump());
  return true;
}

bool Click(Request& r) {
  if (r.Number(2) && r.N(2) == IDOK && !r.wm.GetDlgItem(r.hwnd, IDOK)) {
    const Window* d = r.wm.Find(r.hwnd);
    if (!d->dialog || !(d->dialog->shellFlags & SHIDIF_DONEBUTTON)) {
      return r.Fail("the dialog has no control 1 and no Done button");
    }
    return r.Done(r.user.ClickDone(r.hwnd));
  }
  Hwnd item = kNoWindow;
  if (!r.Control(2, &item)) return false;
  return r.Done(r.user.Click(item));
}

bool Select(Request& r) {
  Hwnd item = kNoWindow;
  if (!r.Control(2, &item)) return false;
  if (!r.Number(3)) return r.Fail("select: expected an item index");
  int index = static_cast<int>(r.N(3));
  const Window* w = r.wm.Find(item);
  if (w->cls != kListBoxClass && w->cls != kComboBoxClass) return r.Fail("not a list");
  if (w->cls == kComboBoxClass && !w->dropped) {
    // A person opens a drop-down before choosing, and its dialog fills the list then.
    if (auto o = r.user.OpenDropDown(item); !o) return r.Fail(o.error);
    if ((w = r.wm.Find(item)) == nullptr) return r.Fail("the list went away when it opened");
  }
  if (index < 0 || index >= static_cast<int>(w->list.items.size())) {
    return r.Fail("no item " + r.words[3] + " (the list has " +
                  std::to_string(w->list.items.size()) + ")");
  }
  return r.Done(r.user.ChooseItem(item, index));
}

bool DropDown(Request& r) {
  Hwnd item = kNoWindow;
  if (!r.Control(2, &item)) return false;
  return r.Done(r.user.OpenDropDown(item));
}

bool Key(Request& r) {
  if (r.words.size() < 3) return r.Fail("key: expected a key");
  auto strokes = KeyStrokes(r.words[2]);
  if (!strokes) return r.Fail("key: '" + r.words[2] + "' is no key (see ui key --help)");
  for (const KeyStroke& k : *strokes) {
    auto o = k.virtualKey ? r.user.PressKey(k.virtualKey) : r.user.TypeCharacter(k.character);
    if (!o) return r.Fail(o.error);
  }
  return true;
}

bool Type(Request& r) {
  Hwnd item = kNoWindow;
  if (!r.Control(2, &item)) return false;
  if (r.words.size() < 4) return r.Fail("type: expected the text");
  const Window* w = r.wm.Find(item);
  bool editable = (w->cls == kEditClass && !(w->style & ES_READONLY)) ||
                  (w->cls == kComboBoxClass && (w->style & CBS_KINDMASK) == CBS_DROPDOWN);
  if (!editable) return r.Fail("control " + r.words[2] + " cannot be typed into");
  // Empty text clears the field, as selecting all and deleting does.
  return r.Done(r.user.TypeText(item, Utf8ToUtf16(r.words[3])));
}

bool Spin(Request& r) {
  Hwnd item = kNoWindow;
  if (!r.Control(2, &item)) return false;
  if (!r.Number(3)) return r.Fail("spin: expected a step");
  return r.Done(r.user.Spin(item, static_cast<int>(r.N(3))));
}

bool HasEnabledCommand(const std::vector<MenuItem>& items, int command) {
  for (const MenuItem& i : items) {
    if ((i.children.empty() && i.command == command && i.enabled) ||
        HasEnabledCommand(i.children, command)) {
      return true;
    }
  }
  return false;
}

// "left" or "right" presses a soft key; a number chooses that command of the menu bar's menus.
bool Menu(Request& r) {
  if (r.words.size() < 3) return r.Fail("menu: expected left, right or a command");
  Hwnd bar = r.wm.MenuBarOf(r.hwnd);
  if (!bar) return r.Fail("the dialog has no menu bar");
  const auto& items = r.wm.Find(bar)->menuBar->menu.items;
  const std::string& which = r.words[2];
  if (which == "left" || which == "right") {
    size_t index = which == "left" ? 0 : 1;
    if (index >= items.size()) return r.Fail("the menu bar has no " + which + " soft key");
    return r.Done(r.user.PressSoftKey(r.hwnd, index == 0 ? SoftKey::kLeft : SoftKey::kRight));
  }
  if (!r.Number(2)) return r.Fail("menu: expected left, right or a command number");
  int command = static_cast<int>(r.N(2));
  if (!HasEnabledCommand(items, command)) return r.Fail("the menu has no enabled command " + which);
  return r.Done(r.user.ChooseMenuCommand(r.hwnd, command));
}

bool Close(Request& r) { return r.Done(r.user.Close(r.hwnd)); }

bool Front(Request& r) {
  return r.wm.SetForegroundWindow(r.hwnd) ? true : r.Fail("cannot bring to front");
}

// post and send: MSG W L, for the messages that can cross processes.
bool PostOrSend(Request& r) {
  if (!r.Number(2) || !r.Number(3) || !r.Number(4)) return r.Fail(r.verb() + ": expected MSG W L");
  auto message = static_cast<uint32_t>(r.N(2));
  auto w = static_cast<WParam>(r.N(3));
  auto l = static_cast<LParam>(r.N(4));
  if (!CanCrossProcess(message, w, l)) return r.Fail("message cannot cross processes");
  if (r.verb() == kPostVerb) {
    return r.wm.PostMessage(r.hwnd, message, w, l) ? true : r.Fail("post failed");
  }
  *r.payload = std::to_string(r.wm.SendMessage(r.hwnd, message, w, l));
  return true;
}

// The verbs that act on a window of this process (all but dump).
struct WindowVerb {
  std::string_view verb;
  bool (*perform)(Request&);
};
constexpr WindowVerb kWindowVerbs[] = {
    {kViewVerb, View},   {kClickVerb, Click}, {kSelectVerb, Select},   {kDropDownVerb, DropDown},
    {kKeyVerb, Key},     {kTypeVerb, Type},   {kSpinVerb, Spin},       {kMenuVerb, Menu},
    {kCloseVerb, Close}, {kFrontVerb, Front}, {kPostVerb, PostOrSend}, {kSendVerb, PostOrSend},
};

}  // namespace

bool PerformUiRequest(WindowManager& wm, const std::vector<std::string>& request,
                      std::string* payload, std::string* error) {
  Request r(wm, request, payload, error);
  if (request.empty() || request[0].empty()) return r.Fail("empty request");
  if (r.verb() == kDumpVerb) return Dump(r);
  // Every other verb names a window of this process; 0 is the one in front.
  if (!r.Number(1)) return r.Fail(r.verb() + ": expected a window handle");
  r.hwnd = static_cast<Hwnd>(r.N(1));
  if (r.hwnd == kNoWindow) r.hwnd = wm.GetForegroundWindow();
  if (!wm.Find(r.hwnd)) return r.Fail("no such window in this process");
  for (const WindowVerb& v : kWindowVerbs) {
    if (r.verb() == v.verb) return v.perform(r);
  }
  if (IsControlRequest(r.verb())) return PerformControlRequest(wm, r.hwnd, request, payload, error);
  return r.Fail("unknown request '" + r.verb() + "'");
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
