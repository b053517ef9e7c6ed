/*
 * Holds the helpers every Registry shares: hive names in both directions, the canonical key path
 * used for lookups, and a process-wide atomic count of registry failures.
 */
#include "platform/registry/registry.h"

#include <atomic>

#include "platform/base/text.h"

namespace zorvex::platform {

bool ParseHive(std::u16string_view text, Hive* out) {
  struct Name {
    std::u16string_view longName, shortName;
    Hive hive;
  };
  static constexpr Name kNames[] = {
      {u"HKEY_CURRENT_USER", u"HKCU", Hive::CurrentUser},
      {u"HKEY_LOCAL_MACHINE", u"HKLM", Hive::LocalMachine},
      {u"HKEY_CLASSES_ROOT", u"HKCR", Hive::ClassesRoot},
  };
  for (const auto& n : kNames) {
    // Either name is accepted in any case, so "hklm" and "HKEY_Local_Machine" both give
    // LocalMachine. *out is left untouched when nothing matches.
    if (EqualsNoCase(text, n.longName) || EqualsNoCase(text, n.shortName)) {
      *out = n.hive;
      return true;
    }
  }
  return false;
}

std::u16string HiveName(Hive hive) {
  switch (hive) {
    case Hive::CurrentUser:
      return u"HKEY_CURRENT_USER";
    case Hive::LocalMachine:
      return u"HKEY_LOCAL_MACHINE";
    case Hive::ClassesRoot:
      return u"HKEY_CLASSES_ROOT";
  }
  // Reached only for a value outside the three named hives.
  return u"?";
}

std::u16string NormalizeKeyPath(std::u16string_view key) {
  std::u16string out;
  out.reserve(key.size());
  for (char16_t c : key) {
    if (c == u'\\') {
      // A separator is kept only after a non-separator, which drops leading ones and collapses
      // doubles. Example: "\Software\\Foo\" becomes "software\foo".
      if (!out.empty() && out.back() != u'\\') out.push_back(u'\\');
    } else {
      out.push_back(FoldCase(c));
    }
  }
  if (!out.empty() && out.back() == u'\\') out.pop_back();
  return out;
}

namespace {
std::atomic<uint64_t> registryFailures{0};
}  // namespace

uint64_t RegistryFailuresInProcess() { return registryFailures.load(); }
// The count is atomic, so failures noted at once from many threads are all counted.
void NoteRegistryFailure() { registryFailures.fetch_add(1); }

}  // namespace zorvex::platform
