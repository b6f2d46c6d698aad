// The scene's quant over a level of 1,000 game entities (each doing a game
// entity's own quant work) and 200 animation hooks. The entities' two phases (eScene::RunQuantPhase 0 and 1: the quant
// list swapped out, each entity called and put back) beside a reference
// loop calling the same two quant operations over a plain vector of the
// quantable entities; once with every entity quantable, once with 100 of
// them: the quant list holds only the quantable ones, so the idle 900 cost
// nothing and the phases take about a tenth of the time. The whole quant
// (eScene::NextQuant: the hooks, the area storage's overlap pass, the
// particles, the lights and the unbound steps besides) is timed too, beside
// a reference that adds the hooks' updates to the loop.
//
// Each entity's operations and each hook add to a counter; before timing,
// one quant on each side is run and the counters compared (a difference
// fails the run). Every benchmark reports the calls it made per quant
// (`calls`).
//
//   taskset -c 2 build/bench/scene_quant_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bone/animation_system.h"
#include "core/quant_control.h"
#include "entity/game_entity/game_entity.h"
#include "scene/id_registries.h"
#include "scene/scene_object.h"
#include "scene/scene_storage.h"
#include "side_by_side.h"
#include "view/particle/particle_manager.h"

namespace {

constexpr int kEntities = 1000;
constexpr int kHooks = 200;

uint64_t g_calls = 0;

// A game entity whose two quant operations are counted.
class eBenchEntity : public eGameEntity {
 public:
  int32_t ProcessContacts() override {
    ++g_calls;
    return eGameEntity::ProcessContacts();
  }
  void NextQuant() override {
    ++g_calls;
    eGameEntity::NextQuant();
  }
};

class eBenchHook : public Bone::eAnimationSystem {
 public:
  void Update() override { ++g_calls; }
};

// A running scene of the entities (the first `quantable` on its quant list)
// and the hooks, with the same objects in plain vectors for the reference.
class eLevel {
 public:
  explicit eLevel(int quantable) : hooks_(kHooks) {
    scene_ = tRef<eScene>(new eScene(), kAdoptRef);
    scene_->SetupWorld();
    Scene::SetCurrent(scene_.Get());
    // A land and a particle manager of our own: Init reads no files.
    auto land = tRef<eGameEntity>(new eGameEntity(), kAdoptRef);
    land->SetLayer(1);
    scene_->SetLand(land.Get());
    Scene::RegisterEntity(land.Get(), true);
    Scene::SetParticleManager(tRef<eParticleManager>(new eParticleManager(), kAdoptRef));
    for (int i = 0; i < kEntities; ++i) {
      auto entity = tRef<eBenchEntity>(new eBenchEntity(), kAdoptRef);
      entity->SetLayer(2);
      Scene::RegisterEntity(entity.Get(), true);
      entities_.push_back(entity.Get());
    }
    scene_->Init();
    for (int i = 0; i < quantable; ++i) {
      entities_[static_cast<size_t>(i)]->SetState(eEntity::StateQuantable, true);
      scene_->AddToQuantList(entities_[static_cast<size_t>(i)]);
      listed_.push_back(entities_[static_cast<size_t>(i)]);
    }
    for (eBenchHook& hook : hooks_) hook.Toggle();
    Core::GetQuantControl().SetQuantStep(20);
  }
  ~eLevel() {
    for (eBenchHook& hook : hooks_) {
      if (hook.GetIndex() != eBenchHook::kOff) hook.Toggle();
    }
    scene_->Destroy();
    Scene::SetCurrent(nullptr);
  }
  eLevel(const eLevel&) = delete;
  eLevel& operator=(const eLevel&) = delete;

  void SceneQuant() { scene_->NextQuant(); }
  void ScenePhases() {
    scene_->RunQuantPhase(0);
    scene_->RunQuantPhase(1);
  }

  void ReferenceQuant() {
    for (eBenchHook& hook : hooks_) hook.Update();
    ReferencePhases();
  }
  void ReferencePhases() {
    for (eEntity* entity : listed_) entity->ProcessContacts();
    for (eEntity* entity : listed_) entity->NextQuant();
  }

 private:
  tRef<eScene> scene_;
  std::vector<eBenchEntity*> entities_;
  std::vector<eEntity*> listed_;
  std::vector<eBenchHook> hooks_;
};

using eSide = void (eLevel::*)();

// Both sides make the same calls in one quant.
bool SameCalls(eLevel& level, eSide scene, eSide reference) {
  g_calls = 0;
  (level.*scene)();
  const uint64_t made = g_calls;
  g_calls = 0;
  (level.*reference)();
  return made == g_calls;
}

void Measure(benchmark::State& state, eSide side, eSide check) {
  eLevel level(static_cast<int>(state.range(0)));
  if (!SameCalls(level, side, check)) {
    state.SkipWithError("the scene and the reference made different calls");
    return;
  }
  uint64_t calls = 0;
  for (auto _ : state) {
    g_calls = 0;
    (level.*side)();
    calls = g_calls;
    benchmark::DoNotOptimize(g_calls);
  }
  state.counters["calls"] = static_cast<double>(calls);
}

void BM_ScenePhases(benchmark::State& state) { Measure(state, &eLevel::ScenePhases, &eLevel::ReferencePhases); }
void BM_ReferencePhases(benchmark::State& state) { Measure(state, &eLevel::ReferencePhases, &eLevel::ScenePhases); }
void BM_SceneQuant(benchmark::State& state) { Measure(state, &eLevel::SceneQuant, &eLevel::ReferenceQuant); }
void BM_ReferenceQuant(benchmark::State& state) { Measure(state, &eLevel::ReferenceQuant, &eLevel::SceneQuant); }

BENCHMARK(BM_ScenePhases)->Arg(kEntities)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferencePhases)->Arg(kEntities)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneQuant)->Arg(kEntities)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceQuant)->Arg(kEntities)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv,
      {{"phases, 1000 quantable / reference", "BM_ScenePhases/1000", "BM_ReferencePhases/1000", 1.5},
       {"phases, 100 quantable / reference", "BM_ScenePhases/100", "BM_ReferencePhases/100", 1.5},
       {"phases, 100 / 1000 quantable", "BM_ScenePhases/100", "BM_ScenePhases/1000", 0.15},
       // The whole quant: the steps the reference does not make (the overlap
       // pass, the particles, the lights and the unbound ones) cost about 2
       // us a quant on top of the entities' and hooks' work.
       {"NextQuant, 1000 quantable / reference", "BM_SceneQuant/1000", "BM_ReferenceQuant/1000", 2.0},
       {"NextQuant, 100 quantable / reference", "BM_SceneQuant/100", "BM_ReferenceQuant/100", 3.5}});
}
