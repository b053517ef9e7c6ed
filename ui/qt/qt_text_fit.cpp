#include "ui/qt/qt_text_fit.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace zorvex::platform::ui::qt {

namespace {

// A wrapped text may reach into the control's bottom margin by this much: the last line's
// descent is blank for most text.
constexpr int kSlackPixels = 2;

}  // namespace

bool TextFitsBox(const QFont& font, const QString& text, QSize box, bool wrapped) {
  QFontMetrics fm(font);
  if (!wrapped) return fm.horizontalAdvance(text) <= box.width();
  QRect lines = fm.boundingRect(QRect(0, 0, box.width(), 1 << 20), Qt::TextWordWrap, text);
  return lines.width() <= box.width() && lines.height() <= box.height() + kSlackPixels;
}

TextFit FitText(const QFont& font, const QString& text, QSize box, bool wrap) {
  TextFit fit{font, false, true};
  if (text.isEmpty() || box.isEmpty()) return fit;
  const int size = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
  const int smallest = std::max(6, size * 2 / 3);
  for (int pixels = size; pixels >= smallest; --pixels) {
    fit.font.setPixelSize(pixels);
    if (TextFitsBox(fit.font, text, box, false)) return fit;
    if (wrap && TextFitsBox(fit.font, text, box, true)) {
      fit.wrapped = true;
      return fit;
    }
  }
  fit.fits = false;
  return fit;
}

QSize TextBoxOf(const QWidget& button) {
  QStyleOptionButton opt;
  opt.initFrom(&button);
  opt.text = QStringLiteral("x");
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox*>(&button)) contents = QStyle::SE_CheckBoxContents;
  if (qobject_cast<const QRadioButton*>(&button)) contents = QStyle::SE_RadioButtonContents;
  QRect r = button.style()->subElementRect(contents, &opt, &button);
  if (contents == QStyle::SE_PushButtonContents) {
    // The label keeps a little room from the frame on either side.
    int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, &button) / 2;
    r.adjust(margin, 0, -margin, 0);
  }
  // Check boxes and radio buttons: the contents reach to the control's right edge.
  if (contents != QStyle::SE_PushButtonContents) r.setRight(button.width() - 1);
  return r.size();
}

}  // namespace zorvex::platform::ui::qt
