// zorvex-data: table files, the user's stores and dialing rules from the command line.
#include "tools/zorvex-data/verbs.h"

namespace zorvex::data_tool {
std::vector<cli::Verb>& Verbs() {
  static std::vector<cli::Verb> verbs;
  return verbs;
}
}  // namespace zorvex::data_tool

int main(int argc, char** argv) {
  using namespace zorvex::data_tool;
  return zorvex::cli::RunTool(
      kTool, "Table files, the user's stores and dialing rules of a Zorvex device.", Verbs(), argc,
      argv);
}
