// CString: the applet's UTF-16 string. Length and capacity are 16-bit; the buffer is
// allocated on first need and grows to exactly what an operation needs (no spare room), so a
// string appended to beyond its capacity reallocates every time. A string without a buffer
// reads as the empty string.
//
// Texts longer than kMaxLength characters cannot be held: an operation that would need more
// leaves the string as it was (the 16-bit capacity would otherwise wrap around).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "applet/framework/object.h"
#include "applet/framework/wide_format.h"
#include "ui/module_resources.h"

namespace zorvex::applet {

class CString : public CObject {
 public:
  static constexpr int kMaxLength = 65534;
  static constexpr size_t kFormatBuffer = 1024;

  CString() = default;
  // length -1: up to the terminating zero; a null text gives the empty string.
  CString(const char16_t* text, int length = -1);
  // 8-bit text in the device's code page, converted as Assign does.
  CString(const char* text, int length = -1);
  CString(const CString& other);
  CString(const CString& a, const char* b);
  CString(const CString& a, const char16_t* b);
  ~CString() override;

  CString& operator=(const CString& other);
  // Null gives the empty string (a buffer holding only the terminator).
  CString& operator=(const char16_t* text);
  CString& operator=(const char* text) { return Assign(text, -1); }
  // Each byte through the Windows-1250 table as it stood before the euro sign: 0x80, 0x81,
  // 0x83, 0x88, 0x90 and 0x98 become U+FFFE.
  CString& Assign(const char* text, int length);

  // Room for n characters; the length becomes n. Null after a failed allocation (the string
  // is then empty, without buffer).
  char16_t* GetBuffer(int n);
  // The length becomes n (-1: up to the first zero) and the terminator is written there.
  void ReleaseBuffer(int n = -1);
  // String resource id of module; a missing one gives the empty string. Returns the length.
  int LoadString(platform::ui::Hinstance module, int id);

  void Append(const char16_t* text);
  // Each byte widened as it is (the applet appends only 7-bit text this way).
  void Append(const char* text);
  // "\" first unless the string is empty or ends with one, or text begins with one.
  void AppendPath(const char16_t* text);
  void AppendPath(const char* text);

  // Formats with the applet's formatter into at most 1024 characters; a null format uses the
  // string's own text as the format.
  void Format(const char16_t* format, const std::vector<FormatArg>& args);
  template <typename... Args>
  void Format(const char16_t* format, const Args&... args) {
    Format(format, std::vector<FormatArg>{FormatArg(args)...});
  }

  const char16_t* Buffer() const { return buffer_; }
  // The text, never null.
  const char16_t* Text() const { return buffer_ ? buffer_ : u""; }
  std::u16string_view View() const { return {Text(), length_}; }
  uint16_t Length() const { return length_; }
  uint16_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return length_ == 0; }

 private:
  void AssignWide(std::u16string_view text);
  void AppendUnits(const char16_t* units, size_t count);

  char16_t* buffer_ = nullptr;
  uint16_t length_ = 0;
  uint16_t capacity_ = 0;
};

// a, then AppendPath(b).
CString PathJoin(const CString& a, const char16_t* b);

// The pre-euro Windows-1250 character of one byte.
char16_t PreEuroCp1250(uint8_t byte);

}  // namespace zorvex::applet
