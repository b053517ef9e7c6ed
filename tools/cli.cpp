#include "tools/cli.h"

#include <iostream>

namespace zorvex::cli {

VerbRegistrar::VerbRegistrar(std::vector<Verb>& table, Verb verb) {
  table.push_back(std::move(verb));
}

int Fail(std::string_view tool, const std::string& message, int code) {
  std::cerr << tool << ": " << message << "\n";
  return code;
}

static void PrintHelp(std::string_view tool, std::string_view about, const std::vector<Verb>& verbs,
                      std::ostream& out) {
  out << "usage: " << tool << " VERB [ARGS...]\n\n" << about << "\n\nverbs:\n";
  size_t width = 0;
  for (const auto& v : verbs) width = std::max(width, v.name.size());
  for (const auto& v : verbs) {
    out << "  " << v.name << std::string(width - v.name.size() + 2, ' ') << v.summary << "\n";
  }
  out << "\n'" << tool << " VERB --help' describes one verb.\n";
}

int RunTool(std::string_view tool, std::string_view about, const std::vector<Verb>& verbs, int argc,
            char** argv) {
  if (argc < 2) {
    PrintHelp(tool, about, verbs, std::cerr);
    return kExitUsage;
  }
  std::string verb = argv[1];
  if (verb == "--help" || verb == "-h" || verb == "help") {
    PrintHelp(tool, about, verbs, std::cout);
    return kExitOk;
  }
  for (const auto& v : verbs) {
    if (v.name == verb) {
      Args args(argv + 2, argv + argc);
      try {
        return v.run(args);
      } catch (const std::exception& e) {
        return Fail(tool, e.what());
      }
    }
  }
  return Fail(tool, "unknown verb '" + verb + "' (see --help)", kExitUsage);
}

bool Options::Take(std::string_view name, std::string* value) {
  for (size_t i = 0; i < args_.size(); ++i) {
    const std::string& a = args_[i];
    if (a == name) {
      if (i + 1 >= args_.size()) return false;
      *value = args_[i + 1];
      args_.erase(args_.begin() + i, args_.begin() + i + 2);
      return true;
    }
    if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
      *value = a.substr(name.size() + 1);
      args_.erase(args_.begin() + i);
      return true;
    }
  }
  return false;
}

bool Options::TakeFlag(std::string_view name) {
  for (size_t i = 0; i < args_.size(); ++i) {
    if (args_[i] == name) {
      args_.erase(args_.begin() + i);
      return true;
    }
  }
  return false;
}

std::string Options::UnknownOption() const {
  for (const auto& a : args_) {
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) return "unknown option '" + a + "'";
  }
  return {};
}

bool WantsHelp(const Args& args) {
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

std::optional<std::vector<uint8_t>> ParseHex(std::string_view text) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    int high = nibble(text[i]), low = nibble(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    i += 2;
  }
  return bytes;
}

std::string Hex(std::span<const uint8_t> bytes, std::string_view separator) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += separator;
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::optional<uint32_t> ParseUnsigned(std::string_view text, uint32_t max) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace zorvex::cli
