/*
 * Keeps this process's top-level windows in run/windows/PID and reads every process's file.
 * Publish encodes one line of six fields per window and swaps the file in through a temporary file
 * and a rename. List reads each numeric file, removes the files and sockets of dead processes, and
 * decodes lines, skipping bad ones. Post, Send and BringToFront reach another process through the
 * socket of the process id held in the handle. DeviceForeground takes the result of List.
 */
#include "ui/run_dir_windows.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/base/text.h"
#include "ui/ui_protocol.h"

namespace zorvex::platform::ui {

namespace fs = std::filesystem;

namespace {

// Signal 0 sends nothing and only checks that the process exists. EPERM means it exists under
// another user, so it counts as alive. The pid > 0 guard keeps kill away from process groups.
bool ProcessAlive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// run/windows/ is owner-only like every directory of the device; one made looser by an older
// program is tightened.
bool MakePrivateDirectory(const fs::path& dir) {
  // EEXIST lets an existing directory be reused. lstat with S_ISDIR then rejects a symlink or a
  // plain file in its place.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Only a directory owned by this user is tightened; a loose directory owned by someone else is
  // still used as it is.
  if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) return ::chmod(dir.c_str(), 0700) == 0;
  return true;
}

// The whole text into a new owner-only file.
bool WritePrivateFile(const fs::path& file, const std::string& text) {
  // O_NOFOLLOW refuses a symlink at the temporary path. The open mode applies only when the file
  // is created, so fchmod resets a file that already existed.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // Interrupted writes are retried. A zero-byte write counts as failure, so the loop cannot
    // spin.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // A failed close also fails the write, and the temporary file is then never renamed into place.
  return ::close(fd) == 0 && ok;
}

std::string Number(uint64_t v) { return std::to_string(v); }

}  // namespace

RunDirWindows::RunDirWindows(fs::path runDir) : runDir_(std::move(runDir)) {}

RunDirWindows::~RunDirWindows() {
  std::error_code ec;
  // Errors are dropped because a destructor cannot report them.
  fs::remove(OwnFile(), ec);
}

fs::path RunDirWindows::OwnFile() const { return runDir_ / "windows" / std::to_string(getpid()); }

void RunDirWindows::Publish(const std::vector<TopLevelEntry>& windows) {
  std::error_code ec;
  fs::path file = OwnFile();
  // An empty list removes the file instead of writing an empty one, so List shows nothing for this
  // process.
  if (windows.empty()) {
    fs::remove(file, ec);
    published_.clear();
    return;
  }
  std::string text;
  for (const auto& w : windows) {
    // Field order is hwnd, class, title, visible, enabled, frontSinceNs; List decodes exactly
    // these six by position.
    text += EncodeFields({Number(w.hwnd), Utf16ToUtf8(w.cls), Utf16ToUtf8(w.title),
                          w.visible ? "1" : "0", w.enabled ? "1" : "0",
                          std::to_string(w.frontSinceNs)}) +
            "\n";
  }
  // published_ changes only after a successful rename. An identical list costs no file I/O, while
  // a failed write is tried again on the next call.
  if (text == published_) return;
  if (!MakePrivateDirectory(file.parent_path())) return;
  // Readers see the old list or the new one, never a part.
  fs::path temp = file;
  temp += ".tmp";
  if (!WritePrivateFile(temp, text)) return;
  // The rename happens within one directory, so it replaces the old file in one step.
  fs::rename(temp, file, ec);
  if (!ec) published_ = std::move(text);
}

std::vector<TopLevelEntry> RunDirWindows::List() {
  std::vector<TopLevelEntry> all;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(runDir_ / "windows", ec)) {
    std::string name = entry.path().filename().string();
    // Non-numeric names are skipped, among them the .tmp files of writers still in progress.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    int pid = std::stoi(name);
    if (!ProcessAlive(pid)) {
      // A process that died without withdrawing its list.
      fs::remove(entry.path(), ec);
      fs::remove(UiSocketPath(runDir_, pid), ec);
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      auto f = DecodeFields(line);
      // A line with the wrong field count or an unparsable number is skipped on its own, so the
      // process's other windows still appear.
      if (f.size() != 6) continue;
      TopLevelEntry e;
      e.pid = pid;
      try {
        e.hwnd = static_cast<Hwnd>(std::stoull(f[0]));
        e.frontSinceNs = std::stoll(f[5]);
      } catch (const std::exception&) {
        continue;
      }
      e.cls = Utf8ToUtf16(f[1]);
      e.title = Utf8ToUtf16(f[2]);
      e.visible = f[3] == "1";
      e.enabled = f[4] == "1";
      all.push_back(std::move(e));
    }
  }
  return all;
}

bool RunDirWindows::Post(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  // Messages that CanCrossProcess rejects fail here, before any connection is made.
  if (!CanCrossProcess(message, wParam, lParam)) return false;
  return UiRequest(UiSocketPath(runDir_, HandleProcess(hwnd)),
                   {"post", Number(hwnd), Number(message), Number(wParam), std::to_string(lParam)})
      .ok;
}

bool RunDirWindows::Send(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam,
                         LResult* result) {
  if (!CanCrossProcess(message, wParam, lParam)) return false;
  UiReply r =
      UiRequest(UiSocketPath(runDir_, HandleProcess(hwnd)),
                {"send", Number(hwnd), Number(message), Number(wParam), std::to_string(lParam)});
  if (!r.ok) return false;
  // The reply payload carries the result as a decimal number. If it cannot be parsed, Send returns
  // false even though the target answered ok.
  try {
    if (result) *result = static_cast<LResult>(std::stoll(r.payload));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool RunDirWindows::BringToFront(Hwnd hwnd) {
  return UiRequest(UiSocketPath(runDir_, HandleProcess(hwnd)), {"front", Number(hwnd)}).ok;
}

bool DeviceForeground(DeviceWindows& windows, TopLevelEntry* foreground) {
  bool found = false;
  for (const auto& e : windows.List()) {
    if (!e.visible || !e.enabled) continue;
    // The comparison is strict, so on equal times the entry listed first wins, and List's order
    // follows directory iteration.
    if (!found || e.frontSinceNs > foreground->frontSinceNs) {
      *foreground = e;
      found = true;
    }
  }
  return found;
}

}  // namespace zorvex::platform::ui
