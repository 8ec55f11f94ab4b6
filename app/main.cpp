// Start-up: the widget library, then the window (whose creation runs
// OnWindowCreated), then the event loop until the window is closed. Nothing
// is read, opened or prepared before the window exists; the program takes
// no arguments.
#include <memory>

#include "app/main_window.h"
#include "app/search_pipeline.h"
#include "platform/shell/shell.h"
#include "platform/toolkit/native_toolkit.h"

int main() {
  std::unique_ptr<velk::platform::Toolkit> toolkit =
      velk::platform::MakeNativeToolkit();
  velk::SearchPipeline search;
  return velk::RunMainWindow(*toolkit, search, [](const velk::Text& text) {
    velk::platform::OpenWithShell(text.view());
  });
}
