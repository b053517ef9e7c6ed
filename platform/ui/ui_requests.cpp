// What each request of the request socket does, on the UI thread.
#include <functional>
#include <optional>
#include <vector>

#include "platform/text.h"
#include "platform/ui/control_actions.h"
#include "platform/ui/dump.h"
#include "platform/ui/ui_server.h"
#include "platform/ui/user_actions.h"

namespace zorvex::platform::ui {

namespace {

// Accepts only a whole field as a number: base 0 reads "0x10" as 16 and "010" as 8, while "12a"
// fails because stoll stops after "12", though *out already holds 12; a value out of range throws
// and fails too.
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
  // KeyStrokes sets virtualKey for named keys, digits and 'W', and only character for '*', '#',
  // '+' and ','; the 'key' request presses whichever is nonzero.
  uint32_t virtualKey = 0;
  char16_t character = 0;
};

// "left" (the left soft key), "right", "up", "down", "enter", "back", "escape", or the keys of
// a dial string: digits, '*', '#', '+', ',' and 'W'.
std::optional<std::vector<KeyStroke>> KeyStrokes(const std::string& text) {
  // Names are matched against the whole text first, so "left" is one soft key and is never read as
  // letters.
  static const std::pair<const char*, uint32_t> kNamed[] = {
      {"left", VK_TSOFT1},  {"right", VK_TSOFT2}, {"up", VK_UP},        {"down", VK_DOWN},
      {"enter", VK_RETURN}, {"back", VK_BACK},    {"escape", VK_ESCAPE}};
  for (const auto& [name, vk] : kNamed) {
    if (text == name) return std::vector<KeyStroke>{{vk, 0}};
  }
  // Empty text is refused here, after the names, rather than giving an empty list of strokes.
  if (text.empty()) return std::nullopt;
  std::vector<KeyStroke> strokes;
  for (char c : text) {
    // A digit's or 'W''s own character code serves as its virtual key and 'w' is raised to 'W', so
    // "12w" gives the keys '1', '2', 'W'.
    if ((c >= '0' && c <= '9') || c == 'W' || c == 'w') {
      strokes.push_back({static_cast<uint32_t>(c == 'w' ? 'W' : c), 0});
    } else if (c == '*' || c == '#' || c == '+' || c == ',') {
      // These are sent as typed characters, with no virtual key.
      strokes.push_back({0, static_cast<char16_t>(c)});
    } else {
      // One character outside the dial set refuses the whole text, e.g. "12a".
      return std::nullopt;
    }
  }
  return strokes;
}

}  // namespace

bool PerformUiRequest(WindowManager& wm, const std::vector<std::string>& request,
                      std::string* payload, std::string* error) {
  // Stores the reason and returns false, so each error path is a single return fail(...).
  auto fail = [error](std::string why) {
    *error = std::move(why);
    return false;
  };
  if (request.empty() || request[0].empty()) return fail("empty request");
  const std::string& verb = request[0];
  if (verb == "dump") {
    // The asker may name the device's foreground window, which may be another process's.
    long long front = 0;
    // A missing or non-numeric second field falls back to the dump with no named foreground
    // window.
    bool named = request.size() > 1 && ParseNumber(request[1], &front);
    *payload = named ? DumpTopLevels(wm, static_cast<Hwnd>(front)) : DumpTopLevels(wm);
    return true;
  }
  // n[i] holds field i's number once number(i) succeeds, so it is sized and indexed like request.
  std::vector<long long> n(request.size(), 0);
  // False when field i is missing or not a whole number, so each verb checks an argument in one
  // call.
  auto number = [&](size_t i) { return i < request.size() && ParseNumber(request[i], &n[i]); };
  if (!number(1)) return fail(verb + ": expected a window handle");
  auto hwnd = static_cast<Hwnd>(n[1]);
  // kNoWindow asks for the foreground window; the lookup below then requires that window to be one
  // of this process's.
  if (hwnd == kNoWindow) hwnd = wm.GetForegroundWindow();
  if (!wm.Find(hwnd)) return fail("no such window in this process");
  // Used only for the checks made now; the posted task builds its own.
  UserActions user(wm);
  // Checks now, acts from the loop once the answer is out.
  auto later = [&](Hwnd target, std::u16string_view cls, std::function<void(UserActions&)> act) {
    if (auto o = user.Reachable(target, cls); !o) return fail(o.error);
    // The task keeps wm by reference and act by value and makes a fresh UserActions, because user
    // and this frame are gone by the time the loop runs it.
    wm.PostTaskToThread(wm.uiThread(), [&wm, act] {
      UserActions u(wm);
      act(u);
    });
    return true;
  };
  // Resolves field i as a control ID inside the dialog hwnd and stores the control's handle in
  // *out.
  auto control = [&](size_t i, Hwnd* out) {
    if (!number(i)) return fail(verb + ": expected a control id");
    *out = FindControl(wm, hwnd, static_cast<int>(n[i]));
    return *out ? true : fail("the dialog has no control " + request[i]);
  };
  Hwnd item = kNoWindow;
  if (verb == "click") {
    // Taken only when field 2 is IDOK and the dialog lacks that control; any other ID goes down
    // the ordinary control path.
    if (number(2) && n[2] == IDOK && !wm.GetDlgItem(hwnd, IDOK)) {
      const Window* d = wm.Find(hwnd);
      if (!d->dialog || !(d->dialog->shellFlags & SHIDIF_DONEBUTTON)) {
        return fail("the dialog has no control 1 and no Done button");
      }
      // The target is the dialog itself, checked against the dialog class.
      return later(hwnd, kDialogClass, [hwnd](UserActions& u) { u.ClickDone(hwnd); });
    }
    if (!control(2, &item)) return false;
    return later(item, kButtonClass, [item](UserActions& u) { u.Click(item); });
  }
  if (verb == "select") {
    if (!control(2, &item)) return false;
    if (!number(3)) return fail("select: expected an item index");
    int index = static_cast<int>(n[3]);
    const Window* w = wm.Find(item);
    if (w->cls != kListBoxClass && w->cls != kComboBoxClass) return fail("not a list");
    // Done now rather than from the loop, because the index below is checked against the list as
    // it stands after opening.
    if (w->cls == kComboBoxClass && !w->dropped) {
      // A person opens a drop-down before choosing, and its dialog fills the list then.
      if (auto o = user.OpenDropDown(item); !o) return fail(o.error);
      // The window is looked up again after the opening instead of going on with the earlier
      // pointer.
      if ((w = wm.Find(item)) == nullptr) return fail("the list went away when it opened");
    }
    // A list of 3 items takes indexes 0 to 2; "4" fails as "no item 4 (the list has 3)".
    if (index < 0 || index >= static_cast<int>(w->list.items.size())) {
      return fail("no item " + request[3] + " (the list has " +
                  std::to_string(w->list.items.size()) + ")");
    }
    // No class is passed: the list or combo kind was checked above.
    return later(item, {}, [item, index](UserActions& u) { u.ChooseItem(item, index); });
  }
  if (verb == "dropdown") {
    if (!control(2, &item)) return false;
    return later(item, kComboBoxClass, [item](UserActions& u) { u.OpenDropDown(item); });
  }
  if (verb == "key") {
    if (request.size() < 3) return fail("key: expected a key");
    auto strokes = KeyStrokes(request[2]);
    if (!strokes) return fail("key: '" + request[2] + "' is no key (see ui --help)");
    // The parsed strokes are copied into the task and pressed on hwnd in their order.
    return later(hwnd, {}, [strokes = *strokes](UserActions& u) {
      for (const KeyStroke& k : strokes)
        k.virtualKey ? u.PressKey(k.virtualKey) : u.TypeCharacter(k.character);
    });
  }
  if (verb == "type") {
    if (!control(2, &item)) return false;
    if (request.size() < 4) return fail("type: expected the text");
    const Window* w = wm.Find(item);
    // An edit counts unless it is read-only; a combo only when its kind bits equal CBS_DROPDOWN,
    // so a CBS_DROPDOWNLIST combo is refused.
    bool editable = (w->cls == kEditClass && !(w->style & ES_READONLY)) ||
                    (w->cls == kComboBoxClass && (w->style & CBS_KINDMASK) == CBS_DROPDOWN);
    if (!editable) return fail("control " + request[2] + " cannot be typed into");
    // The request arrives as UTF-8 and the controls take UTF-16 text.
    std::u16string text = Utf8ToUtf16(request[3]);
    return later(item, {}, [item, text](UserActions& u) { u.TypeText(item, text); });
  }
  if (verb == "spin") {
    if (!control(2, &item)) return false;
    if (!number(3)) return fail("spin: expected a step");
    // The step keeps its sign; a negative value is passed on as it is.
    int delta = static_cast<int>(n[3]);
    return later(item, kUpDownClass, [item, delta](UserActions& u) { u.Spin(item, delta); });
  }
  if (verb == "menu") {
    if (request.size() < 3) return fail("menu: expected left, right or a command");
    Hwnd bar = wm.MenuBarOf(hwnd);
    if (!bar) return fail("the dialog has no menu bar");
    const auto& items = wm.Find(bar)->menuBar->menu.items;
    if (request[2] == "left" || request[2] == "right") {
      // Left is item 0 of the bar and right item 1, so a bar with a single item has no right soft
      // key.
      size_t index = request[2] == "left" ? 0 : 1;
      if (index >= items.size()) return fail("the menu bar has no " + request[2] + " soft key");
      auto key = index == 0 ? SoftKey::kLeft : SoftKey::kRight;
      return later(hwnd, {}, [hwnd, key](UserActions& u) { u.PressSoftKey(hwnd, key); });
    }
    if (!number(2)) return fail("menu: expected left, right or a command number");
    int command = static_cast<int>(n[2]);
    // Searches the menu tree recursively; only a leaf with the same command that is enabled
    // counts, so a submenu's own command never matches.
    std::function<bool(const std::vector<MenuItem>&)> has = [&](const auto& list) {
      for (const MenuItem& i : list) {
        if ((i.children.empty() && i.command == command && i.enabled) || has(i.children)) {
          return true;
        }
      }
      return false;
    };
    if (!has(items)) return fail("the menu has no enabled command " + request[2]);
    return later(hwnd, {}, [hwnd, command](UserActions& u) { u.ChooseMenuCommand(hwnd, command); });
  }
  if (verb == "close") {
    // Close needs only an enabled window, not the Reachable check, but is still posted to the loop
    // like the other actions.
    if (!wm.IsWindowEnabled(hwnd)) return fail("window is disabled");
    wm.PostTaskToThread(wm.uiThread(), [&wm, hwnd] { UserActions(wm).Close(hwnd); });
    return true;
  }
  // Brought to the front at once, before the answer, not from the loop.
  if (verb == "front") return wm.SetForegroundWindow(hwnd) ? true : fail("cannot bring to front");
  if (verb == "post" || verb == "send") {
    if (!number(2) || !number(3) || !number(4)) return fail(verb + ": expected MSG W L");
    auto message = static_cast<uint32_t>(n[2]);
    auto w = static_cast<WParam>(n[3]);
    auto l = static_cast<LParam>(n[4]);
    // Refused unless CanCrossProcess allows this message with these parameters.
    if (!CanCrossProcess(message, w, l)) return fail("message cannot cross processes");
    // post answers with an empty payload; send answers with the message's result as decimal text.
    if (verb == "post") return wm.PostMessage(hwnd, message, w, l) ? true : fail("post failed");
    *payload = std::to_string(wm.SendMessage(hwnd, message, w, l));
    return true;
  }
  // Verbs not handled here go to the control requests, with the resolved hwnd.
  if (IsControlRequest(verb)) return PerformControlRequest(wm, hwnd, request, payload, error);
  return fail("unknown request '" + verb + "'");
}

}  // namespace zorvex::platform::ui
