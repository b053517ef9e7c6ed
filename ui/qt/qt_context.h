// What every widget file of the Qt renderer shares: the model and its user actions, the
// model's fonts as Qt fonts, and the model's text as Qt text. It calls no widget file, so
// the widget files can call each other one way only (qt_controls -> qt_common_controls).
#pragma once

#include <QFont>
#include <QString>
#include <string_view>

#include "ui/user_actions.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui::qt {

struct Context {
  explicit Context(WindowManager& m) : wm(m), user(m) {}
  WindowManager& wm;
  UserActions user;
  bool syncing = false;  // painting from the model: widget signals are not a person's doing
};

QFont FontFor(const WindowManager& wm, Hfont font, int fallbackPixels);

inline QString Q(std::u16string_view s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace zorvex::platform::ui::qt
