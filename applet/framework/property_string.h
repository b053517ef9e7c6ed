// CPropertyString: the ";"-separated fields of one string resource as an array of strings
// ("General;Card settings;..." gives one element per tab title).
#pragma once

#include "applet/framework/cstring.h"
#include "applet/framework/tarray.h"
#include "ui/module_resources.h"

namespace zorvex::applet {

class CPropertyString : public TArray<CString> {
 public:
  CPropertyString() = default;
  // Parses string resource id of module; an empty array when either is 0 or the resource is
  // missing or empty.
  CPropertyString(platform::ui::Hinstance module, int id);
  // Element i = field i. Does not clear first: elements after the last field stay. A null
  // text empties the array.
  void Parse(const char16_t* text);
};

}  // namespace zorvex::applet
