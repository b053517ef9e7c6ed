// The widgets of the common controls (tab row, list view with header, command bar), of
// multi-line edits and of owner-drawn caption buttons. Like the other widgets they are painted
// from the model and turn their signals into user actions.
#pragma once

#include <QWidget>

#include "ui/qt/qt_context.h"

namespace zorvex::platform::ui::qt {

// Null when w is none of these controls.
QWidget* MakeCommonControl(Context& cx, const Window& w, QWidget* parent);
// False when the widget is none of these controls.
bool SyncCommonControl(Context& cx, const Window& w, QWidget* widget);

}  // namespace zorvex::platform::ui::qt
