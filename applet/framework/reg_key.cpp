/*
 * Wraps a registry root and path as a key and reads and writes its named values. Each CRegValue
 * holds a pointer to its key and goes to the key's registry on every call, after checking that the
 * key is open. Every operation leaves an error code in lastError_.
 */
#include "applet/framework/reg_key.h"

#include <algorithm>
#include <cstring>

#include "applet/framework/garbage_collector.h"
#include "platform/base/text.h"

namespace zorvex::applet {

namespace {

uint32_t ErrorOf(platform::RegResult r, bool writing) {
  switch (r) {
    case platform::RegResult::Ok:
      return kErrorSuccess;
    case platform::RegResult::NotFound:
      return kErrorFileNotFound;
    default:
      // Any other result is a fault of the direction: write for Set, Delete and Create, and read
      // for queries.
      return writing ? kErrorWriteFault : kErrorReadFault;
  }
}

}  // namespace

CRegKey::CRegKey(RootKey root, const char16_t* path) { Create(root, path); }

bool CRegKey::Create(RootKey root, const char16_t* path) {
  if (open_) Close();
  root_ = root;
  path_ = path;
  if (!root.registry) {
    lastError_ = kErrorInvalidHandle;
    return false;
  }
  // An empty path opens the root itself without touching the registry.
  if (path_.IsEmpty()) {
    open_ = true;  // the root itself
    disposition_ = kOpenedExistingKey;
    lastError_ = kErrorSuccess;
    return true;
  }
  // Existence is checked before CreateKey, so the disposition can tell a new key from an existing
  // one.
  bool existed = root.registry->KeyExists(root.hive, path_.View());
  lastError_ = ErrorOf(root.registry->CreateKey(root.hive, path_.View()), true);
  open_ = lastError_ == kErrorSuccess;
  disposition_ = existed ? kOpenedExistingKey : kCreatedNewKey;
  return open_;
}

bool CRegKey::Close() {
  // Closing a key that is not open reports an invalid handle; the path is cleared either way.
  lastError_ = open_ ? kErrorSuccess : kErrorInvalidHandle;
  open_ = false;
  path_ = u"";
  return lastError_ == kErrorSuccess;
}

CRegValue CRegKey::Value(const char* name) const {
  CString wide(name);
  // The value keeps a pointer to this key, so the key must outlive it.
  return CRegValue(*this, wide.Text());
}

CRegValue::CRegValue(const CRegKey& key, const char16_t* name) : key_(&key), name_(name) {}

bool CRegValue::Exists() {
  if (!key_->IsOpen()) return (lastError_ = kErrorInvalidHandle), false;
  platform::RegValue v;
  lastError_ = ErrorOf(
      key_->root().registry->QueryValue(key_->root().hive, key_->path().View(), name_.View(), &v),
      false);
  return lastError_ == kErrorSuccess;
}

bool CRegValue::Delete() {
  if (!key_->IsOpen()) return (lastError_ = kErrorInvalidHandle), false;
  lastError_ = ErrorOf(
      key_->root().registry->DeleteValue(key_->root().hive, key_->path().View(), name_.View()),
      true);
  return lastError_ == kErrorSuccess;
}

bool CRegValue::GetDWORD(uint32_t* destination, uint32_t fallback) {
  platform::RegValue v;
  if (!key_->IsOpen()) {
    lastError_ = kErrorInvalidHandle;
  } else {
    lastError_ = ErrorOf(
        key_->root().registry->QueryValue(key_->root().hive, key_->path().View(), name_.View(), &v),
        false);
    // Only a 4-byte value is a DWORD: 8 bytes gives more data, and 2 bytes gives invalid data.
    if (lastError_ == kErrorSuccess && v.data.size() != 4) {
      lastError_ = v.data.size() > 4 ? kErrorMoreData : kErrorInvalidData;
    }
  }
  // On any failure the fallback is stored, so destination is always written.
  if (lastError_ != kErrorSuccess) {
    *destination = fallback;
    return false;
  }
  std::memcpy(destination, v.data.data(), 4);  // little-endian, as the device stores it
  return true;
}

bool CRegValue::GetString(char16_t* buffer, int maxChars, const char16_t* fallback) {
  platform::RegValue v;
  if (!key_->IsOpen()) {
    lastError_ = kErrorInvalidHandle;
  } else {
    lastError_ = ErrorOf(
        key_->root().registry->QueryValue(key_->root().hive, key_->path().View(), name_.View(), &v),
        false);
    if (lastError_ == kErrorSuccess && v.data.size() > static_cast<size_t>(maxChars) * 2) {
      lastError_ = kErrorMoreData;
    }
  }
  // With no room, nothing is written and only the result is returned.
  if (maxChars <= 0) return lastError_ == kErrorSuccess;
  if (lastError_ == kErrorSuccess) {
    // The stored bytes, terminated within the buffer even when the value lacks its zero.
    size_t units = v.data.size() / 2;
    for (size_t i = 0; i < units; ++i) {
      buffer[i] = static_cast<char16_t>(v.data[2 * i] | (v.data[2 * i + 1] << 8));
    }
    // A 10-byte value gives 5 units and a zero at index 5; with maxChars 512 the zero never falls
    // past index 511.
    buffer[std::min(units, static_cast<size_t>(maxChars) - 1)] = 0;
    return true;
  }
  int n = 0;
  // The fallback is cut to maxChars - 1 units and terminated; a null fallback leaves an empty
  // string.
  for (; fallback && fallback[n] && n < maxChars - 1; ++n) buffer[n] = fallback[n];
  buffer[n] = 0;
  return false;
}

bool CRegValue::SetString(const char16_t* text) {
  if (!key_->IsOpen()) return (lastError_ = kErrorInvalidHandle), false;
  // A null text is stored as an empty string.
  std::string bytes = platform::Utf16ToBytes(text ? text : u"", true);
  lastError_ =
      ErrorOf(key_->root().registry->SetValue(
                  key_->root().hive, key_->path().View(), name_.View(), platform::RegType::Sz,
                  {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}),
              true);
  return lastError_ == kErrorSuccess;
}

bool CRegValue::SetDWORD(uint32_t value) {
  if (!key_->IsOpen()) return (lastError_ = kErrorInvalidHandle), false;
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  lastError_ =
      ErrorOf(key_->root().registry->SetValue(key_->root().hive, key_->path().View(), name_.View(),
                                              platform::RegType::Dword, bytes),
              true);
  return lastError_ == kErrorSuccess;
}

CRegValue::operator uint32_t() {
  // Missing or wrongly sized values read as 0.
  uint32_t v = 0;
  GetDWORD(&v, 0);
  return v;
}

CString* CRegValue::GcText() {
  CString* s = GcString(512);
  if (!s) return nullptr;
  char16_t* p = s->GetBuffer(512);
  if (!p) return s;
  // GetString always terminates within the 512 units, so a missing value leaves an empty string.
  GetString(p, 512, nullptr);
  s->ReleaseBuffer(-1);
  return s;
}

}  // namespace zorvex::applet
