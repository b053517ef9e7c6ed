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

#include "ui/window_manager.h"

namespace zorvex::platform::ui {

// Carries out one decoded request at once, on the UI thread: the answer's payload, or false
// with the reason in *error. A user action is checked, then done as a person does it (one that
// opens a modal dialog returns when that dialog has ended). Requests:
//   dump [FOREGROUND]            every top-level window of this process, all of it
//   view HWND [FOREGROUND [all]] window HWND as a person sees it (the readable dump), or
//                                all of it
//   click HWND ID                tap control ID of dialog HWND (0: the foreground dialog);
//                                ID 1 without such a control taps a Done button
//   select HWND ID INDEX         choose an item of a list or combo
//   dropdown HWND ID             open a drop-down as a tap on its arrow does
//   type HWND ID TEXT            type text into an edit or a combo's edit field; empty clears
//   spin HWND ID DELTA           step a spinner
//   menu HWND left|right|CMD     press a soft key or choose a menu command
//   key HWND KEYS                press keys on the foreground window (see 'ui key --help')
//   close HWND                   the close button (WM_CLOSE)
//   front HWND                   bring to the front of the device
//   post|send HWND MSG W L       a message whose parameters are plain numbers
// and the control requests of control_actions.h (tab, row, open, column, bar, scroll).
bool PerformUiRequest(WindowManager& wm, const std::vector<std::string>& request,
                      std::string* payload, std::string* error);

struct UiOutcome {
  bool ok = false;
  std::string payload;
  std::string error;
};

// What the request socket answers: runs the request on wm's UI thread and waits (on the
// calling thread) until that thread has settled after it: the action done, what it posted
// handled, a dialog it opened shown and waiting in its own loop. The asker's next request then
// finds what a person would see, with no wait of its own. Messages between programs (post,
// send) are answered once delivered, so that no program waits on another's loop. Gives up
// when the UI thread does not take the request within 5 s (it is busy), when it has not
// settled within 30 s, or when stopping becomes true.
UiOutcome CarryOutUiRequest(WindowManager& wm, const std::vector<std::string>& request,
                            const std::atomic<bool>& stopping);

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
