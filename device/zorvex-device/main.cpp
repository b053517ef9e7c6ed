// zorvex-device: create, inspect and drive an emulated Zorvex phone.
#include "device/zorvex-device/verbs.h"

namespace zorvex::device_tool {
std::vector<cli::Verb>& Verbs() {
  static std::vector<cli::Verb> verbs;
  return verbs;
}
}  // namespace zorvex::device_tool

int main(int argc, char** argv) {
  using namespace zorvex::device_tool;
  return zorvex::cli::RunTool(kTool,
                              "Create, inspect and drive an emulated Zorvex phone. The device is "
                              "the directory named by ZORVEX_DEVICE.",
                              Verbs(), argc, argv);
}
