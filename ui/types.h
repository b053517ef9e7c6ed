// The basic vocabulary of the window system: handles, message parameters, rectangles.
#pragma once

#include <cstdint>
#include <functional>

namespace zorvex::platform::ui {

// A window handle. Unique device-wide: the high half is the owning process id, so a handle
// found in another process's window list still names that window. 0 is "no window".
using Hwnd = uintptr_t;
constexpr Hwnd kNoWindow = 0;

using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

// Handles of fonts and bitmaps made by the window manager; 0 is "none".
using Hfont = uintptr_t;
using Hbitmap = uintptr_t;
using Hbrush = uintptr_t;

constexpr uint16_t LoWord(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
constexpr uint16_t HiWord(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
constexpr WParam MakeWParam(uint16_t lo, uint16_t hi) {
  return static_cast<WParam>(lo) | (static_cast<WParam>(hi) << 16);
}

// Pointers travel in LParam as on the phone; these keep the casts in one place.
template <typename T>
LParam PtrParam(T* p) {
  return reinterpret_cast<LParam>(p);
}
template <typename T>
T* ParamPtr(LParam l) {
  return reinterpret_cast<T*>(l);
}

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// left/top inclusive, right/bottom exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// One queued message.
struct Message {
  Hwnd hwnd = kNoWindow;
  uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
};

// A window procedure: one switch over messages; unhandled ones go to DefWindowProc.
using WndProc = std::function<LResult(Hwnd, uint32_t, WParam, LParam)>;
// A dialog procedure: nonzero when it handled the message (the result of messages that have
// one goes into the dialog's message-result slot, see DialogSlot::kMsgResult).
using DlgProc = std::function<intptr_t(Hwnd, uint32_t, WParam, LParam)>;

}  // namespace zorvex::platform::ui
