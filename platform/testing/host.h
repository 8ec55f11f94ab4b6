// For tests: what the test program runs on. A test that depends on a
// behaviour Wine is known not to share with Windows asks RunningUnderWine()
// and skips itself with the reason beside the call.
#ifndef VELK_PLATFORM_TESTING_HOST_H_
#define VELK_PLATFORM_TESTING_HOST_H_

namespace velk::platform {

// True for a Windows program that runs under Wine; false on Windows itself
// and on Linux.
bool RunningUnderWine();

// The machine's ANSI code page on Windows (the page the program must not
// depend on); 0 on Linux, which has none.
unsigned MachineAnsiCodePage();

}  // namespace velk::platform

#endif  // VELK_PLATFORM_TESTING_HOST_H_
