// A tiny program that shows the demo dialog modally on the device named by ZORVEX_DEVICE,
// titled by its argument, and prints what the dialog heard and how it ended. Its "Continue"
// opens a second dialog, "Details", late (see below).
#include <iostream>

#include "platform/base/clock.h"
#include "platform/base/device.h"
#include "platform/base/text.h"
#include "tests/ui/demo_dialog.h"
#include "ui/process_ui.h"

namespace {

namespace ui = zorvex::platform::ui;

constexpr uint32_t kOpenDetails = ui::WM_APP + 1;
constexpr uint32_t kBusyMs = 200;
constexpr int kDetailsField = 500;

// A small modal dialog: one field and OK.
ui::DialogTemplate DetailsTemplate() {
  ui::DialogTemplate t;
  t.id = 6;
  t.title = u"Details";
  t.style = ui::WS_POPUP | ui::WS_CAPTION;
  t.cx = 120;
  t.cy = 40;
  t.font = u"DejaVu Sans";
  t.fontPoints = 8;
  t.items = {
      {kDetailsField, std::u16string(ui::kEditClass), u"",
       ui::WS_VISIBLE | ui::WS_TABSTOP | ui::WS_BORDER, 4, 4, 112, 12},
      {ui::IDOK, std::u16string(ui::kButtonClass), u"OK",
       ui::WS_VISIBLE | ui::WS_TABSTOP | ui::BS_DEFPUSHBUTTON, 4, 20, 50, 14},
  };
  return t;
}

// Ends with OK, keeping what the field holds then.
ui::DlgProc DetailsProc(ui::WindowManager& wm, std::u16string* typed) {
  return [&wm, typed](ui::Hwnd h, uint32_t m, ui::WParam w, ui::LParam) -> intptr_t {
    if (m == ui::WM_INITDIALOG) return 1;
    if (m == ui::WM_COMMAND && (ui::LoWord(w) == ui::IDOK || ui::LoWord(w) == ui::IDCANCEL)) {
      *typed = wm.GetDlgItemText(h, kDetailsField);
      wm.EndDialog(h, ui::LoWord(w));
      return 1;
    }
    return 0;
  };
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zorvex::platform;
  if (argc != 2) {
    std::cerr << "usage: ui_test_app TITLE\n";
    return 2;
  }
  std::string error;
  auto device = OpenDeviceFromEnvironment(&error);
  if (!device) {
    std::cerr << "ui_test_app: " << error << "\n";
    return 1;
  }
  SystemClock clock;
  auto ui = ui::ProcessUi::Open(clock, &*device, &error);
  if (!ui) {
    std::cerr << "ui_test_app: " << error << "\n";
    return 1;
  }
  ui::demo::Recorder rec;
  rec.also = [&ui, &clock](ui::Hwnd h, uint32_t m, ui::WParam w, ui::LParam) -> intptr_t {
    if (m == ui::WM_COMMAND && ui::LoWord(w) == ui::demo::kContinue) {
      // "Continue" opens a dialog late, as a slow program does: after some work, from a
      // message it posts itself, so a tap answered before the queue drained finds no dialog.
      clock.SleepMs(kBusyMs);
      ui->wm().PostMessage(h, kOpenDetails);
      return 1;
    }
    if (m == kOpenDetails) {
      std::u16string typed;
      intptr_t result =
          ui->wm().DialogBoxParam(DetailsTemplate(), h, DetailsProc(ui->wm(), &typed));
      std::cout << "details " << result << " \"" << Utf16ToUtf8(typed) << "\"\n";
      return 1;
    }
    // The access numbers are filled when their list opens, as the call-time dialog does.
    if (m != ui::WM_COMMAND || ui::LoWord(w) != ui::demo::kAccess ||
        ui::HiWord(w) != ui::CBN_DROPDOWN) {
      return 0;
    }
    if (ui->wm().SendDlgItemMessage(h, ui::demo::kAccess, ui::CB_GETCOUNT) == 0) {
      for (const char16_t* number : {u"08001110101", u"08002220202"}) {
        ui->wm().SendDlgItemMessage(h, ui::demo::kAccess, ui::CB_ADDSTRING, 0,
                                    ui::PtrParam(number));
      }
    }
    return 1;
  };
  auto t = ui::demo::Template();
  t.title = Utf8ToUtf16(argv[1]);
  intptr_t result = ui->wm().DialogBoxParam(t, ui::kNoWindow, rec.Proc(ui->wm()));
  for (const auto& note : rec.notes) std::cout << note << "\n";
  std::cout << "result " << result << "\n";
  return 0;
}
