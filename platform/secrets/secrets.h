// Protecting a user's secrets (the calling-card PIN) at rest.
//
// Protect turns a secret into a recognisable protected text; Unprotect turns it back. Text that
// is not in protected form passes through Unprotect unchanged (a value written before
// protection existed reads as the plain value and is protected when next written).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvex::platform {

class Secrets {
 public:
  virtual ~Secrets() = default;
  // nullopt when no key can be had (the caller must then not store the secret).
  virtual std::optional<std::u16string> Protect(std::u16string_view secret) = 0;
  // nullopt when the text is in protected form but cannot be opened (wrong key, tampered).
  virtual std::optional<std::u16string> Unprotect(std::u16string_view stored) = 0;
};

// True when text carries the protected form's marker.
bool IsProtected(std::u16string_view text);

}  // namespace zorvex::platform
