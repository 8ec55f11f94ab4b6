// The parts of the test host that are the same on every platform.
#include "platform/testing/host.h"

#include <cstdio>

namespace velk::platform {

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
