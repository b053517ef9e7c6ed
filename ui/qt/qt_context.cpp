/*
 * Turns a model font handle into a QFont: DejaVu Sans at the fallback size, with each field that
 * the font's description sets taking its place.
 */
#include "ui/qt/qt_context.h"

#include <QStringList>
#include <algorithm>
#include <cstdlib>

namespace zorvex::platform::ui::qt {

QFont FontFor(const WindowManager& wm, Hfont font, int fallbackPixels) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(fallbackPixels);
  if (const LogFont* lf = wm.FontOf(font)) {
    if (!lf->face.empty()) f.setFamilies({Q(lf->face), QStringLiteral("DejaVu Sans")});
    // The sign of the height is dropped: -14 and 14 both give 14 pixels.
    if (lf->height != 0) f.setPixelSize(std::abs(lf->height));
    // The weight is clamped to 1..1000 before being taken as a Qt weight.
    if (lf->weight > 0) f.setWeight(static_cast<QFont::Weight>(std::clamp(lf->weight, 1, 1000)));
    f.setItalic(lf->italic);
    f.setUnderline(lf->underline);
  }
  return f;
}

}  // namespace zorvex::platform::ui::qt
