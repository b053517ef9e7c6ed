// Static text and static images.
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

LResult StaticProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  Window* w = wm.Find(hwnd);
  if (!w) return 0;
  switch (message) {
    case STM_SETIMAGE: {
      // Only bitmaps are taken; any other image type returns 0 and leaves the current image in
      // place.
      if (wParam != IMAGE_BITMAP) return 0;
      Hbitmap old = w->image;
      w->image = static_cast<Hbitmap>(lParam);
      wm.Changed(hwnd, Change::kState);
      // The previous bitmap is returned, 0 when there was none, after kState tells the renderer to
      // show the new one.
      return static_cast<LResult>(old);
    }
    case STM_GETIMAGE:
      return static_cast<LResult>(w->image);
    default:
      return wm.DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace zorvex::platform::ui
