/*
 * Edits a dialing sequence as a list box of step texts. Each entry's item data is a number that
 * keys the step itself in m_steps. OnInitDialog resets the map and the counter, decodes m_sequence
 * into entries and fills the access-number combo. The buttons append entries through AddStep, and
 * Move and DeleteSelected rearrange them. Save re-encodes the steps in list order and ends the
 * dialog only when they fit, so the list's order is the sequence's order.
 */
#include "applet/pages/dlg_card.h"

#include <algorithm>

#include "applet/framework/wide_format.h"
#include "applet/pages/applet_messages.h"
#include "applet/pages/dlg_digits.h"
#include "applet/pages/dlg_wait_for.h"
#include "core/stores.h"
#include "platform/base/text.h"
#include "resources/applet/applet_resources.h"
#include "ui/common_controls.h"

namespace zorvex::applet {

namespace res = resources::applet;

namespace {

// Full screen, the Done button, the input panel lowered.
constexpr uint32_t kEditorShellFlags =
    ui::SHIDIF_DONEBUTTON | ui::SHIDIF_SIZEDLGFULLSCREEN | ui::SHIDIF_SIPDOWN;
// Length limit passed to FormatWide for every step text built here.
constexpr size_t kStepTextChars = 255;

// A wait of 0 seconds reads as the dial-tone step. Any other value is formatted from the "wait
// for" text, the number and the unit text; 10 gives those three with 10 in the middle.
std::u16string WaitStepText(unsigned seconds) {
  if (seconds == 0) return ModuleString(res::kStepDialToneString);
  std::u16string waitFor = ModuleString(res::kStepWaitForString);
  std::u16string unit = ModuleString(res::kStepSecondsString);
  return FormatWide(ModuleString(res::kStepWaitFormatString),
                    {waitFor.c_str(), seconds, unit.c_str()}, kStepTextChars);
}

}  // namespace

CDlgCard::CDlgCard() : CDialog(res::kSequenceEditor) {}

// Steps without input show a fixed module string. Digits are converted from the device's 8-bit
// code page before formatting.
std::u16string CDlgCard::StepText(const SequenceStep& step) {
  switch (step.kind) {
    case StepKind::AccessNumber:
      return ModuleString(res::kStepAccessNumberString);
    case StepKind::AccountNumber:
      return ModuleString(res::kStepAccountNumberString);
    case StepKind::Pin:
      return ModuleString(res::kStepPinString);
    case StepKind::Destination:
      return ModuleString(res::kStepDestinationString);
    case StepKind::Wait:
      // A stored argument n is n x 2 seconds.
      return WaitStepText(step.argument * 2u);
    case StepKind::Digits: {
      std::u16string dial = ModuleString(res::kStepDialString);
      std::u16string digits = platform::AnsiToUtf16(step.digits);
      return FormatWide(ModuleString(res::kStepDigitsFormatString), {dial.c_str(), digits.c_str()},
                        kStepTextChars);
    }
  }
  // A kind outside the switch gets empty text.
  return {};
}

// Steps other than Digits lose their digits, so the map never carries stray digits. The text is
// copied into an owned, terminated string because the list is handed a pointer.
bool CDlgCard::AddStep(std::u16string_view text, SequenceStep step) {
  if (step.kind != StepKind::Digits) step.digits.clear();
  std::u16string shown(text);
  LResult index = Wm().SendDlgItemMessage(m_hWnd, res::kStepList, ui::LB_ADDSTRING, 0,
                                          ui::PtrParam(shown.c_str()));
  // A negative index is the list's refusal. No number is used and nothing enters the map.
  if (index < 0) return false;
  // Numbers start at 1 and only increase during a run, so a number deleted earlier is never
  // reused.
  LParam number = m_nextStep++;
  Wm().SendDlgItemMessage(m_hWnd, res::kStepList, ui::LB_SETITEMDATA, static_cast<WParam>(index),
                          number);
  m_steps.emplace(number, std::move(step));
  return true;
}

// The map and the counter are reset before listing, so a second run of the same object starts with
// no leftover steps.
intptr_t CDlgCard::OnInitDialog(WParam, LParam) {
  ui::WindowManager& wm = Wm();
  wm.SetFocus(wm.GetDlgItem(m_hWnd, res::kAccessNumberCombo));
  ui::MenuBarInfo bar;
  bar.size = ui::kMenuBarInfoSize;
  bar.owner = m_hWnd;
  bar.menuId = res::kOkCancelMenu;
  bar.instance = TheModule().instance;
  ui::ShCreateMenuBar(wm, &bar);
  wm.InitDialog(m_hWnd, kEditorShellFlags);
  m_steps.clear();
  m_nextStep = 1;
  ListSequence();
  FillAccessNumbers();
  return 1;
}

void CDlgCard::ListSequence() {
  // Whatever steps could be decoded are listed first. The corruption warning comes only after
  // them.
  DecodedSequence decoded = DecodeSequence(m_sequence.view());
  for (SequenceStep& step : decoded.steps) {
    // Only a Destination step keeps what it carries; the other steps without input carry 0.
    if (step.kind == StepKind::AccessNumber || step.kind == StepKind::AccountNumber ||
        step.kind == StepKind::Pin) {
      step.argument = 0;
    }
    std::u16string text = StepText(step);
    AddStep(text, std::move(step));
  }
  if (decoded.corrupt) ShowExclamation(m_hWnd, kDataCorrupted);
}

// With a table and a location, that location's numbers are offered. If no number is stored, the
// first is selected and the stored text is not applied. In every other case the stored number is
// written as the combo's text.
void CDlgCard::FillAccessNumbers() {
  ui::WindowManager& wm = Wm();
  if (m_accessNumbers && m_locationCode != 0) {
    for (const AccessNumberRecord* record : AccessNumbersFor(*m_accessNumbers, m_locationCode)) {
      std::u16string shown = AccessNumberDisplay(*record);
      wm.SendDlgItemMessage(m_hWnd, res::kAccessNumberCombo, ui::CB_ADDSTRING, 0,
                            ui::PtrParam(shown.c_str()));
    }
    if (m_accessNumber.empty()) {
      wm.SendDlgItemMessage(m_hWnd, res::kAccessNumberCombo, ui::CB_SETCURSEL, 0);
      return;
    }
  }
  wm.SetDlgItemText(m_hWnd, res::kAccessNumberCombo, m_accessNumber);
}

LResult CDlgCard::OnMessage(uint32_t message, WParam wParam, LParam lParam) {
  return CDialog::OnMessage(message, wParam, lParam);
}

// Dispatches on the control id in the low word. Every command returns 0.
LResult CDlgCard::OnCommand(WParam wParam, LParam) {
  switch (ui::LoWord(wParam)) {
    case res::kAddAccessNumberButton:
      AddStep(ModuleString(res::kStepAccessNumberString), MakeStep(StepKind::AccessNumber));
      break;
    case res::kAddAccountNumberButton:
      AddStep(ModuleString(res::kStepAccountNumberString), MakeStep(StepKind::AccountNumber));
      break;
    case res::kAddPinButton:
      AddStep(ModuleString(res::kStepPinString), MakeStep(StepKind::Pin));
      break;
    case res::kAddDestinationButton:
      AddStep(ModuleString(res::kStepDestinationString), MakeStep(StepKind::Destination));
      break;
    case res::kAddWaitButton:
      AddWait();
      break;
    case res::kAddDigitsButton:
      AddDigits();
      break;
    case res::kStepUpButton:
      Move(-1);
      break;
    case res::kStepDownButton:
      Move(1);
      break;
    case res::kStepDeleteButton:
      DeleteSelected();
      break;
    case ui::IDOK:
    case ui::IDCANCEL:
      if (Save()) Wm().EndDialog(m_hWnd, static_cast<intptr_t>(ui::LoWord(wParam)));
      break;
    default:
      break;
  }
  return 0;
}

void CDlgCard::AddWait() {
  // The wait dialog always opens on the dial tone, since a new step has no earlier wait.
  CDlgWaitFor wait(0);
  intptr_t seconds = wait.DoModal(this, nullptr, ui::kNoWindow, 0);
  // -1 is Cancel. Nothing is added.
  if (seconds < 0) return;
  // The seconds as chosen; the step keeps half of them.
  auto chosen = static_cast<unsigned>(seconds);
  // The text uses the chosen seconds directly. For 10 chosen, the text shows 10.
  AddStep(WaitStepText(chosen), MakeWaitStep(chosen));
}

void CDlgCard::AddDigits() {
  CDlgDigits digits;
  // Anything but OK adds no step.
  if (digits.DoModal(this, nullptr, ui::kNoWindow, 0) != ui::IDOK) return;
  SequenceStep step = MakeDigitsStep(digits.m_digits);
  std::u16string text = StepText(step);
  AddStep(text, std::move(step));
}

// Moves the selected entry by one place by deleting and reinserting it. The item data travels with
// it, so the map needs no change: the order lives only in the list.
void CDlgCard::Move(int by) {
  ui::WindowManager& wm = Wm();
  auto list = [&](uint32_t message, WParam w = 0, LParam l = 0) {
    return wm.SendDlgItemMessage(m_hWnd, res::kStepList, message, w, l);
  };
  auto from = static_cast<int>(list(ui::LB_GETCURSEL));
  int count = static_cast<int>(list(ui::LB_GETCOUNT));
  int to = from + by;
  // No selection, or a move past either end, does nothing. With 3 entries, moving index 2 down
  // gives 3 and is refused.
  if (from < 0 || to < 0 || to >= count) return;
  // The buffer is sized from the text length, and a negative (error) length is clamped to 0.
  std::u16string text(static_cast<size_t>(std::max<LResult>(list(ui::LB_GETTEXTLEN, from), 0)), 0);
  list(ui::LB_GETTEXT, static_cast<WParam>(from), ui::PtrParam(text.data()));
  LResult data = list(ui::LB_GETITEMDATA, static_cast<WParam>(from));
  list(ui::LB_DELETESTRING, static_cast<WParam>(from));
  // Inserting at the target after the delete lands correctly in both directions. From 1 to 2 in a
  // 3-entry list, the old index 2 has shifted to 1, so the entry goes after it.
  LResult at = list(ui::LB_INSERTSTRING, static_cast<WParam>(to), ui::PtrParam(text.c_str()));
  list(ui::LB_SETITEMDATA, static_cast<WParam>(at), data);
  list(ui::LB_SETCURSEL, static_cast<WParam>(at));
}

// Removes the selected entry and its step. The selection then stays at the same index, or moves to
// the new last entry: deleting index 4 of 5 selects 3.
void CDlgCard::DeleteSelected() {
  ui::WindowManager& wm = Wm();
  auto list = [&](uint32_t message, WParam w = 0, LParam l = 0) {
    return wm.SendDlgItemMessage(m_hWnd, res::kStepList, message, w, l);
  };
  auto index = static_cast<int>(list(ui::LB_GETCURSEL));
  if (index < 0) return;
  LParam number = list(ui::LB_GETITEMDATA, static_cast<WParam>(index));
  list(ui::LB_DELETESTRING, static_cast<WParam>(index));
  m_steps.erase(number);
  int count = static_cast<int>(list(ui::LB_GETCOUNT));
  if (count > 0) list(ui::LB_SETCURSEL, static_cast<WParam>(std::min(index, count - 1)));
}

// Steps in the list's current order, looked up by each entry's number. An entry whose number has
// no step is skipped.
std::vector<SequenceStep> CDlgCard::ListedSteps() const {
  std::vector<SequenceStep> steps;
  auto count = static_cast<int>(Wm().SendDlgItemMessage(m_hWnd, res::kStepList, ui::LB_GETCOUNT));
  for (int i = 0; i < count; ++i) {
    LResult data =
        Wm().SendDlgItemMessage(m_hWnd, res::kStepList, ui::LB_GETITEMDATA, static_cast<WParam>(i));
    if (auto step = m_steps.find(data); step != m_steps.end()) steps.push_back(step->second);
  }
  return steps;
}

// On an encoding failure, m_sequence and m_accessNumber are both left as they were.
bool CDlgCard::Save() {
  DialingSequence encoded;
  if (EncodeSequence(ListedSteps(), &encoded) != EncodeResult::Ok) {
    ShowExclamation(m_hWnd, kTooManyCardSettings);
    return false;
  }
  m_sequence = encoded;
  // A number chosen from the list shows its comment, and a typed one may have one; only the
  // number is kept (a text that begins with "(" holds none).
  std::u16string shown = Wm().GetDlgItemText(m_hWnd, res::kAccessNumberCombo);
  std::u16string_view number = AccessNumberDialablePart(shown);
  // Only the first kAccessNumberChars characters of the dialable part are kept.
  m_accessNumber = std::u16string(number.substr(0, kAccessNumberChars));
  return true;
}

}  // namespace zorvex::applet
