// Which renderer and which screen a program's windows get, from its environment:
//   ZORVEX_UI=qt|headless      default qt when a display is there (DISPLAY, WAYLAND_DISPLAY or
//                              QT_QPA_PLATFORM set), otherwise headless
//   ZORVEX_UI_SCREEN=240x320|480x640   the phone's screen (96 or 192 dpi); default 240x320
// The Qt renderer lives in its own library (libzorvex_ui_qt.so, next to the platform
// library, or named by ZORVEX_UI_QT_LIBRARY), loaded only when chosen, so that programs that
// show no windows never load Qt.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/renderer.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

enum class RendererKind { kHeadless, kQt };

// nullopt with the reason in *error for a value of ZORVEX_UI that names no renderer.
std::optional<RendererKind> RendererFromEnvironment(std::string* error);
// nullopt with the reason in *error for a ZORVEX_UI_SCREEN that names no known screen.
std::optional<Screen> ScreenFromEnvironment(std::string* error);
// Null with the reason in *error when the library or its entry point is missing.
std::unique_ptr<Renderer> LoadQtRenderer(std::string* error);

}  // namespace zorvex::platform::ui
