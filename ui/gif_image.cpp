/*
 * Decodes a GIF byte stream into an ARGB canvas the size of the file's logical screen. A
 * bounds-checked Reader walks the header, the optional global palette and the blocks that follow.
 * Extensions are skipped except the graphic control extension, whose transparent index is kept.
 * The first image descriptor is unpacked by Decompress into palette indexes, reordered when
 * interlaced, and copied onto the canvas. A read that would overrun clears the Reader's ok flag,
 * and the decoder tests that flag before it trusts the header, the palettes or the image data.
 */
#include "ui/gif_image.h"

#include <array>
#include <vector>

namespace zorvex::platform::ui {

namespace {

// Sequential cursor over the file. ok_ only ever goes from true to false, so callers may read
// several fields and test ok() once afterwards.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : data_(data) {}
  bool Has(size_t n) const { return pos_ + n <= data_.size(); }
  uint8_t Byte() { return Has(1) ? data_[pos_++] : (ok_ = false, 0); }
  // Little-endian: the byte read first is the low one, so bytes 0x40 0x01 give 0x0140 = 320. The
  // low byte is read in its own statement so that the two reads happen in that order.
  uint16_t Word() {
    uint16_t lo = Byte();
    return static_cast<uint16_t>(lo | (Byte() << 8));
  }
  void Skip(size_t n) { Has(n) ? (void)(pos_ += n) : (void)(ok_ = false); }
  bool ok() const { return ok_; }
  // The data sub-blocks that follow, joined.
  std::vector<uint8_t> Blocks() {
    std::vector<uint8_t> out;
    // Each sub-block starts with its length byte, and a zero length ends the sequence. A missing
    // terminator ends the loop once ok_ turns false.
    for (uint8_t n = Byte(); ok_ && n; n = Byte()) {
      // A block longer than the data that remains marks the reader failed and returns what was
      // joined so far.
      if (!Has(n)) return ok_ = false, out;
      out.insert(out.end(), data_.begin() + static_cast<long>(pos_),
                 data_.begin() + static_cast<long>(pos_ + n));
      pos_ += n;
    }
    return out;
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

using Palette = std::vector<uint32_t>;

// The table has 2^bits entries of three bytes (red, green, blue), each packed as opaque
// 0xFFRRGGBB; bits 3 gives 8 colours from 24 bytes. Reads past the end give 0 and leave r failed.
Palette ReadPalette(Reader& r, int bits) {
  Palette p(size_t{1} << bits);
  for (auto& c : p) {
    uint32_t red = r.Byte(), green = r.Byte(), blue = r.Byte();
    c = 0xFF000000u | (red << 16) | (green << 8) | blue;
  }
  return p;
}

// LZW of GIF: variable code width from minBits + 1 up to 12, clear and end codes.
bool Decompress(const std::vector<uint8_t>& in, int minBits, size_t pixels,
                std::vector<uint8_t>* out) {
  // The code size must be 2 to 8, so that clear (4 to 256) plus the dictionary fits in 4096
  // entries of codes at most 12 bits wide.
  if (minBits < 2 || minBits > 8) return false;
  // With minBits 8, clear is 256, end is 257, the first free code is 258 and codes start 9 bits
  // wide.
  const int clear = 1 << minBits, end = clear + 1;
  std::vector<uint16_t> prefix(4096);
  std::vector<uint8_t> suffix(4096), stack;
  int width = minBits + 1, next = clear + 2, previous = -1;
  uint8_t first = 0;
  uint32_t bits = 0;
  int have = 0;
  size_t at = 0;
  // Codes below clear stand for the single byte equal to the code. Only entries from next upward
  // get prefix chains.
  for (int k = 0; k < clear; ++k) suffix[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
  while (out->size() < pixels) {
    // Bits are taken least-significant first: whole bytes are shifted in above the bits still held
    // until a full code is available. Running out of input before all pixels are out is a failure.
    while (have < width) {
      if (at >= in.size()) return false;
      bits |= static_cast<uint32_t>(in[at++]) << have;
      have += 8;
    }
    int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    have -= width;
    // A clear code resets the dictionary and the width and forgets the previous code, so the next
    // code must be a literal.
    if (code == clear) {
      width = minBits + 1, next = clear + 2, previous = -1;
      continue;
    }
    if (code == end) break;
    // The first code at the start or after a clear is emitted directly and must be a literal;
    // there is no earlier string to extend.
    if (previous < 0) {
      if (code >= clear) return false;
      out->push_back(static_cast<uint8_t>(code));
      previous = code, first = static_cast<uint8_t>(code);
      continue;
    }
    int walk = code;
    stack.clear();
    // A code equal to next is not yet in the table. It stands for previous's string followed by
    // that string's first byte, which is pushed first because the stack is emitted reversed. A
    // code beyond next is rejected.
    if (code >= next) {
      if (code > next) return false;
      stack.push_back(first);
      walk = previous;
    }
    // Walks the prefix chain back to a literal, collecting suffixes in reverse. The size check
    // stops a corrupt chain from looping forever.
    while (walk >= clear) {
      if (stack.size() > 4096) return false;
      stack.push_back(suffix[static_cast<size_t>(walk)]);
      walk = prefix[static_cast<size_t>(walk)];
    }
    first = static_cast<uint8_t>(walk);
    stack.push_back(first);
    // Output stops at pixels even in the middle of a string, so surplus data never grows out past
    // the image.
    for (auto it = stack.rbegin(); it != stack.rend() && out->size() < pixels; ++it) {
      out->push_back(*it);
    }
    // The new entry is previous's string plus the current string's first byte. When next reaches
    // 2^width the width grows, for example from 9 to 10 bits at next 512, up to 12. At 4096 the
    // table stays frozen until a clear code.
    if (next < 4096) {
      prefix[static_cast<size_t>(next)] = static_cast<uint16_t>(previous);
      suffix[static_cast<size_t>(next)] = first;
      ++next;
      if (next == (1 << width) && width < 12) ++width;
    }
    previous = code;
  }
  // An end code that arrives before all pixels are out counts as a failure.
  return out->size() == pixels;
}

}  // namespace

std::optional<Bitmap> DecodeGif(std::span<const uint8_t> file) {
  Reader r(file);
  std::array<uint8_t, 6> magic{};
  for (auto& b : magic) b = r.Byte();
  // Only the three signature bytes are compared; the three version bytes are read but not checked.
  if (!r.ok() || magic[0] != 'G' || magic[1] != 'I' || magic[2] != 'F') return std::nullopt;
  Bitmap canvas;
  canvas.width = r.Word();
  canvas.height = r.Word();
  uint8_t flags = r.Byte();
  r.Byte();  // background colour: uncovered pixels are transparent instead
  r.Byte();  // aspect ratio
  if (!r.ok() || canvas.width == 0 || canvas.height == 0) return std::nullopt;
  Palette global;
  // Bit 0x80 of the screen flags means a global palette follows, and the low three bits give its
  // size; 7 gives 2^8 = 256 colours.
  if (flags & 0x80) global = ReadPalette(r, (flags & 7) + 1);
  int transparent = -1;
  while (r.ok()) {
    uint8_t kind = r.Byte();
    if (kind == 0x21) {  // extension
      uint8_t label = r.Byte();
      std::vector<uint8_t> body = r.Blocks();
      // Bit 0 of the graphic control extension's packed byte says its fourth byte is a transparent
      // index. A later extension replaces an earlier one.
      if (label == 0xF9 && body.size() >= 4 && (body[0] & 1)) transparent = body[3];
      continue;
    }
    // Only the first image descriptor is decoded; the return below ends the loop.
    if (kind != 0x2C) return std::nullopt;  // the trailer before any image, or garbage
    int left = r.Word(), top = r.Word(), w = r.Word(), h = r.Word();
    uint8_t imageFlags = r.Byte();
    // A local palette replaces the global one for this image. With neither, the image cannot be
    // coloured and fails the next check.
    Palette local = (imageFlags & 0x80) ? ReadPalette(r, (imageFlags & 7) + 1) : global;
    int minBits = r.Byte();
    std::vector<uint8_t> compressed = r.Blocks();
    if (!r.ok() || local.empty()) return std::nullopt;
    std::vector<uint8_t> indexes;
    size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (!Decompress(compressed, minBits, pixels, &indexes)) return std::nullopt;
    // What the image does not cover, and its transparent pixels, stay transparent.
    canvas.argb.assign(static_cast<size_t>(canvas.width) * canvas.height, 0x00000000u);
    // Interlaced images store rows in four passes.
    std::vector<int> rows;
    // Decoded row i lands on image row rows[i]. For h 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7,
    // 9.
    if (imageFlags & 0x40) {
      for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int y = start; y < h; y += step) rows.push_back(y);
      }
    } else {
      for (int y = 0; y < h; ++y) rows.push_back(y);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      int y = top + rows[i];
      for (int x = 0; x < w; ++x) {
        uint8_t index = indexes[i * static_cast<size_t>(w) + static_cast<size_t>(x)];
        int cx = left + x;
        // Pixels past the canvas's right or bottom edge are clipped. Transparent pixels keep alpha
        // 0, and a transparent value of -1 matches no index. An index beyond the palette becomes
        // opaque black.
        if (cx >= canvas.width || y >= canvas.height || index == transparent) continue;
        canvas.argb[static_cast<size_t>(y) * canvas.width + static_cast<size_t>(cx)] =
            index < local.size() ? local[index] : 0xFF000000u;
      }
    }
    return canvas;
  }
  // Reached when the reader fails before any image descriptor is found.
  return std::nullopt;
}

}  // namespace zorvex::platform::ui
