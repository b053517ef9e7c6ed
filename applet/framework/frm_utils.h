// CFrmUtils: the header every settings page draws: an image strip at the top (image 10000, or
// 11000 on a high-resolution screen) in the image static 5040, and a large title drawn on a
// brush cut from the image so that it lies on the picture.
#pragma once

#include <vector>

#include "applet/framework/module.h"
#include "ui/gdi.h"

namespace zorvex::applet {

inline constexpr int kHeaderImageStatic = 5040;
inline constexpr int kHeaderImage = 10000;
inline constexpr int kHighResolutionImageOffset = 1000;

class CFrmUtils {
 public:
  CFrmUtils() = default;
  ~CFrmUtils() = default;
  CFrmUtils(const CFrmUtils&) = delete;
  CFrmUtils& operator=(const CFrmUtils&) = delete;

  void Init(ui::Hinstance instance, Hwnd page);
  // Builds the header (releasing an earlier one) and returns the title background brush.
  ui::Hbrush CreateHeader(int imageId, int titleStaticId, int keepImagePosition);
  // A font of height (doubled on a high-resolution screen), set on control id when it exists
  // and selected into dc (or the page's device context).
  void SetFont(int controlId, int height, int width, int weight, bool underline, bool italic,
               const char16_t* face, ui::Hdc dc);
  // Deletes the brush, the header image, the title bitmap and the fonts made.
  void Release();
  // The page's answer to WM_CTLCOLORSTATIC: the title background for the title static,
  // drawn without a background of its own; 0 for every other control.
  LResult TitleColors(WParam dc, LParam control) const;

  Hwnd m_page = ui::kNoWindow;
  ui::Hinstance m_instance = nullptr;
  ui::Hbitmap m_headerImage = 0;
  ui::Hbitmap m_titleBitmap = 0;
  Hwnd m_titleStatic = ui::kNoWindow;
  ui::Hbrush m_titleBrush = 0;
  // The fonts SetFont made: released with the header, so that runs of the sheet do not pile
  // them up.
  std::vector<ui::Hfont> m_fonts;
};

// The one OnMessage of every page: WM_CTLCOLORSTATIC for the title static answers the title
// background (transparent text); every other message 0.
LResult PageMessage(const CFrmUtils& header, uint32_t message, WParam wParam, LParam lParam);

}  // namespace zorvex::applet
