// Edit fields: single line, read-only, masked (a PIN): the model keeps the real text; what a
// person sees of a masked field is drawn as bullets by every renderer.
#include "ui/control_parts.h"
#include "ui/window_manager.h"

namespace zorvex::platform::ui {

LResult EditProc(WindowManager& wm, Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
  Window* w = wm.Find(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_CREATE:
      if (w->style & ES_PASSWORD) w->edit.passwordChar = u'*';
      // ES_PASSWORD masks with '*'. The caret starts at the end of the text with an empty
      // selection, since end -1 means the text's end.
      SetEditSelection(w->edit, w->text.size(), static_cast<int>(w->text.size()), -1);
      return 0;
    case WM_SETTEXT: {
      LResult r = wm.DefWindowProc(hwnd, message, wParam, lParam);
      // The text is stored by the default procedure first; the caret then moves to the end of the
      // new text.
      SetEditSelection(w->edit, w->text.size(), static_cast<int>(w->text.size()), -1);
      return r;
    }
    case WM_CHAR:
      // A refused character changes nothing and notifies no one. An accepted one redraws and sends
      // EN_UPDATE, then EN_CHANGE, to the parent.
      if (!TypeChar(w->text, w->edit, w->style, static_cast<char16_t>(wParam))) return 0;
      wm.Changed(hwnd, Change::kText);
      NotifyParent(wm, hwnd, EN_UPDATE);
      NotifyParent(wm, hwnd, EN_CHANGE);
      return 0;
    case kInputSelectAll:
      SetEditSelection(w->edit, w->text.size(), 0, -1);
      return 0;
    case EM_SETSEL:
      SetEditSelection(w->edit, w->text.size(), static_cast<int>(wParam), static_cast<int>(lParam));
      return 0;
    case EM_GETSEL:
      // Start and end are packed into one value as 16-bit halves through MakeWParam.
      return static_cast<LResult>(MakeWParam(static_cast<uint16_t>(w->edit.selStart),
                                             static_cast<uint16_t>(w->edit.selEnd)));
    case EM_LIMITTEXT:
      // A zero limit means the default of 30000 characters.
      w->edit.limit = wParam == 0 ? 30000 : wParam;
      return 0;
    case EM_SETPASSWORDCHAR:
      // Any nonzero character masks the field and 0 unmasks it, since the dump and VisibleText
      // test only whether passwordChar is set.
      w->edit.passwordChar = static_cast<char16_t>(wParam);
      wm.Changed(hwnd, Change::kState);
      return 0;
    case EM_SETREADONLY:
      if (wParam) {
        w->style |= ES_READONLY;
      } else {
        w->style &= ~ES_READONLY;
      }
      wm.Changed(hwnd, Change::kState);
      return 1;
    default:
      return wm.DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace zorvex::platform::ui
