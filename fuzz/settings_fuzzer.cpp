// settings.dat as a program finds it: loaded (as far as its records are whole), saved, and
// loaded again: the records read back are those saved, byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/stores.h"
#include "fuzz/fuzz_check.h"
#include "platform/files/memory_files.h"

using namespace zorvex;

namespace {
constexpr std::u16string_view kSettings = u"\\Program Files\\Orvane\\Zorvex\\settings.dat";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::MemoryFileSystem files;
  files.Put(kSettings, std::string(reinterpret_cast<const char*>(data), size));
  CardSettingsStore store;
  store.Load(files, kSettings);
  for (size_t i = 0; i < store.size(); ++i) {
    for (CallKind kind : {CallKind::International, CallKind::Local}) {
      fuzz::Check(GetSequence(store[i], kind).size() <= kMaxStoredSequenceBytes, "sequence");
      fuzz::Check(store[i].setup(kind).accessNumber.view().size() <= kAccessNumberChars,
                  "access number width");
    }
  }
  if (!store.Save()) return 0;
  const std::string saved = *files.Get(kSettings);
  CardSettingsStore again;
  fuzz::Check(again.Load(files, kSettings), "a saved settings.dat loads whole");
  fuzz::Check(again.size() == store.size(), "a saved settings.dat keeps every record");
  fuzz::Check(again.Save() && *files.Get(kSettings) == saved, "a second save writes the same");
  return 0;
}
