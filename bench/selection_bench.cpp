// Unit selection over scenes of 1,000 and 9,000 actors: a standard selector
// (a zone and a player) and an advanced one (two groups, one gathering a
// zone's actors of player 1, the other the tagged actors of player 2, sorted
// by their distance to actor 1 and cut to 20), each timed per Select beside
// a plain loop over the actor map that applies the same tests and gives the
// same list. Game time moves on 250 ms before every Select, as it does
// between two selections in play, so the zone refreshes its inside list
// each time (the selector pays for walking the actors, as the loop does).
// Before timing, both sides run once and their lists are compared, and
// after timing once more (a difference fails the run); every benchmark
// reports the entities it selected (`selected`).
//
// The table holds the selectors to the loops at both sizes, and the advanced
// selector's growth from 1,000 to 9,000 actors (its duplicate test must not
// grow with the list it builds).
//
//   taskset -c 2 build/bench/selection_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "dda/dispatcher.h"
#include "dda/server.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "math/mat34.h"
#include "mission/helper_block.h"
#include "mission/objects/zone.h"
#include "mission/objects/zones.h"
#include "mission/selection/selector.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"
#include "scene/scene_links.h"
#include "scene/terrain/territory.h"
#include "side_by_side.h"

namespace {

// Game time between two selections in play: the zone's refresh period.
constexpr int32_t kSelectStepMs = 250;

// An actor as the scene sees one: a game entity with the actor bit, its
// identifier and player kept beside it.
class eBenchActor : public eGameEntity {
 public:
  eBenchActor() { SetKind(KindGameEntity | KindActor); }
  uint16_t id = 0;
  uint8_t player = 0;
};

eBenchActor* ActorOf(const eActor* actor) { return reinterpret_cast<eBenchActor*>(const_cast<eActor*>(actor)); }

void SendWorldEvent(int id) {
  eEvent event;
  event.id = id;
  eEvent::Send(event);
}

// A selector read from its block, as a command holds one.
struct eRuleOwner : DDA::eServer {
  explicit eRuleOwner(std::string text) {
    selector.Init(Helper::DomainEntities, Helper::SourceStandart);
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    DDA::Unpack(*this, reader);
    reader.Close();
  }
  void DDA_Handle() override { selector.DDA_Handle(); }
  Helper::eSelector selector;
};

// The scene: actors on a jittered grid 100 units apart, 40 to a row (no two
// at the same distance from actor 1), every fourth a player's, every third
// tagged "scout"; the zone "bench" a circle of radius 1,200 over the first
// rows.
class eWorld {
 public:
  explicit eWorld(int actors) {
    Scene::eActorCalls& calls = Scene::ActorCalls();
    // A bench actor is known by its kind word's actor bit, without a run-time
    // type search.
    calls.fromEntity.Bind([](eEntity* entity) -> eActor* {
      return (entity->GetKind() & eEntity::KindActor) ? reinterpret_cast<eActor*>(entity) : nullptr;
    });
    calls.toEntity.Bind([](eActor* actor) -> eEntity* { return ActorOf(actor); });
    calls.getId.Bind([](const eActor* actor) { return ActorOf(actor)->id; });
    calls.setId.Bind([](eActor* actor, uint16_t id) { ActorOf(actor)->id = id; });
    calls.getPlayer.Bind([](const eActor* actor) { return ActorOf(actor)->player; });
    calls.isOperatable.Bind([](const eActor*) { return true; });
    Scene::Links().appendEntity = [](eEntity*) {};
    Scene::Links().removeFromQuantList = [](eEntity*) {};
    SendWorldEvent(Scene::kEventWorldSetup);
    Scene::CreateTerritory();
    Core::GetQuantControl().SetTime(0);
    Core::g_CurrentRandom = &random_;

    eTags scout;
    scout.AddName("scout");
    eRandom jitter;
    jitter.SetSeed(7);
    for (int i = 0; i < actors; ++i) {
      auto actor = tRef<eBenchActor>(new eBenchActor(), kAdoptRef);
      actor->SetState(eEntity::StatePrototype, false);
      actor->SetLayer(2);
      Mat34 world = Mat34::Identity;
      world.T = Vec3(static_cast<float>(i % 40) * 100.0f + static_cast<float>(jitter.Next() % 50),
                     static_cast<float>(i / 40) * 100.0f + static_cast<float>(jitter.Next() % 50), 0.0f);
      actor->MoveOwner(world);
      actor->id = static_cast<uint16_t>(i + 1);
      actor->player = static_cast<uint8_t>(i % 4);
      if (i % 3 == 0) actor->SetTags(scout);
      Scene::RegisterEntity(actor.Get(), true);
      actors_.push_back(actor);
    }
    std::string text = R"({zone "circle" {Name "bench"} {position 2000 1250 0} {Radius 1200}}})";
    IO::eBufferStream zones(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(zones);
    Helper::Load(reader);
    reader.Next(eSDLToken::BlockEnd);
    reader.Close();
    zone_ = Helper::eZones::Instance().Find(Helper::eRemapableId("bench"));
  }
  ~eWorld() {
    SendWorldEvent(Helper::kEventDestroying);
    for (const tRef<eBenchActor>& actor : actors_) Scene::RegisterEntity(actor.Get(), false);
    actors_.clear();
    Scene::ReleaseTerritory();
    SendWorldEvent(Scene::kEventWorldDestroyed);
    Scene::Links() = Scene::eSceneLinks{};
    Core::g_CurrentRandom = &Core::g_InterfaceRandom;
  }
  eWorld(const eWorld&) = delete;
  eWorld& operator=(const eWorld&) = delete;

  // Game time moves on to the next selection.
  void Step() {
    time_ += kSelectStepMs;
    Core::GetQuantControl().SetTime(time_);
  }

  // The plain loops: every active actor of the map, tested as the rules do.
  void PlainStandard(std::vector<eGameEntity*>& out) {
    out.clear();
    for (const auto& [id, actor] : Scene::GetActorMap()) {
      eBenchActor* unit = ActorOf(actor);
      if (unit->HasState(eEntity::StateHidden) || unit->HasState(eEntity::StateShutDown)) continue;
      if (unit->player == 1 && zone_->Contains(unit)) out.push_back(unit);
    }
  }
  void PlainAdvanced(std::vector<eGameEntity*>& out) {
    out.clear();
    static const eTag kScout("scout");
    for (const auto& [id, actor] : Scene::GetActorMap()) {
      eBenchActor* unit = ActorOf(actor);
      if (unit->player == 1 && zone_->Contains(unit)) out.push_back(unit);
    }
    for (const auto& [id, actor] : Scene::GetActorMap()) {
      eBenchActor* unit = ActorOf(actor);
      if (unit->player == 2 && unit->GetTags().Contains(kScout)) out.push_back(unit);
    }
    const Vec3 from = actors_.front()->GetPosition();
    std::sort(out.begin(), out.end(), [&from](const eGameEntity* a, const eGameEntity* b) {
      return Vec3::DistanceSquared(a->GetPosition(), from) < Vec3::DistanceSquared(b->GetPosition(), from);
    });
    if (out.size() > 20) out.resize(20);
  }

 private:
  eRandom random_;
  int32_t time_ = 0;
  std::vector<tRef<eBenchActor>> actors_;
  Helper::eZone* zone_ = nullptr;
};

constexpr char kStandardRule[] = R"({zone "bench"} {player "1"})";
constexpr char kAdvancedRule[] =
    R"({source advanced}
       {group {select {zone {zone "bench"}}} {include {player {player "1"}}}}
       {group {select {tag {tag scout}}} {include {player {player "2"}}}}
       {sort {type entity} {entity {mids 1}}}
       {amount 20})";

using ePlain = void (eWorld::*)(std::vector<eGameEntity*>&);

// Both sides select the same list (as sets for the advanced rule, whose
// sort and the loop's order equal distances alike only by chance), after a
// step of game time.
bool SameLists(eWorld& world, Helper::eSelector& selector, ePlain plain) {
  world.Step();
  std::vector<eGameEntity*> ours = selector.SelectEntities(nullptr).List();
  std::vector<eGameEntity*> theirs;
  (world.*plain)(theirs);
  return !ours.empty() && ours == theirs;
}

void MeasureSelector(benchmark::State& state, const char* rule, ePlain plain) {
  eWorld world(static_cast<int>(state.range(0)));
  eRuleOwner owner(rule);
  if (!SameLists(world, owner.selector, plain)) {
    state.SkipWithError("the selector and the plain loop selected different lists");
    return;
  }
  size_t selected = 0;
  for (auto _ : state) {
    world.Step();
    Helper::Selection::eHeldSelection list = owner.selector.SelectEntities(nullptr);
    selected = list.size();
    benchmark::DoNotOptimize(list.List().data());
  }
  if (!SameLists(world, owner.selector, plain)) state.SkipWithError("the lists differ after the timed runs");
  state.counters["selected"] = static_cast<double>(selected);
}

void MeasurePlain(benchmark::State& state, const char* rule, ePlain plain) {
  eWorld world(static_cast<int>(state.range(0)));
  eRuleOwner owner(rule);
  if (!SameLists(world, owner.selector, plain)) {
    state.SkipWithError("the selector and the plain loop selected different lists");
    return;
  }
  std::vector<eGameEntity*> list;
  for (auto _ : state) {
    world.Step();
    (world.*plain)(list);
    benchmark::DoNotOptimize(list.data());
  }
  if (!SameLists(world, owner.selector, plain)) state.SkipWithError("the lists differ after the timed runs");
  state.counters["selected"] = static_cast<double>(list.size());
}

void BM_StandardSelect(benchmark::State& state) { MeasureSelector(state, kStandardRule, &eWorld::PlainStandard); }
void BM_StandardLoop(benchmark::State& state) { MeasurePlain(state, kStandardRule, &eWorld::PlainStandard); }
void BM_AdvancedSelect(benchmark::State& state) { MeasureSelector(state, kAdvancedRule, &eWorld::PlainAdvanced); }
void BM_AdvancedLoop(benchmark::State& state) { MeasurePlain(state, kAdvancedRule, &eWorld::PlainAdvanced); }

BENCHMARK(BM_StandardSelect)->Arg(1000)->Arg(9000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StandardLoop)->Arg(1000)->Arg(9000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdvancedSelect)->Arg(1000)->Arg(9000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdvancedLoop)->Arg(1000)->Arg(9000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv,
      {{"standard (zone + player), 1,000 actors / plain loop", "BM_StandardSelect/1000", "BM_StandardLoop/1000", 1.5},
       {"standard (zone + player), 9,000 actors / plain loop", "BM_StandardSelect/9000", "BM_StandardLoop/9000", 1.5},
       {"advanced, 1,000 actors / plain loop", "BM_AdvancedSelect/1000", "BM_AdvancedLoop/1000", 4.0},
       {"advanced, 9,000 actors / plain loop", "BM_AdvancedSelect/9000", "BM_AdvancedLoop/9000", 4.0},
       {"advanced: 9,000 actors / 1,000 actors", "BM_AdvancedSelect/9000", "BM_AdvancedSelect/1000", 10.0}});
}
