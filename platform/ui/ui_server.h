// Serves the process's request socket (run/ui-PID.sock): another process of the same user can
// dump this process's windows and act on them as a person would. Each request is posted to
// the UI thread and carried out there with the user-action API.
//
// Clients are read side by side on the server's thread, and each must send its whole request
// line within a deadline: one that trickles its bytes, or sends nothing, is dropped and holds
// up no one (phone_requests.h). Each complete request is answered on a thread of its own.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/window_manager.h"

namespace zorvex::platform::ui {

// Carries out one decoded request on the UI thread: the answer's payload, or false with the
// reason in *error. A user action is checked at once and then carried out from the UI
// thread's loop right after the answer, so that an action which opens a modal dialog (a
// message box) does not hold the asker until a person closes it. Requests:
//   dump                         every top-level window of this process
//   click HWND ID                tap control ID of dialog HWND (0: the foreground dialog);
//                                ID 1 without such a control taps a Done button
//   select HWND ID INDEX         choose an item of a list or combo
//   type HWND ID TEXT            type text into an edit or a combo's edit field
//   spin HWND ID DELTA           step a spinner
//   menu HWND left|right|CMD     press a soft key or choose a menu command
//   close HWND                   the close button (WM_CLOSE)
//   front HWND                   bring to the foreground
//   post|send HWND MSG W L       a message whose parameters are plain numbers
bool PerformUiRequest(WindowManager& wm, const std::vector<std::string>& request,
                      std::string* payload, std::string* error);

class UiServer {
 public:
  // Listens on socketPath (replacing a stale socket) with mode 0600 and answers only peers of
  // the same user. Null with the reason in *error when the socket cannot be made.
  static std::unique_ptr<UiServer> Start(WindowManager& wm, std::filesystem::path socketPath,
                                         std::string* error);
  ~UiServer();  // stops answering and removes the socket

 private:
  struct Client {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  UiServer(WindowManager& wm, std::filesystem::path path, int listenFd, int stopFd);
  void Serve();
  void Answer(int client, const std::string& line);
  void JoinFinished(bool all);

  WindowManager& wm_;
  std::filesystem::path path_;
  int listenFd_;
  int stopFd_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<Client> clients_;  // the serving thread's only: requests being answered
};

}  // namespace zorvex::platform::ui
