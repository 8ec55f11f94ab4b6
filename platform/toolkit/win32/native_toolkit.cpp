/*
 * Supplies the Win32 backend as the native toolkit, owned by the caller.
 */
#include "platform/toolkit/native_toolkit.h"

#include "platform/toolkit/win32/win32_toolkit.h"

namespace velk::platform {

std::unique_ptr<Toolkit> MakeNativeToolkit() {
  return std::make_unique<Win32Toolkit>();
}

}  // namespace velk::platform
