// The recording toolkit against the toolkit contract.
#include "platform/toolkit/recording_toolkit.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/toolkit/toolkit_contract_test.h"

namespace velk::platform {
namespace {

// The test's user acts through the recording toolkit's queue.
struct RecordingBackend {
  Toolkit& toolkit() { return recording; }
  std::string PartText(ControlId bar, int part) {
    return recording.PartTextOf(bar, part);
  }
  void QueueClick(ControlId button) { recording.QueueClick(button); }
  void PressCloseBox() { recording.QueueClose(); }
  void SelectRow(ControlId list, int row) { recording.SelectRow(list, row); }
  void LetPeriodPassUnhandled(ControlId timer, int) {
    recording.QueueElapse(timer);
  }

  RecordingToolkit recording;
};

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Recording, ToolkitContract,
                               ::testing::Types<RecordingBackend>);
}  // namespace contract

}  // namespace velk::platform
