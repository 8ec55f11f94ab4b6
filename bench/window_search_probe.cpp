// Times the window's search on the platform's own toolkit, the same source
// for the Linux and the Windows build (bench/windows_window_bench.sh runs
// both in one run):
//   window_search_probe <host:port> <code> [runs]
// Each run makes a fresh window, types the code through the toolkit and
// runs the search button's handler to its end: fetch, page buffer, match,
// rows in the list, final state. Prints one line per run, with the time of
// the fetch and of the match apart from the rest (the window's own work),
// and then
//   fastest <ms> ms, <rows> rows
// (wall-clock time: under Wine there is no comparable CPU clock).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/search_pipeline.h"
#include "platform/toolkit/native_toolkit.h"

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now() - start)
      .count();
}

// The real pipeline, with the time of its fetch and its match noted.
class TimedSearch : public velk::SearchSteps {
 public:
  explicit TimedSearch(const char* host) : inner_{velk::Text(host)} {}
  std::unique_ptr<Matcher> NewMatcher() override { return inner_.NewMatcher(); }
  velk::Text BuildSearchUrl(const velk::Text& keyword) override {
    return inner_.BuildSearchUrl(keyword);
  }
  velk::Text FetchSearchPage(const velk::Text& url) override {
    auto start = std::chrono::steady_clock::now();
    velk::Text page = inner_.FetchSearchPage(url);
    fetchMs = MillisecondsSince(start);
    return page;
  }
  velk::SearchOutcome ExtractRows(Matcher& matcher, const velk::Text& page,
                                  std::vector<velk::ResultRow>& rows) override {
    auto start = std::chrono::steady_clock::now();
    velk::SearchOutcome outcome = inner_.ExtractRows(matcher, page, rows);
    matchMs = MillisecondsSince(start);
    return outcome;
  }
  double fetchMs = 0;
  double matchMs = 0;

 private:
  velk::SearchPipeline inner_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <host:port> <code> [runs]\n", argv[0]);
    return 2;
  }
  int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  double fastest = -1;
  int rows = -1;
  for (int run = 0; run < runs; ++run) {
    std::unique_ptr<velk::platform::Toolkit> toolkit =
        velk::platform::MakeNativeToolkit();
    TimedSearch search(argv[1]);
    velk::MainWindow window(*toolkit, search, [](const velk::Text&) {});
    if (!toolkit->CreateMainWindow(window.Table())) return 1;
    toolkit->PumpEvents();
    toolkit->SetControlText(velk::keywordEdit, argv[2]);
    auto start = std::chrono::steady_clock::now();
    window.OnSearchClicked();
    toolkit->PumpEvents();
    double ms = MillisecondsSince(start);
    rows = toolkit->RowCount(velk::resultList);
    std::printf(
        "run %d: %.1f ms (fetch %.1f, match %.1f, window %.1f), %d rows\n",
        run + 1, ms, search.fetchMs, search.matchMs,
        ms - search.fetchMs - search.matchMs, rows);
    std::fflush(stdout);
    if (fastest < 0 || ms < fastest) fastest = ms;
  }
  std::printf("fastest %.1f ms, %d rows\n", fastest, rows);
  return 0;
}
