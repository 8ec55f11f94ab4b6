#include <windows.h>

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

}  // namespace velk::platform
