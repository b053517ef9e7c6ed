// profiles.dat and its side file of protected PINs, as a program finds them: loaded, every PIN
// opened, saved and loaded again. Whatever loaded is saved whole and reads back the same.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/stores.h"
#include "fuzz/fuzz_check.h"
#include "platform/files/memory_files.h"
#include "platform/secrets/sodium_secrets.h"

using namespace zorvex;

namespace {
constexpr std::u16string_view kProfiles = u"\\Program Files\\Orvane\\Zorvex\\profiles.dat";
constexpr std::u16string_view kPins = u"\\Program Files\\Orvane\\Zorvex\\profiles.pin";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::MemorySecrets secrets;  // one key: making one locks memory
  FuzzedDataProvider input(data, size);
  platform::MemoryFileSystem files;
  files.Put(kPins, input.ConsumeRandomLengthString(512));
  files.Put(kProfiles, input.ConsumeRemainingBytesAsString());

  ProfileStore store;
  store.Load(files, kProfiles);
  for (size_t i = 0; i < store.size(); ++i) {
    auto pin = GetPin(*store.Get(i), secrets);
    fuzz::Check(!pin || pin->size() <= 255, "an opened PIN is short");
  }
  store.Select(store.size());
  if (!store.Save(secrets)) return 0;

  ProfileStore again;
  fuzz::Check(again.Load(files, kProfiles), "a saved profiles.dat loads whole");
  fuzz::Check(again.size() == store.size(), "a saved profiles.dat keeps every profile");
  for (size_t i = 0; i < store.size(); ++i) {
    fuzz::Check(GetPin(*again.Get(i), secrets) == GetPin(*store.Get(i), secrets),
                "a saved PIN reads back the same");
    fuzz::Check(!platform::IsProtected(again.Get(i)->pinField.view()), "no protected text");
  }
  return 0;
}
