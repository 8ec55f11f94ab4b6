// Start-up: the widget library, then the window (whose creation runs
// OnWindowCreated), then the event loop until the window is closed. Nothing
// is read, opened or prepared before the window exists; once it has been
// painted, the internet client is made ready, so that neither the window
// nor the first search waits for its libraries. The program takes no
// arguments.
#include <memory>

#include "app/main_window.h"
#include "app/search_pipeline.h"
#include "platform/inet/inet.h"
#include "platform/shell/shell.h"
#include "platform/toolkit/native_toolkit.h"

int main() {
  std::unique_ptr<velk::platform::Toolkit> toolkit =
      velk::platform::MakeNativeToolkit();
  toolkit->RunAfterFirstPaint([] { velk::platform::PrepareInet(); });
  velk::SearchPipeline search;
  return velk::RunMainWindow(*toolkit, search, [](const velk::Text& text) {
    velk::platform::OpenWithShell(text.view());
  });
}
