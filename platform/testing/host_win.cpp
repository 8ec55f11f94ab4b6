#include <windows.h>

#include <cstdio>

#include "platform/testing/host.h"

namespace velk::platform {

bool RunningOnWindows() { return true; }

bool RunningUnderWine() {
  // Wine's ntdll exports its version; Windows' never does.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr &&
         GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

unsigned MachineAnsiCodePage() { return GetACP(); }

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
