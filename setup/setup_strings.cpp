#include "setup/setup_strings.h"

namespace zorvex {

std::u16string LoadSetupString(int id) {
  std::u16string_view text;
  switch (id) {
    case kRestartQuestionString:
      text = u"Soft reset is needed.\rRestart now ?";
      break;
    case kProductTitleString:
      text = u"Orvane Zorvex";
      break;
    default:
      return {};
  }
  return std::u16string(text.substr(0, kSetupStringBufferChars - 1));
}

}  // namespace zorvex
