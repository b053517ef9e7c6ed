// Drawing records of the window system: device contexts (a window's, or the screen's), the
// font selected into one, its background mode and text metrics; bitmaps and icons loaded from
// a module's GIF resources; copies of a bitmap's area; the colours a dialog gives its static
// controls (WM_CTLCOLORSTATIC); and the caption-frame controls a program draws (close, help,
// OK), recorded so that renderers and tests can see them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/module_resources.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Character set of the device's code page (Windows-1250) and the pitch-and-family of the
// system font (variable pitch, swiss): every font of the device has these.
constexpr int kDeviceCharSet = 238;
constexpr int kSystemPitchAndFamily = 0x22;

// Caption-frame controls (DrawFrameControl with DFC_CAPTION).
constexpr uint32_t DFC_CAPTION = 1;
constexpr uint32_t DFCS_CAPTIONCLOSE = 0x0000;
constexpr uint32_t DFCS_CAPTIONHELP = 0x0004;
constexpr uint32_t DFCS_CAPTIONOKBTN = 0x0080;
constexpr uint32_t DFCS_PUSHED = 0x0200;

struct FrameDrawing {
  Rect rect;
  uint32_t type = 0;
  uint32_t state = 0;
};

struct DeviceContext {
  Hwnd window = kNoWindow;  // kNoWindow: the screen
  Hfont font = 0;
  int bkMode = OPAQUE;
  std::vector<FrameDrawing> frames;
};
using Hdc = DeviceContext*;

struct TextMetrics {
  int height = 0;
  int charSet = kDeviceCharSet;
  int pitchAndFamily = kSystemPitchAndFamily;
};

// A device context of a window (kNoWindow: the screen); give it back with ReleaseDC.
Hdc GetDC(WindowManager& wm, Hwnd hwnd);
void ReleaseDC(Hdc dc);
int GetDeviceCaps(WindowManager& wm, Hdc dc, int index);
// Selects a font; returns the one selected before.
Hfont SelectFont(Hdc dc, Hfont font);
int SetBkMode(Hdc dc, int mode);
TextMetrics GetTextMetrics(const WindowManager& wm, Hdc dc);
bool DrawFrameControl(Hdc dc, const Rect& rect, uint32_t type, uint32_t state);

// A module's GIF image (or icon) as a bitmap of the window manager; 0 when missing or damaged.
Hbitmap LoadImageResource(WindowManager& wm, Hinstance module, int id);
Hbitmap LoadIconResource(WindowManager& wm, Hinstance module, int id);
// A new bitmap of area's size holding that area of source; parts outside source are white.
Hbitmap CopyBitmapArea(WindowManager& wm, Hbitmap source, const Rect& area);

// What a static control is drawn on: the brush its dialog answers to WM_CTLCOLORSTATIC (0:
// the default background) and whether its text is drawn without a background.
struct StaticColors {
  Hbrush brush = 0;
  bool transparent = false;
};
StaticColors QueryStaticColors(WindowManager& wm, Hwnd staticControl);

// Owner-drawn buttons: asks the parent to draw the button (WM_DRAWITEM) and returns what it
// drew (caption-frame controls).
constexpr uint32_t BS_OWNERDRAW = 0xB;
constexpr uint32_t WM_DRAWITEM = 0x002B;
constexpr uint32_t ODT_BUTTON = 4;
constexpr uint32_t ODS_SELECTED = 0x0001;
struct DrawItem {
  uint32_t ctlType = 0;
  uint32_t ctlId = 0;
  uint32_t itemAction = 0;
  uint32_t itemState = 0;
  Hwnd hwndItem = kNoWindow;
  Hdc hdc = nullptr;
  Rect rcItem;
  uintptr_t itemData = 0;
};
std::vector<FrameDrawing> PaintOwnerDrawn(WindowManager& wm, Hwnd button, bool pressed);

}  // namespace zorvex::platform::ui
