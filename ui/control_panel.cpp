/*
 * Holds the process's window manager and environment pointers in atomics so that libraries loaded
 * later can read what the program registered.
 */
#include "ui/control_panel.h"

#include <atomic>

namespace zorvex::platform::ui {

namespace {
std::atomic<WindowManager*> processWm{nullptr};
std::atomic<const Env*> processEnv{nullptr};
}  // namespace

void SetProcessWindowManager(WindowManager* wm) { processWm = wm; }
WindowManager* ProcessWindowManager() { return processWm; }
void SetProcessEnv(const Env* env) { processEnv = env; }
const Env* ProcessEnv() { return processEnv; }

}  // namespace zorvex::platform::ui
