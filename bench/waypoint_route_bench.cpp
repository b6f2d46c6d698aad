// The waypoint mode's route walks beside a plain iterative depth-first
// search over an adjacency vector, on one graph of 10,000 waypoints with 3
// links each to random waypoints (fixed seed), read from a mission text.
//
// FindRoute searches from the first waypoint to one more waypoint that no
// link reaches, so every search walks all it can reach and fails; the plain
// search does the same over integer indices. SelectRoute selects
// everything reachable from the first waypoint; the plain walk counts it.
// Before timing, both sides must agree: the same answer for every target of
// a sample (found or not), and the same number of waypoints reached (a
// difference fails the run). Each reports the waypoints it reached
// (`reached`); the ratios compare the time of one search, goal at most 3
// times the plain search.
//
//   taskset -c 2 build/bench/waypoint_route_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "editor/mission/waypoint_manager.h"
#include "editor/mission/waypoint_route.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "mission/helper_block.h"
#include "mission/waypoints/waypoint.h"
#include "mission/waypoints/waypoints.h"
#include "side_by_side.h"

namespace {

constexpr int kWaypoints = 10000;
constexpr int kLinks = 3;

struct eGraph {
  std::vector<std::vector<int>> adjacency;
  std::vector<Helper::eWaypoint*> waypoints;
  Helper::eWaypoint* unreachable = nullptr;
};

std::string Name(int i) { return "w" + std::to_string(i); }

eGraph& Graph() {
  static eGraph graph = [] {
    eGraph g;
    std::mt19937 random(1093);
    g.adjacency.resize(kWaypoints);
    std::string text = "{waypoints";
    for (int i = 0; i <= kWaypoints; ++i) {
      text += " {\"" + Name(i) + "\"";
      for (int l = 0; i < kWaypoints && l < kLinks; ++l) {
        const int target = static_cast<int>(random() % kWaypoints);
        g.adjacency[static_cast<size_t>(i)].push_back(target);
        text += " {transition \"" + Name(target) + "\"}";
      }
      text += "}";
    }
    text += "}}";
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    Helper::Load(reader);
    reader.Next(eSDLToken::BlockEnd);
    reader.Close();
    for (int i = 0; i < kWaypoints; ++i) {
      g.waypoints.push_back(Helper::eWaypoint::Find(Helper::eRemapableId(Name(i))));
    }
    g.unreachable = Helper::eWaypoint::Find(Helper::eRemapableId(Name(kWaypoints)));
    return g;
  }();
  return graph;
}

// The plain search: true when `to` is reached; `reached` counts the
// waypoints entered.
bool PlainSearch(const std::vector<std::vector<int>>& adjacency, int from, int to, int& reached) {
  std::vector<char> visited(adjacency.size(), 0);
  std::vector<std::pair<int, size_t>> stack{{from, 0}};
  visited[static_cast<size_t>(from)] = 1;
  reached = 1;
  while (!stack.empty()) {
    auto& [at, next] = stack.back();
    const std::vector<int>& links = adjacency[static_cast<size_t>(at)];
    if (next >= links.size()) {
      stack.pop_back();
      continue;
    }
    const int target = links[next++];
    if (visited[static_cast<size_t>(target)]) continue;
    if (target == to) return true;
    visited[static_cast<size_t>(target)] = 1;
    ++reached;
    stack.emplace_back(target, 0);
  }
  return false;
}

void Check() {
  eGraph& g = Graph();
  int reached = 0;
  for (int to = 0; to < kWaypoints; to += 97) {
    std::vector<Helper::eWaypoint*> route;
    const bool ours = SceneEditor::FindRoute(route, g.waypoints[0], g.waypoints[static_cast<size_t>(to)]);
    if (ours != PlainSearch(g.adjacency, 0, to, reached)) {
      std::fprintf(stderr, "FindRoute and the plain search differ for %d\n", to);
      std::exit(1);
    }
  }
  (void)PlainSearch(g.adjacency, 0, -1, reached);
  SceneEditor::eWaypointManager mode;
  mode.Selection().Add(g.waypoints[0]);
  mode.SelectRoute(g.waypoints[0]->GetWaypointName(), true);
  // The plain count includes the start, which the selection holds already.
  if (mode.Selection().GetCount() != reached) {
    std::fprintf(stderr, "SelectRoute reached %d, the plain walk %d\n", mode.Selection().GetCount(), reached);
    std::exit(1);
  }
}

void BM_FindRoute(benchmark::State& state) {
  eGraph& g = Graph();
  std::vector<Helper::eWaypoint*> route;
  for (auto _ : state) {
    route.clear();
    benchmark::DoNotOptimize(SceneEditor::FindRoute(route, g.waypoints[0], g.unreachable));
  }
}

void BM_SelectRoute(benchmark::State& state) {
  eGraph& g = Graph();
  SceneEditor::eWaypointManager mode;
  int reached = 0;
  for (auto _ : state) {
    mode.Selection().Clear();
    mode.Selection().Add(g.waypoints[0]);
    mode.SelectRoute(g.waypoints[0]->GetWaypointName(), true);
    reached = mode.Selection().GetCount();
  }
  state.counters["reached"] = reached;
}

void BM_PlainSearch(benchmark::State& state) {
  eGraph& g = Graph();
  int reached = 0;
  for (auto _ : state) benchmark::DoNotOptimize(PlainSearch(g.adjacency, 0, -1, reached));
  state.counters["reached"] = reached;
}

BENCHMARK(BM_FindRoute)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectRoute)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSearch)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  Check();
  return Bench::RunSideBySide(argc, argv,
                              {{"FindRoute / plain search", "BM_FindRoute", "BM_PlainSearch", 3.0},
                               {"SelectRoute / plain search", "BM_SelectRoute", "BM_PlainSearch", 3.0}});
}
