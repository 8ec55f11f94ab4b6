// Nothing is read, opened or prepared before the window exists; once it has
// been painted, the internet client is made ready, so that neither the
// window nor the first search waits for its libraries.
#include "app/program.h"

#include <memory>

#include "app/main_window.h"
#include "app/search_pipeline.h"
#include "platform/inet/inet.h"
#include "platform/shell/shell.h"
#include "platform/toolkit/native_toolkit.h"

namespace velk {

int RunProgram() {
  std::unique_ptr<platform::Toolkit> toolkit = platform::MakeNativeToolkit();
  toolkit->RunAfterFirstPaint([] { platform::PrepareInet(); });
  SearchPipeline search;
  return RunMainWindow(*toolkit, search, [](const Text& text) {
    platform::OpenWithShell(text.view());
  });
}

}  // namespace velk
