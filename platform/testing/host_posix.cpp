#include <cstdio>

#include "platform/testing/host.h"

namespace velk::platform {

bool RunningOnWindows() { return false; }

bool RunningUnderWine() { return false; }

unsigned MachineAnsiCodePage() { return 0; }

bool SkippedUnderWine(std::string_view row,
                      std::span<const KnownWineGap> gaps) {
  if (!RunningUnderWine()) return false;
  for (const KnownWineGap& gap : gaps) {
    if (row == gap.row) {
      std::printf("[ SKIPPED  ] row \"%s\" under Wine: %s\n", gap.row,
                  gap.reason);
      return true;
    }
  }
  return false;
}

}  // namespace velk::platform
