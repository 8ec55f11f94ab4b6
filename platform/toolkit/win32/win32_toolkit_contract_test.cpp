// The Windows toolkit against the toolkit contract, on the real controls.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/toolkit/toolkit_contract_test.h"
#include "platform/toolkit/win32/win32_driver.h"
#include "platform/toolkit/win32/win32_toolkit.h"

namespace velk::platform {
namespace {

// The test's user acts through the controls' messages, as the driver does.
struct Win32Backend {
  Toolkit& toolkit() { return tk; }
  std::string PartText(ControlId bar, int part) {
    return driver.PartText(bar, part);
  }
  void QueueClick(ControlId button) { driver.PostClick(button); }
  void PressCloseBox() { driver.Close(); }
  void SelectRow(ControlId list, int row) { driver.SelectRow(list, row); }
  // A few periods, to be sure at least one has passed.
  void LetPeriodPassUnhandled(ControlId, int milliseconds) {
    Sleep(static_cast<DWORD>(3 * milliseconds));
  }

  Win32Toolkit tk;
  Win32Driver driver{tk};
};

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ToolkitContract,
                               ::testing::Types<Win32Backend>);
}  // namespace contract

}  // namespace velk::platform
