// A quant of 1,000 actors' state machines of the state machine tests'
// basic soldier (src/actor/tests/data/fsm/basic.def): each machine serves
// one timed request and runs its update, the request alternating every 8
// quants between "lie" and "stand" (each machine 1 quant later than the one
// before), so that a sixteenth of the machines plan and walk in every
// quant while the rest reach and release at rest. Beside it a plain loop
// does the same table walk on plain arrays: per machine its current state,
// the requests' counters, and on a request the current state does not
// fulfil a breadth-first search over the same exit table (later exits
// first) and the walk along the path found. The plain machines are
// allocations of their own like the real ones, so the peer differs in what
// the machine adds (its records and interned names, the planning over all
// requests by priority and owner, the phases, the handler's calls), not in
// where the machines lie. Before timing, both run 64 quanta and must have
// every machine in the same state after the same number of entries. Each
// side reports its machines per quant.
//
//   taskset -c 2 build/bench/fsm_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/fsm.h"
#include "actor/fsm_handler.h"
#include "actor/state_names.h"
#include "entity/files/descriptions.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "sample_data.h"
#include "side_by_side.h"

namespace {

constexpr int kMachines = 1000;
constexpr int kPeriod = 8;

// Counts the states its machine enters, as an animation handler hears them.
class eCountingHandler : public Actor::Fsm::eHandler {
 public:
  bool HandleState(int32_t part, const eTag& name, bool entering) override {
    (void)name;
    if (part < 0 && entering) ++entries;
    return true;
  }
  int32_t entries = 0;
};

// The name the fixture's machines are made with.
const Actor::Fsm::eHandlerRegistration g_countingHandler("test", &Actor::Fsm::CreateHandler<eCountingHandler>);

struct eWorld {
  eWorld() {
    std::ifstream file(std::string(Bench::SampleDataFolder()) + "/../src/actor/tests/data/fsm/basic.def");
    std::stringstream text;
    text << file.rdbuf();
    std::string bytes = text.str();
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    eSDLReader reader(stream);
    tRef<eEntity> entity;
    Entity::Raw::Parse(reader, entity, "basic");
    reader.Close();
    prototype = tRef<eActor>(Actor::FromEntity(entity.Get()));
    for (int i = 0; i < kMachines; ++i) {
      tRef<eActor> actor(new eActor(), kAdoptRef);
      actor->SetState(eEntity::StatePrototype, false);
      actors.push_back(actor);
      tRef<eResource> copy = prototype->GetFsm()->Instance(eResource::CopyFlag);
      machines.push_back(tRef<Actor::eFsm>(static_cast<Actor::eFsm*>(copy.Get())));
      machines.back()->Attach(actor.Get());
      machines.back()->Update();
    }
  }
  tRef<eActor> prototype;
  std::vector<tRef<eActor>> actors;
  std::vector<tRef<Actor::eFsm>> machines;
};

eWorld& World() {
  static eWorld world;
  return world;
}

// --- The plain side -------------------------------------------------------------------------

// The fixture's machine as plain arrays, one copy per machine as every
// actor has its own: each state's exits and its tags as bits of the request
// names (bit r for request r), the requests' priorities, durations and run.
constexpr int kMaxStates = 8;
constexpr int kMaxRequests = 8;

struct ePlainRequest {
  int32_t priority = 0;
  int32_t duration = 0;
  int32_t kind = 1;
  int32_t counter = 0;
  bool persistent = false;
  bool active = false;
  bool reached = false;
};

struct ePlainMachine {
  int32_t current = 0;
  int32_t entries = 0;
  int32_t states = 0;
  int32_t requests = 0;
  std::array<std::array<int32_t, kMaxStates>, kMaxStates> exits{};
  std::array<int32_t, kMaxStates> exitCount{};
  std::array<uint32_t, kMaxStates> tags{};
  std::array<ePlainRequest, kMaxRequests> request{};
};

std::unique_ptr<ePlainMachine> MakePlain() {
  const Actor::eFsm& fsm = *World().prototype->GetFsm();
  auto made = std::make_unique<ePlainMachine>();
  made->states = static_cast<int32_t>(fsm.GetStates().size());
  made->requests = static_cast<int32_t>(fsm.GetRequests().size());
  for (const Actor::Fsm::eState& state : fsm.GetStates()) {
    const auto s = static_cast<size_t>(state.index);
    for (const int32_t exit : state.Exits()) made->exits[s][static_cast<size_t>(made->exitCount[s]++)] = exit;
    for (size_t r = 0; r < fsm.GetRequests().size(); ++r) {
      if (Actor::Fsm::Holds(state.Tags(), fsm.GetRequests()[r].name)) made->tags[s] |= 1u << r;
    }
  }
  for (size_t r = 0; r < fsm.GetRequests().size(); ++r) {
    made->request[r].priority = fsm.GetRequests()[r].priority;
    made->request[r].duration = fsm.GetRequests()[r].duration;
  }
  made->current = fsm.GetStart();
  made->entries = 1;
  return made;
}

std::vector<std::unique_ptr<ePlainMachine>>& Plains() {
  static std::vector<std::unique_ptr<ePlainMachine>> plains = [] {
    std::vector<std::unique_ptr<ePlainMachine>> made;
    for (int i = 0; i < kMachines; ++i) made.push_back(MakePlain());
    return made;
  }();
  return plains;
}

bool Carries(const ePlainMachine& machine, int32_t state, int32_t request) {
  return (machine.tags[static_cast<size_t>(state)] >> request) & 1u;
}

// A breadth-first search from the current state to one that carries the
// request's name, later exits first: the path's length and its target into
// `target`, or -1.
int32_t PlainSearch(const ePlainMachine& machine, int32_t request, int32_t& target,
                    std::array<int32_t, kMaxStates>& predecessor) {
  std::array<int32_t, kMaxStates> queue;
  predecessor.fill(-2);
  int32_t head = 0;
  int32_t tail = 0;
  queue[static_cast<size_t>(tail++)] = machine.current;
  predecessor[static_cast<size_t>(machine.current)] = -1;
  while (head < tail) {
    const int32_t at = queue[static_cast<size_t>(head++)];
    if (Carries(machine, at, request)) {
      int32_t length = 0;
      for (int32_t step = at; step != machine.current; step = predecessor[static_cast<size_t>(step)]) ++length;
      target = at;
      return length;
    }
    for (int32_t e = machine.exitCount[static_cast<size_t>(at)] - 1; e >= 0; --e) {
      const int32_t next = machine.exits[static_cast<size_t>(at)][static_cast<size_t>(e)];
      if (predecessor[static_cast<size_t>(next)] != -2) continue;
      predecessor[static_cast<size_t>(next)] = at;
      queue[static_cast<size_t>(tail++)] = next;
    }
  }
  return -1;
}

void PlainReach(ePlainMachine& machine) {
  for (int32_t r = 0; r < machine.requests; ++r) {
    ePlainRequest& request = machine.request[static_cast<size_t>(r)];
    if (request.active && !request.reached && Carries(machine, machine.current, r)) request.reached = true;
  }
}

// Reaching, then the best candidate with a path that no held request of
// its priority or higher keeps from being walked; the walk goes all the
// way, as no lock holds it.
void PlainPlan(ePlainMachine& machine) {
  PlainReach(machine);
  std::array<bool, kMaxRequests> tried{};
  for (;;) {
    int32_t best = -1;
    for (int32_t r = 0; r < machine.requests; ++r) {
      const ePlainRequest& request = machine.request[static_cast<size_t>(r)];
      if (request.active && !request.reached && !tried[static_cast<size_t>(r)] &&
          (best < 0 || request.priority > machine.request[static_cast<size_t>(best)].priority)) {
        best = r;
      }
    }
    if (best < 0) return;
    tried[static_cast<size_t>(best)] = true;
    int32_t target = -1;
    std::array<int32_t, kMaxStates> predecessor;
    const int32_t length = PlainSearch(machine, best, target, predecessor);
    if (length < 0) continue;
    bool blocked = false;
    for (int32_t r = 0; r < machine.requests && !blocked; ++r) {
      const ePlainRequest& held = machine.request[static_cast<size_t>(r)];
      if (r == best || !held.active || !held.reached || !held.persistent) continue;
      for (int32_t step = target; step != machine.current; step = predecessor[static_cast<size_t>(step)]) {
        if (!Carries(machine, step, r)) {
          blocked = held.priority >= machine.request[static_cast<size_t>(best)].priority;
          break;
        }
      }
    }
    if (blocked) continue;
    machine.current = target;
    machine.entries += length;
    PlainReach(machine);
    return;
  }
}

void PlainRequest(ePlainMachine& machine, int32_t r) {
  ePlainRequest& request = machine.request[static_cast<size_t>(r)];
  if (!request.active) {
    request.kind = 2;
    request.persistent = true;
    request.active = true;
    request.reached = false;
    PlainPlan(machine);
  }
  request.counter = 0;
}

void PlainUpdate(ePlainMachine& machine) {
  for (ePlainRequest& request : machine.request) {
    if (!request.active || request.kind != 2 || ++request.counter <= request.duration) continue;
    const bool reached = request.reached;
    request.active = false;
    request.reached = false;
    if (reached) PlainPlan(machine);
  }
}

int32_t Quant() {
  static int32_t quant = 0;
  return quant++;
}

int32_t RequestIndex(const eTag& name) {
  const Actor::eFsm& fsm = *World().prototype->GetFsm();
  return static_cast<int32_t>(fsm.FindRequest(name) - fsm.GetRequests().data());
}

bool LieAt(int32_t quant, int machine) { return ((quant + machine) / kPeriod) % 2 == 0; }

[[gnu::noinline]] void Machines(int32_t quant) {
  const eTag& none = Actor::Fsm::kOwnerNone;
  std::vector<tRef<Actor::eFsm>>& machines = World().machines;
  for (int i = 0; i < kMachines; ++i) {
    Actor::eFsm& fsm = *machines[static_cast<size_t>(i)];
    (void)fsm.Request(Actor::eFsm::KindTimed, LieAt(quant, i) ? Actor::StateNames::kLie : Actor::StateNames::kStand, 2,
                      none);
    fsm.Update();
  }
}

[[gnu::noinline]] void PlainMachines(int32_t quant) {
  static const int32_t lie = RequestIndex(Actor::StateNames::kLie);
  static const int32_t stand = RequestIndex(Actor::StateNames::kStand);
  std::vector<std::unique_ptr<ePlainMachine>>& plains = Plains();
  for (int i = 0; i < kMachines; ++i) {
    ePlainMachine& machine = *plains[static_cast<size_t>(i)];
    PlainRequest(machine, LieAt(quant, i) ? lie : stand);
    PlainUpdate(machine);
  }
}

bool SameWork(std::string& why) {
  static bool checked = false;
  static bool same = true;
  if (checked) return same;
  checked = true;
  for (int32_t quant = 0; quant < 64; ++quant) {
    Machines(quant);
    PlainMachines(quant);
  }
  for (size_t i = 0; i < static_cast<size_t>(kMachines); ++i) {
    const Actor::eFsm& fsm = *World().machines[i];
    const ePlainMachine& plain = *Plains()[i];
    const int32_t entries = static_cast<const eCountingHandler*>(fsm.GetHandler())->entries;
    if (fsm.GetStateIndex() != plain.current || entries != plain.entries || fsm.IsInTransition()) {
      why = "machine " + std::to_string(i) + " did other work than the plain loop";
      same = false;
      break;
    }
  }
  return same;
}

void Run(benchmark::State& state, bool ours) {
  if (std::string why; !SameWork(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    const int32_t quant = Quant();
    if (ours) {
      Machines(quant);
    } else {
      PlainMachines(quant);
    }
  }
  state.counters["machines"] = kMachines;
  state.counters["per_machine"] = benchmark::Counter(static_cast<double>(state.iterations()) * kMachines,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Machines(benchmark::State& state) { Run(state, true); }
void BM_PlainMachines(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_Machines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMachines)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goal: serving a request and updating costs a state machine at most three
  // times what the plain loop's table walk costs.
  return Bench::RunSideBySide(argc, argv, {{"machines / plain machines", "BM_Machines", "BM_PlainMachines", 3.0}},
                              "per_machine");
}
