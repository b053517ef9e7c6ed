// The widgets that show the built-in controls: one per model window, painted from the model's
// state; their signals become user actions, never direct changes of the model.
#pragma once

#include <QWidget>

#include "ui/qt/qt_context.h"

namespace zorvex::platform::ui::qt {

// The widget for a control (null for windows drawn elsewhere, like the menu bar).
QWidget* MakeControl(Context& cx, const Window& w, QWidget* parent);
// Paints the model's state onto the widget.
void SyncControl(Context& cx, const Window& w, QWidget* widget);
// Whether the widget's text shows whole (true for widgets without a text of their own).
bool TextShowsWhole(const QWidget& widget);

}  // namespace zorvex::platform::ui::qt
