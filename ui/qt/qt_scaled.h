// Widgets that draw at the phone's resolution. The phone's screen has its own dots per inch
// (96 at 240x320, 192 at 480x640) whatever the display the window shows on: each widget
// reports the phone's as its logical resolution, so that the style draws its check marks,
// radio dots, arrows, frames and tab scroll buttons at the phone's size, as it draws the
// texts (whose fonts are set in pixels). Several phones of different screens may share one
// process (the screenshot tests), so the resolution is the widget's, not the application's.
#pragma once

#include <QFont>
#include <QPaintDevice>
#include <QWidget>

namespace zorvex::platform::ui::qt {

template <typename Base>
class Scaled : public Base {
 public:
  using Base::Base;

  // Set once, before the widget's font is set (the font takes the resolution when set).
  void SetDpi(int dpi) { dpi_ = dpi; }

 protected:
  int metric(QPaintDevice::PaintDeviceMetric m) const override {
    switch (m) {
      case QPaintDevice::PdmDpiX:
      case QPaintDevice::PdmDpiY:
      case QPaintDevice::PdmPhysicalDpiX:
      case QPaintDevice::PdmPhysicalDpiY:
        if (dpi_ > 0) return dpi_;
        return Base::metric(m);
      default:
        return Base::metric(m);
    }
  }

 private:
  int dpi_ = 0;
};

// A new widget W (a Scaled<...>) at the phone's resolution, with a font of fontPixels pixels
// (the style sizes its parts by the font's resolution, so a widget without a font of its own
// would still draw them at the display's).
template <typename W, typename... Args>
W* MakeScaled(int dpi, int fontPixels, Args&&... args) {
  auto* w = new W(std::forward<Args>(args)...);
  w->SetDpi(dpi);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(fontPixels);
  w->setFont(font);
  return w;
}

}  // namespace zorvex::platform::ui::qt
