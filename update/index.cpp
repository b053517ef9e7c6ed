/*
 * Writes and checks the signed index text. SignedIndexText lays the body out line by line and
 * appends an Ed25519 detached signature as a trailing comment line. VerifyIndex finds that line,
 * compares the key id, and verifies the signature over every byte before it. Only after that does
 * it hand the body to ParseBody and ParseFileLine, which accept exactly the layout SignedIndexText
 * writes. HashBytes and the hex helpers serve both directions, and each libsodium call is preceded
 * by EnsureSodium.
 */
#include "update/index.h"

#include <sodium.h>

#include <charconv>
#include <cstring>

namespace zorvex::update {
namespace {

constexpr std::string_view kXmlDecl = R"(<?xml version="1.0" encoding="UTF-8"?>)";
constexpr std::string_view kSignaturePrefix = "<!-- ed25519 key=\"";

// sodium_init returns 0 on the first call, 1 when already initialised and -1 on failure, so any
// non-negative result means ready.
bool EnsureSodium() { return sodium_init() >= 0; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::strchr(" \t\r\n", text.front())) text.remove_prefix(1);
  while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.remove_suffix(1);
  return text;
}

// Takes `literal` off the front of text.
bool Eat(std::string_view& text, std::string_view literal) {
  if (text.substr(0, literal.size()) != literal) return false;
  text.remove_prefix(literal.size());
  return true;
}

// Takes the text up to the next '"' (and the quote) off the front.
bool EatQuoted(std::string_view& text, std::string_view* value) {
  size_t end = text.find('"');
  if (end == std::string_view::npos) return false;
  *value = text.substr(0, end);
  text.remove_prefix(end + 1);
  return true;
}

template <typename T>
bool ParseNumber(std::string_view text, T* out) {
  // Ten digits are the most accepted. from_chars also refuses a sign, blanks and values that
  // overflow T, and the end check refuses trailing characters, so "12x" fails.
  if (text.empty() || text.size() > 10) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

// <file name="..." size="..." sha256="..."/>
bool ParseFileLine(std::string_view line, IndexFile* out) {
  std::string_view name, size, hash;
  // Only the exact form SignedIndexText writes is accepted: two spaces of indent, attributes in
  // this order, single spaces, and "/>" closing the line.
  if (!Eat(line, "  <file name=\"") || !EatQuoted(line, &name) || !Eat(line, " size=\"") ||
      !EatQuoted(line, &size) || !Eat(line, " sha256=\"") || !EatQuoted(line, &hash) ||
      line != "/>") {
    return false;
  }
  auto digest = FromHex<32>(hash);
  if (!digest || !ParseNumber(size, &out->size)) return false;
  // Control bytes and XML's special characters are refused here; the file-name rules proper are
  // applied later by CheckIndexFiles.
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '<' || c == '>' || c == '&') return false;
  }
  out->name = std::string(name);
  out->sha256 = *digest;
  return true;
}

bool ParseBody(std::string_view body, UpdateIndex* out, std::string* why) {
  std::vector<std::string_view> lines;
  while (!body.empty()) {
    // Every line must end with '\n'. The body VerifyIndex passes ends with the newline before the
    // signature line, so the last index line satisfies this.
    size_t end = body.find('\n');
    if (end == std::string_view::npos) {
      *why = "the index does not end with a line break";
      return false;
    }
    lines.push_back(body.substr(0, end));
    body.remove_prefix(end + 1);
  }
  // At least the declaration, the opening tag and the closing tag are needed. A signed index with
  // no file lines passes here, and CheckIndexFiles refuses it afterwards.
  if (lines.size() < 3 || lines[0] != kXmlDecl || lines.back() != "</zorvex-update>") {
    *why = "the index is not a data-set index";
    return false;
  }
  std::string_view head = lines[1], version;
  if (!Eat(head, "<zorvex-update version=\"") || !EatQuoted(head, &version) || head != ">" ||
      !ParseNumber(version, &out->version)) {
    *why = "the index has no valid version";
    return false;
  }
  // File entries are the lines between the opening tag and the closing tag; i + 1 in the message
  // below gives the 1-based line number.
  for (size_t i = 2; i + 1 < lines.size(); ++i) {
    IndexFile file;
    if (!ParseFileLine(lines[i], &file)) {
      *why = "line " + std::to_string(i + 1) + " of the index is not a file entry";
      return false;
    }
    out->files.push_back(std::move(file));
  }
  return true;
}

}  // namespace

Sha256 HashBytes(std::span<const uint8_t> bytes) {
  EnsureSodium();
  Sha256 out{};
  crypto_hash_sha256(out.data(), bytes.data(), bytes.size());
  return out;
}

std::string ToHex(std::span<const uint8_t> bytes) {
  // Output is lower-case, two digits per byte: 0xA7 gives "a" from the high nibble 10 and "7" from
  // the low nibble 7.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

template <size_t N>
std::optional<std::array<uint8_t, N>> FromHex(std::string_view text) {
  text = Trim(text);
  if (text.size() != 2 * N) return std::nullopt;
  std::array<uint8_t, N> out{};
  for (size_t i = 0; i < N; ++i) {
    int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "a7", hi is 10 and lo is 7, so the byte is 10 * 16 + 7 = 167.
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return out;
}
// The template is defined in this file, so the sizes callers use (key id 8, hash 32, signature 64)
// are instantiated here.
template std::optional<std::array<uint8_t, 8>> FromHex<8>(std::string_view);
template std::optional<std::array<uint8_t, 32>> FromHex<32>(std::string_view);
template std::optional<std::array<uint8_t, 64>> FromHex<64>(std::string_view);

bool GenerateKeyPair(PublicKey* pub, SecretKey* secret) {
  return EnsureSodium() && crypto_sign_keypair(pub->data(), secret->data()) == 0;
}

PublicKey PublicHalf(const SecretKey& secret) {
  PublicKey pub{};
  crypto_sign_ed25519_sk_to_pk(pub.data(), secret.data());
  return pub;
}

// First 8 bytes as hex, so an id is 16 lower-case characters.
std::string KeyId(const PublicKey& key) { return ToHex(std::span(key).first(8)); }

std::string SignedIndexText(const UpdateIndex& index, const SecretKey& secret) {
  EnsureSodium();
  std::string body = std::string(kXmlDecl) + "\n";
  body += "<zorvex-update version=\"" + std::to_string(index.version) + "\">\n";
  for (const IndexFile& f : index.files) {
    body += "  <file name=\"" + f.name + "\" size=\"" + std::to_string(f.size) + "\" sha256=\"" +
            ToHex(f.sha256) + "\"/>\n";
  }
  body += "</zorvex-update>\n";
  std::array<uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const uint8_t*>(body.data()),
                       body.size(), secret.data());
  // The signature line follows the signed body, which already ends with "\n", so the body is
  // exactly the text before the line.
  return body + std::string(kSignaturePrefix) + KeyId(PublicHalf(secret)) + "\" signature=\"" +
         ToHex(signature) + "\" -->\n";
}

VerifiedIndex VerifyIndex(std::string_view text, const PublicKey& key) {
  VerifiedIndex result;
  // Searching for the prefix after a newline, and taking the last occurrence, means the signature
  // must start its own line and be the final such line.
  size_t at = text.rfind(std::string("\n") + std::string(kSignaturePrefix));
  std::string_view line, keyId, signatureHex;
  if (at != std::string_view::npos) line = text.substr(at + 1);
  if (at == std::string_view::npos || !Eat(line, kSignaturePrefix) || !EatQuoted(line, &keyId) ||
      !Eat(line, " signature=\"") || !EatQuoted(line, &signatureHex) ||
      (line != " -->\n" && line != " -->")) {
    result.check = IndexCheck::NoSignature;
    result.detail = "the index carries no signature";
    return result;
  }
  // The body keeps the newline at `at`, matching what SignedIndexText signed.
  std::string_view body = text.substr(0, at + 1);
  auto signature = FromHex<64>(signatureHex);
  // The key id is compared before anything is verified. It is echoed into the log only when it is
  // 16 hex digits; any other text is reported as "an unnamed key".
  if (keyId != KeyId(key)) {
    result.check = IndexCheck::OtherKey;
    std::string named = FromHex<8>(keyId) ? std::string(keyId) : "an unnamed key";
    result.detail =
        "the index is signed with another key (" + named + ", expected " + KeyId(key) + ")";
    return result;
  }
  // A signature that is not 64 hex bytes counts as a bad signature. Parsing waits until
  // verification succeeds, so no unsigned content is ever read.
  if (!EnsureSodium() || !signature ||
      crypto_sign_verify_detached(signature->data(), reinterpret_cast<const uint8_t*>(body.data()),
                                  body.size(), key.data()) != 0) {
    result.check = IndexCheck::BadSignature;
    result.detail = "the signature of the index does not verify with the publisher's key";
    return result;
  }
  if (!ParseBody(body, &result.index, &result.detail)) {
    result.check = IndexCheck::Malformed;
    return result;
  }
  result.check = IndexCheck::Ok;
  return result;
}

}  // namespace zorvex::update
