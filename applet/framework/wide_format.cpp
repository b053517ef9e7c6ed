/*
 * Expands printf-style conversions in a UTF-16 format: flags, width and length letters are read or
 * skipped, the next typed argument becomes a piece of text, and the piece is padded and appended
 * until maxChars is reached.
 */
#include "applet/framework/wide_format.h"

#include "platform/base/text.h"

namespace zorvex::applet {

namespace {

// Builds the digits from the least significant end, inserting each at the front; the do-while
// still gives "0" for v = 0.
std::u16string Digits(uint64_t v, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::u16string out;
  do {
    out.insert(out.begin(), static_cast<char16_t>(digits[v % base]));
    v /= base;
  } while (v);
  return out;
}

std::u16string TextOf(const FormatArg* a) {
  if (!a) return {};
  if (a->kind == FormatArg::Kind::kWide) return a->wide ? std::u16string(a->wide) : u"";
  if (a->kind == FormatArg::Kind::kNarrow) {
    return a->narrow ? platform::AnsiToUtf16(a->narrow) : u"";
  }
  return {};
}

}  // namespace

std::u16string FormatWide(std::u16string_view format, const std::vector<FormatArg>& args,
                          size_t maxChars) {
  std::u16string out;
  size_t next = 0;
  // Hands out the arguments in order; past the last one it yields null, which the conversions read
  // as 0 or as empty text.
  auto take = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : nullptr; };
  for (size_t i = 0; i < format.size(); ++i) {
    char16_t c = format[i];
    if (c != u'%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    ++i;
    bool left = false, zero = false;
    for (; i < format.size() && (format[i] == u'-' || format[i] == u'0'); ++i) {
      left |= format[i] == u'-';
      zero |= format[i] == u'0';
    }
    size_t width = 0;
    for (; i < format.size() && format[i] >= u'0' && format[i] <= u'9'; ++i) {
      // The width is capped at 1024, so a long digit run cannot overflow or ask for huge padding.
      width = std::min<size_t>(width * 10 + (format[i] - u'0'), 1024);
    }
    for (; i < format.size() && (format[i] == u'l' || format[i] == u'h'); ++i) {
    }
    // A format that ends inside a conversion specification drops that unfinished tail.
    if (i >= format.size()) break;
    std::u16string piece;
    bool numeric = true;
    const FormatArg* a = nullptr;
    switch (format[i]) {
      case u'%':
        piece = u"%";
        numeric = false;
        break;
      case u'd':
      case u'i':
        a = take();
        if (a && a->s < 0) {
          // Negating s + 1 and adding 1 back avoids overflow on the most negative value; s = -5
          // gives 4 + 1 = 5 and "-5".
          piece = u"-" + Digits(static_cast<uint64_t>(-(a->s + 1)) + 1, 10, false);
        } else {
          piece = Digits(a ? static_cast<uint64_t>(a->s) : 0, 10, false);
        }
        break;
      case u'u':
        a = take();
        piece = Digits(a ? a->u : 0, 10, false);
        break;
      case u'x':
      case u'X':
        a = take();
        // A signed argument is cut to 32 bits first, so -1 prints as ffffffff.
        piece = Digits(
            a ? (a->kind == FormatArg::Kind::kSigned ? static_cast<uint32_t>(a->s) : a->u) : 0, 16,
            format[i] == u'X');
        break;
      case u'c':
        a = take();
        if (a && a->u) piece = std::u16string(1, static_cast<char16_t>(a->u));
        numeric = false;
        break;
      case u's':
      case u'S':
        piece = TextOf(take());
        numeric = false;
        break;
      default:  // unknown conversion: shown as written
        piece = std::u16string(u"%") + format[i];
        numeric = false;
        break;
    }
    if (piece.size() < width) {
      size_t pad = width - piece.size();
      if (left) {
        piece.append(pad, u' ');
      } else if (zero && numeric) {
        // Zeros go after a leading minus: "%05d" with -42 gives "-0042"; '-' takes precedence over
        // '0'.
        size_t at = !piece.empty() && piece[0] == u'-' ? 1 : 0;
        piece.insert(at, pad, u'0');
      } else {
        piece.insert(0, pad, u' ');
      }
    }
    out += piece;
    if (out.size() >= maxChars) break;
  }
  if (out.size() > maxChars) out.resize(maxChars);
  return out;
}

}  // namespace zorvex::applet
