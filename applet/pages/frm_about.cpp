/*
 * Shows the About page: a bitmap chosen for the screen's resolution, placed below the header, with
 * the version and build texts. The loaded bitmap handle is owned through m_picture. ReleasePicture
 * detaches it from the picture control and deletes it; it runs before each load, on WM_DESTROY and
 * in the destructor.
 */
#include "applet/pages/frm_about.h"

#include "resources/applet/applet_resources.h"
#include "ui/gdi.h"

namespace zorvex::applet {

namespace res = resources::applet;

CFrmAbout::CFrmAbout() : CFrmPageBase(res::kAboutPage, res::kAboutTitle) {}

CFrmAbout::~CFrmAbout() { ReleasePicture(); }

intptr_t CFrmAbout::OnInitDialog(WParam wParam, LParam lParam) {
  CFrmPageBase::OnInitDialog(wParam, lParam);
  ShowPicture();
  Wm().SetDlgItemText(m_hWnd, res::kVersionText, kVersionString);
  Wm().SetDlgItemText(m_hWnd, res::kBuildText, kBuildString);
  return 1;
}

LResult CFrmAbout::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  // The picture goes with the page's window; the next run of the sheet loads it again.
  if (message == ui::WM_DESTROY) ReleasePicture();
  return CFrmPageBase::OnMessage(message, wParam, lParam);
}

void CFrmAbout::ShowPicture() {
  ui::WindowManager& wm = Wm();
  // Drops any bitmap from an earlier call first, so a repeated ShowPicture does not leave the old
  // handle undeleted.
  ReleasePicture();
  Hwnd picture = wm.GetDlgItem(m_hWnd, res::kAboutPictureStatic);
  if (!picture) return;
  bool high = TheModule().highResolution;
  m_picture = ui::LoadImageResource(wm, TheModule().instance,
                                    high ? res::kAboutPicture192 : res::kAboutPicture96);
  const ui::Bitmap* bitmap = wm.BitmapOf(m_picture);
  if (!bitmap) return;
  wm.SendMessage(picture, ui::STM_SETIMAGE, ui::IMAGE_BITMAP, static_cast<LParam>(m_picture));
  // Centred on the header's width, a small gap below it.
  Hwnd header = wm.GetDlgItem(m_hWnd, kHeaderImageStatic);
  ui::Rect page = wm.GetWindowRect(m_hWnd);
  ui::Rect below = header ? wm.GetWindowRect(header) : page;
  int width = below.Width();
  // Top is measured from the page's top edge. For example, a 300-pixel-wide header and a 100-pixel
  // bitmap give left 100 and right 200; on a high-resolution screen the gap is 8 pixels instead of
  // 4.
  int top = (header ? below.bottom - page.top : 0) + (high ? 8 : 4);
  wm.MoveWindow(picture, {(width - bitmap->width) / 2, top, (width + bitmap->width) / 2,
                          top + bitmap->height});
}

void CFrmAbout::ReleasePicture() {
  // A zero m_picture means nothing is owned, so a second call, after WM_DESTROY and then in the
  // destructor, does nothing.
  if (!m_picture || !TheModule().wm) return;
  Hwnd picture = m_hWnd ? Wm().GetDlgItem(m_hWnd, res::kAboutPictureStatic) : ui::kNoWindow;
  // The control lets go of the bitmap before it is deleted, so the control never keeps a deleted
  // handle.
  if (picture) Wm().SendMessage(picture, ui::STM_SETIMAGE, ui::IMAGE_BITMAP, 0);
  Wm().DeleteObject(m_picture);
  m_picture = 0;
}

}  // namespace zorvex::applet
