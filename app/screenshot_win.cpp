// Renders the Windows window after a search of the demo site and saves it,
// frame included, as a BMP file:
//   velk-screenshot <code> <out.bmp>
// The demo site's host comes in VELK_DEMO_HOST; tools/windows-screenshot.sh
// runs it under Wine on a private X server beside the site.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_window.h"
#include "app/search_pipeline.h"
#include "platform/toolkit/win32/win32_driver.h"
#include "platform/toolkit/win32/win32_toolkit.h"

int main(int argc, char** argv) {
  const char* host = std::getenv("VELK_DEMO_HOST");
  if (argc != 3 || host == nullptr) {
    std::fprintf(stderr,
                 "usage: VELK_DEMO_HOST=<host:port> %s <code> <out.bmp>\n",
                 argv[0]);
    return 2;
  }
  velk::platform::Win32Toolkit toolkit;
  velk::SearchPipeline search{velk::Text(host)};
  velk::MainWindow window(toolkit, search, [](const velk::Text&) {});
  if (!toolkit.CreateMainWindow(window.Table())) return 1;
  velk::platform::Win32Driver driver(toolkit);
  driver.Type(velk::keywordEdit, argv[1]);
  driver.Click(velk::searchButton);
  // The first row selected, as after a user's click.
  driver.SelectRow(velk::resultList, 0);
  driver.RunFor(300);
  if (!driver.SaveScreenshot(argv[2])) return 1;
  std::printf("%s: %d rows\n", argv[2], toolkit.RowCount(velk::resultList));
  return 0;
}
