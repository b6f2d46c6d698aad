// What the benchmarks that measure us beside a peer share: a console report
// that ends with a table of ratios. Each row divides one benchmark's figure
// by another's (ours by the peer's), or gives one figure alone against a
// limit in nanoseconds. The figure of a benchmark is the median of its
// repetitions when it has some (--benchmark_repetitions), else its one run:
// a counter given by name (a rate inverted into seconds, e.g. per particle),
// else the CPU time per iteration.
//
// A run that does not meet a goal is marked in the table; the main function
// returns non-zero when any row is over its goal or a benchmark failed, so a
// script can tell.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Bench {

struct eRow {
  std::string label;
  std::string ours;
  std::string peer;  // empty: `goal` is a limit in nanoseconds
  double goal = 0;
};

class eSideBySide : public benchmark::ConsoleReporter {
 public:
  // `counter`: the counter that holds the figure (in seconds per unit, so a
  // rate inverted); empty: the CPU time per iteration.
  eSideBySide(std::vector<eRow> rows, std::string counter) : rows_(std::move(rows)), counter_(std::move(counter)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      if (run.error_occurred) {
        failed_ = true;
        continue;
      }
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      eFigure& figure = figures_[name];
      if (figure.median && !median) continue;
      figure.median = median;
      if (counter_.empty()) {
        figure.nanoseconds = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      } else if (const auto found = run.counters.find(counter_); found != run.counters.end()) {
        figure.nanoseconds = found->second.value * 1e9;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %12s %12s %8s %6s\n", "", "ours ns", "peer ns", "ratio", "goal");
    for (const eRow& row : rows_) {
      const auto ours = figures_.find(row.ours);
      const auto peer = figures_.find(row.peer);
      if (ours == figures_.end() || (!row.peer.empty() && peer == figures_.end())) continue;
      if (row.peer.empty()) {
        const bool over = ours->second.nanoseconds > row.goal;
        over_ = over_ || over;
        std::printf("%-40s %12.3f %12s %8s %6.1f%s\n", row.label.c_str(), ours->second.nanoseconds, "-", "-", row.goal,
                    over ? "  over the goal (ns)" : "");
        continue;
      }
      const double ratio = ours->second.nanoseconds / peer->second.nanoseconds;
      const bool over = ratio > row.goal;
      over_ = over_ || over;
      std::printf("%-40s %12.3f %12.3f %8.2f %6.1f%s\n", row.label.c_str(), ours->second.nanoseconds,
                  peer->second.nanoseconds, ratio, row.goal, over ? "  over the goal" : "");
    }
  }

  // Whether every row met its goal and no benchmark failed.
  bool Met() const { return !over_ && !failed_; }

 private:
  struct eFigure {
    double nanoseconds = 0;
    bool median = false;
  };
  std::vector<eRow> rows_;
  std::string counter_;
  std::map<std::string, eFigure> figures_;
  bool over_ = false;
  bool failed_ = false;
};

// The main function of such a benchmark: runs what is registered and prints
// the table. The repetitions of all benchmarks run interleaved in random
// order unless the command line says otherwise, so that a busy spell of the
// machine falls on both sides alike.
inline int RunSideBySide(int argc, char** argv, std::vector<eRow> rows, std::string counter = {}) {
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  bool ordered = false;
  for (int i = 1; i < argc; ++i) ordered = ordered || std::strstr(argv[i], "random_interleaving") != nullptr;
  if (!ordered) arguments.insert(arguments.begin() + 1, interleaving.data());
  argc = static_cast<int>(arguments.size());
  argv = arguments.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  eSideBySide reporter(std::move(rows), std::move(counter));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.Met() ? 0 : 2;
}

}  // namespace Bench
