// Measures what the search does with a page (RegexObject::Create with the
// row pattern, MatchCount, and groups 1, 2 and 4 of every match through
// SubmatchText) over generated result pages, and in the same run Python's
// re doing finditer and the same three groups on the same pages (UTF-8),
// the two taking turns run by run on each page.
// Prints a table of times, then its figures as ratio lines (see
// ratio_reporter.h), each beside its target: rows found / rows on the page,
// Python re / ours, 10 MB / 1 MB time per page kind (the two sizes timed
// again in turns for it, so that both meet the same state of the machine),
// and the good row page (one match spanning a 10 MB line of broken
// fragments) / the normal page.
//
// Usage: regex_bench [--quick] [--only KIND]
// The pages come from make_pages.py beside this file; python3 must be on
// PATH. --quick skips the 10 MB pages; --only keeps the pages of one kind
// (normal, minified, fragments, mixed or goodrow), for profiling one.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/in_turns.h"
#include "bench/ratio_reporter.h"
#include "bench/served_script.h"
#include "platform/automation/automation.h"
#include "platform/regexp/matcher.h"
#include "regex/regex_object.h"
#include "text/codepage.h"
#include "text/extract.h"
#include "text/text.h"

#ifndef VELK_BENCH_SOURCE_DIR
#error "VELK_BENCH_SOURCE_DIR must name the folder of make_pages.py"
#endif

namespace {

// Times are CPU time, so that other processes on a busy machine do not
// count against either side: this process's, since a long page's second
// half is matched on a thread of its own, and the baseline script's one
// thread's.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// The system's row pattern, with the placeholder for its double quotes.
const velk::Text kRowPattern(
    "<tr><td class=#\xD2\xFD\xBA\xC5name#\xD2\xFD\xBA\xC5>(.*?)</td><td "
    "class=#\xD2\xFD\xBA\xC5size#\xD2\xFD\xBA\xC5>(.*?)<(.*?)Detail</a><a "
    "href=#\xD2\xFD\xBA\xC5(.*?)#\xD2\xFD\xBA\xC5 title=");

// Python gets this long for a page before it counts as not finishing.
constexpr int kPythonTimeoutSeconds = 10;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  return output;
}

struct Page {
  Page(std::string label, std::string kind, int size)
      : label(std::move(label)), kind(std::move(kind)), size(size) {}
  std::string label;
  std::string kind;
  int size;
  std::string utf8Path;
  int expectedRows = 0;
  velk::Text text;  // code page 936, as the search hands it over
};

bool MakePage(const std::filesystem::path& dir, Page& page) {
  page.utf8Path = (dir / (page.kind + std::to_string(page.size) + ".html"));
  const std::string script =
      std::string(VELK_BENCH_SOURCE_DIR) + "/make_pages.py";
  const std::string out =
      Run("python3 " + Quote(script) + " --kind " + page.kind + " --size " +
          std::to_string(page.size) + " --out " + Quote(page.utf8Path));
  if (out.empty()) return false;
  page.expectedRows = std::atoi(out.c_str());
  std::ifstream in(page.utf8Path, std::ios::binary);
  std::string utf8((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  page.text = velk::Utf8TextToGbk(velk::Text(std::string_view(utf8)));
  return true;
}

// Keeps `seconds` in `fastest` when it is a time (not -1) and the first or
// a faster one.
void KeepFastest(double& fastest, double seconds) {
  if (seconds >= 0 && (fastest < 0 || seconds < fastest)) fastest = seconds;
}

struct Timing {
  double seconds = -1;  // fastest run; -1 when it did not finish
  int rows = 0;
};

// What the search does with one page, which it hands over to the object.
int SearchRows(velk::Text page, size_t& checksum) {
  velk::RegexObject regex;
  if (!regex.Create(kRowPattern, std::move(page), false, true, true, true)) {
    return -1;
  }
  const int count = regex.MatchCount();
  for (int i = 1; i <= count; ++i) {
    checksum += regex.SubmatchText(i, 1).length();
    checksum += regex.SubmatchText(i, 2).length();
    checksum += regex.SubmatchText(i, 4).length();
  }
  return count;
}

Timing TimeOurs(const velk::Text& page, int repeat) {
  Timing timing;
  size_t checksum = 0;
  for (int i = 0; i < repeat; ++i) {
    // The search moves the page it fetched into the object; the copy that
    // stands for it here is made before the clock starts.
    velk::Text copy = page;
    const double start = CpuSeconds();
    timing.rows = SearchRows(std::move(copy), checksum);
    const double elapsed = CpuSeconds() - start;
    KeepFastest(timing.seconds, elapsed);
  }
  if (checksum == 1) std::puts("");  // keeps the reads from being dropped
  return timing;
}

// The engine alone on the page's UTF-16 form: spans of every match.
Timing TimeEngine(const std::u16string& wide,
                  velk::platform::regexp::EngineChoice choice, int repeat,
                  int& fallbacks) {
  const std::u16string pattern = velk::platform::AnsiToWide(
      velk::ReplaceText(kRowPattern, velk::QuotePlaceholder, velk::Text("\""),
                        std::nullopt, std::nullopt, true)
          .view());
  auto matcher =
      velk::platform::regexp::Matcher::Compile(pattern, true, true, choice);
  Timing timing;
  for (int i = 0; i < repeat; ++i) {
    std::vector<int> spans;
    const double start = CpuSeconds();
    matcher->Execute(wide, true, spans);
    const double elapsed = CpuSeconds() - start;
    KeepFastest(timing.seconds, elapsed);
    timing.rows = static_cast<int>(spans.size() / 10);
  }
  fallbacks = matcher->fallbacks();
  return timing;
}

// Ours and Python's re on one page. One run of Python first, within the
// time limit, tells whether it finishes at all. If it does, the two take
// turns, one run of each with the order swapped every other pair (Python
// kept running, re_baseline.py --serve), so that both meet the same state
// of the machine; each side is the fastest of its runs. If not, ours is
// the fastest of its own runs and Python's time stays unknown (-1).
struct OursAndPython {
  Timing ours;
  Timing python;
};

OursAndPython TimeOursAndPython(const Page& page, int pairs) {
  const std::string script =
      std::string(VELK_BENCH_SOURCE_DIR) + "/re_baseline.py";
  OursAndPython result;
  const std::string once =
      Run("timeout " + std::to_string(kPythonTimeoutSeconds) + " python3 " +
          Quote(script) + " " + Quote(page.utf8Path) + " --repeat 1" +
          " 2>/dev/null");
  double seconds = 0;
  if (std::sscanf(once.c_str(), "rows %d seconds %lf", &result.python.rows,
                  &seconds) != 2) {
    result.ours = TimeOurs(page.text, pairs);
    return result;
  }
  result.python.seconds = seconds;
  velk::bench::ServedScript python(script, {page.utf8Path});
  velk::bench::InTurns(
      pairs,
      [&] {
        const Timing mine = TimeOurs(page.text, 1);
        result.ours.rows = mine.rows;
        KeepFastest(result.ours.seconds, mine.seconds);
        return true;
      },
      [&] {
        if (std::optional<velk::bench::ServedScript::Answer> answer =
                python.Ask()) {
          result.python.rows = answer->rows;
          KeepFastest(result.python.seconds, answer->seconds);
        }
        return true;
      });
  return result;
}

// The 1 MB and 10 MB pages of one kind, timed in turns (one run of each,
// the order swapped every other pair), so that the 10 MB / 1 MB figure
// compares two times taken in the same state of the machine; each is the
// fastest of its runs, -1 when none finished.
struct SizesInTurns {
  double small = -1;
  double large = -1;
};

SizesInTurns TimeSizesInTurns(const velk::Text& small, const velk::Text& large,
                              int pairs) {
  SizesInTurns best;
  velk::bench::InTurns(
      pairs,
      [&] {
        KeepFastest(best.small, TimeOurs(small, 1).seconds);
        return true;
      },
      [&] {
        KeepFastest(best.large, TimeOurs(large, 1).seconds);
        return true;
      });
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // A baseline that ended early must fail its figure, not end the program
  // when a run is asked of it.
  std::signal(SIGPIPE, SIG_IGN);
  bool quick = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--quick") {
      quick = true;
    } else if (argument == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: regex_bench [--quick] [--only KIND]\n");
      return 2;
    }
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "velk_regex_bench";
  std::filesystem::create_directories(dir);

  std::vector<Page> pages = {
      {"normal 1 MB", "normal", 1'000'000},
      {"minified 1 MB", "minified", 1'000'000},
      {"fragments 1 MB", "fragments", 1'000'000},
      {"mixed 1 MB", "mixed", 1'000'000},
  };
  if (!quick) {
    pages.emplace_back("normal 10 MB", "normal", 10'000'000);
    pages.emplace_back("minified 10 MB", "minified", 10'000'000);
    pages.emplace_back("fragments 10 MB", "fragments", 10'000'000);
    pages.emplace_back("mixed 10 MB", "mixed", 10'000'000);
    pages.emplace_back("good row 10 MB", "goodrow", 10'000'000);
  }
  if (!only.empty()) {
    std::erase_if(pages, [&](const Page& page) { return page.kind != only; });
  }
  std::printf("%-16s %6s %6s %10s %10s %10s %9s %10s %s\n", "page", "rows",
              "want", "ours ms", "re ms", "vs re", "engine ms", "RE2 only",
              "fallbacks");
  struct Result {
    const Page* page;
    Timing ours;
    Timing python;
  };
  std::vector<Result> results;
  for (Page& page : pages) {
    if (!MakePage(dir, page)) {
      std::printf("%-16s could not be generated\n", page.label.c_str());
      return 1;
    }
    // The same number of runs for every size, so that the fastest of them
    // is as likely to have missed a busy spell on a large page as on a
    // small one.
    const int repeat = 10;
    const OursAndPython timed = TimeOursAndPython(page, 2 * repeat);
    const Timing mine = timed.ours;
    const Timing python = timed.python;
    const std::u16string wide = velk::platform::AnsiToWide(page.text.view());
    int fallbacks = 0, unused = 0;
    const Timing engine = TimeEngine(
        wide, velk::platform::regexp::EngineChoice::kHybrid, repeat, fallbacks);
    const Timing linear =
        TimeEngine(wide, velk::platform::regexp::EngineChoice::kLinearOnly,
                   repeat, unused);
    char ratio[32];
    char pythonMs[32];
    if (python.seconds > 0) {
      std::snprintf(ratio, sizeof ratio, "%.2fx",
                    python.seconds / mine.seconds);
      std::snprintf(pythonMs, sizeof pythonMs, "%.2f", python.seconds * 1e3);
    } else {
      std::snprintf(ratio, sizeof ratio, ">%.0fx",
                    kPythonTimeoutSeconds / mine.seconds);
      std::snprintf(pythonMs, sizeof pythonMs, ">%d s", kPythonTimeoutSeconds);
    }
    std::printf("%-16s %6d %6d %10.2f %10s %10s %9.2f %10.2f %d\n",
                page.label.c_str(), mine.rows, page.expectedRows,
                mine.seconds * 1e3, pythonMs, ratio, engine.seconds * 1e3,
                linear.seconds * 1e3, fallbacks);
    results.push_back({&page, mine, python});
  }
  std::printf(
      "\nTimes in CPU time (ours: the process's, Python's: its thread's). "
      "ours: Create + MatchCount + SubmatchText "
      "1, 2, 4 per row, fastest of the runs; re: Python finditer + groups 1, "
      "2, 4 on the UTF-8 page; "
      "engine: spans only on UTF-16 (hybrid), RE2 only: the same with the "
      "linear engine alone.\n\n");

  auto find = [&](const std::string& label) -> const Result* {
    for (const Result& result : results) {
      if (result.page->label == label) return &result;
    }
    return nullptr;
  };

  // Each kind's two sizes again, in turns, for their ratio.
  struct SizeRatio {
    std::string kind;
    SizesInTurns times;
  };
  std::vector<SizeRatio> sizeRatios;
  for (const char* kind : {"normal", "minified", "fragments", "mixed"}) {
    const Result* small = find(std::string(kind) + " 1 MB");
    const Result* large = find(std::string(kind) + " 10 MB");
    if (small == nullptr || large == nullptr) continue;
    sizeRatios.push_back(
        {kind, TimeSizesInTurns(small->page->text, large->page->text, 10)});
  }
  if (!sizeRatios.empty()) {
    std::printf("%-16s %10s %10s  (ours, the two sizes timed in turns)\n",
                "kind", "1 MB ms", "10 MB ms");
    for (const SizeRatio& ratio : sizeRatios) {
      std::printf("%-16s %10.2f %10.2f\n", ratio.kind.c_str(),
                  ratio.times.small * 1e3, ratio.times.large * 1e3);
    }
    std::printf("\n");
  }
  for (const Result& result : results) {
    const std::string& kind = result.page->kind;
    const std::string& label = result.page->label;
    velk::bench::PrintRatio(
        "rows found / rows on the page, " + label,
        result.page->expectedRows == 0
            ? (result.ours.rows == 0 ? 1.0 : 0.0)
            : static_cast<double>(result.ours.rows) / result.page->expectedRows,
        "= 1");
    // Python does not finish the fragment pages; the good row page has no
    // target against it.
    if (kind == "goodrow") continue;
    const bool finished = result.python.seconds > 0;
    velk::bench::PrintRatio(
        "Python re / ours, " + label,
        (finished ? result.python.seconds : kPythonTimeoutSeconds) /
            result.ours.seconds,
        kind == "normal" || kind == "minified" ? ">= 3" : ">= 10", !finished);
  }
  for (const SizeRatio& ratio : sizeRatios) {
    velk::bench::PrintRatio("10 MB time / 1 MB time, " + ratio.kind,
                            ratio.times.large / ratio.times.small, "<= 11");
  }
  const Result* goodRow = find("good row 10 MB");
  const Result* normal = find("normal 10 MB");
  if (goodRow != nullptr && normal != nullptr) {
    velk::bench::PrintRatio(
        "10 MB single-line page of broken row fragments ending in one good "
        "row (one match spanning the page) / normal 10 MB page",
        goodRow->ours.seconds / normal->ours.seconds, "<= 4");
  }
  return 0;
}
