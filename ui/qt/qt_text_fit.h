// Every text of a control shows whole: a text that does not fit its control on one line is
// word-wrapped when the control is high enough for its lines, else drawn in the largest
// smaller font in which it fits (never below two thirds of the dialog's size).
#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>

namespace zorvex::platform::ui::qt {

struct TextFit {
  QFont font;
  bool wrapped = false;  // drawn on several lines
  bool fits = false;     // false: not even the smallest font fits (the text is cut)
};

// The font for `text` in a box of `box` pixels (the part of the control the text may use).
// wrap: the control can draw its text on several lines.
TextFit FitText(const QFont& font, const QString& text, QSize box, bool wrap);

// Whether the text shows whole in that font: on one line within the width, or (wrapped)
// in lines within the width and the height.
bool TextFitsBox(const QFont& font, const QString& text, QSize box, bool wrapped);

// The part of a check box, radio button or push button that its text may use.
QSize TextBoxOf(const QWidget& button);

}  // namespace zorvex::platform::ui::qt
