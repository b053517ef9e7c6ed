/*
 * Implements CString over a single heap buffer with 16-bit length and capacity. Setting the text
 * always goes through AssignWide, which sizes the buffer with GetBuffer and then fixes the length
 * with ReleaseBuffer; appending goes through AppendUnits. Narrow text is converted one byte at a
 * time. Assign and the narrow constructor use the pre-euro Windows-1250 table, and narrow Append
 * plainly widens each byte. Input that may point into the string's own buffer is copied first,
 * because a reallocation frees that buffer.
 */
#include "applet/framework/cstring.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/text.h"

namespace zorvex::applet {

namespace {

size_t WideLength(const char16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

char16_t PreEuroCp1250(uint8_t byte) {
  switch (byte) {
    case 0x80:
    case 0x81:
    case 0x83:
    case 0x88:
    case 0x90:
    case 0x98:
      return u'\uFFFE';
    default:
      // Every other byte goes through the platform's ANSI-to-UTF-16 conversion, and the first unit
      // of the result is used.
      return platform::AnsiToUtf16(std::string(1, static_cast<char>(byte)))[0];
  }
}

CString::CString(const char16_t* text, int length) {
  if (!text) {
    AssignWide({});
  } else {
    AssignWide({text, length < 0 ? WideLength(text) : static_cast<size_t>(length)});
  }
}

CString::CString(const char* text, int length) { Assign(text, length); }

CString::CString(const CString& other) : CObject(other) {
  if (other.buffer_) AssignWide(other.View());
}

CString::CString(const CString& a, const char* b) : CString(a) { Append(b); }

CString::CString(const CString& a, const char16_t* b) : CString(a) { Append(b); }

CString::~CString() { delete[] buffer_; }

CString& CString::operator=(const CString& other) {
  if (this != &other) {
    std::u16string copy(other.View());  // other may alias our own buffer
    AssignWide(copy);
  }
  return *this;
}

CString& CString::operator=(const char16_t* text) {
  std::u16string copy = text ? std::u16string(text) : std::u16string();
  AssignWide(copy);
  return *this;
}

CString& CString::Assign(const char* text, int length) {
  std::u16string wide;
  if (text) {
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    wide.reserve(n);
    for (size_t i = 0; i < n; ++i) wide += PreEuroCp1250(static_cast<uint8_t>(text[i]));
  }
  AssignWide(wide);
  return *this;
}

void CString::AssignWide(std::u16string_view text) {
  if (text.size() > kMaxLength) return;
  char16_t* p = GetBuffer(static_cast<int>(text.size()));
  if (!p) return;
  std::copy(text.begin(), text.end(), p);
  ReleaseBuffer(static_cast<int>(text.size()));
}

char16_t* CString::GetBuffer(int n) {
  if (n < 0 || n > kMaxLength) return nullptr;
  // The buffer grows only when n and its terminator do not fit. The fresh buffer is exactly n + 1
  // units, and the old text and its terminator are carried over, so the first characters survive.
  // Example: capacity 6 and n 10 gives capacity 11, while n 5 reuses the buffer.
  if (n >= capacity_) {
    auto* fresh = new (std::nothrow) char16_t[static_cast<size_t>(n) + 1];
    if (!fresh) {
      delete[] buffer_;
      buffer_ = nullptr;
      length_ = capacity_ = 0;
      return nullptr;
    }
    if (buffer_) {
      std::copy_n(buffer_, length_ + 1, fresh);
    } else {
      fresh[0] = 0;
    }
    delete[] buffer_;
    buffer_ = fresh;
    capacity_ = static_cast<uint16_t>(n + 1);
  }
  length_ = static_cast<uint16_t>(n);
  buffer_[n] = 0;
  return buffer_;
}

void CString::ReleaseBuffer(int n) {
  if (!buffer_) return;
  if (n < 0) {
    n = 0;
    while (n + 1 < capacity_ && buffer_[n]) ++n;
  }
  // An explicit n past the buffer is cut to capacity - 1. Example: capacity 11 and n 20 gives
  // length 10.
  n = std::min(n, capacity_ - 1);
  length_ = static_cast<uint16_t>(n);
  buffer_[n] = 0;
}

int CString::LoadString(platform::ui::Hinstance module, int id) {
  const std::u16string* text = platform::ui::FindStringResource(module, id);
  AssignWide(text ? std::u16string_view(*text) : std::u16string_view());
  return length_;
}

void CString::AppendUnits(const char16_t* units, size_t count) {
  size_t newLength = length_ + count;
  if (newLength > kMaxLength) return;
  // Example: with length 4 and capacity 11, appending 6 units gives 10, which is less than 11, so
  // the units go in place. Appending 7 would need length 11, so a buffer of exactly 12 is
  // allocated.
  if (buffer_ && newLength < capacity_) {
    std::copy_n(units, count, buffer_ + length_);
  } else {
    // Detach the old buffer, allocate exactly what is needed, copy back.
    char16_t* old = buffer_;
    uint16_t oldLength = length_;
    // The old buffer is detached before GetBuffer, so GetBuffer allocates without copying and does
    // not free it. If the allocation fails, the old text is deleted and the string is left empty
    // without a buffer.
    buffer_ = nullptr;
    length_ = capacity_ = 0;
    char16_t* p = GetBuffer(static_cast<int>(newLength));
    if (!p) {
      delete[] old;
      return;
    }
    if (old) std::copy_n(old, oldLength, p);
    std::copy_n(units, count, p + oldLength);
    delete[] old;
  }
  length_ = static_cast<uint16_t>(newLength);
  buffer_[length_] = 0;
}

void CString::Append(const char16_t* text) {
  if (!text) return;
  std::u16string copy(text);  // text may point into our own buffer
  AppendUnits(copy.data(), copy.size());
}

void CString::Append(const char* text) {
  if (!text) return;
  std::u16string wide;
  for (const char* p = text; *p; ++p) wide += static_cast<char16_t>(static_cast<uint8_t>(*p));
  AppendUnits(wide.data(), wide.size());
}

void CString::AppendPath(const char16_t* text) {
  bool endsWithSlash = length_ > 0 && buffer_[length_ - 1] == u'\\';
  if (length_ > 0 && !endsWithSlash && text && text[0] != u'\\') Append(u"\\");
  Append(text);
}

void CString::AppendPath(const char* text) {
  bool endsWithSlash = length_ > 0 && buffer_[length_ - 1] == u'\\';
  // Unlike the wide overload, this one does not look at text's first character, so a text starting
  // with a backslash still gets one in front.
  if (length_ > 0 && !endsWithSlash) Append(u"\\");
  Append(text);
}

void CString::Format(const char16_t* format, const std::vector<FormatArg>& args) {
  std::u16string fmt = format ? std::u16string(format) : std::u16string(View());
  // A null format formats the string's own text. It is copied first because AssignWide rewrites
  // the buffer, and the result is limited to kFormatBuffer - 1 units.
  AssignWide(FormatWide(fmt, args, kFormatBuffer - 1));
}

CString PathJoin(const CString& a, const char16_t* b) {
  CString out(a);
  out.AppendPath(b);
  return out;
}

}  // namespace zorvex::applet
