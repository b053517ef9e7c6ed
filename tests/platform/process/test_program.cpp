// A tiny device program for the process tests. Its whole command line is argv[1]:
//   "exit N"  ends with code N
//   "sleep"   waits until it is killed
//   anything else: writes argc, every argv entry and ZORVEX_DEVICE, one per line, to
//   $ZORVEX_DEVICE/args.out and ends with 0.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  std::string line = argc > 1 ? argv[1] : "";
  if (line.rfind("exit ", 0) == 0) return std::atoi(line.c_str() + 5);
  if (line == "sleep") {
    while (true) pause();
  }
  const char* device = std::getenv("ZORVEX_DEVICE");
  if (!device) return 99;
  std::ofstream out(std::string(device) + "/args.out");
  out << argc << "\n";
  for (int i = 0; i < argc; ++i) out << argv[i] << "\n";
  out << device << "\n";
  return 0;
}
