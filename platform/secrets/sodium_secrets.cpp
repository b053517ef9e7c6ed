#include "platform/secrets/sodium_secrets.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "platform/base/text.h"

namespace zorvex::platform {

namespace {

constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;
constexpr std::string_view kMarkerAscii = "ZVP1:";

static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == kSecretKeyBytes);

void InitSodium() {
  if (sodium_init() < 0) throw std::bad_alloc();  // no usable random source: nothing is safe
}

// Reads exactly kSecretKeyBytes from a regular file; false for any other size.
bool ReadKeyFile(const std::filesystem::path& path, SecretKey& key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<size_t>(st.st_size) == kSecretKeyBytes;
  size_t got = 0;
  while (ok && got < kSecretKeyBytes) {
    ssize_t n = ::read(fd, key.data() + got, kSecretKeyBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      got += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes a fresh key to a private temporary file and links it into place only when no key
// file exists yet; a process that loses the race reads the winner's key instead.
bool CreateKeyFile(const std::filesystem::path& dir, const std::filesystem::path& path,
                   SecretKey& key) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if ((st.st_mode & 0077) != 0 && st.st_uid == ::geteuid()) ::chmod(dir.c_str(), 0700);

  randombytes_buf(key.data(), kSecretKeyBytes);
  auto tmp = dir / (".user.key." + std::to_string(::getpid()) + "." +
                    std::to_string(randombytes_random()));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, key.data(), kSecretKeyBytes) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  bool linked = false, exists = false;
  if (ok) {
    linked = ::link(tmp.c_str(), path.c_str()) == 0;
    exists = !linked && errno == EEXIST;
  }
  ::unlink(tmp.c_str());
  if (linked) {
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
      ::fsync(d);
      ::close(d);
    }
    return true;
  }
  return exists && ReadKeyFile(path, key);
}

}  // namespace

bool IsProtected(std::u16string_view text) {
  return text.substr(0, kProtectedMarker.size()) == kProtectedMarker;
}

SecretKey::SecretKey() {
  InitSodium();
  bytes_ = static_cast<unsigned char*>(sodium_malloc(kSecretKeyBytes));
  if (bytes_ == nullptr) throw std::bad_alloc();
}

SecretKey::~SecretKey() { sodium_free(bytes_); }

std::optional<std::u16string> ProtectWithKey(const SecretKey& key, std::u16string_view secret) {
  std::string plain = Utf16ToUtf8(secret);
  const size_t sealed = kNonceBytes + plain.size() + kTagBytes;
  const size_t encoded = sodium_base64_ENCODED_LEN(sealed, kBase64);  // includes the NUL
  if (kMarkerAscii.size() + encoded - 1 > kMaxProtectedChars) {
    sodium_memzero(plain.data(), plain.size());
    return std::nullopt;
  }
  std::vector<unsigned char> box(sealed);
  randombytes_buf(box.data(), kNonceBytes);
  unsigned long long boxLen = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      box.data() + kNonceBytes, &boxLen, reinterpret_cast<const unsigned char*>(plain.data()),
      plain.size(), reinterpret_cast<const unsigned char*>(kMarkerAscii.data()),
      kMarkerAscii.size(), nullptr, box.data(), key.data());
  sodium_memzero(plain.data(), plain.size());
  std::string text(encoded, '\0');
  sodium_bin2base64(text.data(), text.size(), box.data(), kNonceBytes + boxLen, kBase64);
  text.resize(encoded - 1);
  return std::u16string(kProtectedMarker) + Utf8ToUtf16(text);
}

std::optional<std::u16string> UnprotectWithKey(const SecretKey& key, std::u16string_view stored) {
  if (!IsProtected(stored)) return std::u16string(stored);
  std::u16string_view body = stored.substr(kProtectedMarker.size());
  // Too short to hold a nonce and a tag (this also keeps an empty body away from the decoder).
  if (body.size() < sodium_base64_ENCODED_LEN(kNonceBytes + kTagBytes, kBase64) - 1) {
    return std::nullopt;
  }
  std::string ascii;
  ascii.reserve(body.size());
  for (char16_t c : body) {
    if (c > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  std::vector<unsigned char> box(ascii.size());
  size_t boxLen = 0;
  if (sodium_base642bin(box.data(), box.size(), ascii.data(), ascii.size(), nullptr, &boxLen,
                        nullptr, kBase64) != 0 ||
      boxLen < kNonceBytes + kTagBytes) {
    return std::nullopt;
  }
  std::string plain(boxLen - kNonceBytes - kTagBytes, '\0');
  unsigned long long plainLen = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &plainLen, nullptr,
          box.data() + kNonceBytes, boxLen - kNonceBytes,
          reinterpret_cast<const unsigned char*>(kMarkerAscii.data()), kMarkerAscii.size(),
          box.data(), key.data()) != 0) {
    return std::nullopt;
  }
  plain.resize(plainLen);
  std::u16string secret = Utf8ToUtf16(plain);
  sodium_memzero(plain.data(), plain.size());
  return secret;
}

SodiumSecrets::SodiumSecrets(std::filesystem::path secretsDir) : dir_(std::move(secretsDir)) {
  InitSodium();
}

const SecretKey* SodiumSecrets::Key(bool create) {
  std::lock_guard lock(mu_);
  if (key_) return &*key_;
  key_.emplace();
  const auto path = KeyFile();
  if (ReadKeyFile(path, *key_)) return &*key_;
  // Only a missing key file is created; a damaged one is left for the user to look at.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (create && errno == ENOENT && CreateKeyFile(dir_, path, *key_)) return &*key_;
  } else if (ReadKeyFile(path, *key_)) {
    // Another instance linked its key in between the read above and the check; key files
    // only ever appear whole, so this read sees all of it.
    return &*key_;
  }
  key_.reset();
  return nullptr;
}

std::optional<std::u16string> SodiumSecrets::Protect(std::u16string_view secret) {
  const SecretKey* key = Key(true);
  if (key == nullptr) return std::nullopt;
  return ProtectWithKey(*key, secret);
}

std::optional<std::u16string> SodiumSecrets::Unprotect(std::u16string_view stored) {
  if (!IsProtected(stored)) return std::u16string(stored);
  // Without a key file nothing protected can be opened; do not make a key just to fail.
  const SecretKey* key = Key(false);
  if (key == nullptr) return std::nullopt;
  return UnprotectWithKey(*key, stored);
}

MemorySecrets::MemorySecrets() { randombytes_buf(key_.data(), kSecretKeyBytes); }

std::optional<std::u16string> MemorySecrets::Protect(std::u16string_view secret) {
  if (failProtect_) return std::nullopt;
  return ProtectWithKey(key_, secret);
}

std::optional<std::u16string> MemorySecrets::Unprotect(std::u16string_view stored) {
  return UnprotectWithKey(key_, stored);
}

}  // namespace zorvex::platform
