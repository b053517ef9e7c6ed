// A renderer shows the model's windows to a person (or to nobody) and owns the waiting of the
// UI thread's message loop, so that a toolkit's events are handled while the loop waits.
#pragma once

#include <string>
#include <vector>

#include "ui/types.h"
#include "ui/window.h"

namespace zorvex::platform::ui {

class WindowManager;

class Renderer {
 public:
  virtual ~Renderer() = default;

  virtual const char* Name() const = 0;
  // Called once, on the UI thread, when the window manager takes the renderer.
  virtual void Attach(WindowManager& manager) { (void)manager; }
  // A window's state changed (UI thread).
  virtual void WindowChanged(Hwnd hwnd, Change change) {
    (void)hwnd;
    (void)change;
  }
  // Blocks the UI thread until Wake() was called (since the last Wait) or timeoutMs passed;
  // timeoutMs < 0 waits without limit. May run the toolkit's own events meanwhile.
  virtual void Wait(int timeoutMs) = 0;
  // Any thread: ends the current or the next Wait.
  virtual void Wake() = 0;
  // Writes a picture of a top-level window as PNG; false when this renderer draws nothing.
  virtual bool SaveImage(Hwnd topLevel, const std::string& pngPath) {
    (void)topLevel;
    (void)pngPath;
    return false;
  }
  // For tests of a renderer: what of a top-level window's texts (its controls', its title's
  // and its soft keys') does not show whole, one entry each; empty when all do, or when this
  // renderer draws nothing.
  virtual std::vector<std::string> TextsCut(Hwnd topLevel) {
    (void)topLevel;
    return {};
  }
  // For tests of a renderer: taps the widget that shows hwnd through the toolkit itself, so
  // the widget's own signal has to become the user action. False when nothing is drawn.
  virtual bool TapWidget(Hwnd hwnd) {
    (void)hwnd;
    return false;
  }
};

}  // namespace zorvex::platform::ui
