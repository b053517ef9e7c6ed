#include "applet/framework/section.h"

namespace zorvex::applet {

int CSection::CopyField(char16_t* destination, const char16_t* position) const {
  int n = 0;
  for (const char16_t* p = position; p < end_; ++p) {
    if (*p == u'#') {
      if (++p >= end_) break;
    } else if (EndsField(*p)) {
      break;
    }
    destination[n++] = *p;
  }
  destination[n] = 0;
  return n;
}

int CSection::Next(const char16_t** position) const {
  const char16_t* p = *position;
  if (p >= end_) return 0;
  // The same escape rule as CopyField: "##;" is a literal "#" and then the delimiter.
  while (p < end_ && !EndsField(*p)) p += (*p == u'#' && p + 1 < end_) ? 2 : 1;
  if (p >= end_) return 0;
  const char16_t* next = p + 1;
  if (next >= end_ || *next == u'\r') return 0;
  *position = next;
  return 1;
}

}  // namespace zorvex::applet
