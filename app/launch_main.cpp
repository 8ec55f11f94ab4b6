// The Linux program file: it runs the program's module, which lies at a
// fixed place relative to this file, the same in the build folder and in
// the installed tree (VELK_PROGRAM_MODULE_FROM_PROGRAM, made by CMake).
// Reading the font configuration begins first and runs while the module's
// libraries load (platform/launch/program_module.h).
#include "platform/launch/program_module.h"

#ifndef VELK_PROGRAM_MODULE_FROM_PROGRAM
#error "VELK_PROGRAM_MODULE_FROM_PROGRAM must name the module's path"
#endif

int main() {
  return velk::platform::RunProgramModule(VELK_PROGRAM_MODULE_FROM_PROGRAM);
}
