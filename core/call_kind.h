// Which of a card's two dialing sequences a call uses.
#pragma once

namespace zorvex {

enum class CallKind : int {
  International = 0,  // a call to another country than the home country
  Local = 1,          // within the home country: a local call at home, a home call abroad
  None = 2,           // no kind chosen; composing such a call fails
};

}  // namespace zorvex
