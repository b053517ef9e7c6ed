/*
 * Checks a card provider's file stem, character by character, before it can name a file.
 */
#include "core/record_types.h"

namespace zorvex {

bool IsSafeFileStem(std::string_view stem) {
  if (stem.empty() || stem.find("..") != std::string_view::npos) return false;
  for (char c : stem) {
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

}  // namespace zorvex
