// The window's cost over the search it shows, on real widgets (offscreen):
//
// - A search of the demo site's 4,000-row page (about 1.2 MB) from the
//   click to the painted final state, against the window-free
//   SearchPipeline doing the same search in the same run. Target: at most
//   1.5 times. The two take turns, search by search, in one process, so
//   that both meet the same state of a machine shared with other work;
//   each figure is the median of its searches.
// - That window-free search against a Python scraper doing the same search
//   (bench/scraper.py) against the same server. Target: Python at least 3
//   times slower.
// - Start-up of the program to its first painted window, against a bare
//   QWidget program's start-up, each a fresh process. Target: at most 1.3
//   times. The two probes are programs of their own:
//   startup_probe_window.cpp runs the program's start-up,
//   startup_probe_bare.cpp shows an empty widget; each ends once its first
//   window is painted. They too take turns, launch by launch (in the order
//   A B B A, so that neither always runs first), and each figure is the
//   median of its launches.
//
// Run: build/benchmarks/window_bench (QT_QPA_PLATFORM is set to offscreen
// when unset).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/search_pipeline.h"
#include "bench/ratio_reporter.h"
#include "platform/inet/testing/http_server.h"
#include "platform/toolkit/qt/qt_driver.h"
#include "platform/toolkit/qt/qt_toolkit.h"

extern char** environ;

namespace {

constexpr char kBigCode[] = "BIG-4000";
constexpr int kBigRows = 4000;

// The demo site's 4,000-row page, served from memory on 127.0.0.1 so that
// the server's own time stays small and steady.
velk::loopback::TestHttpServer* Server() {
  static velk::loopback::TestHttpServer* server =
      []() -> velk::loopback::TestHttpServer* {
    std::string command = std::string("python3 " VELK_DEMO_SERVER " --page ") +
                          kBigCode + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return nullptr;
    std::string page;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      page.append(buffer, n);
    }
    if (pclose(pipe) != 0 || page.empty()) return nullptr;
    auto* s = new velk::loopback::TestHttpServer;
    std::string reply = velk::loopback::HttpResponse(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8", page);
    s->SetHandler([reply](const std::string&) {
      return velk::loopback::Reply{velk::loopback::ReplyStep::Send(reply)};
    });
    return s;
  }();
  return server;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point begin, Clock::time_point end) {
  return std::chrono::duration<double>(end - begin).count();
}

// The median of a non-empty list.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

// The medians of two things timed in turns, in seconds.
struct PairedTimes {
  double first = 0;
  double second = 0;
};

constexpr int kSearchPairs = 50;
constexpr int kWarmUpPairs = 3;

// The window's search and the window-free one, in turns, after a few of
// each to warm up; nothing when a search missed a row. The window is the
// program's, driven by a simulated user; each of its searches ends once
// its final state is painted.
std::optional<PairedTimes> TimeSearches() {
  if (Server() == nullptr || !Server()->ok()) return std::nullopt;
  velk::platform::QtToolkit toolkit;
  velk::SearchPipeline windowSearch{velk::Text(Server()->HostPort())};
  velk::MainWindow window(toolkit, windowSearch, [](const velk::Text&) {});
  toolkit.CreateMainWindow(window.Table());
  velk::platform::QtDriver driver(toolkit);
  driver.Type(velk::keywordEdit, kBigCode);
  toolkit.PumpEvents();
  velk::SearchPipeline pipeline{velk::Text(Server()->HostPort())};

  auto searchInWindow = [&]() {
    driver.Click(velk::searchButton);
    // The final state painted, as the user sees it.
    toolkit.PumpEvents();
    return toolkit.RowCount(velk::resultList) == kBigRows;
  };
  auto searchWithoutWindow = [&]() {
    std::unique_ptr<velk::SearchSteps::Matcher> matcher = pipeline.NewMatcher();
    velk::Text page =
        pipeline.FetchSearchPage(pipeline.BuildSearchUrl(kBigCode));
    std::vector<velk::ResultRow> rows;
    pipeline.ExtractRows(*matcher, page, rows);
    benchmark::DoNotOptimize(rows);
    return rows.size() == kBigRows;
  };

  std::vector<double> inWindow;
  std::vector<double> withoutWindow;
  for (int pair = 0; pair < kWarmUpPairs + kSearchPairs; ++pair) {
    Clock::time_point t0 = Clock::now();
    if (!searchInWindow()) return std::nullopt;
    Clock::time_point t1 = Clock::now();
    if (!searchWithoutWindow()) return std::nullopt;
    Clock::time_point t2 = Clock::now();
    if (pair < kWarmUpPairs) continue;
    inWindow.push_back(Seconds(t0, t1));
    withoutWindow.push_back(Seconds(t1, t2));
  }
  return PairedTimes{Median(inWindow), Median(withoutWindow)};
}

const std::optional<PairedTimes>& Searches() {
  static const std::optional<PairedTimes> times = TimeSearches();
  return times;
}

void BM_PipelineSearch(benchmark::State& state) {
  if (!Searches()) {
    state.SkipWithError("the searches did not all find every row");
    return;
  }
  for (auto _ : state) state.SetIterationTime(Searches()->second);
}

void BM_WindowSearch(benchmark::State& state) {
  if (!Searches()) {
    state.SkipWithError("the searches did not all find every row");
    return;
  }
  for (auto _ : state) state.SetIterationTime(Searches()->first);
}

// The same search by a Python scraper (bench/scraper.py) against the same
// server: its median real time per search, timed inside the script so that
// the interpreter's start-up is not counted.
void BM_PythonScraper(benchmark::State& state) {
  if (Server() == nullptr || !Server()->ok()) {
    state.SkipWithError("no demo page server");
    return;
  }
  const std::string command = std::string("python3 " VELK_SCRAPER " http://") +
                              Server()->HostPort() + "/search/" + kBigCode +
                              "/ --repeat 20";
  FILE* pipe = popen(command.c_str(), "r");
  int rows = -1;
  double seconds = 0;
  if (pipe == nullptr ||
      std::fscanf(pipe, "rows %d seconds %lf", &rows, &seconds) != 2) {
    rows = -1;
  }
  if (pipe != nullptr && pclose(pipe) != 0) rows = -1;
  if (rows != kBigRows || seconds <= 0) {
    state.SkipWithError("the scraper did not find every row");
    return;
  }
  for (auto _ : state) state.SetIterationTime(seconds);
}

// The window's own parts of that search, for finding where its time goes:
// the page through the hidden text box, and the rows into the list.
struct WindowParts {
  WindowParts() : window(toolkit, pipeline, [](const velk::Text&) {}) {
    toolkit.CreateMainWindow(window.Table());
    std::unique_ptr<velk::SearchSteps::Matcher> matcher = pipeline.NewMatcher();
    page = pipeline.FetchSearchPage(pipeline.BuildSearchUrl(kBigCode));
    pipeline.ExtractRows(*matcher, page, rows);
  }
  velk::platform::QtToolkit toolkit;
  velk::SearchPipeline pipeline{velk::Text(Server()->HostPort())};
  velk::MainWindow window;
  velk::Text page;
  std::vector<velk::ResultRow> rows;
};

void BM_WindowPageBuffer(benchmark::State& state) {
  WindowParts parts;
  for (auto _ : state) {
    parts.toolkit.SetControlText(velk::pageBuffer, parts.page.view());
    std::string back = parts.toolkit.ControlText(velk::pageBuffer);
    benchmark::DoNotOptimize(back);
  }
}

void BM_WindowFillRows(benchmark::State& state) {
  WindowParts parts;
  for (auto _ : state) {
    parts.toolkit.ClearRows(velk::resultList);
    for (const velk::ResultRow& r : parts.rows) {
      int row = parts.toolkit.AppendRow(velk::resultList);
      parts.toolkit.SetCellText(velk::resultList, row, 0, r.name.view());
      parts.toolkit.SetCellText(velk::resultList, row, 1, r.size.view());
      parts.toolkit.SetCellText(velk::resultList, row, 2, r.link.view());
    }
  }
}

// Starts a probe program and waits for it to end; its time from the start
// to the end, or nothing when it failed.
std::optional<double> RunProbe(const char* path) {
  char* argv[] = {const_cast<char*>(path), nullptr};
  Clock::time_point begin = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) {
    return std::nullopt;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return Seconds(begin, Clock::now());
}

constexpr int kLaunchPairs = 50;

// The window's start-up and the bare widget's, in turns A B B A, after a
// few of each to warm up; nothing when a probe failed.
std::optional<PairedTimes> TimeStartUps() {
  std::vector<double> window;
  std::vector<double> bare;
  for (int pair = 0; pair < kWarmUpPairs + kLaunchPairs; ++pair) {
    const bool windowFirst = pair % 2 == 0;
    std::optional<double> a =
        RunProbe(windowFirst ? VELK_WINDOW_PROBE : VELK_BARE_PROBE);
    std::optional<double> b =
        RunProbe(windowFirst ? VELK_BARE_PROBE : VELK_WINDOW_PROBE);
    if (!a || !b) return std::nullopt;
    if (pair < kWarmUpPairs) continue;
    window.push_back(windowFirst ? *a : *b);
    bare.push_back(windowFirst ? *b : *a);
  }
  return PairedTimes{Median(window), Median(bare)};
}

const std::optional<PairedTimes>& StartUps() {
  static const std::optional<PairedTimes> times = TimeStartUps();
  return times;
}

void BM_StartUpWindow(benchmark::State& state) {
  if (!StartUps()) {
    state.SkipWithError("a probe failed");
    return;
  }
  for (auto _ : state) state.SetIterationTime(StartUps()->first);
}
void BM_StartUpBareWidget(benchmark::State& state) {
  if (!StartUps()) {
    state.SkipWithError("a probe failed");
    return;
  }
  for (auto _ : state) state.SetIterationTime(StartUps()->second);
}

}  // namespace

BENCHMARK(BM_PipelineSearch)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_PythonScraper)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_WindowSearch)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_WindowPageBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFillRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_StartUpBareWidget)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return velk::bench::RunWithRatios(
      argc, argv,
      {{"window search / pipeline search",
        "BM_WindowSearch/iterations:1/manual_time",
        "BM_PipelineSearch/iterations:1/manual_time", "<= 1.5"},
       {"Python scraper / the whole search without the window (fetch, "
        "conversion, rows of the 4,000-row demo page)",
        "BM_PythonScraper/iterations:1/manual_time",
        "BM_PipelineSearch/iterations:1/manual_time", ">= 3"},
       {"the hidden text box (page set and read back) / pipeline search",
        "BM_WindowPageBuffer", "BM_PipelineSearch/iterations:1/manual_time",
        "none, for reference"},
       {"filling the list (4,000 rows) / pipeline search", "BM_WindowFillRows",
        "BM_PipelineSearch/iterations:1/manual_time", "none, for reference"},
       {"start-up / bare QWidget start-up",
        "BM_StartUpWindow/iterations:1/manual_time",
        "BM_StartUpBareWidget/iterations:1/manual_time", "<= 1.3"}});
}
