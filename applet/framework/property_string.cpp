/*
 * Splits a string resource at its separators into the array's elements through CSection.
 */
#include "applet/framework/property_string.h"

#include <vector>

#include "applet/framework/section.h"

namespace zorvex::applet {

CPropertyString::CPropertyString(platform::ui::Hinstance module, int id) {
  const std::u16string* text =
      module && id ? platform::ui::FindStringResource(module, id) : nullptr;
  if (text && !text->empty()) {
    Parse(text->c_str());
  } else {
    Clear();
  }
}

void CPropertyString::Parse(const char16_t* text) {
  if (!text) {
    Clear();
    return;
  }
  int length = 0;
  while (text[length]) ++length;
  CSection section(text, length);
  // Room for the whole text plus a terminator, so any one field fits.
  std::vector<char16_t> scratch(static_cast<size_t>(length) + 1);
  const char16_t* position = text;
  int index = 0;
  // The first field is copied before Next is asked, so a text without a separator still gives one
  // element.
  do {
    section.CopyField(scratch.data(), position);
    (*this)[index++] = scratch.data();
  } while (section.Next(&position));
}

}  // namespace zorvex::applet
