// A call through a service entry (core/service.h) beside a direct call
// through a std::function of the same signature, the entry's own kind of
// function: the cost of going up a layer. The bound entry and the peer call
// the same function object (a step of a counter), so the two differ only by
// what the entry adds: the journal's flag and the hook's load. The unbound
// entry (no stand-in, no journal observer) returns its empty result, which is
// what every call into a subsystem not built yet costs.
//
// Every benchmark reports the calls it made ("calls") and the counter's last
// value, which must be equal between the direct call and the bound entry.
//
//   taskset -c 2 build/bench/service_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

#include "core/service.h"
#include "side_by_side.h"

namespace {

struct eBenchGroup : Core::eServiceGroup {
  eBenchGroup() : eServiceGroup("Benchmark") {}

  Core::tService<int64_t(int64_t)> bound{*this, "Bench::Bound"};
  Core::tService<int64_t(int64_t)> unbound{*this, "Bench::Unbound"};
  Core::tService<int64_t(int64_t)> standIn{*this, "Bench::StandIn", [](int64_t value) { return value + 1; }};
};

// Made out of line, so that the compiler cannot see through either call.
[[gnu::noinline]] eBenchGroup& Group() {
  static eBenchGroup* group = [] {
    auto* made = new eBenchGroup;
    made->bound.Bind([](int64_t value) { return value + 1; });
    return made;
  }();
  return *group;
}

[[gnu::noinline]] const std::function<int64_t(int64_t)>& Direct() {
  static const auto* direct = new std::function<int64_t(int64_t)>([](int64_t value) { return value + 1; });
  return *direct;
}

template <class Call>
void Run(benchmark::State& state, const Call& call) {
  int64_t value = 0;
  for (auto _ : state) {
    value = call(value);
    benchmark::DoNotOptimize(value);
  }
  state.counters["calls"] = static_cast<double>(state.iterations());
  state.counters["value"] = static_cast<double>(value);
}

void DirectFunction(benchmark::State& state) { Run(state, Direct()); }
void BoundEntry(benchmark::State& state) { Run(state, Group().bound); }
void UnboundEntry(benchmark::State& state) {
  // The empty result is 0 each time: the value is fed back all the same.
  Run(state, Group().unbound);
}
void UnboundEntryWithStandIn(benchmark::State& state) { Run(state, Group().standIn); }

BENCHMARK(DirectFunction);
BENCHMARK(BoundEntry);
BENCHMARK(UnboundEntry);
BENCHMARK(UnboundEntryWithStandIn);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv,
      {{"bound entry / std::function", "BoundEntry", "DirectFunction", 1.5},
       {"unbound entry, no observer (ns)", "UnboundEntry", "", 2.0},
       {"unbound entry with a stand-in / std::function", "UnboundEntryWithStandIn", "DirectFunction", 1.5}});
}
