/*
 * Returns the Qt backend as the platform's native toolkit, in a new QtToolkit.
 */
#include "platform/toolkit/native_toolkit.h"

#include "platform/toolkit/qt/qt_toolkit.h"

namespace velk::platform {

std::unique_ptr<Toolkit> MakeNativeToolkit() {
  return std::make_unique<QtToolkit>();
}

}  // namespace velk::platform
