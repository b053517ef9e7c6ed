// CSection: walks the ";"-separated fields of a text. A "#" makes the next character literal,
// so "#;" is a semicolon inside a field and "##" one "#". A ";" right before the end of the
// text, or before a carriage return, ends the list (no empty last field).
#pragma once

#include "applet/framework/object.h"

namespace zorvex::applet {

class CSection : public CObject {
 public:
  // mode 0: fields end at ";"; mode 1 also at carriage return and line feed.
  CSection(const char16_t* text, int length, int mode = 0)
      : start_(text), end_(text + length), mode_(mode) {}

  // Copies the field at position into destination (room for the field and a terminator:
  // the text's length + 1 always suffices); returns the characters copied.
  int CopyField(char16_t* destination, const char16_t* position) const;
  // 1 and the start of the next field in *position, or 0 when there is none.
  int Next(const char16_t** position) const;

  const char16_t* start() const { return start_; }

 private:
  bool EndsField(char16_t c) const {
    return c == u';' || (mode_ == 1 && (c == u'\r' || c == u'\n'));
  }

  const char16_t* start_;
  const char16_t* end_;
  int mode_;
};

}  // namespace zorvex::applet
