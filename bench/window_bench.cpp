// The window's cost over the search it shows, on real widgets (offscreen):
//
// - A search of the demo site's 4,000-row page (about 1.2 MB) from the
//   click to the painted final state, against the window-free
//   SearchPipeline doing the same search in the same run. Target: at most
//   1.5 times. The two take turns, search by search, in one process (each
//   going first in every other pair), so that both meet the same state of
//   a machine shared with other work; each figure is the median of its
//   searches.
// - That window-free search against a Python scraper doing the same search
//   (bench/scraper.py) against the same server. Target: Python at least 3
//   times slower. The scraper stays running and takes turns with a
//   window-free search of its own in the same way, timing its searches
//   itself so that neither its start-up nor the exchange with it counts.
// - Start-up of the program to its first painted window, against a bare
//   QWidget program's start-up, each a fresh process. Target: at most 1.3
//   times. The two probes are programs of their own:
//   startup_probe_window.cpp runs the program's start-up,
//   startup_probe_bare.cpp shows an empty widget; each ends once its first
//   window is painted. They too take turns, launch by launch, and each
//   figure is the median of its launches.
//
// Run: build/benchmarks/window_bench (QT_QPA_PLATFORM is set to offscreen
// when unset).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/search_pipeline.h"
#include "bench/in_turns.h"
#include "bench/ratio_reporter.h"
#include "bench/served_script.h"
#include "platform/inet/testing/http_server.h"
#include "platform/toolkit/qt/qt_driver.h"
#include "platform/toolkit/qt/qt_toolkit.h"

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

constexpr int kWarmUpPairs = 3;

// Times `first` and `second` in turns (bench/in_turns.h), `pairs` times
// each after a few pairs to warm up, and gives the median of each. Each
// returns its time in seconds, or nothing when it went wrong, and then so
// does this.
template <typename First, typename Second>
std::optional<PairedTimes> InTurns(int pairs, First first, Second second) {
  std::vector<double> firstTimes;
  std::vector<double> secondTimes;
  auto recorded = [](auto& run, std::vector<double>& times) {
    return [&run, &times] {
      std::optional<double> seconds = run();
      if (seconds) times.push_back(*seconds);
      return seconds.has_value();
    };
  };
  if (!velk::bench::InTurns(kWarmUpPairs + pairs, recorded(first, firstTimes),
                            recorded(second, secondTimes))) {
    return std::nullopt;
  }
  firstTimes.erase(firstTimes.begin(), firstTimes.begin() + kWarmUpPairs);
  secondTimes.erase(secondTimes.begin(), secondTimes.begin() + kWarmUpPairs);
  return PairedTimes{Median(firstTimes), Median(secondTimes)};
}

// The real time `run` takes, or nothing when it returns false.
template <typename Run>
std::optional<double> Timed(Run run) {
  Clock::time_point start = Clock::now();
  if (!run()) return std::nullopt;
  return Seconds(start, Clock::now());
}

constexpr int kSearchPairs = 50;

// The window-free search of the 4,000-row page; false when it missed a
// row. The page is handed over as the window's search hands it over, moved
// into the matcher, which reads each row for the sink as it goes; the
// window's search adds the text box and the list to these same steps.
bool SearchWithoutWindow(velk::SearchPipeline& pipeline) {
  std::unique_ptr<velk::SearchSteps::Matcher> matcher = pipeline.NewMatcher();
  velk::Text page = pipeline.FetchSearchPage(pipeline.BuildSearchUrl(kBigCode));
  std::vector<velk::ResultRow> rows;
  pipeline.ExtractRowsTo(
      *matcher, std::move(page),
      [&rows](velk::ResultRow& row) { rows.push_back(std::move(row)); });
  benchmark::DoNotOptimize(rows);
  return rows.size() == kBigRows;
}

// The window's search (first) and the window-free one (second), in turns.
// The window is the program's, driven by a simulated user; each of its
// searches ends once its final state is painted.
std::optional<PairedTimes> TimeWindowSearches() {
  if (Server() == nullptr || !Server()->ok()) return std::nullopt;
  velk::platform::QtToolkit toolkit;
  velk::SearchPipeline windowSearch{velk::Text(Server()->HostPort())};
  velk::MainWindow window(toolkit, windowSearch, [](const velk::Text&) {});
  toolkit.CreateMainWindow(window.Table());
  velk::platform::QtDriver driver(toolkit);
  driver.Type(velk::keywordEdit, kBigCode);
  toolkit.PumpEvents();
  velk::SearchPipeline pipeline{velk::Text(Server()->HostPort())};
  return InTurns(
      kSearchPairs,
      [&] {
        return Timed([&] {
          driver.Click(velk::searchButton);
          // The final state painted, as the user sees it.
          toolkit.PumpEvents();
          return toolkit.RowCount(velk::resultList) == kBigRows;
        });
      },
      [&] { return Timed([&] { return SearchWithoutWindow(pipeline); }); });
}

// The scraper's search (first) and the window-free one (second), in turns.
std::optional<PairedTimes> TimeScraperSearches() {
  if (Server() == nullptr || !Server()->ok()) return std::nullopt;
  velk::bench::ServedScript scraper(
      VELK_SCRAPER, {std::string("http://") + Server()->HostPort() +
                     "/search/" + kBigCode + "/"});
  velk::SearchPipeline pipeline{velk::Text(Server()->HostPort())};
  return InTurns(
      kSearchPairs,
      [&]() -> std::optional<double> {
        std::optional<velk::bench::ServedScript::Answer> answer = scraper.Ask();
        if (!answer || answer->rows != kBigRows) return std::nullopt;
        return answer->seconds;
      },
      [&] { return Timed([&] { return SearchWithoutWindow(pipeline); }); });
}

const std::optional<PairedTimes>& WindowSearches() {
  static const std::optional<PairedTimes> times = TimeWindowSearches();
  return times;
}

const std::optional<PairedTimes>& ScraperSearches() {
  static const std::optional<PairedTimes> times = TimeScraperSearches();
  return times;
}

// Reports one side of two timed in turns as a benchmark's time.
void ReportSide(benchmark::State& state,
                const std::optional<PairedTimes>& times,
                double PairedTimes::*side, const char* failure) {
  if (!times) {
    state.SkipWithError(failure);
    return;
  }
  for (auto _ : state) state.SetIterationTime((*times).*side);
}

constexpr char kMissedRows[] = "a search did not find every row";

void BM_WindowSearch(benchmark::State& state) {
  ReportSide(state, WindowSearches(), &PairedTimes::first, kMissedRows);
}
void BM_PipelineSearch(benchmark::State& state) {
  ReportSide(state, WindowSearches(), &PairedTimes::second, kMissedRows);
}
// The same search by the Python scraper, and the window-free search timed
// in turns with it.
void BM_PythonScraper(benchmark::State& state) {
  ReportSide(state, ScraperSearches(), &PairedTimes::first, kMissedRows);
}
void BM_PipelineSearchBesideScraper(benchmark::State& state) {
  ReportSide(state, ScraperSearches(), &PairedTimes::second, kMissedRows);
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

// The window's start-up (first) and the bare widget's (second), in turns.
std::optional<PairedTimes> TimeStartUps() {
  return InTurns(
      kLaunchPairs, [] { return RunProbe(VELK_WINDOW_PROBE); },
      [] { return RunProbe(VELK_BARE_PROBE); });
}

const std::optional<PairedTimes>& StartUps() {
  static const std::optional<PairedTimes> times = TimeStartUps();
  return times;
}

void BM_StartUpWindow(benchmark::State& state) {
  ReportSide(state, StartUps(), &PairedTimes::first, "a probe failed");
}
void BM_StartUpBareWidget(benchmark::State& state) {
  ReportSide(state, StartUps(), &PairedTimes::second, "a probe failed");
}

}  // namespace

BENCHMARK(BM_WindowSearch)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_PipelineSearch)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_PythonScraper)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_PipelineSearchBesideScraper)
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
  // A scraper that ended early must fail its figure, not end the program
  // when a search is asked of it.
  std::signal(SIGPIPE, SIG_IGN);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return velk::bench::RunWithRatios(
      argc, argv,
      {{"window search / pipeline search",
        "BM_WindowSearch/iterations:1/manual_time",
        "BM_PipelineSearch/iterations:1/manual_time", "<= 1.5"},
       {"Python scraper / the whole search without the window (fetch, "
        "conversion, rows of the 4,000-row demo page)",
        "BM_PythonScraper/iterations:1/manual_time",
        "BM_PipelineSearchBesideScraper/iterations:1/manual_time", ">= 3"},
       {"the hidden text box (page set and read back) / pipeline search",
        "BM_WindowPageBuffer", "BM_PipelineSearch/iterations:1/manual_time",
        "none, for reference"},
       {"filling the list (4,000 rows) / pipeline search", "BM_WindowFillRows",
        "BM_PipelineSearch/iterations:1/manual_time", "none, for reference"},
       {"start-up / bare QWidget start-up",
        "BM_StartUpWindow/iterations:1/manual_time",
        "BM_StartUpBareWidget/iterations:1/manual_time", "<= 1.3"}});
}
