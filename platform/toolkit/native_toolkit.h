// The window toolkit of the platform the program is built for: Qt widgets
// on Linux, the Windows common controls on Windows. Each backend library
// defines MakeNativeToolkit, and the build links the one of its platform,
// so the program's start-up names no backend.
#ifndef VELK_PLATFORM_TOOLKIT_NATIVE_TOOLKIT_H_
#define VELK_PLATFORM_TOOLKIT_NATIVE_TOOLKIT_H_

#include <memory>

#include "platform/toolkit/toolkit.h"

namespace velk::platform {

// A fresh toolkit with no window yet; the widget library is started.
std::unique_ptr<Toolkit> MakeNativeToolkit();

}  // namespace velk::platform

#endif  // VELK_PLATFORM_TOOLKIT_NATIVE_TOOLKIT_H_
