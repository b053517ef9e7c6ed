// The widgets that show the built-in controls: one per model window, painted from the model's
// state; their signals become user actions, never direct changes of the model.
#pragma once

#include <QFont>
#include <QWidget>

#include "ui/user_actions.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui::qt {

struct Context {
  explicit Context(WindowManager& m) : wm(m), user(m) {}
  WindowManager& wm;
  UserActions user;
  bool syncing = false;  // painting from the model: widget signals are not a person's doing
};

// The widget for a control (null for windows drawn elsewhere, like the menu bar).
QWidget* MakeControl(Context& cx, const Window& w, QWidget* parent);
// Paints the model's state onto the widget.
void SyncControl(Context& cx, const Window& w, QWidget* widget);
QFont FontFor(const WindowManager& wm, Hfont font, int fallbackPixels);
// Whether the widget's text shows whole (true for widgets without a text of their own).
bool TextShowsWhole(const QWidget& widget);

}  // namespace zorvex::platform::ui::qt
