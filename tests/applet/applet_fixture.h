// A window manager on a manual clock whose loops may never wait, an in-memory registry, and the
// applet module attached to them with its own resources plus the test's dialog templates.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "applet/cpl/control_panel_entry.h"
#include "applet/framework/garbage_collector.h"
#include "applet/framework/module.h"
#include "platform/base/clock.h"
#include "platform/files/memory_files.h"
#include "platform/registry/memory_registry.h"
#include "platform/secrets/sodium_secrets.h"
#include "resources/applet/applet_resources.h"
#include "ui/control_actions.h"
#include "ui/dump.h"
#include "ui/headless_renderer.h"
#include "ui/user_actions.h"

namespace zorvex::applet {

class AppletTest : public ::testing::Test {
 protected:
  explicit AppletTest(ui::Screen screen = ui::Screen::Portrait96())
      : wm(clock,
           std::make_unique<ui::HeadlessRenderer>(ui::HeadlessRenderer::Waiting::kFailWhenIdle),
           screen) {
    module = resources::applet::Resources();
    env.registry = &registry;
    env.clock = &clock;
    // Somewhere for the sheet's OK to save to, so that accepting it works in every test.
    env.files = &defaultFiles;
    env.secrets = &defaultSecrets;
  }
  void SetUp() override { ASSERT_EQ(AttachModule(&module, &wm, &env), 1); }
  void TearDown() override {
    wm.SetIdleHandler({});
    DetachModule();
  }

  // Runs steps one by one from the modal loop's idle handler (each a person's action).
  void Script(std::vector<std::function<void()>> steps) {
    auto queue = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto next = std::make_shared<size_t>(0);
    wm.SetIdleHandler([queue, next] {
      if (*next >= queue->size()) return false;
      (*queue)[(*next)++]();
      return true;
    });
  }
  Hwnd Sheet() { return wm.FindWindow(ui::kDialogClass, kAppletTitleText); }

  static constexpr const char16_t* kAppletTitleText = u"Zorvex 1.0";

  platform::ManualClock clock;
  ui::WindowManager wm;
  ui::UserActions user{wm};
  ui::ControlActions controls{wm};
  platform::MemoryRegistry registry;
  platform::MemoryFileSystem defaultFiles;
  platform::MemorySecrets defaultSecrets;
  platform::Env env;
  ui::ModuleResources module;
};

}  // namespace zorvex::applet
