// Requests to a window process's socket (zorvex-device ui ...): the line is decoded into
// fields and performed on a dialog with one of every control, as the request server does.
// Fields that were encoded decode to themselves.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/base/clock.h"
#include "tests/ui/demo_dialog.h"
#include "ui/headless_renderer.h"
#include "ui/ui_protocol.h"
#include "ui/ui_server.h"
#include "ui/window_manager.h"

using namespace zorvex::platform;
using namespace zorvex::platform::ui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, line.find('\n'));
  auto fields = DecodeFields(line);
  zorvex::fuzz::Check(DecodeFields(EncodeFields(fields)) == fields, "fields travel unchanged");

  ManualClock clock;
  demo::Recorder rec;  // the dialog's procedure runs until the window manager is gone
  WindowManager wm{clock,
                   std::make_unique<HeadlessRenderer>(HeadlessRenderer::Waiting::kFailWhenIdle)};
  auto t = demo::Template();
  t.style |= WS_VISIBLE;
  Hwnd dlg = wm.CreateDialogParam(t, kNoWindow, rec.Proc(wm));
  zorvex::fuzz::Check(dlg != kNoWindow, "the dialog opens");
  std::string payload, error;
  if (!PerformUiRequest(wm, fields, &payload, &error)) {
    zorvex::fuzz::Check(!error.empty(), "a refused request says why");
  }
  return 0;
}
