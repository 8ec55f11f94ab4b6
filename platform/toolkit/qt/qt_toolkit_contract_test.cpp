// The Qt toolkit against the toolkit contract, on real widgets (offscreen).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/toolkit/qt/qt_driver.h"
#include "platform/toolkit/qt/qt_toolkit.h"
#include "platform/toolkit/toolkit_contract_test.h"

namespace velk::platform {
namespace {

// The test's user acts through the widgets, as the test driver does.
struct QtBackend {
  Toolkit& toolkit() { return qt; }
  std::string PartText(ControlId bar, int part) {
    return driver.PartText(bar, part);
  }
  void QueueClick(ControlId button) { driver.PostClick(button); }
  void PressCloseBox() { driver.Close(); }
  void SelectRow(ControlId list, int row) { driver.ClickRow(list, row); }
  // A few periods, to be sure at least one has passed.
  void LetPeriodPassUnhandled(ControlId, int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * milliseconds));
  }

  QtToolkit qt;
  QtDriver driver{qt};
};

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, ToolkitContract,
                               ::testing::Types<QtBackend>);
}  // namespace contract

}  // namespace velk::platform
