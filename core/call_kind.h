// Which of a card's two dialing sequences a call uses.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvex {

enum class CallKind : int {
  International = 0,  // a call to another country than the home country
  Local = 1,          // within the home country: a local call at home, a home call abroad
  None = 2,           // no kind chosen; composing such a call fails
};

// What a call is called: a call to the home country is a "Local call" at home and a "Home
// call" while travelling; any other an "International call".
enum class CallLabel { International, Local, Home };

// The label's words, as every screen that names a kind of call shows them.
std::u16string_view CallLabelText(CallLabel label);

// The label of a call to the home country (dialing code home) made from location (the
// current location's code): Local at home, Home while travelling.
CallLabel DomesticLabel(uint32_t home, uint32_t location);

struct CallKindChoice {
  CallKind kind;
  CallLabel label;
  std::u16string_view text;  // CallLabelText(label)
};

}  // namespace zorvex
