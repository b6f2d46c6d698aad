// The helper processing console's pass beside a plain loop over the same
// names:
//   - a search for the zone "alpha" through 1,000 triggers, 1,000 waypoints
//     and 500 named functions (every helper holds one command naming a zone,
//     one in ten of them "alpha"), listing the matched helpers as the console
//     does ("t7", "[waypoint]/w7", "[function]/f7");
//   - a mids replace over the same helpers (3 7 swapped for 7 3 in every
//     command's unit list, so each pass undoes the last and the work stays
//     the same);
// beside a plain loop over the same names and unit lists held in the same
// shape (helpers on the heap holding commands behind a virtual call, the
// waypoints in a map by name), names compared as lower-case strings. Before timing, both sides' rows and
// unit lists after one replace are compared; a difference fails the run.
// Each benchmark counts the helpers it walked and the rows it listed.
//
//   taskset -c 2 build/bench/helper_console_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dda/handlers.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "mission/helper_block.h"
#include "mission/mission_command.h"
#include "mission/objects/triggers.h"
#include "mission/remapable_id.h"
#include "mission/remapable_id_parameter.h"
#include "mission/search.h"
#include "mission/search_processor.h"
#include "mission/selection/selection_properties.h"
#include "mission/threads/functions.h"
#include "mission/waypoints/waypoints.h"
#include "side_by_side.h"

namespace {

constexpr int kTriggers = 1000;
constexpr int kWaypoints = 1000;
constexpr int kFunctions = 500;
constexpr int kHelpers = kTriggers + kWaypoints + kFunctions;

// A command that sends units to a zone: what the search visits.
class eBenchGo : public Helper::eCommand {
 public:
  const char* GetClassName() const override { return "bench_go"; }
  void DDA_Handle() override {
    DDA::HandleRemapableIdParameter("zone", &zone_);
    Helper::Selection::DeclareMids("mids", mids_);
  }
  void Process(const Helper::eCommandContext&) override {}
  void Search(Helper::eSearch& search) override {
    eCommand::Search(search);
    search.VisitZone(zone_);
    search.VisitMids(mids_);
  }

 private:
  Helper::eRemapableId zone_;
  Helper::eMids mids_;
};

std::string ZoneOf(int i) { return i % 10 == 3 ? "alpha" : "z" + std::to_string(i % 50); }
std::string MidsOf(int i) { return i % 4 == 0 ? "3 7 " + std::to_string(i % 90 + 10) : std::to_string(i % 90 + 10); }
std::string Command(int i) { return "{bench_go {zone \"" + ZoneOf(i) + "\"} {mids " + MidsOf(i) + "}}"; }

// The helper block: triggers t0.., waypoints w0.., functions f0.., helper
// i of the whole sequence holding command i.
std::string HelpersText() {
  std::string text = "{triggers\r\n";
  for (int i = 0; i < kTriggers; ++i) text += "\t{t" + std::to_string(i) + " {actions " + Command(i) + "}}\r\n";
  text += "}\r\n{waypoints\r\n";
  for (int i = 0; i < kWaypoints; ++i) {
    text += "\t{\"w" + std::to_string(i) + "\" {position 0 0 0} {commands " + Command(kTriggers + i) + "}}\r\n";
  }
  text += "}\r\n{functions\r\n";
  for (int i = 0; i < kFunctions; ++i) {
    text += "\t{f" + std::to_string(i) + " " + Command(kTriggers + kWaypoints + i) + "}\r\n";
  }
  text += "}}";
  return text;
}

void LoadHelpers() {
  Helper::MissionCommandCalls().createCommand.Bind([](const char* name, int32_t) -> Helper::eCommand* {
    return std::string(name) == "bench_go" ? new eBenchGo : nullptr;
  });
  Helper::Triggers().Clear();
  Helper::eWaypoints::Instance().Clear();
  Helper::Functions().Clear();
  std::string text = HelpersText();
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  Helper::Load(reader);
  reader.Next(eSDLToken::BlockEnd);
  reader.Close();
}

const char* PrefixOf(Helper::Processor::eMatchedIn kind) {
  switch (kind) {
    case Helper::Processor::eMatchedIn::Waypoint:
      return "[waypoint]/";
    case Helper::Processor::eMatchedIn::Function:
      return "[function]/";
    case Helper::Processor::eMatchedIn::Trigger:
      break;
  }
  return "";
}

// The console's pass: the rows of the helpers that matched.
std::vector<std::string> Pass(Helper::Processor::eParams& params) {
  std::vector<std::string> rows;
  (void)Helper::Processor::Run(params, [&rows](Helper::Processor::eMatchedIn kind, const std::string& name) {
    rows.push_back(PrefixOf(kind) + name);
  });
  return rows;
}

Helper::Processor::eParams SearchAlpha() {
  Helper::Processor::eParams params;
  params.atom = Helper::Processor::AtomZone;
  params.find.zone = eTag("alpha");
  return params;
}

Helper::Processor::eParams SwapMids() {
  Helper::Processor::eParams params;
  params.request = Helper::Processor::OperationReplace;
  params.atom = Helper::Processor::AtomMids;
  params.find.mids = {3, 7};
  params.replaceWith.mids = {7, 3};
  return params;
}

// Every command's unit list, in walk order.
std::vector<std::vector<uint16_t>> AllMids() {
  std::vector<std::vector<uint16_t>> all;
  struct eCollect : Helper::eSearch {
    std::vector<std::vector<uint16_t>>* all = nullptr;
    void VisitMids(Helper::eMids& mids) override { all->emplace_back(mids.begin(), mids.end()); }
  } collect;
  collect.all = &all;
  for (Helper::eTrigger* trigger : Helper::Triggers()) trigger->Search(collect);
  for (const auto& [name, waypoint] : Helper::eWaypoints::Instance().GetWaypoints()) waypoint->Search(collect);
  for (Helper::C_Function* function : Helper::Functions()) function->Search(collect);
  return all;
}

// --- The plain peer ------------------------------------------------------------

// The same shape as the mission's: helpers on the heap, each holding its
// commands on the heap behind a virtual call, the waypoints in a map by
// name; names are lower-case strings compared as they stand.
struct ePlainCommand {
  virtual ~ePlainCommand() = default;
  [[gnu::noinline]] virtual bool Names(const std::string& name) const { return zone == name; }
  std::string zone;
  std::vector<uint16_t> mids;
};

struct ePlainHelper {
  std::string row;
  std::vector<std::unique_ptr<ePlainCommand>> commands;
};

struct ePlainMission {
  std::vector<std::unique_ptr<ePlainHelper>> triggers;
  std::map<std::string, std::unique_ptr<ePlainHelper>> waypoints;
  std::vector<std::unique_ptr<ePlainHelper>> functions;

  template <class F>
  void ForEach(F&& visit) const {
    for (const auto& helper : triggers) visit(*helper);
    for (const auto& [name, helper] : waypoints) visit(*helper);
    for (const auto& helper : functions) visit(*helper);
  }
};

std::vector<uint16_t> ParseMids(const std::string& text) {
  std::vector<uint16_t> mids;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    mids.push_back(static_cast<uint16_t>(std::stoi(text.substr(at, end - at))));
    at = end + 1;
  }
  return mids;
}

std::unique_ptr<ePlainHelper> PlainHelper(std::string row, int i) {
  auto helper = std::make_unique<ePlainHelper>();
  helper->row = std::move(row);
  auto command = std::make_unique<ePlainCommand>();
  command->zone = ZoneOf(i);
  command->mids = ParseMids(MidsOf(i));
  helper->commands.push_back(std::move(command));
  return helper;
}

ePlainMission PlainHelpers() {
  ePlainMission mission;
  for (int i = 0; i < kTriggers; ++i) mission.triggers.push_back(PlainHelper("t" + std::to_string(i), i));
  for (int i = 0; i < kWaypoints; ++i) {
    const std::string name = "w" + std::to_string(i);
    mission.waypoints[name] = PlainHelper("[waypoint]/" + name, kTriggers + i);
  }
  for (int i = 0; i < kFunctions; ++i) {
    mission.functions.push_back(PlainHelper("[function]/f" + std::to_string(i), kTriggers + kWaypoints + i));
  }
  return mission;
}

std::vector<std::string> PlainSearch(const ePlainMission& mission, const std::string& zone) {
  std::vector<std::string> rows;
  mission.ForEach([&](const ePlainHelper& helper) {
    bool found = false;
    for (const auto& command : helper.commands) found |= command->Names(zone);
    if (found) rows.push_back(helper.row);
  });
  return rows;
}

// The first 3 becomes 7 and the first 7 becomes 3 where a list holds both;
// the rows of the helpers changed.
std::vector<std::string> PlainSwap(ePlainMission& mission) {
  std::vector<std::string> rows;
  mission.ForEach([&](const ePlainHelper& helper) {
    bool found = false;
    for (const auto& command : helper.commands) {
      std::vector<uint16_t>& mids = command->mids;
      auto three = std::find(mids.begin(), mids.end(), uint16_t{3});
      auto seven = std::find(mids.begin(), mids.end(), uint16_t{7});
      if (three == mids.end() || seven == mids.end()) continue;
      *three = 7;
      *seven = 3;
      found = true;
    }
    if (found) rows.push_back(helper.row);
  });
  return rows;
}

bool SameOutputs() {
  LoadHelpers();
  ePlainMission plain = PlainHelpers();
  Helper::Processor::eParams search = SearchAlpha();
  const std::vector<std::string> rows = PlainSearch(plain, "alpha");
  if (Pass(search) != rows || rows.size() != kHelpers / 10) return false;
  Helper::Processor::eParams swap = SwapMids();
  if (Pass(swap) != PlainSwap(plain)) return false;
  std::vector<std::vector<uint16_t>> ours = AllMids();
  std::vector<std::vector<uint16_t>> theirs;
  plain.ForEach([&theirs](const ePlainHelper& helper) {
    for (const auto& command : helper.commands) theirs.push_back(command->mids);
  });
  return ours == theirs;
}

void Count(benchmark::State& state, size_t rows) {
  state.counters["helpers"] = kHelpers;
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_ConsoleSearch(benchmark::State& state) {
  if (!SameOutputs()) {
    state.SkipWithError("the pass and the plain loop differ");
    return;
  }
  Helper::Processor::eParams params = SearchAlpha();
  size_t rows = 0;
  for (auto _ : state) {
    std::vector<std::string> found = Pass(params);
    rows = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  Count(state, rows);
}

void BM_PlainSearch(benchmark::State& state) {
  const ePlainMission helpers = PlainHelpers();
  const std::string zone = "alpha";
  size_t rows = 0;
  for (auto _ : state) {
    std::vector<std::string> found = PlainSearch(helpers, zone);
    rows = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  Count(state, rows);
}

void BM_ConsoleMidsReplace(benchmark::State& state) {
  if (!SameOutputs()) {
    state.SkipWithError("the pass and the plain loop differ");
    return;
  }
  Helper::Processor::eParams params = SwapMids();
  size_t rows = 0;
  for (auto _ : state) {
    std::vector<std::string> found = Pass(params);
    rows = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  Count(state, rows);
}

void BM_PlainMidsReplace(benchmark::State& state) {
  ePlainMission helpers = PlainHelpers();
  size_t rows = 0;
  for (auto _ : state) {
    std::vector<std::string> found = PlainSwap(helpers);
    rows = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  Count(state, rows);
}

BENCHMARK(BM_ConsoleSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleMidsReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMidsReplace)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(argc, argv,
                              {{"search of a zone over 2,500 helpers / plain loop", "BM_ConsoleSearch",
                                "BM_PlainSearch", 3.0},
                               {"mids replace over 2,500 helpers / plain loop", "BM_ConsoleMidsReplace",
                                "BM_PlainMidsReplace", 3.0}});
}
