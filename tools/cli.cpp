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

static void PrintHelp(std::string_view tool, std::string_view about,
                      const std::vector<Verb>& verbs, std::ostream& out) {
  out << "usage: " << tool << " VERB [ARGS...]\n\n" << about << "\n\nverbs:\n";
  size_t width = 0;
  for (const auto& v : verbs) width = std::max(width, v.name.size());
  for (const auto& v : verbs) {
    out << "  " << v.name << std::string(width - v.name.size() + 2, ' ') << v.summary << "\n";
  }
  out << "\n'" << tool << " VERB --help' describes one verb.\n";
}

int RunTool(std::string_view tool, std::string_view about, const std::vector<Verb>& verbs,
            int argc, char** argv) {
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

}  // namespace zorvex::cli
