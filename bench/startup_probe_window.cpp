// The program's start-up (app/program.cpp) up to its first painted window,
// for window_bench's start-up figure. It is started as the program is: a
// program file built from the program's own (app/launch_main.cpp) loads
// this module, which links what the program's module links, and runs its
// entry; the entry ends once the window is painted, instead of running the
// event loop.
#include "app/main_window.h"
#include "app/search_pipeline.h"
#include "platform/shell/shell.h"
#include "platform/toolkit/qt/qt_toolkit.h"

extern "C" __attribute__((visibility("default"))) int velk_program_main() {
  velk::platform::QtToolkit toolkit;
  velk::SearchPipeline search;
  velk::MainWindow window(toolkit, search, [](const velk::Text& text) {
    velk::platform::OpenWithShell(text.view());
  });
  if (!toolkit.CreateMainWindow(window.Table())) return 1;
  toolkit.PumpEvents();
  return 0;
}
