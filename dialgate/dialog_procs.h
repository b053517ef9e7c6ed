// The dialog procedures of the two builds: one switch over messages each, every action handed
// to the shared CallDialog.
#pragma once

#include "dialgate/call_dialog.h"
#include "ui/types.h"

namespace zorvex::dialgate {

// Template 5: combo boxes, radio buttons, "Continue call without using calling card".
platform::ui::DlgProc TouchDialogProc(CallDialog& dialog);
// Template 129: lists with spinners; the right soft key places the number unchanged.
platform::ui::DlgProc KeypadDialogProc(CallDialog& dialog);

// The keypad dialog ends its program's message loop on this message.
inline constexpr uint32_t kKeypadQuitMessage = 0xC003;

}  // namespace zorvex::dialgate
