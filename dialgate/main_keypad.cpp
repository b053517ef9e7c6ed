// The keypad build of Dialgate.
#include "dialgate/program_main.h"

int main(int argc, char** argv) {
  return zorvex::dialgate::DialgateMain(argc, argv, zorvex::dialgate::Build::Keypad,
                                        "DialgateKeypad");
}
