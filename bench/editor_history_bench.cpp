// The editor's undo history and entity selection beside plain loops over the
// same data.
//
// History: 1,000 "Placement" operations of 10 entities each (of 100 that are
// moved in turn) added to the history, which keeps the newest 128; then all
// 128 undone and redone. The plain loop keeps the same records (the id and
// the 48-byte transform of each entity) in a std::vector per operation,
// copies the newest 128 back and forth in the same order, and applies each
// to its entity as an undo does. Before timing, both sides run once from the
// same start and must leave every entity where the other does (a difference
// fails the run). Each reports the time of a round per undo (`undo`) and the
// records copied (`records`).
//
// Selection: eSelectionEntity::Update, as each quant runs it, over 1,000
// selected entities of which none drops out, beside a plain loop over the
// same soft links with the same tests (alive, shown, on the layer being
// edited or on none) that only counts. Both report the entities they keep
// (`kept`). The ratios compare the time of a whole round or quant; `undo`
// is the history round's time per undo on both sides.
//
//   taskset -c 2 build/bench/editor_history_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/eventable.h"
#include "core/soft_link.h"
#include "editor/entity_operations.h"
#include "editor/history.h"
#include "editor/selection_entity.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "math/mat34.h"
#include "scene/editing_layer.h"
#include "scene/id_registries.h"
#include "scene/scene_links.h"
#include "side_by_side.h"

namespace {

constexpr int kEntities = 100;
constexpr int kPerOperation = 10;
constexpr int kOperations = 1000;
constexpr int kSelected = 1000;

void SendWorldEvent(int id) {
  eEvent event;
  event.id = id;
  eEvent::Send(event);
}

// Entities registered under ids, on the map layer being edited.
class eWorld {
 public:
  explicit eWorld(int count) {
    Scene::Links().appendEntity = [](eEntity*) {};
    Scene::Links().removeFromQuantList = [](eEntity*) {};
    SendWorldEvent(Scene::kEventWorldSetup);
    Scene::SetEditingLayer(1);
    for (int i = 0; i < count; ++i) {
      auto entity = tRef<eGameEntity>(new eGameEntity(), kAdoptRef);
      entity->SetState(eEntity::StatePrototype, false);
      entity->SetLayer(1);
      Scene::RegisterEntity(entity.Get(), true);
      entities_.push_back(entity);
    }
    Reset();
  }
  ~eWorld() {
    SceneEditor::History::Clear(6);
    for (const tRef<eGameEntity>& entity : entities_) Scene::RegisterEntity(entity.Get(), false);
    entities_.clear();
    SendWorldEvent(Scene::kEventWorldDestroyed);
    Scene::SetEditingLayer(0);
    Scene::Links() = Scene::eSceneLinks{};
  }
  eWorld(const eWorld&) = delete;
  eWorld& operator=(const eWorld&) = delete;

  // Every entity back at x = its index.
  void Reset() {
    for (size_t i = 0; i < entities_.size(); ++i) {
      entities_[i]->WorldMatrix() = Mat34::Identity;
      entities_[i]->WorldMatrix().T = Vec3(static_cast<float>(i), 0.0f, 0.0f);
    }
  }
  // The ten entities of operation n.
  std::vector<eEntity*> Subjects(int n) const {
    std::vector<eEntity*> subjects;
    const int first = (n * kPerOperation) % kEntities;
    for (int i = 0; i < kPerOperation; ++i) subjects.push_back(entities_[static_cast<size_t>(first + i)].Get());
    return subjects;
  }
  static void Move(const std::vector<eEntity*>& subjects) {
    for (eEntity* entity : subjects) entity->WorldMatrix().T.y += 1.0f;
  }
  std::vector<float> Positions() const {
    std::vector<float> out;
    for (const tRef<eGameEntity>& entity : entities_) {
      out.push_back(entity->GetPosition().x);
      out.push_back(entity->GetPosition().y);
    }
    return out;
  }
  const std::vector<tRef<eGameEntity>>& Entities() const { return entities_; }

 private:
  std::vector<tRef<eGameEntity>> entities_;
};

// --- The history and its plain loop ---------------------------------------------------------------

// One round through the history; the undos it made.
size_t HistoryRound(eWorld& world) {
  SceneEditor::History::Clear(6);
  for (int n = 0; n < kOperations; ++n) {
    const std::vector<eEntity*> subjects = world.Subjects(n);
    auto* operation = new SceneEditor::History::eOperationPlacement();
    operation->Init(subjects);
    SceneEditor::History::Add(operation);
    eWorld::Move(subjects);
  }
  size_t undos = 0;
  while (SceneEditor::History::LastApplied()) {
    SceneEditor::History::Undo();
    ++undos;
  }
  while (SceneEditor::History::NextToRedo()) SceneEditor::History::Redo();
  return undos;
}

struct eRecord {
  uint16_t id;
  float transform[12];
};

void Capture(const std::vector<eEntity*>& subjects, std::vector<eRecord>& out) {
  out.clear();
  for (eEntity* entity : subjects) {
    eRecord record{entity->GetId(), {}};
    std::memcpy(record.transform, &entity->GetWorldMatrix(), sizeof(record.transform));
    out.push_back(record);
  }
}

void Apply(const std::vector<eRecord>& records) {
  for (const eRecord& record : records) {
    eEntity* entity = Scene::FindEntity(record.id);
    if (!entity) continue;
    std::memcpy(&entity->WorldMatrix(), record.transform, sizeof(record.transform));
    entity->OnTransformChanged(3, 0);
  }
}

// The same round as plain copies: the records of the newest 128 operations.
size_t PlainRound(eWorld& world, std::vector<std::vector<eRecord>>& before, std::vector<std::vector<eRecord>>& after) {
  const size_t kept = SceneEditor::History::kMaxOperations;
  for (int n = 0; n < kOperations; ++n) {
    const std::vector<eEntity*> subjects = world.Subjects(n);
    Capture(subjects, before[static_cast<size_t>(n) % kept]);
    eWorld::Move(subjects);
  }
  const size_t first = kOperations - kept;
  for (size_t n = kOperations; n-- > first;) {
    Capture(world.Subjects(static_cast<int>(n)), after[n % kept]);
    Apply(before[n % kept]);
  }
  for (size_t n = first; n < kOperations; ++n) Apply(after[n % kept]);
  return kept;
}

bool SameRounds(eWorld& world) {
  world.Reset();
  HistoryRound(world);
  const std::vector<float> history = world.Positions();
  world.Reset();
  std::vector<std::vector<eRecord>> before(SceneEditor::History::kMaxOperations);
  std::vector<std::vector<eRecord>> after(SceneEditor::History::kMaxOperations);
  PlainRound(world, before, after);
  return history == world.Positions();
}

void SetCounters(benchmark::State& state, size_t undos) {
  state.counters["undo"] = benchmark::Counter(
      static_cast<double>(undos), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["records"] = static_cast<double>((kOperations + 2 * undos) * kPerOperation);
}

void BM_HistoryRound(benchmark::State& state) {
  eWorld world(kEntities);
  if (!SameRounds(world)) {
    state.SkipWithError("the history and the plain loop left the entities in different places");
    return;
  }
  size_t undos = 0;
  for (auto _ : state) {
    world.Reset();
    undos = HistoryRound(world);
  }
  SetCounters(state, undos);
}

void BM_PlainRound(benchmark::State& state) {
  eWorld world(kEntities);
  if (!SameRounds(world)) {
    state.SkipWithError("the history and the plain loop left the entities in different places");
    return;
  }
  std::vector<std::vector<eRecord>> before(SceneEditor::History::kMaxOperations);
  std::vector<std::vector<eRecord>> after(SceneEditor::History::kMaxOperations);
  size_t undos = 0;
  for (auto _ : state) {
    world.Reset();
    undos = PlainRound(world, before, after);
    benchmark::DoNotOptimize(before.data());
  }
  SetCounters(state, undos);
}

// --- The selection's quant and its plain loop ---------------------------------------------------------

size_t PlainUpdate(const std::vector<SoftLink<eEntity>>& links) {
  size_t kept = 0;
  const int32_t layer = Scene::GetEditingLayer();
  for (const SoftLink<eEntity>& link : links) {
    eEntity* entity = link.Get();
    if (!entity || !entity->HasState(eEntity::StateShown)) continue;
    if ((layer == 1 || layer == 2) && entity->GetLayer() != 0 && entity->GetLayer() != layer) continue;
    ++kept;
  }
  return kept;
}

void BM_SelectionUpdate(benchmark::State& state) {
  eWorld world(kSelected);
  SceneEditor::eSelectionEntity selection;
  selection.SetNotify(false);
  for (const tRef<eGameEntity>& entity : world.Entities())
    selection.Select(static_cast<eResource*>(entity.Get()), true);
  for (auto _ : state) {
    selection.Update();
    benchmark::DoNotOptimize(selection.data());
  }
  state.counters["kept"] = static_cast<double>(selection.GetCount());
  selection.Clear();
}

void BM_SelectionLoop(benchmark::State& state) {
  eWorld world(kSelected);
  std::vector<SoftLink<eEntity>> links;
  for (const tRef<eGameEntity>& entity : world.Entities()) links.emplace_back(entity.Get());
  size_t count = 0;
  for (auto _ : state) {
    count = PlainUpdate(links);
    benchmark::DoNotOptimize(count);
  }
  state.counters["kept"] = static_cast<double>(count);
}

BENCHMARK(BM_HistoryRound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectionUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectionLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv,
      {{"history round (per undo) / plain records", "BM_HistoryRound", "BM_PlainRound", 5.0},
       {"selection Update per quant / plain loop", "BM_SelectionUpdate", "BM_SelectionLoop", 2.0}});
}
