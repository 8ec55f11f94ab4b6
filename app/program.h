// The program: the widget library, then the window (whose creation runs
// OnWindowCreated), then the event loop until the window is closed. The
// Windows program's main() runs it; on Linux it is the entry of the module
// the program file loads (launch_main.cpp).
#ifndef VELK_APP_PROGRAM_H_
#define VELK_APP_PROGRAM_H_

namespace velk {

// Runs the program to its end; returns its exit code. It takes no
// arguments.
int RunProgram();

}  // namespace velk

#endif  // VELK_APP_PROGRAM_H_
