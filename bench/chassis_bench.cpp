// A quant's chassis calls of 2,000 actors: each chassis clears its motion
// bits, ticks (a bench kind that, like the tests' kind, sets its motion
// bits: the moving bit and a turning bit on every other quant), has its
// push-blocked bit cleared and reports its two changed bits to its owner,
// which keeps the events; and a tracer, whose bone goes a tenth of a mark
// step each quant, lays one mark in ten quanta. Beside it a plain loop over
// flat structs does the same arithmetic and pushes the same events and
// marks into vectors. Before timing both run 40 quanta from the same start
// and must have made the same events and the same marks. Each side reports
// its actors per quant.
//
// The goal's row calls the chassis straight and has one tracer among the
// actors (the first actor's
// chassis traces). Two rows are shown without a goal: the same calls made
// through the actors' chassis entries, as the actor's quant makes them
// (each a call through a service entry and a cast to the chassis), and
// every actor's chassis tracing its own bone, the cost of a battle of
// vehicles that all lay tracks.
//
// The owner's event handler is the bench's (it appends the event), so the
// figure is the chassis' own: what the actor does with the events is the
// actor's cost. The marks go to no particle system (the bench has no
// effect list): a mark laid is the mark's position, read after the tracer
// step, which both sides append.
//
//   taskset -c 2 build/bench/chassis_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "bone/bone.h"
#include "chassis/chassis_base.h"
#include "chassis/track_marks.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "side_by_side.h"

namespace {

constexpr int kActors = 2000;
// The tracer's mark step: 0.5 m.
constexpr float kStep = 10.0f;
constexpr uint32_t kTurning = 1u << 0;
constexpr uint32_t kMoving = 1u << 4;

struct eEvent {
  int32_t kind;
  intptr_t first;
  intptr_t second;
  bool operator==(const eEvent&) const = default;
};

// How both sides keep an event.
inline void Push(std::vector<eEvent>& events, int32_t kind, intptr_t first, intptr_t second) {
  eEvent& kept = events.emplace_back();
  kept.kind = kind;
  kept.first = first;
  kept.second = second;
}

// What the owners were told and where the marks were laid, this quant.
std::vector<eEvent> g_events;
std::vector<Vec3> g_marks;

class eBenchOwner : public eActor {
 public:
  // Field by field: a copy of the whole event through the stack stalls on
  // its store and costs more than the rest of the handler.
  void HandleEvent(eEntityEvent& event) override { Push(g_events, event.kind, event.first, event.second); }
};

class eBenchChassis : public Actor::eChassis {
 public:
  eBone* tracer = nullptr;
  int32_t quant = 0;

  void Tick() override {
    if (quant & 1) SetStateBits(kMoving | kTurning, true);
    ++quant;
    if (!tracer) return;
    Mat34 local = tracer->GetLocalMatrix();
    local.T.x += kStep * 0.1f;
    tracer->SetLocalMatrix(local);
    Actor::eTrack& mark = *GetTracks()->GetMarks().front();
    // A tracing mark that moved on laid one (the bone goes less than a step
    // a quant); the first call only starts the trace.
    const bool tracing = mark.IsTracing();
    const Vec3 before = mark.GetLastMark();
    GetTracks()->Trace(true);
    const Vec3& after = mark.GetLastMark();
    if (tracing && (after.x != before.x || after.y != before.y || after.z != before.z)) g_marks.push_back(after);
  }
};

const char kChassisBlock[] = "{track \"left\" {Tracer {Bone \"tracer\"} {Step 0.5} {View \"fx/track\"}}}";

struct eWorld {
  std::vector<tRef<eBenchOwner>> owners;
  std::vector<tRef<eBone>> roots;
  std::vector<tRef<eBenchChassis>> chassis;

  // With `everyOne`, every actor's chassis traces; else the first alone.
  explicit eWorld(bool everyOne) {
    for (int i = 0; i < kActors; ++i) {
      tRef<eBenchOwner> owner(new eBenchOwner(), kAdoptRef);
      owner->SetState(eEntity::StatePrototype, false);
      tRef<eBenchChassis> made(new eBenchChassis(), kAdoptRef);
      std::string text = kChassisBlock;
      IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
      eSDLReader reader(stream);
      made->Load(reader);
      reader.Close();
      tRef<eBone> root(new eBone(), kAdoptRef);
      tRef<eBone> tracer(new eBone(), kAdoptRef);
      tracer->SetTag(eTag("tracer"));
      Mat34 at = tracer->GetLocalMatrix();
      at.T = Vec3(static_cast<float>(i % 50) * 40.0f, static_cast<float>(i / 50) * 40.0f, 0.0f);
      tracer->SetLocalMatrix(at);
      tracer->AttachTo(root.Get());
      if (everyOne || i == 0) {
        made->tracer = tracer.Get();
        made->GetTracks()->BindBones(root.Get());
      }
      made->SetOwner(owner.Get());
      owner->SetChassis(made);
      owners.push_back(std::move(owner));
      roots.push_back(std::move(root));
      chassis.push_back(std::move(made));
    }
  }
  ~eWorld() {
    for (size_t i = 0; i < owners.size(); ++i) {
      owners[i]->SetChassis(tRef<eResource>());
      chassis[i]->SetOwner(nullptr);
    }
  }

  // One quant of every chassis, in the order the actors' quant makes the
  // calls: straight to the chassis, or through the actors' entries as
  // eActor::NextQuant makes them.
  void Quant(bool viaEntries = false) {
    g_events.clear();
    g_marks.clear();
    if (viaEntries) {
      Actor::eChassisCalls& calls = Actor::ChassisCalls();
      for (const tRef<eBenchChassis>& c : chassis) {
        calls.resetQuant(c.Get());
        calls.nextQuant(c.Get());
        calls.postQuant(c.Get());
      }
      return;
    }
    for (const tRef<eBenchChassis>& c : chassis) {
      c->ClearStateBits();
      c->Tick();
      c->SetFlag(Actor::eChassis::FlagPushBlocked, false);
      c->ReportStateChanges();
    }
  }
};

// The same in flat structs.
struct ePlain {
  struct eUnit {
    uint32_t current = 0;
    uint32_t reported = 0;
    uint16_t flags = 0;
    int32_t quant = 0;
    Vec3 bone;
    Vec3 last;
    bool tracing = false;
    bool traces = false;
  };
  std::vector<eUnit> units;
  std::vector<eEvent> events;
  std::vector<Vec3> marks;

  explicit ePlain(bool everyOne) {
    for (int i = 0; i < kActors; ++i) {
      eUnit unit;
      unit.traces = everyOne || i == 0;
      unit.bone = Vec3(static_cast<float>(i % 50) * 40.0f, static_cast<float>(i / 50) * 40.0f, 0.0f);
      units.push_back(unit);
    }
  }

  void Report(eUnit& unit, int32_t bit) {
    const uint32_t mask = 1u << bit;
    unit.reported = (unit.reported & ~mask) | (unit.current & mask);
    Push(events, Actor::eChassis::EventStateBit, bit, (unit.current & mask) ? 1 : 0);
  }

  void Trace(eUnit& unit) {
    if (!unit.tracing) {
      unit.tracing = true;
      unit.last = unit.bone;
      return;
    }
    Vec3 way;
    unit.bone.Minus(way, unit.last);
    float distance = 0.0f;
    Vec3 direction(0.0f, 0.0f, 1.0f);
    if (way.LengthSquared() > 1e-10f) {  // the tracer's own threshold
      distance = way.Length();
      direction = Vec3(way.x / distance, way.y / distance, way.z / distance);
    }
    while (distance > kStep) {
      unit.last.SetAddScaled(unit.last, direction, kStep);
      marks.push_back(unit.last);
      distance -= kStep;
    }
  }

  void Quant() {
    events.clear();
    marks.clear();
    for (eUnit& unit : units) {
      unit.current = 0;
      if (unit.quant & 1) unit.current |= kMoving | kTurning;
      ++unit.quant;
      if (unit.traces) {
        unit.bone.x += kStep * 0.1f;
        Trace(unit);
      }
      unit.flags &= static_cast<uint16_t>(~Actor::eChassis::FlagPushBlocked);
      for (const int32_t bit : {4, 0, 1}) {
        const uint32_t mask = 1u << bit;
        if ((unit.reported & mask) && !(unit.current & mask)) Report(unit, bit);
      }
      for (int32_t bit = 0; bit < Actor::eChassis::kStateBits; ++bit) {
        if ((unit.reported ^ unit.current) & (1u << bit)) Report(unit, bit);
      }
    }
  }
};

void Check(eWorld& world, ePlain& plain, bool everyOne) {
  size_t events = 0;
  size_t marks = 0;
  for (int quant = 0; quant < 40; ++quant) {
    world.Quant();
    plain.Quant();
    if (g_events != plain.events || g_marks.size() != plain.marks.size()) {
      std::fprintf(stderr, "quant %d: events %zu/%zu marks %zu/%zu\n", quant, g_events.size(), plain.events.size(),
                   g_marks.size(), plain.marks.size());
      std::abort();
    }
    for (size_t i = 0; i < g_marks.size(); ++i) {
      const Vec3& a = g_marks[i];
      const Vec3& b = plain.marks[i];
      if (a.x != b.x || a.y != b.y || a.z != b.z) std::abort();
    }
    events += g_events.size();
    marks += g_marks.size();
  }
  // Two events an actor every quant after the first; a mark in ten quanta
  // once a tracer has gone its first step.
  const size_t tracers = everyOne ? kActors : 1;
  if (events != static_cast<size_t>(kActors) * 39 * 2 || marks != tracers * 3) std::abort();
}

template <bool everyOne, bool viaEntries = false>
void Run(benchmark::State& state, bool ours) {
  static eWorld world(everyOne);
  static ePlain plain(everyOne);
  static const bool checked = (Check(world, plain, everyOne), true);
  (void)checked;
  for (auto _ : state) {
    if (ours) {
      world.Quant(viaEntries);
      benchmark::DoNotOptimize(g_events.data());
    } else {
      plain.Quant();
      benchmark::DoNotOptimize(plain.events.data());
    }
  }
  state.counters["per_actor"] = benchmark::Counter(static_cast<double>(state.iterations()) * kActors,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Chassis(benchmark::State& state) { Run<false>(state, true); }
void BM_PlainChassis(benchmark::State& state) { Run<false>(state, false); }
void BM_ChassisThroughEntries(benchmark::State& state) { Run<false, true>(state, true); }
void BM_ChassisTracingEach(benchmark::State& state) { Run<true>(state, true); }
void BM_PlainChassisTracingEach(benchmark::State& state) { Run<true>(state, false); }

BENCHMARK(BM_Chassis)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainChassis)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChassisThroughEntries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChassisTracingEach)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainChassisTracingEach)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Goal: an actor's chassis quant costs at most twice the plain loop's.
  // The same calls through the actors' entries, and every actor tracing,
  // are shown beside it without a goal.
  return Bench::RunSideBySide(argc, argv,
                              {{"chassis / plain chassis", "BM_Chassis", "BM_PlainChassis", 2.0},
                               {"through the entries / plain", "BM_ChassisThroughEntries", "BM_PlainChassis", 0.0},
                               {"tracing each / plain", "BM_ChassisTracingEach", "BM_PlainChassisTracingEach", 0.0}},
                              "per_actor");
}
