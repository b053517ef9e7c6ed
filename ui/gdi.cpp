/*
 * Device contexts are heap objects handed out by GetDC and freed by ReleaseDC. They record a font,
 * a background mode and the frames drawn into them instead of pixels. QueryStaticColors and
 * PaintOwnerDrawn hand a context to a control's parent through WM_CTLCOLORSTATIC or WM_DRAWITEM
 * and read back what the parent set or drew. GIF resources are decoded into bitmaps owned by the
 * window manager.
 */
#include "ui/gdi.h"

#include "ui/gif_image.h"

namespace zorvex::platform::ui {

Hdc GetDC(WindowManager& wm, Hwnd hwnd) {
  // kNoWindow gives a context with no window and no font, while an unknown handle gives nullptr.
  // Every context returned must be passed to ReleaseDC.
  if (hwnd != kNoWindow && !wm.Find(hwnd)) return nullptr;
  auto* dc = new DeviceContext;
  dc->window = hwnd;
  if (hwnd) dc->font = static_cast<Hfont>(wm.SendMessage(hwnd, WM_GETFONT));
  return dc;
}

void ReleaseDC(Hdc dc) { delete dc; }

int GetDeviceCaps(WindowManager& wm, Hdc dc, int index) {
  (void)dc;
  return wm.GetDeviceCaps(index);
}

Hfont SelectFont(Hdc dc, Hfont font) {
  if (!dc) return 0;
  Hfont old = dc->font;
  dc->font = font;
  return old;
}

int SetBkMode(Hdc dc, int mode) {
  if (!dc) return 0;
  int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}

TextMetrics GetTextMetrics(const WindowManager& wm, Hdc dc) {
  TextMetrics tm;
  const LogFont* f = dc ? wm.FontOf(dc->font) : nullptr;
  // The absolute value of the font height, so -10 gives 10. Without a context, a known font or a
  // nonzero height, the screen's Scale(13) is used.
  tm.height = f && f->height ? (f->height < 0 ? -f->height : f->height) : wm.screen().Scale(13);
  return tm;
}

bool DrawFrameControl(Hdc dc, const Rect& rect, uint32_t type, uint32_t state) {
  if (!dc) return false;
  // Frames are only recorded; PaintOwnerDrawn returns them to its caller.
  dc->frames.push_back({rect, type, state});
  return true;
}

namespace {

// A missing resource or a GIF that fails to decode gives bitmap 0.
Hbitmap FromGif(WindowManager& wm, const std::vector<uint8_t>* gif) {
  if (!gif) return 0;
  auto bitmap = DecodeGif(*gif);
  return bitmap ? wm.CreateBitmap(std::move(*bitmap)) : 0;
}

}  // namespace

Hbitmap LoadImageResource(WindowManager& wm, Hinstance module, int id) {
  return FromGif(wm, FindImageResource(module, id));
}

Hbitmap LoadIconResource(WindowManager& wm, Hinstance module, int id) {
  return FromGif(wm, FindIconResource(module, id));
}

// The result has the size of area. Parts of area outside the source stay 0xFFFFFFFF, opaque white
// in ARGB; for example, area.left = -2 leaves the first two columns white.
Hbitmap CopyBitmapArea(WindowManager& wm, Hbitmap source, const Rect& area) {
  const Bitmap* src = wm.BitmapOf(source);
  if (!src || area.Width() <= 0 || area.Height() <= 0) return 0;
  Bitmap out;
  out.width = area.Width();
  out.height = area.Height();
  out.argb.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0xFFFFFFFFu);
  for (int y = 0; y < out.height; ++y) {
    int sy = area.top + y;
    if (sy < 0 || sy >= src->height) continue;
    for (int x = 0; x < out.width; ++x) {
      int sx = area.left + x;
      if (sx < 0 || sx >= src->width) continue;
      out.argb[static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)] =
          src->argb[static_cast<size_t>(sy) * static_cast<size_t>(src->width) +
                    static_cast<size_t>(sx)];
    }
  }
  return wm.CreateBitmap(std::move(out));
}

StaticColors QueryStaticColors(WindowManager& wm, Hwnd staticControl) {
  StaticColors colors;
  Hwnd parent = wm.GetParent(staticControl);
  if (!parent) return colors;
  Hdc dc = GetDC(wm, staticControl);
  if (!dc) return colors;
  LResult brush = wm.SendMessage(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WParam>(dc),
                                 static_cast<LParam>(staticControl));
  // The parent's return value is kept only when the manager knows it as a brush; otherwise the
  // brush is 0.
  colors.brush = wm.BrushOf(static_cast<Hbrush>(brush)) ? static_cast<Hbrush>(brush) : 0;
  // Transparent when the parent called SetBkMode(TRANSPARENT) on the context while handling the
  // message.
  colors.transparent = dc->bkMode == TRANSPARENT;
  ReleaseDC(dc);
  return colors;
}

std::vector<FrameDrawing> PaintOwnerDrawn(WindowManager& wm, Hwnd button, bool pressed) {
  const Window* w = wm.Find(button);
  // Only BS_OWNERDRAW buttons are painted; other windows give no frames.
  if (!w || (w->style & BS_TYPEMASK) != BS_OWNERDRAW) return {};
  Hdc dc = GetDC(wm, button);
  DrawItem item;
  item.ctlType = ODT_BUTTON;
  item.ctlId = static_cast<uint32_t>(w->id);
  item.itemAction = 1;  // draw the whole item
  item.itemState = pressed ? ODS_SELECTED : 0;
  item.hwndItem = button;
  item.hdc = dc;
  item.rcItem = wm.GetClientRect(button);
  wm.SendMessage(wm.GetParent(button), WM_DRAWITEM, static_cast<WParam>(w->id), PtrParam(&item));
  // The frames are copied out before ReleaseDC deletes the context.
  std::vector<FrameDrawing> frames = dc->frames;
  ReleaseDC(dc);
  return frames;
}

}  // namespace zorvex::platform::ui
