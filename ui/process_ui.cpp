#include "ui/process_ui.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "ui/headless_renderer.h"
#include "ui/renderer_choice.h"
#include "ui/ui_protocol.h"

namespace zorvex::platform::ui {

std::unique_ptr<ProcessUi> ProcessUi::Open(Clock& clock, const Device* device, std::string* error) {
  auto kind = RendererFromEnvironment(error);
  auto screen = ScreenFromEnvironment(error);
  if (!kind || !screen) return nullptr;
  std::unique_ptr<Renderer> renderer;
  if (*kind == RendererKind::kQt) {
    renderer = LoadQtRenderer(error);
    if (!renderer) {
      const char* asked = std::getenv("ZORVEX_UI");
      if (asked && *asked) return nullptr;
      // Qt was only the default: the windows still work without being drawn.
      std::cerr << "zorvex: " << *error << "; windows are not drawn\n";
      error->clear();
    }
  }
  if (!renderer) renderer = std::make_unique<HeadlessRenderer>();
  std::unique_ptr<ProcessUi> ui(new ProcessUi);
  ui->wm_ = std::make_unique<WindowManager>(clock, std::move(renderer), *screen);
  if (device) {
    ui->deviceWindows_ = std::make_unique<RunDirWindows>(device->RunDir());
    ui->wm_->SetDeviceWindows(ui->deviceWindows_.get());
    ui->server_ = UiServer::Start(*ui->wm_, UiSocketPath(device->RunDir(), getpid()), error);
    if (!ui->server_) return nullptr;
  }
  return ui;
}

ProcessUi::~ProcessUi() {
  // The program's last loop has ended (a dialog that was its whole life, say): a request
  // waiting for it to settle has been carried out and is answered now.
  if (wm_) wm_->SettleIdleWaiters(wm_->uiThread());
  server_.reset();  // no more requests while the windows go
  wm_.reset();
  deviceWindows_.reset();
}

}  // namespace zorvex::platform::ui
