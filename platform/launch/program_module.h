// The program started from a module (Linux). The program file itself holds
// only main(): it begins reading the system's font configuration on a
// thread of its own, then loads the module that holds the program, which
// brings in the widget library and everything else the window links, and
// runs the module's entry. Reading the configuration is the longest single
// step before the first window can lay out a text; this way it runs while
// the dynamic linker loads and relocates the widget library, instead of
// after it.
#ifndef VELK_PLATFORM_LAUNCH_PROGRAM_MODULE_H_
#define VELK_PLATFORM_LAUNCH_PROGRAM_MODULE_H_

#include <string>

namespace velk::platform {

// The entry every program module exports, and its type:
//   extern "C" int velk_program_main();
// Its result is the program's exit code.
inline constexpr char kProgramModuleEntry[] = "velk_program_main";
using ProgramModuleEntry = int (*)();

// The function the program file exports for the toolkit in the module
// (found with dlsym, so that a toolkit linked into any other program reads
// the configuration itself): it returns once the reading begun at start-up
// has ended, at once when there is none. Any thread may call it, any number
// of times.
inline constexpr char kAwaitFontConfiguration[] =
    "velk_await_font_configuration";
using AwaitFontConfiguration = void (*)();

// The folder of the running program's file, with its final slash; empty
// when it cannot be read.
std::string ProgramFolder();

// Begins reading the font configuration, loads the module at `path` (a
// relative path is taken from the program's folder) and returns what its
// entry returns. When the module cannot be loaded or lacks the entry, the
// reason goes to standard error and the result is 1. The reading has ended
// by the time this returns.
int RunProgramModule(const std::string& path);

}  // namespace velk::platform

#endif  // VELK_PLATFORM_LAUNCH_PROGRAM_MODULE_H_
