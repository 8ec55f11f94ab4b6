// The program's start-up (app/main.cpp) up to its first painted window, for
// window_bench's start-up figure: it links what the program links and ends
// once the window is painted, instead of running the event loop.
#include "app/main_window.h"
#include "app/search_pipeline.h"
#include "platform/shell/shell.h"
#include "platform/toolkit/qt/qt_toolkit.h"

int main() {
  velk::platform::QtToolkit toolkit;
  velk::SearchPipeline search;
  velk::MainWindow window(toolkit, search, [](const velk::Text& text) {
    velk::platform::OpenWithShell(text.view());
  });
  if (!toolkit.CreateMainWindow(window.Table())) return 1;
  toolkit.PumpEvents();
  return 0;
}
