// For tests: what the test program runs on. A test that depends on a
// behaviour Wine is known not to share with Windows asks RunningUnderWine()
// and skips itself with the reason beside the call.
#ifndef VELK_PLATFORM_TESTING_HOST_H_
#define VELK_PLATFORM_TESTING_HOST_H_

#include <span>
#include <string_view>

namespace velk::platform {

// A row of a table test whose result Wine is known not to share with
// Windows, and why.
struct KnownWineGap {
  const char* row;
  const char* reason;
};

// True for a Windows program (under Wine or not).
bool RunningOnWindows();

// True for a Windows program that runs under Wine; false on Windows itself
// and on Linux.
bool RunningUnderWine();

// The machine's ANSI code page on Windows (the page the program must not
// depend on); 0 on Linux, which has none.
unsigned MachineAnsiCodePage();

// True when the program runs under Wine and `row` is one of `gaps`; it then
// prints the row and the reason, so that every skipped row shows in the
// test's output.
bool SkippedUnderWine(std::string_view row, std::span<const KnownWineGap> gaps);

}  // namespace velk::platform

#endif  // VELK_PLATFORM_TESTING_HOST_H_
