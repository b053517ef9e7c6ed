// The phone application's window: the dial pad, the call screen with its in-call menu, and
// the call history. One top-level dialog whose controls are shown per screen, so that the
// window in the foreground stays the same while a call comes and goes (the in-call menu's
// commands type into it).
//
// The window follows the phone, not its own requests: Refresh() reads the phone's status and
// shows the call screen for any call (also one another program placed) and the dial pad once
// the phone is idle. The owner calls Refresh() when the phone's "Status" changes; during a
// call a timer refreshes the count of tones still to send.
//
// The digits after the first pause of a dial string are never shown: the call screen shows
// the phone's status (which carries only the dialed part), the history only the dialed part of
// each entry, and the dial pad forgets a number once its call is placed.
//
// Runs on the window manager's thread; every method REQUIRES that thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/phone-app/menu_extensions.h"
#include "platform/calllog/calllog.h"
#include "platform/phone/phone.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "ui/window_manager.h"

namespace zorvex::phone_app {

// Control ids (the ui tool and tests act on them).
enum ControlId : int {
  kDigitFirst = 100,  // "0".."9": 100..109
  kStarKey = 110,
  kHashKey = 111,
  kPlusKey = 112,
  kPauseKey = 113,  // ","
  kWaitKey = 114,   // "W"
  kBackspaceKey = 120,
  kHistoryButton = 121,
  kContinueButton = 130,
  kNumberText = 200,
  kNoticeText = 201,  // the phone not answering, a failed request, a failed menu command
  kCallNumberText = 210,
  kCallStateText = 211,
  kCallTonesText = 212,
  kHistoryList = 220,
};

// Menu bar commands.
enum Command : int {
  kTalkCommand = 40001,
  kEndCommand = 40002,
  kHangUpCommand = 40003,
  kBackCommand = 40004,
  kRefreshCommand = 40005,
  kExtensionCommandFirst = 41000,  // the in-call menu's extensions, in order
};

inline constexpr uint32_t kCallRefreshMs = 250;
inline constexpr std::u16string_view kWindowTitle = u"Phone";

enum class Screen { kDialPad, kCall, kHistory };

// A touch phone taps the dial pad's keys; a keypad phone has none on the screen: its digits,
// '*', '#', '+' and Backspace come from the keys (WM_CHAR), Talk and End from the soft keys,
// and Talk with no number shows the history.
enum class PadKind { kTouch, kKeypad };

class PhoneApp {
 public:
  struct Services {
    platform::Phone& phone;
    platform::CallLog& callLog;
    platform::Registry& registry;    // the in-call menu's extensions
    platform::Processes& processes;  // their libraries
  };

  PhoneApp(platform::ui::WindowManager& wm, Services services, PadKind kind = PadKind::kTouch);
  ~PhoneApp();
  PhoneApp(const PhoneApp&) = delete;
  PhoneApp& operator=(const PhoneApp&) = delete;

  // Creates and shows the window in the foreground with the screen the phone's status asks
  // for; kNoWindow when it cannot be created.
  platform::ui::Hwnd Open();
  // Called when the person closes the window (after it is destroyed).
  void OnClosed(std::function<void()> closed) { closed_ = std::move(closed); }

  // Reads the phone's status and shows what goes with it.
  void Refresh();

  platform::ui::Hwnd window() const { return window_; }
  Screen screen() const { return screen_; }
  // The number on the dial pad.
  const std::u16string& number() const { return number_; }
  // The in-call menu as built when the call screen was shown.
  const std::vector<MenuExtension>& extensions() const { return extensions_; }

 private:
  class WindowKeys;

  intptr_t Proc(platform::ui::Hwnd hwnd, uint32_t message, platform::ui::WParam wParam,
                platform::ui::LParam lParam);
  void OnCommand(int id);
  void OnChar(char16_t c);
  void Press(char16_t key);
  void Talk();
  void RunExtension(size_t index);

  void Show(Screen screen);
  void ShowCall(const platform::PhoneStatus& status);
  void ShowHistory();
  void BuildMenuBar();
  void SetNotice(const std::string& text);
  void SetText(int id, std::u16string_view text);

  platform::ui::WindowManager& wm_;
  Services s_;
  PadKind kind_;
  std::unique_ptr<WindowKeys> keys_;
  platform::ui::Hwnd window_ = platform::ui::kNoWindow;
  Screen screen_ = Screen::kDialPad;
  std::u16string number_;
  platform::PhoneStatus status_;
  std::vector<MenuExtension> extensions_;
  std::function<void()> closed_;
};

// "2026-12-16 06:08  08001234567": an entry of the history, with only the dialed part.
std::u16string HistoryLine(const platform::CallLogEntry& entry);

}  // namespace zorvex::phone_app
