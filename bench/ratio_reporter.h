// Runs the registered Google Benchmark cases and, after the usual table,
// prints each named ratio of two cases measured in the same run:
//   ratio <name>: <value> (target <comparison>)
// A ratio is time(numerator) / time(denominator), both real time per
// iteration, or both CPU time of the process for a ratio that asks for it:
// single-threaded computations on a machine shared with other builds, whose
// real time is mostly the scheduler's.
#ifndef VELK_BENCH_RATIO_REPORTER_H_
#define VELK_BENCH_RATIO_REPORTER_H_

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velk::bench {

struct Ratio {
  std::string name;         // what the ratio says, e.g. "FindText / memmem"
  std::string numerator;    // benchmark name
  std::string denominator;  // benchmark name
  std::string target;       // e.g. "<= 4.0", printed beside the value
  bool cpuTime = false;     // compare CPU time instead of real time
};

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        const std::string name = run.run_name.str();
        if (run.run_type == Run::RT_Iteration && seconds_.count(name) &&
            hasMedian_.count(name)) {
          continue;
        }
        if (run.aggregate_name == "median") hasMedian_[name] = true;
        seconds_[name] = run.GetAdjustedRealTime();
        cpuSeconds_[name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& seconds() const { return seconds_; }
  const std::map<std::string, double>& cpuSeconds() const {
    return cpuSeconds_;
  }

 private:
  std::map<std::string, double> seconds_;
  std::map<std::string, double> cpuSeconds_;
  std::map<std::string, bool> hasMedian_;
};

// Prints one ratio line, the format bench/run collects:
//   ratio <name>: <value> (target <target>)
// With `lowerBound` the value is printed as "> <value>": the numerator did
// not finish and the ratio is at least that.
inline void PrintRatio(const std::string& name, double value,
                       const std::string& target, bool lowerBound = false) {
  std::printf("ratio %s: %s%.3f (target %s)\n", name.c_str(),
              lowerBound ? "> " : "", value, target.c_str());
}

// Runs every registered benchmark, then prints the ratios. Returns 0.
inline int RunWithRatios(int argc, char** argv,
                         const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const Ratio& ratio : ratios) {
    const std::map<std::string, double>& times =
        ratio.cpuTime ? reporter.cpuSeconds() : reporter.seconds();
    auto num = times.find(ratio.numerator);
    auto den = times.find(ratio.denominator);
    if (num == times.end() || den == times.end() || den->second <= 0) {
      std::printf("ratio %s: not measured\n", ratio.name.c_str());
      continue;
    }
    PrintRatio(ratio.name, num->second / den->second,
               ratio.cpuTime ? ratio.target + "; CPU time" : ratio.target);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace velk::bench

#endif  // VELK_BENCH_RATIO_REPORTER_H_
