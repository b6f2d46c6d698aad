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

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Bench {

struct eRow {
  std::string label;
  std::string ours;
  std::string peer;  // empty: `goal` is a limit in nanoseconds
  double goal = 0;   // with a peer, 0: the ratio is shown without a goal
};

class eSideBySide : public benchmark::ConsoleReporter {
 public:
  // `counter`: the counter that holds the figure (in seconds per unit, so a
  // rate inverted); empty: the CPU time per iteration.
  eSideBySide(std::vector<eRow> rows, std::string counter) : rows_(std::move(rows)), counter_(std::move(counter)) {}

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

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
int RunSideBySide(int argc, char** argv, std::vector<eRow> rows, std::string counter = {});

}  // namespace Bench
