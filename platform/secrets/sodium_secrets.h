// Secrets protected with authenticated encryption (XChaCha20-Poly1305) under a per-user key.
//
// Protected form: "ZVP1:" followed by base64 of nonce (24 bytes) and ciphertext with its tag;
// the secret is encrypted as UTF-8 with the marker as associated data. A PIN of 15 digits
// becomes 81 characters; any secret whose protected form would exceed kMaxProtectedChars is
// refused (Protect returns nullopt), so a protected value always fits the registry's limit.
//
// SodiumSecrets keeps its key in the device's secrets/ directory (made 0700) in a 32-byte key
// file (0600), created on first use with an atomic create-if-absent, so two processes that
// start at the same time end up with one key. A key file of any other size is refused, never
// replaced: the values protected with it would be lost. MemorySecrets holds a random key in
// memory for tests. Both are safe for concurrent use.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secrets/secrets.h"

namespace zorvex::platform {

inline constexpr std::u16string_view kProtectedMarker = u"ZVP1:";
// The longest protected form Protect hands out.
inline constexpr size_t kMaxProtectedChars = 255;
inline constexpr size_t kSecretKeyBytes = 32;

// A key held in locked, guarded memory and wiped on release.
class SecretKey {
 public:
  SecretKey();
  ~SecretKey();
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  unsigned char* data() { return bytes_; }
  const unsigned char* data() const { return bytes_; }

 private:
  unsigned char* bytes_;
};

// The protected form of secret under key, or nullopt when it would not fit kMaxProtectedChars.
std::optional<std::u16string> ProtectWithKey(const SecretKey& key, std::u16string_view secret);
// The secret of a protected text, or nullopt when it cannot be opened. Plain text passes.
std::optional<std::u16string> UnprotectWithKey(const SecretKey& key, std::u16string_view stored);

class SodiumSecrets : public Secrets {
 public:
  // secretsDir: the device's secrets/ directory (Device::SecretsDir()).
  explicit SodiumSecrets(std::filesystem::path secretsDir);

  std::optional<std::u16string> Protect(std::u16string_view secret) override;
  std::optional<std::u16string> Unprotect(std::u16string_view stored) override;

  std::filesystem::path KeyFile() const { return dir_ / "user.key"; }

 private:
  // The key, read or created on first use; null when it cannot be had.
  const SecretKey* Key(bool create);

  std::filesystem::path dir_;
  std::mutex mu_;
  std::optional<SecretKey> key_;
};

class MemorySecrets : public Secrets {
 public:
  MemorySecrets();

  std::optional<std::u16string> Protect(std::u16string_view secret) override;
  std::optional<std::u16string> Unprotect(std::u16string_view stored) override;

  // While set, Protect fails as when no key can be had (Unprotect of plain text still passes).
  void FailProtect(bool fail) { failProtect_ = fail; }

 private:
  SecretKey key_;
  std::atomic<bool> failProtect_{false};
};

}  // namespace zorvex::platform
