/*
 * Loads Control Panel applet libraries, lists their applets and opens one. Load calls each
 * library's CPlApplet entry with CPL_INIT, CPL_GETCOUNT and then CPL_NEWINQUIRE for each applet.
 * It adds one applets_ entry per applet and one libraries_ entry per library that started. Open
 * sends CPL_DBLCLK to the chosen applet. OpenWindow builds a dialog whose Proc fills a report list
 * with one row per applets_ entry in order, so a row number is an applet index. The destructor
 * sends CPL_STOP to each applet and CPL_EXIT to each library before the libraries are released.
 */
#include "device/control-panel/control_panel.h"

#include <algorithm>
#include <filesystem>

#include "platform/base/text.h"
#include "ui/common_controls.h"

namespace zorvex::control_panel {

namespace {

// Copies the characters up to the first NUL, or all room characters when the buffer has none, so
// reading an unterminated name stays inside its array.
std::u16string Text(const char16_t* fixed, size_t room) {
  return std::u16string(fixed, std::find(fixed, fixed + room, u'\0'));
}

}  // namespace

std::vector<std::u16string> FindAppletFiles(const std::filesystem::path& windowsDir) {
  std::vector<std::u16string> files;
  // The error_code overloads do not throw, so a missing or unreadable directory yields an empty
  // list.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(windowsDir, ec)) {
    std::u16string name = platform::Utf8ToUtf16(entry.path().filename().string());
    // The name must be longer than the four characters of ".cpl", and the suffix is compared
    // without regard to case, so "Zorvex.CPL" counts and ".cpl" alone does not.
    if (entry.is_regular_file(ec) && name.size() > 4 &&
        platform::EqualsNoCase(std::u16string_view(name).substr(name.size() - 4), u".cpl")) {
      files.push_back(name);
    }
  }
  // Sorting compares UTF-16 code units, so upper-case names come before lower-case ones.
  std::sort(files.begin(), files.end());
  return files;
}

ControlPanel::~ControlPanel() {
  if (window_) wm_.DestroyWindow(window_);
  for (Library& lib : libraries_) {
    // Uses the same applet numbers 0..count-1 that Load asked about with CPL_NEWINQUIRE.
    for (int i = 0; i < lib.count; ++i) lib.entry(ui::kNoWindow, ui::CPL_STOP, i, 0);
    lib.entry(ui::kNoWindow, ui::CPL_EXIT, 0, 0);
  }
  // applets_ is cleared before libraries_ because each Applet holds an entry pointer into its
  // library.
  applets_.clear();
  libraries_.clear();  // unloads, newest last
}

void ControlPanel::Load(const std::vector<std::u16string>& files,
                        std::vector<std::string>* problems) {
  for (const std::u16string& file : files) {
    std::string error;
    // The path is on the device's own "\Windows\" folder, not the host directory that
    // FindAppletFiles searched.
    std::u16string path = u"\\Windows\\" + file;
    auto library = processes_.LoadLibrary(path, u"", &error);
    std::string what = platform::Utf16ToUtf8(file);
    if (!library) {
      problems->push_back(what + ": " + error);
      continue;
    }
    auto entry = reinterpret_cast<ui::CplAppletFn>(library->FindExport(ui::kCplAppletExport));
    if (!entry) {
      problems->push_back(what + ": no CPlApplet entry point");
      continue;
    }
    // A zero from CPL_INIT is a refusal; such a library is not kept and so never receives
    // CPL_EXIT.
    if (entry(ui::kNoWindow, ui::CPL_INIT, 0, 0) == 0) {
      problems->push_back(what + ": the applet refused to start");
      continue;
    }
    // The count is clamped to 0..64, so a negative count gives no applets and 100 gives 64. A
    // library with no applets is still kept so that the destructor sends it CPL_EXIT.
    int count = std::clamp(entry(ui::kNoWindow, ui::CPL_GETCOUNT, 0, 0), 0, 64);
    for (int i = 0; i < count; ++i) {
      // The structure is zeroed and its size set before the call. The call's result is ignored, so
      // an applet that fills nothing is listed with an empty name and information.
      ui::NewCplInfo info{};
      info.size = sizeof info;
      entry(ui::kNoWindow, ui::CPL_NEWINQUIRE, i, reinterpret_cast<intptr_t>(&info));
      applets_.push_back({file, i, Text(info.name, std::size(info.name)),
                          Text(info.info, std::size(info.info)), info.icon, entry});
    }
    // Recorded with the same count as the number of applets pushed above, which the destructor
    // uses for CPL_STOP.
    libraries_.push_back({std::move(library), entry, count});
  }
}

// Returns the first match without regard to case; for a file holding several applets, that is its
// first applet.
int ControlPanel::Find(std::u16string_view file) const {
  for (size_t i = 0; i < applets_.size(); ++i) {
    if (platform::EqualsNoCase(applets_[i].file, file)) return static_cast<int>(i);
  }
  return -1;
}

bool ControlPanel::Open(int index, ui::Hwnd parent) {
  // Rejects the -1 that comes from Find, or from a list with no selection.
  if (index < 0 || index >= static_cast<int>(applets_.size())) return false;
  const Applet& a = applets_[static_cast<size_t>(index)];
  // a.index is the applet's number within its own library, not its position in applets_.
  a.entry(parent, ui::CPL_DBLCLK, a.index, 0);
  return true;
}

ui::Hwnd ControlPanel::OpenWindow() {
  ui::DialogTemplate t;
  t.title = std::u16string(kWindowTitle);
  t.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_VISIBLE;
  t.cx = 160;
  t.cy = 180;
  t.items = {{kAppletList, std::u16string(ui::kListViewClass), u"",
              ui::WS_VISIBLE | ui::WS_TABSTOP | ui::LVS_REPORT | ui::LVS_SINGLESEL, 0, 0, 160,
              180}};
  // window_ is kept so that the destructor can destroy a window still open. The handler captures
  // this, so the panel must outlive the window.
  window_ = wm_.CreateDialogParam(
      t, ui::kNoWindow,
      [this](ui::Hwnd h, uint32_t m, ui::WParam w, ui::LParam l) { return Proc(h, m, w, l); });
  return window_;
}

intptr_t ControlPanel::Proc(ui::Hwnd dlg, uint32_t message, ui::WParam wParam, ui::LParam lParam) {
  switch (message) {
    case ui::WM_INITDIALOG: {
      wm_.InitDialog(dlg, ui::SHIDIF_SIZEDLGFULLSCREEN);
      ui::MenuTemplate menu;
      menu.items.push_back({u"Open", kOpenCommand, {}, true});
      menu.items.push_back({u"Close", kCloseCommand, {}, true});
      wm_.CreateMenuBar(dlg, menu);
      ui::Hwnd list = wm_.GetDlgItem(dlg, kAppletList);
      // The list is fitted to the client area after full-screen sizing and the menu bar have set
      // that area.
      wm_.MoveWindow(list, wm_.GetClientRect(dlg));
      for (const char16_t* column : {u"Applet", u"Information"}) {
        ui::ListViewColumn c{ui::LVCF_TEXT | ui::LVCF_WIDTH, 0, wm_.screen().Scale(110), column};
        wm_.SendMessage(list, ui::LVM_INSERTCOLUMN, 9, ui::PtrParam(&c));
      }
      for (size_t i = 0; i < applets_.size(); ++i) {
        ui::ListViewItem item;
        item.mask = ui::LVIF_TEXT | ui::LVIF_PARAM;
        // Row i carries lParam i. With no sort style the rows stay in applets_ order, which both
        // the double tap and the Open command rely on.
        item.item = static_cast<int>(i);
        item.text = applets_[i].name.c_str();
        item.lParam = static_cast<ui::LParam>(i);
        wm_.SendMessage(list, ui::LVM_INSERTITEM, 0, ui::PtrParam(&item));
        ui::ListViewItem sub;
        sub.subItem = 1;
        sub.text = applets_[i].info.c_str();
        // The second column is set separately, with the row number passed in wParam.
        wm_.SendMessage(list, ui::LVM_SETITEMTEXT, i, ui::PtrParam(&sub));
      }
      return 1;
    }
    case ui::WM_NOTIFY: {
      const auto* n = ui::ParamPtr<const ui::ListViewNotify>(lParam);
      // n->item is the tapped row and is used directly as the applets_ index.
      if (n && n->hdr.code == ui::NM_DBLCLK) Open(n->item, dlg);
      return 0;
    }
    case ui::WM_COMMAND:
      if (ui::LoWord(wParam) == kOpenCommand) {
        // Searching from -1 with LVNI_SELECTED returns the first selected row, or -1 when nothing
        // is selected, which Open rejects.
        auto row = static_cast<int>(wm_.SendDlgItemMessage(
            dlg, kAppletList, ui::LVM_GETNEXTITEM, static_cast<ui::WParam>(-1), ui::LVNI_SELECTED));
        Open(row, dlg);
      } else if (ui::LoWord(wParam) == kCloseCommand || ui::LoWord(wParam) == ui::IDCANCEL) {
        wm_.DestroyWindow(dlg);
        // Clearing window_ keeps the destructor from destroying the window a second time; the quit
        // message ends the message loop.
        window_ = ui::kNoWindow;
        wm_.PostQuitMessage(0);
      }
      return 1;
    default:
      return 0;
  }
}

}  // namespace zorvex::control_panel
