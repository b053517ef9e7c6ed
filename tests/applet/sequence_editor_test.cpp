// The dialing sequence editor run on its own: listing stored bytes and saving them back, the
// step buttons, moving and deleting steps, the wait and digits dialogs, the size limit, and
// the access number field.
#include <gtest/gtest.h>

#include "applet/pages/dlg_card.h"
#include "core/record_parsers.h"
#include "tests/applet/card_fixture.h"

namespace zorvex::applet {
namespace {

namespace res = resources::applet;
using Texts = std::vector<std::u16string>;
using Bytes = std::vector<uint8_t>;

// Windows are found anew on every call by class and title, so a helper gives kNoWindow once its
// window has closed.
class SequenceEditorTest : public CardTest {
 protected:
  Hwnd Editor() { return wm.FindWindow(ui::kDialogClass, u"Dialing sequence"); }
  Hwnd Item(int id) { return wm.GetDlgItem(Editor(), id); }
  Hwnd WaitDialog() { return wm.FindWindow(ui::kDialogClass, u"Wait for"); }
  Hwnd DigitsDialog() { return wm.FindWindow(ui::kDialogClass, u"Specify digits"); }
  Texts Steps() { return ItemTexts(Item(res::kStepList)); }
  int Selected() { return wm.Find(Item(res::kStepList))->list.selection; }
  // An ASSERT in a helper ends only the helper, so the calling step goes on after a failed click.
  void Click(int id) { ASSERT_TRUE(user.Click(Item(id))); }
  void Choose(int index) { ASSERT_TRUE(user.ChooseItem(Item(res::kStepList), index)); }
  void Ok() { ASSERT_TRUE(user.ChooseMenuCommand(Editor(), ui::IDOK)); }
  void Cancel() { ASSERT_TRUE(user.ChooseMenuCommand(Editor(), ui::IDCANCEL)); }

  // Script hands the steps to the fixture, to be run one per idle call of the modal loop; the last
  // step must end the dialog for DoModal to return its result.
  intptr_t Run(CDlgCard& editor, std::vector<std::function<void()>> steps) {
    Script(std::move(steps));
    return editor.DoModal(nullptr, nullptr, ui::kNoWindow, 0);
  }
  // The sequence's bytes as the editor left them on closing.
  static Bytes BytesOf(const CDlgCard& editor) {
    auto view = editor.m_sequence.view();
    return Bytes(view.begin(), view.end());
  }
};

TEST_F(SequenceEditorTest, StoredStepsAreListedAndSavedBack) {
  struct Case {
    Bytes stored;
    Texts listed;
    Bytes saved;
  };
  // Plain kinds 1 to 4 are access, account, PIN and destination. Wait kind 5 carries half the
  // seconds, 0 meaning dial tone: 5 gives 10 and 127 gives 254. Digits kind 6 carries a count and
  // then that many characters, and a count of 0 lists as "Dial ".
  const Case cases[] = {
      {{1, 0, 2, 0, 3, 0, 4, 0},
       {u"Dial the access number", u"Dial the account number", u"Dial PIN",
        u"Dial the destination number"},
       {1, 0, 2, 0, 3, 0, 4, 0}},
      // A Destination step keeps what it carries; the other plain steps carry 0.
      {{4, 9, 1, 5}, {u"Dial the destination number", u"Dial the access number"}, {4, 9, 1, 0}},
      {{5, 0, 5, 5, 5, 127},
       {u"Wait for dial tone", u"Wait for 10 seconds", u"Wait for 254 seconds"},
       {5, 0, 5, 5, 5, 127}},
      {{6, 4, '1', '2', '*', '#', 6, 0},
       {u"Dial 12*#", u"Dial "},
       {6, 4, '1', '2', '*', '#', 6, 0}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    CDlgCard editor;
    editor.m_sequence = DialingSequence::FromBytes(c.stored);
    Texts listed;
    EXPECT_EQ(Run(editor, {[&] {
                    listed = Steps();
                    // Full screen with the Done button, OK and Cancel on the soft keys.
                    EXPECT_EQ(wm.Find(Editor())->dialog->shellFlags, 0xDu);
                    EXPECT_NE(wm.MenuBarOf(Editor()), ui::kNoWindow);
                    EXPECT_EQ(wm.GetFocus(), Item(res::kAccessNumberCombo));
                    // Done ends the editor with IDOK and keeps the steps.
                    ASSERT_TRUE(user.ClickDone(Editor()));
                  }}),
              ui::IDOK);
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(BytesOf(editor), c.saved);
  }
  // None of these sequences shows a message.
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SequenceEditorTest, ACorruptSequenceKeepsTheStepsBeforeTheFault) {
  // An account step, then a digits step claiming 16 digits, one more than the 15 allowed.
  Bytes tooManyDigits = {2, 0, 6, 16};
  tooManyDigits.insert(tooManyDigits.end(), 16, '5');
  struct Case {
    Bytes stored;
    Texts listed;
  };
  // Kinds 9 and 0 are not known; {3,0,6,5,'1','2'} claims five digits but has two.
  const Case cases[] = {
      {{1, 0, 9, 0, 2, 0}, {u"Dial the access number"}},  // no such kind
      {tooManyDigits, {u"Dial the account number"}},      // more than 15 digits
      {{3, 0, 6, 5, '1', '2'}, {u"Dial PIN"}},            // digits past the end
      {{0, 0}, {}},
  };
  for (const Case& c : cases) {
    CDlgCard editor;
    editor.m_sequence = DialingSequence::FromBytes(c.stored);
    Texts listed;
    size_t boxes = wm.MessageBoxesShown().size();
    EXPECT_EQ(Run(editor, {[&] {
                    listed = Steps();
                    Ok();
                  }}),
              ui::IDOK);
    EXPECT_EQ(listed, c.listed);
    // Each corrupt sequence shows exactly one box when opened.
    ASSERT_EQ(wm.MessageBoxesShown().size(), boxes + 1);
    const ui::MessageBoxRecord& box = wm.MessageBoxesShown().back();
    EXPECT_EQ(box.text, u"Data corrupted");
    EXPECT_EQ(box.caption, u"Orvane Zorvex");
    EXPECT_EQ(box.type & ui::MB_ICONMASK, ui::MB_ICONEXCLAMATION);
    // Saving drops the corrupt rest.
    Bytes kept(c.stored.begin(), c.stored.begin() + static_cast<long>(2 * c.listed.size()));
    EXPECT_EQ(BytesOf(editor), kept);
  }
}

TEST_F(SequenceEditorTest, ASixtyFourthStepDoesNotFitUntilOneIsDeleted) {
  Bytes full;
  // 63 steps fill 126 bytes; a 64th, making 128, is too many.
  for (int i = 0; i < 63; ++i) full.insert(full.end(), {1, 0});  // 126 bytes
  CDlgCard editor;
  editor.m_sequence = DialingSequence::FromBytes(full);
  EXPECT_EQ(Run(editor, {[&] {
                           EXPECT_EQ(Steps().size(), 63u);
                           // The list takes the 64th step, but Ok refuses it with a message and
                           // the editor stays open.
                           Click(res::kAddPinButton);
                           Ok();
                         },
                         [&] {
                           EXPECT_NE(Editor(), ui::kNoWindow);  // still open, the steps unchanged
                           EXPECT_EQ(Steps().size(), 64u);
                           // Cancel is refused the same way, giving the second message.
                           Cancel();
                         },
                         [&] {
                           EXPECT_NE(Editor(), ui::kNoWindow);
                           EXPECT_EQ(Messages(), (Texts{u"Too many card settings !",
                                                        u"Too many card settings !"}));
                           // Deleting the first step leaves 63 with the PIN last, and Ok then
                           // saves.
                           Choose(0);
                           Click(res::kStepDeleteButton);
                           Ok();
                         }}),
            ui::IDOK);
  // All the access steps are alike, so dropping the last pair and adding {3,0} gives the same
  // bytes.
  Bytes want(full.begin(), full.end() - 2);
  want.insert(want.end(), {3, 0});
  EXPECT_EQ(BytesOf(editor), want);
  EXPECT_EQ(wm.MessageBoxesShown().size(), 2u);
}

TEST_F(SequenceEditorTest, StepsMoveAndGoWithTheirData) {
  CDlgCard editor;
  editor.m_sequence = DialingSequence::FromBytes(Bytes{1, 0, 2, 0, 6, 2, '1', '2'});
  const Texts start = {u"Dial the access number", u"Dial the account number", u"Dial 12"};
  EXPECT_EQ(Run(editor, {[&] {
                  // Nothing selected: nothing moves or goes.
                  Click(res::kStepUpButton);
                  Click(res::kStepDeleteButton);
                  EXPECT_EQ(Steps(), start);
                  Choose(0);
                  Click(res::kStepUpButton);  // the first stays first
                  EXPECT_EQ(Steps(), start);
                  EXPECT_EQ(Selected(), 0);
                  Choose(2);
                  Click(res::kStepDownButton);  // the last stays last
                  EXPECT_EQ(Steps(), start);
                  EXPECT_EQ(Selected(), 2);
                  // Two moves up bring "Dial 12" from the end to the top, the selection going with
                  // it.
                  Click(res::kStepUpButton);
                  Click(res::kStepUpButton);
                  EXPECT_EQ(Steps(), (Texts{u"Dial 12", u"Dial the access number",
                                            u"Dial the account number"}));
                  EXPECT_EQ(Selected(), 0);
                  // The order is now access, "Dial 12", account.
                  Click(res::kStepDownButton);
                  EXPECT_EQ(Selected(), 1);
                  // Deleting the last selects the new last.
                  Choose(2);
                  Click(res::kStepDeleteButton);
                  EXPECT_EQ(Steps(), (Texts{u"Dial the access number", u"Dial 12"}));
                  EXPECT_EQ(Selected(), 1);
                  // Deleting another keeps the place selected.
                  Choose(0);
                  Click(res::kStepDeleteButton);
                  EXPECT_EQ(Selected(), 0);
                  // The account step goes to the end and then moves above the digits, saved as
                  // {2,0} followed by 6, 2, '1', '2'.
                  Click(res::kAddAccountNumberButton);
                  Choose(1);
                  Click(res::kStepUpButton);
                  Ok();
                }}),
            ui::IDOK);
  EXPECT_EQ(BytesOf(editor), (Bytes{2, 0, 6, 2, '1', '2'}));
}

TEST_F(SequenceEditorTest, TheWaitDialogOffersEvenSecondsUpTo254) {
  // Both helpers look the wait dialog up by title on every call, so they follow whichever wait
  // dialog is open.
  auto spinner = [&] { return wm.GetDlgItem(WaitDialog(), res::kWaitSpinner); };
  auto seconds = [&] { return wm.GetDlgItemText(WaitDialog(), res::kWaitSecondsField); };
  CDlgCard editor;
  std::vector<std::u16string> shown;
  EXPECT_EQ(
      Run(editor, {[&] { Click(res::kAddWaitButton); },
                   [&] {
                     // The dial tone first: the seconds are shown but cannot be set.
                     EXPECT_EQ(wm.IsDlgButtonChecked(WaitDialog(), res::kWaitDialToneRadio),
                               ui::BST_CHECKED);
                     // The seconds field starts at 2 even while the dial tone is chosen.
                     EXPECT_EQ(seconds(), u"2");
                     EXPECT_FALSE(wm.IsWindowEnabled(spinner()));
                     ASSERT_TRUE(user.Click(wm.GetDlgItem(WaitDialog(), res::kWaitTimeRadio)));
                     EXPECT_TRUE(wm.IsWindowEnabled(spinner()));
                     // The seconds field takes no typing; only the spinner sets it.
                     EXPECT_FALSE(
                         user.TypeText(wm.GetDlgItem(WaitDialog(), res::kWaitSecondsField), u"5"));
                     ASSERT_TRUE(user.Spin(spinner(), -1));  // below the first value
                     EXPECT_EQ(seconds(), u"2");
                     // From 2, the first 126 steps show 4 to 254; the 127th stays at 254.
                     for (int i = 0; i < 127; ++i) {  // one step past the top
                       ASSERT_TRUE(user.Spin(spinner(), 1));
                       shown.push_back(seconds());
                     }
                     // Back to the dial tone and again to the seconds: the field follows the radio
                     // buttons.
                     ASSERT_TRUE(user.Click(wm.GetDlgItem(WaitDialog(), res::kWaitDialToneRadio)));
                     EXPECT_FALSE(wm.IsWindowEnabled(spinner()));
                     ASSERT_TRUE(user.Click(wm.GetDlgItem(WaitDialog(), res::kWaitTimeRadio)));
                     EXPECT_EQ(seconds(), u"254");
                     // The wait is stored as half its seconds: 127.
                     ASSERT_TRUE(user.Click(wm.GetDlgItem(WaitDialog(), ui::IDOK)));
                   },
                   [&] {
                     EXPECT_EQ(Steps(), (Texts{u"Wait for 254 seconds"}));
                     // The second wait dialog is accepted with the dial tone still chosen; the
                     // third is cancelled and adds nothing.
                     Click(res::kAddWaitButton);
                   },
                   [&] { ASSERT_TRUE(user.Click(wm.GetDlgItem(WaitDialog(), ui::IDOK))); },
                   [&] { Click(res::kAddWaitButton); },
                   [&] { ASSERT_TRUE(user.Click(wm.GetDlgItem(WaitDialog(), ui::IDCANCEL))); },
                   [&] {
                     EXPECT_EQ(Steps(), (Texts{u"Wait for 254 seconds", u"Wait for dial tone"}));
                     Ok();
                   }}),
      ui::IDOK);
  ASSERT_EQ(shown.size(), 127u);
  for (size_t i = 0; i < 126; ++i) {
    // Step i shows 4 + 2i seconds: i = 125 gives 254.
    EXPECT_EQ(shown[i], platform::Utf8ToUtf16(std::to_string(4 + 2 * i))) << i;
  }
  EXPECT_EQ(shown.back(), u"254");
  EXPECT_EQ(BytesOf(editor), (Bytes{5, 127, 5, 0}));

  // Read back, the wait shows the same seconds.
  CDlgCard again;
  // The copy is opened as stored, so its list shows what the bytes alone hold.
  again.m_sequence = editor.m_sequence;
  Texts listed;
  EXPECT_EQ(Run(again, {[&] {
                  listed = Steps();
                  Cancel();
                }}),
            ui::IDCANCEL);
  EXPECT_EQ(listed, (Texts{u"Wait for 254 seconds", u"Wait for dial tone"}));
}

TEST_F(SequenceEditorTest, DigitsAreCutTo15) {
  CDlgCard editor;
  bool panelShown = false;
  EXPECT_EQ(
      Run(editor, {[&] { Click(res::kAddDigitsButton); },
                   [&] {
                     // The input panel is up while the digits dialog is open and down once it
                     // closes.
                     panelShown = wm.InputPanelShown();
                     // Twenty digits are typed; only the first 15 are kept.
                     ASSERT_TRUE(user.TypeText(wm.GetDlgItem(DigitsDialog(), res::kDigitsField),
                                               u"12345678901234567890"));
                     ASSERT_TRUE(user.Click(wm.GetDlgItem(DigitsDialog(), ui::IDOK)));
                   },
                   [&] {
                     EXPECT_FALSE(wm.InputPanelShown());
                     Click(res::kAddDigitsButton);
                   },
                   [&] {
                     ASSERT_TRUE(
                         user.TypeText(wm.GetDlgItem(DigitsDialog(), res::kDigitsField), u"99"));
                     // The cancelled second dialog adds no step.
                     ASSERT_TRUE(user.Click(wm.GetDlgItem(DigitsDialog(), ui::IDCANCEL)));
                   },
                   [&] {
                     EXPECT_EQ(Steps(), (Texts{u"Dial 123456789012345"}));
                     Ok();
                   }}),
      ui::IDOK);
  EXPECT_TRUE(panelShown);
  // Digits kind 6 with the count 15, then the characters.
  Bytes want = {6, 15};
  for (char c : std::string("123456789012345")) want.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(BytesOf(editor), want);
}

TEST_F(SequenceEditorTest, TheAccessNumberIsStoredWithoutItsComment) {
  // The access numbers come from the fixture's acme.dat, two rows for location code 33.
  RecordTable<AccessNumberRecord> numbers;
  numbers.Load(files, Path(u"acme.dat"), ParseAccessNumber);
  struct Case {
    const char16_t* typed;  // null: the first offered number is taken as proposed
    std::u16string stored;
  };
  // The number ends at the first "(" and loses the blanks before it; a number longer than 19
  // characters keeps its first 19.
  const Case cases[] = {
      {nullptr, u"0800111"},  // "0800111 (evenings)"
      {u"0800 555 (night rate)", u"0800 555"},
      {u"0800 (x) 123", u"0800"},  // the number ends at the first "(", whatever follows
      {u"12 (3", u"12"},
      {u"0800(24h)", u"0800"},  // no blank before "(": no digit lost
      {u"(evenings) 0800", u""},
      {u"0800 555", u"0800 555"},
      {u"12345678901234567890123", u"1234567890123456789"},
  };
  for (const Case& c : cases) {
    CDlgCard editor;
    editor.m_accessNumbers = &numbers;
    editor.m_locationCode = 33;
    Texts offered;
    EXPECT_EQ(Run(editor, {[&] {
                    offered = ItemTexts(Item(res::kAccessNumberCombo));
                    if (c.typed) {
                      ASSERT_TRUE(user.TypeText(Item(res::kAccessNumberCombo), c.typed));
                    }
                    Ok();
                  }}),
              ui::IDOK);
    // Each offered entry shows its number and its comment.
    EXPECT_EQ(offered, (Texts{u"0800111 (evenings)", u"0800222"}));
    EXPECT_EQ(editor.m_accessNumber, c.stored) << (c.typed ? platform::Utf16ToUtf8(c.typed) : "");
  }
  // Choosing an offered number over a stored one; no location offers nothing.
  CDlgCard chosen;
  chosen.m_accessNumbers = &numbers;
  chosen.m_locationCode = 33;
  // A stored number that is not in the table is still proposed as the field's text.
  chosen.m_accessNumber = u"0800999";
  std::u16string proposed;
  Run(chosen, {[&] {
        proposed = wm.GetWindowText(Item(res::kAccessNumberCombo));
        ASSERT_TRUE(user.OpenDropDown(Item(res::kAccessNumberCombo)));
        ASSERT_TRUE(user.ChooseItem(Item(res::kAccessNumberCombo), 1));
        Ok();
      }});
  EXPECT_EQ(proposed, u"0800999");
  EXPECT_EQ(chosen.m_accessNumber, u"0800222");
  // No location code is set, so nothing is offered and Cancel keeps the stored number.
  CDlgCard nowhere;
  nowhere.m_accessNumbers = &numbers;
  nowhere.m_accessNumber = u"0800999";
  Texts offered;
  Run(nowhere, {[&] {
        offered = ItemTexts(Item(res::kAccessNumberCombo));
        Cancel();
      }});
  EXPECT_TRUE(offered.empty());
  EXPECT_EQ(nowhere.m_accessNumber, u"0800999");
}

}  // namespace
}  // namespace zorvex::applet
