// The data-set index as Update downloads it. Unsigned or forged text is never believed; a body
// signed with our key (the fuzzer signs what it is given, as a publisher could) is read or
// refused as malformed, never crashes, and what is read signs again to the same index. The
// file names it lists go through the check every name passes before it is used.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "update/index.h"
#include "update/table_set.h"

using namespace zorvex;

namespace {

struct Keys {
  update::PublicKey pub{};
  update::SecretKey secret{};
  Keys() {
    fuzz::Check(sodium_init() >= 0, "libsodium starts");
    std::array<uint8_t, crypto_sign_SEEDBYTES> seed{};  // a fixed key: runs repeat
    crypto_sign_seed_keypair(pub.data(), secret.data(), seed.data());
  }
};

// The body followed by our signature line, as the publisher signs an index.
std::string Signed(const std::string& body, const update::SecretKey& secret) {
  std::array<uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const uint8_t*>(body.data()),
                       body.size(), secret.data());
  return body + "<!-- ed25519 key=\"" + update::KeyId(update::PublicHalf(secret)) +
         "\" signature=\"" + update::ToHex(signature) + "\" -->\n";
}

bool SameIndex(const update::UpdateIndex& a, const update::UpdateIndex& b) {
  if (a.version != b.version || a.files.size() != b.files.size()) return false;
  for (size_t i = 0; i < a.files.size(); ++i) {
    if (a.files[i].name != b.files[i].name || a.files[i].size != b.files[i].size ||
        a.files[i].sha256 != b.files[i].sha256) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Keys keys;
  const std::string text(reinterpret_cast<const char*>(data), size);

  // As downloaded: nobody without the key makes an index we believe.
  update::VerifiedIndex raw = update::VerifyIndex(text, keys.pub);
  fuzz::Check(raw.check != update::IndexCheck::Ok ||
                  text.find(update::KeyId(keys.pub)) != std::string::npos,
              "an index is believed only when it names our key");

  // Signed by us: the body's own reading.
  std::string body = text;
  if (body.empty() || body.back() != '\n') body += '\n';
  update::VerifiedIndex read = update::VerifyIndex(Signed(body, keys.secret), keys.pub);
  fuzz::Check(read.check == update::IndexCheck::Ok || read.check == update::IndexCheck::Malformed,
              "our own signature verifies");
  if (read.check != update::IndexCheck::Ok) {
    fuzz::Check(!read.detail.empty(), "a malformed index says why");
    return 0;
  }
  for (const auto& f : read.index.files) {
    for (char c : f.name) {
      fuzz::Check(static_cast<unsigned char>(c) >= 0x20 && c != '<' && c != '>' && c != '&',
                  "a file name read from the index needs no escaping");
    }
  }
  update::VerifiedIndex again =
      update::VerifyIndex(update::SignedIndexText(read.index, keys.secret), keys.pub);
  fuzz::Check(again.check == update::IndexCheck::Ok && SameIndex(again.index, read.index),
              "an index read signs again to the same index");
  std::string why;
  update::CheckIndexFiles(read.index, &why);
  return 0;
}
