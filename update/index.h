// The signed index of a published data set: its version and every file with its size and
// SHA-256, signed with the publisher's Ed25519 key.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <zorvex-update version="2">
//     <file name="country.dat" size="4731" sha256="..."/>
//   </zorvex-update>
//   <!-- ed25519 key="<first 8 bytes of the public key>" signature="<64 bytes>" -->
//
// The signature covers every byte before its own line. Nothing of the index is believed
// before the signature verifies with the key the installation ships.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvex::update {

using Sha256 = std::array<uint8_t, 32>;
using PublicKey = std::array<uint8_t, 32>;
using SecretKey = std::array<uint8_t, 64>;  // libsodium's form: seed, then the public key

struct IndexFile {
  std::string name;  // as the index spells it; checked by CheckIndexFiles before any use
  uint64_t size = 0;
  Sha256 sha256{};
};

struct UpdateIndex {
  uint32_t version = 0;
  std::vector<IndexFile> files;
};

Sha256 HashBytes(std::span<const uint8_t> bytes);
std::string ToHex(std::span<const uint8_t> bytes);
// Lower- or upper-case hex of exactly N bytes; surrounding white space is ignored.
template <size_t N>
std::optional<std::array<uint8_t, N>> FromHex(std::string_view text);

bool GenerateKeyPair(PublicKey* pub, SecretKey* secret);
// The public half held inside a secret key.
PublicKey PublicHalf(const SecretKey& secret);
// Eight bytes that name a key in the index and in logs (not a secret, not trusted).
std::string KeyId(const PublicKey& key);

std::string SignedIndexText(const UpdateIndex& index, const SecretKey& secret);

enum class IndexCheck {
  Ok,
  NoSignature,   // no signature line
  OtherKey,      // signed with a key other than ours
  BadSignature,  // our key, but the signature does not verify (altered or forged)
  Malformed,     // signed by us, yet not an index this program reads
};

struct VerifiedIndex {
  IndexCheck check = IndexCheck::Malformed;
  UpdateIndex index;   // valid when check is Ok
  std::string detail;  // one line for the log
};

VerifiedIndex VerifyIndex(std::string_view text, const PublicKey& key);

}  // namespace zorvex::update
