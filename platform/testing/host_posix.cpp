/*
 * Outside Windows the answers are fixed: not Windows, not Wine, and no ANSI code page.
 */
#include "platform/testing/host.h"

namespace velk::platform {

bool RunningOnWindows() { return false; }

bool RunningUnderWine() { return false; }

unsigned MachineAnsiCodePage() { return 0; }

}  // namespace velk::platform
