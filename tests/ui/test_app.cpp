// A tiny program that shows the demo dialog modally on the device named by ZORVEX_DEVICE,
// titled by its argument, and prints what the dialog heard and how it ended.
#include <iostream>

#include "platform/clock.h"
#include "platform/device.h"
#include "platform/text.h"
#include "platform/ui/process_ui.h"
#include "tests/ui/demo_dialog.h"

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
  // The access numbers are filled when their list opens, as the call-time dialog does.
  rec.also = [&ui](ui::Hwnd h, uint32_t m, ui::WParam w, ui::LParam) -> intptr_t {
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
