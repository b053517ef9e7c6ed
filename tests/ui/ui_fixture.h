// A window manager on a manual clock whose loops may never wait, with the demo dialog.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/base/clock.h"
#include "tests/ui/demo_dialog.h"
#include "ui/dump.h"
#include "ui/headless_renderer.h"
#include "ui/user_actions.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

class UiTest : public ::testing::Test {
 protected:
  ManualClock clock;
  WindowManager wm{clock,
                   std::make_unique<HeadlessRenderer>(HeadlessRenderer::Waiting::kFailWhenIdle)};
  UserActions user{wm};
  demo::Recorder rec;
  Hwnd dlg = kNoWindow;

  // The demo dialog, modeless and shown.
  void OpenDemo() {
    auto t = demo::Template();
    t.style |= WS_VISIBLE;
    dlg = wm.CreateDialogParam(t, kNoWindow, rec.Proc(wm));
    ASSERT_NE(dlg, kNoWindow);
  }
  Hwnd Item(int id) { return wm.GetDlgItem(dlg, id); }
  const Window& State(int id) { return *wm.Find(Item(id)); }
  std::vector<std::u16string> Items(int id) {
    std::vector<std::u16string> out;
    for (const auto& i : State(id).list.items) out.push_back(i.text);
    return out;
  }
};

}  // namespace zorvex::platform::ui
