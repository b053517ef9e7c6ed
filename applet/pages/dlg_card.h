// The dialing sequence editor: one dialing setup of a calling card (a kind of call at one
// location) as a list of steps, and the access number for it, chosen from the provider's
// numbers for the location or typed in. It works on a copy; the caller stores the result
// after OK.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "applet/framework/wnd.h"
#include "core/records.h"
#include "core/sequence.h"

namespace zorvex::applet {

class CDlgCard : public CDialog {
 public:
  CDlgCard();

  intptr_t OnInitDialog(WParam wParam, LParam lParam) override;
  LResult OnMessage(uint32_t message, WParam wParam, LParam lParam) override;
  LResult OnCommand(WParam wParam, LParam lParam) override;

  // Appends an entry with text to the step list, carrying step; false (nothing appended)
  // when the list refuses it.
  bool AddStep(std::u16string_view text, SequenceStep step);
  // The editor's text for a step, from the module's strings.
  static std::u16string StepText(const SequenceStep& step);

  // Set by the caller before the run; after OK, the sequence and access number chosen.
  DialingSequence m_sequence;
  uint32_t m_locationCode = 0;    // 0: no location, no access numbers offered
  std::u16string m_accessNumber;  // at most 19 characters
  const RecordTable<AccessNumberRecord>* m_accessNumbers = nullptr;  // not owned

 private:
  void ListSequence();
  void FillAccessNumbers();
  void AddWait();
  void AddDigits();
  void Move(int by);
  void DeleteSelected();
  // Encodes the list and reads the access number; false (dialog stays open) when the steps
  // do not fit.
  bool Save();
  std::vector<SequenceStep> ListedSteps() const;

  // The steps of the list's entries; an entry's item data is its step's number here (a number,
  // not an address, so that what `zorvex-device ui dump` shows means something).
  std::map<LParam, SequenceStep> m_steps;
  LParam m_nextStep = 1;
};

}  // namespace zorvex::applet
