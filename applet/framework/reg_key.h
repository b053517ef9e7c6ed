// CRegKey and CRegValue: the applet's registry wrappers over the device registry. They never
// throw: each keeps the result of its last call as a platform error code (0 = success), and
// reads substitute their defaults.
//
// A CRegKey with a non-empty path creates its key when it is missing, so reading settings
// through one leaves the key behind. A CRegValue borrows its key: it must not outlive it.
#pragma once

#include <cstdint>

#include "applet/framework/cstring.h"
#include "applet/framework/object.h"
#include "platform/registry/registry.h"

namespace zorvex::applet {

// Error codes as the product reads them.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;   // missing key or value
inline constexpr uint32_t kErrorInvalidHandle = 6;  // the key is not open
inline constexpr uint32_t kErrorInvalidData = 13;   // a value of the wrong size
inline constexpr uint32_t kErrorWriteFault = 29;    // the store could not be written
inline constexpr uint32_t kErrorReadFault = 30;     // the store could not be read
inline constexpr uint32_t kErrorMoreData = 234;     // longer than the reader's buffer

// Dispositions of a create.
inline constexpr uint32_t kCreatedNewKey = 1;
inline constexpr uint32_t kOpenedExistingKey = 2;

// A root key: a hive of a registry.
struct RootKey {
  platform::Registry* registry = nullptr;
  platform::Hive hive = platform::Hive::CurrentUser;
};

class CRegKey;

class CRegValue : public CObject {
 public:
  CRegValue(const CRegKey& key, const char16_t* name);

  bool Exists();
  bool Delete();
  // Exactly 4 bytes; on any failure *destination = fallback.
  bool GetDWORD(uint32_t* destination, uint32_t fallback);
  // At most maxChars characters including the terminator; on failure the fallback (or the
  // empty string without one) is copied, cut to fit.
  bool GetString(char16_t* buffer, int maxChars, const char16_t* fallback);
  bool SetString(const char16_t* text);
  bool SetDWORD(uint32_t value);

  // GetDWORD with fallback 0.
  explicit operator uint32_t();
  // A garbage-collected copy of the string (at most 512 characters, empty when unreadable).
  CString* GcText();

  uint32_t LastError() const { return lastError_; }
  const CString& name() const { return name_; }

 private:
  const CRegKey* key_;
  uint32_t lastError_ = kErrorSuccess;
  uint32_t reserved_ = 0;
  CString name_;
};

class CRegKey : public CObject {
 public:
  CRegKey(RootKey root, const char16_t* path);
  ~CRegKey() override { Close(); }
  CRegKey(const CRegKey&) = delete;
  CRegKey& operator=(const CRegKey&) = delete;

  bool Create(RootKey root, const char16_t* path);
  bool Close();
  CRegValue Value(const char16_t* name) const { return CRegValue(*this, name); }
  // An 8-bit name is converted as CString converts 8-bit text.
  CRegValue Value(const char* name) const;

  bool IsOpen() const { return open_; }
  uint32_t Disposition() const { return disposition_; }
  uint32_t LastError() const { return lastError_; }
  const CString& path() const { return path_; }
  RootKey root() const { return root_; }

 private:
  RootKey root_;
  bool open_ = false;
  uint32_t disposition_ = 0;
  uint32_t lastError_ = kErrorSuccess;
  CString path_;
};

}  // namespace zorvex::applet
