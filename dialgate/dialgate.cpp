#include "dialgate/dialgate.h"

#include <algorithm>

#include "dialgate/call_dialog.h"
#include "dialgate/dialog_procs.h"

namespace zorvex::dialgate {

namespace {

using namespace platform::ui;

constexpr std::u16string_view kProductTitle = u"Orvane Zorvex";

}  // namespace

std::u16string CleanNumber(std::u16string_view commandLine) {
  std::u16string number(commandLine);
  std::erase_if(number, [](char16_t c) { return c == u'(' || c == u')' || c == u'-'; });
  return number;
}

bool CloseEarlierInstance(WindowManager& wm) {
  Hwnd earlier = wm.FindWindow(kDialogClass, kProductTitle);
  if (earlier == kNoWindow) return false;
  wm.SendMessage(earlier, WM_CLOSE);
  return true;
}

intptr_t RunDialgate(const platform::Env& env, WindowManager& wm, Build build,
                     std::u16string_view commandLine) {
  CloseEarlierInstance(wm);
  CallDialog dialog(env, wm, build, CleanNumber(commandLine));
  DlgProc proc = build == Build::Touch ? TouchDialogProc(dialog) : KeypadDialogProc(dialog);
  return wm.DialogBoxParam(ResourcesOf(build).dialog, kNoWindow, std::move(proc));
}

}  // namespace zorvex::dialgate
