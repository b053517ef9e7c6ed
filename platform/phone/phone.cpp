/*
 * Small phone helpers: cutting the dialed number from a dial string, checking tone characters and
 * operator codes, and naming the enum values with the words the wire status uses.
 */
#include "platform/phone/phone.h"

namespace zorvex::platform {

std::u16string_view DialedPart(std::u16string_view dialString) {
  // u"1234,,56" gives u"1234"; without "," or "W", find_first_of gives npos and the whole string
  // is returned.
  return dialString.substr(0, dialString.find_first_of(u",W"));
}

bool IsToneCharacter(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'*' || c == u'#' || (c >= u'A' && c <= u'D');
}

bool IsOperatorCode(std::u16string_view mccMnc) {
  // u"31026" passes; u"3102" and u"3102a" fail.
  if (mccMnc.size() != 5 && mccMnc.size() != 6) return false;
  for (char16_t c : mccMnc) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

std::string_view CallStateName(CallState state) {
  switch (state) {
    case CallState::Idle:
      return "idle";
    case CallState::Calling:
      return "calling";
    case CallState::Talking:
      return "talking";
  }
  // A value outside the enum falls back to "idle".
  return "idle";
}

std::string_view ToneWaitName(ToneWait wait) {
  switch (wait) {
    case ToneWait::None:
      return "none";
    case ToneWait::Pause:
      return "pause";
    case ToneWait::Continue:
      return "continue";
  }
  return "none";
}

}  // namespace zorvex::platform
