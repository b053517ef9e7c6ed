/*
 * Builds and tears down a settings page's header. CreateHeader loads the strip image into the
 * image static, sets the title font and cuts the image area behind the title into a pattern brush.
 * The page then answers WM_CTLCOLORSTATIC with that brush through PageMessage and TitleColors.
 * Every handle made stays in the object until Release or the next CreateHeader.
 */
#include "applet/framework/frm_utils.h"

namespace zorvex::applet {

void CFrmUtils::Init(ui::Hinstance instance, Hwnd page) {
  m_instance = instance;
  m_page = page;
}

void CFrmUtils::Release() {
  // Without a window manager nothing is deleted, and the handles and the font list are kept as
  // they are.
  if (!TheModule().wm) return;
  for (uintptr_t* object : {&m_titleBrush, &m_headerImage, &m_titleBitmap}) {
    // Each handle is zeroed after deletion, so a second Release does nothing.
    if (*object) Wm().DeleteObject(*object);
    *object = 0;
  }
  for (ui::Hfont font : m_fonts) Wm().DeleteObject(font);
  m_fonts.clear();
}

ui::Hbrush CFrmUtils::CreateHeader(int imageId, int titleStaticId, int keepImagePosition) {
  ui::WindowManager& wm = Wm();
  Release();
  bool high = TheModule().highResolution;
  // d is the image's downward shift: 2 pixels on a high-resolution screen, 1 otherwise, and 0 when
  // the image keeps its place. It is also taken off the title offset below.
  int d = high ? 2 : 1;
  Hwnd image = wm.GetDlgItem(m_page, kHeaderImageStatic);
  if (keepImagePosition) {
    d = 0;
  } else if (image) {
    ui::Rect client = wm.GetClientRect(image);
    wm.SetWindowPos(image, ui::HWND_TOP, 0, d, client.Width(), client.Height() + d,
                    ui::SWP_NOZORDER);
  }
  m_headerImage =
      ui::LoadImageResource(wm, m_instance, imageId + (high ? kHighResolutionImageOffset : 0));
  if (image) {
    wm.SendMessage(image, ui::STM_SETIMAGE, ui::IMAGE_BITMAP, static_cast<LParam>(m_headerImage));
  }
  m_titleStatic = wm.GetDlgItem(m_page, titleStaticId);
  SetFont(titleStaticId, 18, 0, 600, false, false, u"Tahoma", nullptr);
  // The part of the image that lies under the title, as it is shown.
  ui::Rect page = wm.GetWindowRect(m_page);
  ui::Rect title = wm.GetWindowRect(m_titleStatic);
  // The title's top relative to the page, less the shift: page top 100, title top 130 and d 1 give
  // 29.
  ui::Rect area{title.left, title.top - page.top - d, 0, 0};
  area.right = area.left + title.Width();
  area.bottom = area.top + title.Height();
  m_titleBitmap = ui::CopyBitmapArea(wm, m_headerImage, area);
  m_titleBrush = m_titleBitmap ? wm.CreatePatternBrush(m_titleBitmap) : 0;
  return m_titleBrush;
}

void CFrmUtils::SetFont(int controlId, int height, int width, int weight, bool underline,
                        bool italic, const char16_t* face, ui::Hdc dc) {
  ui::WindowManager& wm = Wm();
  // A device context is fetched only when none is given, and it is released at the end.
  ui::Hdc own = dc ? nullptr : ui::GetDC(wm, m_page);
  ui::Hdc target = dc ? dc : own;
  ui::LogFont font;
  font.height = TheModule().highResolution ? height * 2 : height;
  font.width = width;
  font.weight = weight;
  font.italic = italic;
  font.underline = underline;
  // Character set and pitch are those of every font of the device (gdi.h).
  font.face = face ? face : u"";
  ui::Hfont made = wm.CreateFontIndirect(font);
  m_fonts.push_back(made);
  if (Hwnd control = wm.GetDlgItem(m_page, controlId)) {
    wm.SendMessage(control, ui::WM_SETFONT, made, 1);
  }
  ui::SelectFont(target, made);
  if (own) ui::ReleaseDC(own);
}

LResult CFrmUtils::TitleColors(WParam dc, LParam control) const {
  if (static_cast<Hwnd>(control) != m_titleStatic || !m_titleStatic) return 0;
  ui::SetBkMode(reinterpret_cast<ui::Hdc>(dc), ui::TRANSPARENT);
  return static_cast<LResult>(m_titleBrush);
}

LResult PageMessage(const CFrmUtils& header, uint32_t message, WParam wParam, LParam lParam) {
  return message == ui::WM_CTLCOLORSTATIC ? header.TitleColors(wParam, lParam) : 0;
}

}  // namespace zorvex::applet
