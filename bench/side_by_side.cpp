/*
 * Collects one figure in nanoseconds per benchmark, then turns the figures into a table of ratios
 * and an exit code. RunSideBySide hands the reporter to the benchmark library, which calls
 * ReportRuns as results arrive and Finalize at the end. The goals are judged only in Finalize, so
 * Met has its full answer only after the run. Figures are keyed by function name plus arguments,
 * so a row must name a benchmark as in "BM_X/100".
 */
#include "side_by_side.h"

#include <cstdio>
#include <cstring>

namespace Bench {

void eSideBySide::ReportRuns(const std::vector<Run>& runs) {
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
    // A stored median is not overwritten by a plain run; without one, the last run reported wins.
    if (figure.median && !median) continue;
    figure.median = median;
    if (counter_.empty()) {
      // The time is in the run's own unit and the multiplier is units per second: 2 ms gives 2 *
      // 1e9 / 1e3 = 2,000,000 ns.
      figure.nanoseconds = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    } else if (const auto found = run.counters.find(counter_); found != run.counters.end()) {
      figure.nanoseconds = found->second.value * 1e9;
    }
  }
}

void eSideBySide::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\n%-40s %12s %12s %8s %6s\n", "", "ours ns", "peer ns", "ratio", "goal");
  for (const eRow& row : rows_) {
    const auto ours = figures_.find(row.ours);
    const auto peer = figures_.find(row.peer);
    // A benchmark that was filtered out has no figure; its row is skipped and leaves the exit code
    // alone.
    if (ours == figures_.end() || (!row.peer.empty() && peer == figures_.end())) continue;
    if (row.peer.empty()) {
      const bool over = ours->second.nanoseconds > row.goal;
      over_ = over_ || over;
      std::printf("%-40s %12.3f %12s %8s %6.1f%s\n", row.label.c_str(), ours->second.nanoseconds, "-", "-", row.goal,
                  over ? "  over the goal (ns)" : "");
      continue;
    }
    const double ratio = ours->second.nanoseconds / peer->second.nanoseconds;
    if (row.goal <= 0) {
      std::printf("%-40s %12.3f %12.3f %8.2f %6s\n", row.label.c_str(), ours->second.nanoseconds,
                  peer->second.nanoseconds, ratio, "-");
      continue;
    }
    const bool over = ratio > row.goal;
    over_ = over_ || over;
    std::printf("%-40s %12.3f %12.3f %8.2f %6.1f%s\n", row.label.c_str(), ours->second.nanoseconds,
                peer->second.nanoseconds, ratio, row.goal, over ? "  over the goal" : "");
  }
}

int RunSideBySide(int argc, char** argv, std::vector<eRow> rows, std::string counter) {
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleaving = "--benchmark_enable_random_interleaving=true";
  bool ordered = false;
  for (int i = 1; i < argc; ++i) ordered = ordered || std::strstr(argv[i], "random_interleaving") != nullptr;
  // `arguments` holds a bare pointer into `interleaving`, so the string must outlive the parsing
  // in Initialize.
  if (!ordered) arguments.insert(arguments.begin() + 1, interleaving.data());
  argc = static_cast<int>(arguments.size());
  argv = arguments.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  eSideBySide reporter(std::move(rows), std::move(counter));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // 1 already stands for unrecognized arguments, so 2 marks a missed goal or a failed benchmark.
  return reporter.Met() ? 0 : 2;
}

}  // namespace Bench
