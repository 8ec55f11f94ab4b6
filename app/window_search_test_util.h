// The window's search on a real toolkit for each outcome (rows of a UTF-8
// page and of a native 936 page, no rows, an unreachable host, a pattern
// the engine cannot run): the rows, the count, the state, the progress bar
// and the timer the user is left with. The Qt and the Win32 window tests
// run it with their own toolkit and driver.
#ifndef VELK_APP_WINDOW_SEARCH_TEST_UTIL_H_
#define VELK_APP_WINDOW_SEARCH_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <optional>

#include "app/main_window.h"
#include "app/search_pipeline.h"
#include "app/window_texts_test_util.h"
#include "text/text.h"

namespace velk {

// `demoHost` serves the demo site's pages; nothing listens on
// `refusingHost`.
template <typename WindowToolkit, typename WindowDriver>
void ExpectEachSearchOutcome(const Text& demoHost, const Text& refusingHost) {
  struct Case {
    const char* name;
    Text host;
    Text pattern;
    const char* keyword;
    int rows;
    const char* state;
    int progress;
  };
  const Case kCases[] = {
      {"three rows, UTF-8 page", demoHost, RowPattern, "ABC-123", 3,
       expected::kStateDone, 100},
      {"native 936 page", demoHost, RowPattern, "GBK-936", 2,
       expected::kStateDone, 100},
      {"no rows", demoHost, RowPattern, "NONE-000", 0, expected::kStateNothing,
       0},
      {"unreachable host", refusingHost, RowPattern, "ABC-123", 0,
       expected::kStateNothing, 0},
      {"pattern the engine cannot run", demoHost, "<tr>(", "ABC-123", 0,
       expected::kStateFailed, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WindowToolkit toolkit;
    SearchPipeline search(c.host, c.pattern);
    MainWindow window(toolkit, search, [](const Text&) {});
    ASSERT_TRUE(toolkit.CreateMainWindow(window.Table()));
    WindowDriver driver(toolkit);
    // Rows of an earlier search that must go.
    driver.Type(keywordEdit, "ABC-123");
    driver.Click(searchButton);
    driver.Type(keywordEdit, c.keyword);
    driver.Click(searchButton);

    EXPECT_EQ(toolkit.RowCount(resultList), c.rows);
    EXPECT_EQ(driver.PartText(statusBar, 0),
              ConcatText(expected::kCountPrefix, NumberToText(c.rows)).str());
    EXPECT_EQ(driver.PartText(statusBar, 1), c.state);
    EXPECT_EQ(driver.PartText(statusBar, 2), expected::kProgressPart);
    EXPECT_EQ(driver.ShownProgress(progressBar), c.progress);
    EXPECT_FALSE(driver.TimerRunning(progressTimer));
    for (int row = 0; row < c.rows; ++row) {
      Text name(toolkit.CellText(resultList, row, 0));
      Text link(toolkit.CellText(resultList, row, 2));
      EXPECT_EQ(TextLeft(name, TextLength(c.keyword)), Text(c.keyword));
      // No character was lost on the way to the list and back.
      EXPECT_EQ(FindText(name, "?", std::nullopt, false), -1) << name;
      EXPECT_FALSE(toolkit.CellText(resultList, row, 1).empty());
      EXPECT_EQ(TextLeft(link, 20), Text("magnet:?xt=urn:btih:"));
    }
  }
}

}  // namespace velk

#endif  // VELK_APP_WINDOW_SEARCH_TEST_UTIL_H_
