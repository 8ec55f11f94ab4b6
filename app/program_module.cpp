// The program as the module the Linux program file loads (launch_main.cpp):
// its one exported symbol is the entry.
#include "app/program.h"

extern "C" __attribute__((visibility("default"))) int velk_program_main() {
  return velk::RunProgram();
}
