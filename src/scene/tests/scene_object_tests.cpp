// The scene object's life cycle, read from the call journal phase by phase
// (set-up, Init, a quant, Destroy, and Destroy after a set-up that stopped
// part way), the land entity of a map without one, the quant list's two
// phases and the animation hooks, the purge of removed entities, the player
// mark and audibility, and the openings that clip a segment's hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bone/animation_system.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/console.h"
#include "core/quant_control.h"
#include "core/quantable.h"
#include "core/service.h"
#include "entity/drawing/view_pyramid.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/spawn.h"
#include "geometry/spatial_storage.h"
#include "geometry/trace_volume_box.h"
#include "geometry/volume_record.h"
#include "io/repository.h"
#include "scene/actor_services.h"
#include "scene/camera/clip_regions.h"
#include "scene/editing_layer.h"
#include "scene/environment/environment_presets.h"
#include "scene/files/load_progress.h"
#include "scene/id_registries.h"
#include "scene/play/fog_of_war.h"
#include "scene/play/statistics.h"
#include "scene/scene_links.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/scene_storage.h"
#include "scene/services.h"
#include "scene/terrain/clip_hits.h"
#include "scene/tests/scene_test_support.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"
#include "view/line_mesh.h"
#include "view/particle/particle_manager.h"

namespace {

using Journal = std::vector<std::string>;

// The entries of the journal that the expectation names (events and states
// as "event <id>" and "state <n>"), in journal order: what the phase did of
// what the test looks at, repeats included.
Journal Filtered(const Journal& journal, const Journal& expected) {
  // The set only picks entries; order and repeats come from the journal. Comparing the result with
  // the expectation therefore fails on a missing, swapped or repeated entry, while journal entries
  // the expectation doesn't name pass unnoticed.
  const std::set<std::string> wanted(expected.begin(), expected.end());
  Journal out;
  for (const std::string& entry : journal) {
    if (wanted.count(entry)) out.push_back(entry);
  }
  return out;
}

// A game entity that records its two per-quant calls and runs a hook in
// them.
class eQuantProbe : public eGameEntity {
 public:
  // The journal is held by reference, so it has to outlive the probe. The scene may keep a probe
  // until it is destroyed.
  eQuantProbe(std::string name, Journal& calls) : name_(std::move(name)), calls_(calls) {}

  // Suffix 0 marks the first phase of a quant and suffix 1 the second. The entry is written before
  // the hook runs, so the recorded order is that of the calls, whatever the hook then changes.
  int32_t ProcessContacts() override {
    calls_.push_back(name_ + ":0");
    if (onPhase) onPhase(0);
    return 0;
  }
  void NextQuant() override {
    calls_.push_back(name_ + ":1");
    if (onPhase) onPhase(1);
  }

  // May be empty, and is tested before each call. Tests capture their locals by reference here, so
  // no quant may run once the test body has returned.
  std::function<void(int)> onPhase;

 private:
  std::string name_;
  Journal& calls_;
};

// An animation hook that records its quant call.
class eHookProbe : public Bone::eAnimationSystem {
 public:
  // Construction alone doesn't make the hook run; a test switches it on and off with Toggle.
  explicit eHookProbe(std::function<void()> onQuant) : onQuant_(std::move(onQuant)) {}
  void Update() override { onQuant_(); }

 private:
  std::function<void()> onQuant_;
};

// A game folder with the land description and the effect list, the journal
// recorded while a test looks, and a scene whose world is set up, made
// current and initialised on request; Destroy runs at the end unless the
// test ran it.
class SceneObject : public IoTests::GameFolderTest {
 protected:
  // The base comes first because it provides the folder that Write fills. The repository is
  // cleared and mounted only after both files are written, so the mount sees them.
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("entity/service/land/land.def", "{land}\n");
    Write("set/fxmanager.set", "{fxmanager}\n");
    IO::Repository::Clear();
    IO::MountResources("", -1);
  }
  // The journal stops first, which keeps the closing Destroy out of it. The scene is destroyed
  // only if a test made one and has not destroyed it already, and the current scene is cleared
  // before the fixture lets go of its reference.
  void TearDown() override {
    StopJournal();
    if (scene_ && !destroyed_) scene_->Destroy();
    Scene::SetCurrent(nullptr);
    scene_ = nullptr;
    IoTests::GameFolderTest::TearDown();
  }

  // Clearing first limits the journal to the phase that follows. The callback captures the
  // fixture, so it must be taken out before the fixture goes; TearDown does that even when a test
  // returns early.
  void StartJournal() {
    journal_.clear();
    Core::SetJournal([this](const std::string& entry) { journal_.push_back(entry); });
  }
  // Installs an empty callback. The recorded entries stay in journal_ for the checks that follow.
  void StopJournal() { Core::SetJournal({}); }

  // The scene becomes the current one only after SetupWorld has returned, so set-up runs without
  // it being current.
  void SetUpWorld() {
    scene_ = tRef<eScene>(new eScene(), kAdoptRef);
    scene_->SetupWorld();
    Scene::SetCurrent(scene_.Get());
  }
  void Run() {
    SetUpWorld();
    scene_->Init();
  }
  // The flag keeps TearDown from destroying the scene a second time. scene_ is kept, so a test can
  // still inspect the emptied scene.
  void Destroy() {
    scene_->Destroy();
    destroyed_ = true;
    Scene::SetCurrent(nullptr);
  }
  // Sends one quant event straight to the scene. The clock is not moved here; a test that depends
  // on time has to set it before each call.
  void Quant() {
    eEvent event;
    event.id = eScene::kEventQuant;
    eEvent::Send(event, scene_.Get());
  }

  // A probe registered with the scene (its identifier and entity list), on
  // the quant list when asked.
  eQuantProbe* AddProbe(const std::string& name, bool quantable) {
    // The local reference ends with the function, so the returned raw pointer relies on the
    // reference in the scene's entity list. Don't use it after a purge or Destroy has dropped the
    // entity.
    auto probe = tRef<eQuantProbe>(new eQuantProbe(name, calls_), kAdoptRef);
    probe->SetLayer(2);
    Scene::RegisterEntity(probe.Get(), true);
    if (quantable) MakeQuantable(probe.Get());
    return probe.Get();
  }
  void MakeQuantable(eEntity* entity) {
    // Both steps belong together: an entity whose quantable state is cleared during a phase is not
    // called in the next one and leaves the list, as the quant list tests show.
    entity->SetState(eEntity::StateQuantable, true);
    scene_->AddToQuantList(entity);
  }

  // Declared first, so it is constructed before the scene reference and the journals and destroyed
  // after them.
  CoreTests::eQuantControlState quantState_;
  tRef<eScene> scene_;
  // Set by the Destroy helper only. A test that builds a second scene has to put it back to false,
  // or TearDown would leave that scene standing.
  bool destroyed_ = false;
  Journal journal_;
  Journal calls_;
};

// --- The life cycle ----------------------------------------------------------------------------

TEST_F(SceneObject, SetupWorldRunsItsStepsInOrderAndLeavesTheWorldLoading) {
  // Recording starts before the scene object exists, so both its construction and SetupWorld fall
  // within the journal.
  StartJournal();
  SetUpWorld();
  StopJournal();

  // Each entry must occur exactly once and in this order. Any other state change would be filtered
  // out, which is why the final state is checked separately below.
  const Journal expected{"Scene::GameProgress::Reset",
                         "Scene::FogOfWar::Reset",
                         "eQuantControl::ResetPauses",
                         "state 2",
                         "Scene::MissionTimer::Clear",
                         "Scene::eClippers::Reset",
                         "eQuantControl::ResetTime",
                         "eTerritory::Create",
                         "Damage::InitEffects",
                         "Actor::Bullets::ResetLists",
                         "GameControl::ResetLevelDisplay",
                         "eLineMesh::eLineMesh",
                         "event 1008",
                         "Render::InitLights",
                         "Core::ResetFrameCounter",
                         "Interaction::LoadRules",
                         "Target::LoadSelection",
                         "Damage::LoadTables",
                         "Pather::LoadTypes",
                         "Actor::Unmask::LoadRules",
                         "Visibility::InitStore",
                         "Human::eNameGenerator::Load",
                         "Scene::eClippers::Recompute",
                         "eCamera::ReloadPerspective",
                         "Scene::ResetPlayers"};
  EXPECT_EQ(Filtered(journal_, expected), expected);
  EXPECT_EQ(Scene::GetState(), Scene::StateLoading);

  // The set-up alone provides a first region, with no map data. Its three boxes start out equal:
  // 256 by 256, centred on the origin.
  const Scene::eClipper& first = *Scene::Clippers().Item(0);
  for (const Box2& box : {first.world, first.camera, first.pather}) {
    EXPECT_EQ(box.min.x, -128.0f);
    EXPECT_EQ(box.min.y, -128.0f);
    EXPECT_EQ(box.max.x, 128.0f);
    EXPECT_EQ(box.max.y, 128.0f);
  }
  // An assertion that ends the test, because the next line dereferences the same mesh.
  ASSERT_NE(Scene::GetDebugLineMesh(0), nullptr);
  EXPECT_EQ(Scene::GetDebugLineMesh(0)->GetCapacity(), 32000);
  EXPECT_EQ(Scene::GetDebugLineMesh(1)->GetLayer(), 18);
  EXPECT_EQ(Scene::GetDebugLineMesh(2)->GetCapacity(), 10000);
}

TEST_F(SceneObject, InitEndsRunningAfterTheStorageAndPyramidSpanTheCommonWorld) {
  SetUpWorld();
  // A region of the map beyond the first: the common one encloses both.
  Scene::eClippers& clippers = Scene::Clippers();
  // CreateItem hands back a more general type, hence the cast. The region is added after the
  // set-up and before Init, since the storage and pyramid read below get their extent during Init.
  auto* region = static_cast<Scene::eClipper*>(clippers.CreateItem("east"));
  // Runs from 0 to 1000 in x and 0 to 500 in y, so it overlaps the first region's corner and
  // extends it only towards larger x and y.
  region->world = region->pather = region->camera = Box2(Vec2(0.0f, 0.0f), Vec2(1000.0f, 500.0f));
  clippers.push_back(region);
  StartJournal();
  scene_->Init();
  StopJournal();

  // The storage and pyramid are set up before the first spawn, and the network and cover are built
  // after it. PushState and PopState bracket the load, with event 1012 still inside the pair and
  // state 1 after it. eEntity::Spawn occurs once because the land is the only entity here.
  const Journal expected{"Scene::Environment::ApplyCurrentPreset",
                         "Interface::ClearCommandStream",
                         "eQuantControl::PushState",
                         "eSpatialStorage::Init",
                         "SpatialPyramid::eViewPyramid::Init",
                         "Device::Sound::eManager::SetCamera",
                         "Cover::InitDatabase",
                         "eEntity::Spawn",
                         "Visibility::InitGrid",
                         "eParticleManager::Create",
                         "Helper::eModifierFiles::UpdateAll",
                         "eParticleManager::RestoreLoaded",
                         "eBone::RestartViews",
                         "eBone::UpdateMeshGroups",
                         "Render::BeginPreload",
                         "eGroupMesh::Rekey",
                         "eGroupMesh::MarkAllUsed",
                         "eSkeleton::PrepareViews",
                         "Render::EndPreload",
                         "Pather::BuildNetwork",
                         "Cover::BuildBase",
                         "Cover::BuildGrid",
                         "eTags::PurgeRegistry",
                         "event 1012",
                         "eQuantControl::PopState",
                         "state 1",
                         "Scene::Stats::eCollector::Process",
                         "event 1011",
                         "Render::Shadow::RaiseHeightLimit"};
  EXPECT_EQ(Filtered(journal_, expected), expected);
  EXPECT_EQ(Scene::GetState(), Scene::StateRunning);

  // The common region: the first region's boxes widened by the other's.
  const Box2 world(Vec2(-128.0f, -128.0f), Vec2(1000.0f, 500.0f));
  // Per axis the smaller minimum and the larger maximum win: x from min(-128, 0) = -128 to
  // max(128, 1000) = 1000, y from -128 to max(128, 500) = 500. The regions are flat, so the
  // storage box has no height.
  const Box3& storageBox = Scene::GetSpatialStorage(0).MapBox();
  EXPECT_EQ(storageBox.min.x, world.min.x);
  EXPECT_EQ(storageBox.min.y, world.min.y);
  EXPECT_EQ(storageBox.max.x, world.max.x);
  EXPECT_EQ(storageBox.max.y, world.max.y);
  EXPECT_EQ(storageBox.min.z, 0.0f);
  EXPECT_EQ(storageBox.max.z, 0.0f);
  // The second storage gets the same span; one edge that only the added region reaches is enough
  // to show it.
  EXPECT_EQ(Scene::GetSpatialStorage(1).MapBox().max.x, world.max.x);
  const SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::eViewPyramid::Get();
  // The count belongs to this world of 1128 by 628 units. Destroy brings it back to 0, as the
  // teardown test checks.
  EXPECT_EQ(pyramid.GetLevelCount(), 7);
  EXPECT_EQ(pyramid.GetArea().min.x, world.min.x);
  EXPECT_EQ(pyramid.GetArea().max.y, world.max.y);
}

TEST_F(SceneObject, InitReportsItsProgressStepsInOrder) {
  SetUpWorld();
  // Registered before Init so that its per-entity runs have more to go through than the land.
  AddProbe("a", false);
  AddProbe("b", false);
  // The log listens before BeginLoad, so no step can be missed at the start.
  SceneTests::eEventLog progress({Scene::LoadProgress::kEventAdvanced}, true);
  Scene::LoadProgress::BeginLoad();
  scene_->Init();
  Scene::LoadProgress::End();

  Journal texts;
  for (const SceneTests::eEventLog::eEntry& entry : progress.entries) texts.push_back(entry.text);
  // One spawning step before the land spawns, then one per entity of the
  // list (the land and the two); a textures and a mesh-groups step before
  // each per-entity run.
  const std::string spawning = "loading/spawning";
  const std::string textures = "loading/textures";
  const std::string groups = "loading/meshgroups";
  // With three entities, each of the three runs reports 1 + 3 = 4 steps, 12 in all, and four
  // single steps follow, making 16. One more probe before Init would add three entries, one to
  // each run.
  EXPECT_EQ(texts, (Journal{spawning, spawning, spawning, spawning, textures, textures, textures, textures, groups,
                            groups, groups, groups, "loading/resources_to_vidmem", "loading/pathernetwork",
                            "loading/coverbase", "loading/tagcache"}));
}

TEST_F(SceneObject, AMapWithoutLandGetsOneOfMapOriginWithTheDefaultPresetAndRanges) {
  Run();

  eGameEntity* land = scene_->GetLand();
  // Ends the test when no land was made, since all the following checks go through the pointer.
  ASSERT_NE(land, nullptr);
  EXPECT_EQ(land->GetLayer(), 1);
  // The land made in place of a missing one is not marked for storing, although it is spawned and
  // registered like any other entity.
  EXPECT_FALSE(land->HasState(eEntity::StateStoreable));
  EXPECT_TRUE(land->HasState(eEntity::StateSpawned));
  EXPECT_TRUE(land->GetSkeleton()->HasFlag(eBone::FlagSceneListed));
  ASSERT_FALSE(scene_->GetEntities().empty());
  // The land stands at the front of the entity list; the purge test relies on that position too.
  EXPECT_EQ(scene_->GetEntities().front().Get(), land);
  EXPECT_EQ(Scene::FindEntity(land->GetId()), land);
  EXPECT_EQ(Scene::Environment::GetCurrentPresetName().GetText(), "");
  // The ranges are read from the region that the set-up made, as no map supplied another.
  const Scene::eClipper& first = *Scene::Clippers().Item(0);
  EXPECT_EQ(first.viewAngle.min, 32.0f);
  EXPECT_EQ(first.viewAngle.max, 60.0f);
  EXPECT_EQ(first.distance.min, 750.0f);
  EXPECT_EQ(first.distance.max, 1200.0f);
  // Made by Init for want of a block: current until Destroy.
  EXPECT_NE(eParticleManager::Current(), nullptr);
}

TEST_F(SceneObject, DestroyTearsDownInOrderAndLeavesNothingBehind) {
  Run();
  // A listed entity gives the later check for an empty quant list something to prove.
  AddProbe("a", true);
  // Records the kinds of the statistics events that reach the collector.
  struct eKindLog : Scene::Stats::eProcessor {
    // Keeps a reference to the test's own vector, while the collector takes ownership of the
    // processor. The vector must therefore live for as long as the collector may still call it.
    explicit eKindLog(std::vector<int32_t>& kinds) : kinds_(kinds) {}
    bool Process(const Scene::Stats::eEvent& event) override {
      kinds_.push_back(event.kind);
      return true;
    }
    std::vector<int32_t>& kinds_;
  };
  std::vector<int32_t> statistics;
  // Added after Init, so the statistics event that Init itself sends is not in the log.
  Scene::GetStatisticsCollector().AddProcessor(std::make_unique<eKindLog>(statistics));
  StartJournal();
  Destroy();
  StopJournal();

  // The statistics event goes out first, before event 1013, state 3 and every release in the list.
  // State 3 stands for the whole teardown: state 0 follows only after most releases, and event
  // 1010 comes later still.
  const Journal expected{"Scene::Stats::eCollector::Process",
                         "event 1013",
                         "state 3",
                         "Bone::ReleaseAnimationSystems",
                         "eLineMesh::~eLineMesh",
                         "Physics::ClearContacts",
                         "Actor::Bullets::Clear",
                         "Damage::ClearEffects",
                         "eRegistry::eNode::Clear",
                         "Visibility::RefreshPlayers",
                         "Scene::RegisterEntity",
                         "eSpatialStorage::Clear",
                         "Actor::Squads::Release",
                         "eTerritory::Release",
                         "eParticleManager::SetCurrent",
                         "Cover::ReleaseDatabase",
                         "Cover::ClearBase",
                         "Cover::ReleaseGrid",
                         "Visibility::DoneGrid",
                         "SpatialPyramid::eViewPyramid::ReleaseLevels",
                         "Pather::ReleaseNetwork",
                         "Actor::Unmask::ReleaseRules",
                         "Visibility::ReleaseStore",
                         "Marks::Clear",
                         "Human::eNameGenerator::Clear",
                         "state 0",
                         "Interaction::ReleaseRules",
                         "eQuantable::Clear",
                         "Render::Occlusion::DropAllQueries",
                         "Render::ClearLightRegistry",
                         "Scene::FogOfWar::Reset",
                         "event 1010",
                         "eGroupMesh::DestroyAll",
                         "eQuantControl::ResetPauses",
                         "eQuantControl::ResetTime",
                         "Interface::ClearCommandStream",
                         "Core::ResetFrameCounter"};
  // The filter works on a set, so the repeat has to be added to the expected result instead. With
  // no actor in this scene nothing is recorded between the two refreshes, and the second entry
  // simply stands next to the first, ahead of Scene::RegisterEntity.
  Journal twice = expected;
  // The visibility records are refreshed before and after the sensors reset.
  twice.insert(std::find(twice.begin(), twice.end(), "Scene::RegisterEntity"), "Visibility::RefreshPlayers");
  EXPECT_EQ(Filtered(journal_, expected), twice);
  EXPECT_EQ(Scene::GetState(), Scene::StateNone);
  EXPECT_TRUE(scene_->GetEntities().empty());
  EXPECT_TRUE(scene_->GetQuantList().empty());
  EXPECT_EQ(scene_->GetLand(), nullptr);
  EXPECT_EQ(eParticleManager::Current(), nullptr);
  EXPECT_EQ(Scene::GetDebugLineMesh(0), nullptr);
  EXPECT_EQ(SpatialPyramid::eViewPyramid::Get().GetLevelCount(), 0);
  // Exactly one event reaches the collector during the whole teardown.
  EXPECT_EQ(statistics, std::vector<int32_t>{eScene::kStatisticsDestroyed});
  // Done while the vector that the added processor refers to still exists.
  Scene::GetStatisticsCollector().Rebuild(Scene::GetPlayerCount());
}

TEST_F(SceneObject, DestroyResetsTheSensorsOfTheActorsBetweenTheVisibilityRefreshes) {
  Run();
  // One actor, known to the scene through the actors' calls.
  struct eActorEntity : eGameEntity {
    // The actor bit in the kind makes the scene treat a plain game entity as an actor and put it
    // in the actor map.
    eActorEntity() { SetKind(KindGameEntity | KindActor); }
  };
  Scene::eActorCalls& actors = Scene::ActorCalls();
  // One variable can stand for the identifier because there is a single actor; the two calls below
  // ignore which actor they are given.
  uint16_t actorId = 0;
  // No real eActor exists. The pointer is only a disguise for the entity: it is cast here, cast
  // back by toEntity, and must never be dereferenced as an actor.
  actors.fromEntity.Bind([](eEntity* entity) { return reinterpret_cast<eActor*>(entity); });
  actors.toEntity.Bind([](eActor* actor) { return reinterpret_cast<eEntity*>(actor); });
  actors.getId.Bind([&](const eActor*) { return actorId; });
  actors.setId.Bind([&](eActor*, uint16_t id) { actorId = id; });
  // The test keeps its own reference, so the entity outlives the scene's teardown.
  auto actor = tRef<eActorEntity>(new eActorEntity(), kAdoptRef);
  actor->SetLayer(2);
  Scene::RegisterEntity(actor.Get(), true);
  ASSERT_EQ(Scene::GetActorMap().size(), 1u);

  StartJournal();
  Destroy();
  StopJournal();
  // RefreshPlayers is named once here but expected twice. The sensor reset between the two entries
  // proves the order that the teardown test without actors cannot show.
  const Journal expected{"Visibility::RefreshPlayers", "eActor::ResetSensor", "Scene::RegisterEntity"};
  EXPECT_EQ(Filtered(journal_, expected), (Journal{"Visibility::RefreshPlayers", "eActor::ResetSensor",
                                                   "Visibility::RefreshPlayers", "Scene::RegisterEntity"}));
  EXPECT_TRUE(Scene::GetActorMap().empty());
  // The bound calls are reached through the scene's shared service table and two of them capture a
  // local variable, so they are unbound before the test returns.
  for (Core::eServiceBase* call :
       std::initializer_list<Core::eServiceBase*>{&actors.fromEntity, &actors.toEntity, &actors.getId, &actors.setId}) {
    call->Unbind();
  }
}

TEST_F(SceneObject, DestroyAfterASetupThatStoppedPartWayUnwindsToNoScene) {
  // The damage tables fail to load: the set-up stops there.
  Scene::ItemCalls().loadDamageTables.Bind([] { throw std::runtime_error("no tables"); });
  // SetUpWorld is not used here: scene_ has to be assigned before the exception, so that Destroy
  // has an object to work on, and only SetupWorld itself should be expected to throw. The scene
  // never becomes current.
  scene_ = tRef<eScene>(new eScene(), kAdoptRef);
  EXPECT_THROW(scene_->SetupWorld(), std::runtime_error);
  // Unbound at once, so neither Destroy nor a later test meets the throwing call.
  Scene::ItemCalls().loadDamageTables.Unbind();

  StartJournal();
  Destroy();
  StopJournal();
  // Loading the pather types, the unmask rules, the visibility store and the names comes after the
  // damage tables in the set-up, so Destroy runs here without those steps having happened. It must
  // still pass through state 3 to state 0 and send event 1010.
  EXPECT_EQ(Filtered(journal_, {"state 3", "state 0", "event 1010"}), (Journal{"state 3", "state 0", "event 1010"}));
  EXPECT_EQ(Scene::GetState(), Scene::StateNone);
  EXPECT_TRUE(scene_->GetEntities().empty());
  EXPECT_EQ(eParticleManager::Current(), nullptr);
}

TEST_F(SceneObject, DestroyAfterAnInitThatStoppedPartWayReleasesWhatWasMade) {
  SetUpWorld();
  // The network is built after the entities have spawned and the particle manager exists, but
  // before the cover is built and the pause is popped. Init thus stops with much already made and
  // the pause still in force.
  Scene::PathfindingCalls().buildNetwork.Bind([] { throw std::runtime_error("no network"); });
  EXPECT_THROW(scene_->Init(), std::runtime_error);
  Scene::PathfindingCalls().buildNetwork.Unbind();
  ASSERT_NE(scene_->GetLand(), nullptr);
  ASSERT_NE(eParticleManager::Current(), nullptr);
  // Init pushed one pause and the exception skipped the matching pop. Destroy has to clear it by
  // resetting the pauses, or time would stay stopped for the next level.
  ASSERT_EQ(Core::GetQuantControl().GetState(), 1);

  Destroy();
  EXPECT_EQ(Core::GetQuantControl().GetState(), 0);  // the load's pause is gone
  EXPECT_EQ(Scene::GetState(), Scene::StateNone);
  EXPECT_TRUE(scene_->GetEntities().empty());
  EXPECT_EQ(scene_->GetLand(), nullptr);
  EXPECT_EQ(eParticleManager::Current(), nullptr);
  EXPECT_EQ(Scene::FindEntity(0), nullptr);
}

TEST_F(SceneObject, SpawningAppliesTheTextureModifiersOfEachSkeleton) {
  Run();
  // Both probes join after Init, so they are still unspawned. Only the first gets a skeleton.
  eQuantProbe* boned = AddProbe("a", false);
  boned->GetOrCreateSkeleton();
  eQuantProbe* plain = AddProbe("b", false);
  // Starts after Run, so that Init's spawning of the land is not counted.
  StartJournal();
  Scene::SpawnEntities({tRef<eGameEntity>(boned), tRef<eGameEntity>(plain)});
  StopJournal();
  EXPECT_TRUE(boned->HasState(eEntity::StateSpawned));
  EXPECT_TRUE(plain->HasState(eEntity::StateSpawned));
  // Two entities were spawned but only one has a skeleton: one without is spawned all the same and
  // has nothing to apply modifiers to.
  EXPECT_EQ(Filtered(journal_, {"eSkeleton::ApplyTexMods"}).size(), 1u);
}

TEST_F(SceneObject, AnEntitySpawnedBeforeInitWaitsForTheWorldAndJoinsItAtInit) {
  // SetUp has already mounted the folder, so after this file is written the repository is cleared
  // and mounted again before the descriptions are read.
  Write("entity/crate.def", R"({game_entity {Area "porch" {Circle2 {Center 0 0} {Radius 5}}}})");
  IO::Repository::Clear();
  IO::MountResources("", -1);
  Entity::Raw::Init();
  // A destructor clears the descriptions on every way out of the test, including an assertion that
  // returns early. Declared ahead of the spawned references, it runs after they are released.
  struct eForgetDescriptions {
    ~eForgetDescriptions() { Entity::Raw::eDescs::Clear(true); }
  } forget;
  SetUpWorld();
  // Between set-up and Init an entity can be created and listed, but it is not spawned yet.
  const tRef<eEntity> spawned = Entity::eSpawn().SetName("crate").SetPosition(Vec3(10, 20, 0)).Spawn();
  ASSERT_NE(spawned.Get(), nullptr);
  auto* crate = dynamic_cast<eGameEntity*>(spawned.Get());
  ASSERT_NE(crate, nullptr);
  EXPECT_FALSE(crate->HasState(eEntity::StateSpawned));
  EXPECT_EQ(scene_->GetEntities().back().Get(), crate);
  const eGameEntityZone* porch = crate->FindZone(eTag("porch"));
  ASSERT_NE(porch, nullptr);
  // The zone cannot be in the spatial storage yet, because the storage gets its extent only in
  // Init.
  EXPECT_FALSE(porch->GetHandle().IsRegistered());

  scene_->Init();
  EXPECT_TRUE(crate->HasState(eEntity::StateSpawned));
  EXPECT_TRUE(porch->GetHandle().IsRegistered());
  // The position given at creation must survive the delayed spawn.
  EXPECT_EQ(crate->GetPosition().x, 10.0f);
  EXPECT_EQ(crate->GetPosition().y, 20.0f);
  EXPECT_EQ(crate->GetLayer(), 0) << "made in game";

  // While the mission is edited, new entities belong to it.
  Scene::SetEditingLayer(2);
  const tRef<eEntity> edited = Entity::eSpawn().SetName("crate").SetPosition(Vec3(0, 0, 0)).Spawn();
  // Put back before the assertions, so a failing one cannot leave the editing layer switched on.
  Scene::SetEditingLayer(0);
  ASSERT_NE(edited.Get(), nullptr);
  EXPECT_EQ(edited->GetLayer(), 2);
}

TEST_F(SceneObject, AnOlderSceneDroppedLateLeavesTheNewOneItsEntities) {
  // Someone still held the last level's scene when the next one was made.
  auto older = tRef<eScene>(new eScene(), kAdoptRef);
  // The older scene is constructed first and still alive while the new one is set up and
  // initialised. Dropping it afterwards runs its destructor with the new scene current, which is
  // the moment under test.
  Run();
  older = nullptr;
  eQuantProbe* probe = AddProbe("a", true);
  EXPECT_EQ(scene_->GetEntities().back().Get(), probe);
  // Unregistering has to reach the new scene's lists: the probe was on its quant list and must be
  // gone from it.
  Scene::RegisterEntity(probe, false);
  EXPECT_TRUE(scene_->GetQuantList().empty());
}

TEST_F(SceneObject, AQuantRunsItsStepsInOrder) {
  Run();
  AddProbe("a", true);
  StartJournal();
  Quant();
  StopJournal();

  // Each step must be recorded once per quant. Entities run before the storage update, so
  // positions changed by their calls are in place by then.
  const Journal expected{"Helper::eTriggers::Update",
                         "eQuantable::Run",
                         "eSpatialStorage::Update",
                         "Actor::Bullets::Update",
                         "Damage::UpdateEffects",
                         "Actor::Squads::Update",
                         "eParticleManager::Update",
                         "Visibility::UpdateSectorFog",
                         "Marks::Expire",
                         "Render::RebuildActiveLights"};
  EXPECT_EQ(Filtered(journal_, expected), expected);
  // Both phases fall within a single quant, the first one complete before the second begins.
  EXPECT_EQ(calls_, (Journal{"a:0", "a:1"}));

  // Without fog of war the sector fog is left alone.
  Scene::FogOfWar::Push(0);
  StartJournal();
  Quant();
  StopJournal();
  // Undoes the push above, so the fog setting is not left changed for what follows.
  Scene::FogOfWar::Pop();
  EXPECT_TRUE(Filtered(journal_, {"Visibility::UpdateSectorFog"}).empty());
}

TEST_F(SceneObject, PlayStartingAppliesThePlaceEnteringRuleUnlessTheSettingAllowsEntering) {
  Run();
  AddProbe("a", false);
  // Sent without naming a receiver, unlike the quant event. The parameter decides: 0 leaves the
  // places alone, 1 applies the rule.
  const auto playStarts = [&](intptr_t param) {
    eEvent event;
    event.id = eScene::kEventPlayStarted;
    event.param = param;
    eEvent::Send(event);
  };
  const Journal places{"Entity::ePlacer::GetPlaces"};

  StartJournal();
  playStarts(0);
  EXPECT_TRUE(Filtered(journal_, places).empty());
  playStarts(1);
  // Every entity's places are asked: the land's and the probe's.
  EXPECT_EQ(Filtered(journal_, places).size(), 2u);

  Core::eConsoleVariable& setting = *Core::FindVariable("g_enablePlaceEnteringInSP");
  // Constructed before the change below, so that it holds the earlier value of the setting.
  const CoreTests::eSavedVariable saved(setting);
  setting.SetInt(1);
  // Recording is still on and holds the two entries counted above, so they have to go before the
  // next check.
  journal_.clear();
  playStarts(1);
  EXPECT_TRUE(Filtered(journal_, places).empty());
  StopJournal();
}

TEST_F(SceneObject, TheRestoredDeviceAppliesTheEnvironmentAgain) {
  Run();
  StartJournal();
  eEvent lost;
  lost.id = eScene::kEventDeviceLost;
  eEvent::Send(lost, scene_.Get());
  EXPECT_TRUE(Filtered(journal_, {"Scene::Environment::ApplyCurrentPreset"}).empty());
  eEvent restored;
  restored.id = eScene::kEventDeviceRestored;
  eEvent::Send(restored, scene_.Get());
  StopJournal();
  // The journal has run on since before the device was lost, so a count of one covers both events:
  // nothing on the loss, one application on the restore.
  EXPECT_EQ(Filtered(journal_, {"Scene::Environment::ApplyCurrentPreset"}).size(), 1u);
}

TEST_F(SceneObject, TheQuantRefreshesTheEntitiesVisibilityWithinAQuarterSecond) {
  Run();
  eQuantProbe* probe = AddProbe("a", false);
  const bool shown = probe->IsShownThroughFog();
  // Forces the stored state to the opposite of the computed answer; only a refresh by the scene
  // can bring it back.
  probe->SetState(eEntity::StateShownThroughFog, !shown);
  // Time as the quant thread moves it: 20 ms a quant, for 260 ms.
  for (int quant = 0; quant < 13; ++quant) {
    // Quant doesn't move the clock, so the test does: 13 × 20 ms = 260 ms, just past the quarter
    // second within which the refresh is due.
    Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + 20);
    Quant();
  }
  EXPECT_EQ(probe->HasState(eEntity::StateShownThroughFog), shown);
}

// --- The quant list --------------------------------------------------------------------------

TEST_F(SceneObject, EntitiesJoinAndLeaveTheQuantListBetweenPhases) {
  Run();
  // The quant list starts as a, d, e; b and c are registered with the scene but not listed.
  eQuantProbe* a = AddProbe("a", true);
  eQuantProbe* joinsInPhase0 = AddProbe("b", false);
  eQuantProbe* joinsInPhase1 = AddProbe("c", false);
  eQuantProbe* stops = AddProbe("d", true);
  eQuantProbe* leaves = AddProbe("e", true);
  // Phase 0 of a lists b and phase 1 lists c, each while the list is being worked through.
  a->onPhase = [&](int phase) { MakeQuantable(phase == 0 ? joinsInPhase0 : joinsInPhase1); };
  stops->onPhase = [&](int phase) {
    if (phase == 0) stops->SetState(eEntity::StateQuantable, false);
  };
  // Shutting down takes an entity off the list just as clearing its quantable state does, though
  // that state is left set here.
  leaves->onPhase = [&](int phase) {
    if (phase == 0) leaves->SetState(eEntity::StateShutDown, true);
  };

  Quant();
  // b joined in phase 0 (ahead of a, which goes back after its call) and is
  // called in phase 1; c joined in phase 1 and waits for the next quant; d
  // stopped and e left the world in phase 0.
  EXPECT_EQ(calls_, (Journal{"a:0", "d:0", "e:0", "b:1", "a:1"}));
  // The listed mark has to go together with the place in the list, otherwise the entity could not
  // be told apart from one still listed.
  EXPECT_FALSE(stops->HasState(eEntity::StateQuantListed));
  EXPECT_FALSE(leaves->HasState(eEntity::StateQuantListed));

  calls_.clear();
  // Without this a would ask for b and c to be listed again.
  a->onPhase = nullptr;
  Quant();
  // In the last phase 1 the order was b, a: b went back after its call, then a's hook added c,
  // then a went back. That gives b, c, a, which both phases of this quant follow.
  EXPECT_EQ(calls_, (Journal{"b:0", "c:0", "a:0", "b:1", "c:1", "a:1"}));
}

TEST_F(SceneObject, AnEntityUnregisteredDuringAPhaseIsNotCalledAfterIt) {
  Run();
  eQuantProbe* first = AddProbe("a", true);
  eQuantProbe* second = AddProbe("b", true);
  // The second probe is due right after the first in the same phase, so removal has to take effect
  // within a running phase: neither b:0 nor b:1 may appear.
  first->onPhase = [&](int phase) {
    if (phase == 0) Scene::RegisterEntity(second, false);
  };
  Quant();
  EXPECT_EQ(calls_, (Journal{"a:0", "a:1"}));
}

TEST_F(SceneObject, AnEntityTakenOffTheQuantListIsListedAgainWhenItComesBack) {
  Run();
  eQuantProbe* probe = AddProbe("a", true);
  Scene::RegisterEntity(probe, false);
  // The mark must be cleared on the way out, so that the entity can be listed again later.
  EXPECT_FALSE(probe->HasState(eEntity::StateQuantListed));
  Scene::RegisterEntity(probe, true);
  MakeQuantable(probe);
  // Compared as a whole list, so a duplicate entry would fail as well; a duplicate would also show
  // as repeated calls below.
  EXPECT_EQ(scene_->GetQuantList(), (std::vector<eEntity*>{probe}));
  Quant();
  EXPECT_EQ(calls_, (Journal{"a:0", "a:1"}));
}

TEST_F(SceneObject, APurgeDropsTheRemovedEntitiesAndKeepsTheOthersOrder) {
  Run();
  eQuantProbe* a = AddProbe("a", false);
  eQuantProbe* b = AddProbe("b", true);
  eQuantProbe* c = AddProbe("c", false);
  eQuantProbe* d = AddProbe("d", false);
  // Read before the removal, because the pointer must not be used once the purge has dropped the
  // entity.
  const uint16_t removedId = b->GetId();
  // The two removed entities are neighbours in the list, one listed for quants and one not. Remove
  // leaves the purge pending; the next quant carries it out.
  b->Remove(0);
  c->Remove(0);
  EXPECT_TRUE(scene_->IsPurgePending());

  Quant();
  std::vector<eGameEntity*> left;
  for (const tRef<eGameEntity>& entity : scene_->GetEntities()) left.push_back(entity.Get());
  // The land keeps the first place, and a and d close up in their old order.
  EXPECT_EQ(left, (std::vector<eGameEntity*>{scene_->GetLand(), a, d}));
  EXPECT_FALSE(scene_->IsPurgePending());
  EXPECT_EQ(Scene::FindEntity(removedId), nullptr);
  EXPECT_TRUE(scene_->GetQuantList().empty());
}

TEST_F(SceneObject, AHookSwitchedOnDuringTheHookStepRunsFromTheNextQuant) {
  Run();
  Journal hooks;
  // Declared before the other hook, whose callback captures it.
  eHookProbe late([&] { hooks.push_back("late"); });
  eHookProbe early([&] {
    hooks.push_back("early");
    // The check matters because Toggle switches both ways: without it the second quant would
    // switch the late hook off again.
    if (late.GetIndex() == eHookProbe::kOff) late.Toggle();
  });
  early.Toggle();

  Quant();
  EXPECT_EQ(hooks, Journal{"early"});
  // The late hook has been given a slot by the end of the quant, though it was not called in it.
  EXPECT_GE(late.GetIndex(), 0);
  Quant();
  EXPECT_EQ(hooks, (Journal{"early", "early", "late"}));
  // Both hooks are locals, so they are switched off before they go out of scope.
  early.Toggle();
  late.Toggle();
}

TEST_F(SceneObject, NoHookOutlivesItsLevel) {
  Run();
  Journal hooks;
  // Hooks without an owner bone, which the animation systems' release does
  // not reach: one running, one still waiting.
  eHookProbe running([&] { hooks.push_back("running"); });
  // Switched on only after the quant below and before Destroy, so it never gets past waiting. The
  // release thus has to deal with both a hook in a slot and one without.
  eHookProbe waiting([&] { hooks.push_back("waiting"); });
  running.Toggle();
  Quant();
  waiting.Toggle();
  ASSERT_EQ(hooks, Journal{"running"});

  Destroy();
  // The hook objects live on in the test while the level ends, so Destroy must reset their own
  // index as well as empty the slots and the waiting list.
  EXPECT_EQ(running.GetIndex(), eHookProbe::kOff);
  EXPECT_EQ(waiting.GetIndex(), eHookProbe::kOff);
  EXPECT_EQ(eQuantable<Bone::eAnimationSystem>::GetSlotCount(), 0u);
  EXPECT_EQ(eQuantable<Bone::eAnimationSystem>::GetWaitingCount(), 0u);

  // The next level runs none of them, and its own hooks start at slot 0.
  destroyed_ = false;
  // The fixture's flag was reset just above, so TearDown destroys this second scene too.
  Run();
  eHookProbe next([&] { hooks.push_back("next"); });
  next.Toggle();
  Quant();
  // The first entry is left from the earlier level; the new quant adds only the new hook's.
  EXPECT_EQ(hooks, (Journal{"running", "next"}));
  // Slot 0 shows that numbering begins afresh and that no slot of the earlier level is still
  // taken.
  EXPECT_EQ(next.GetIndex(), 0);
  next.Toggle();
}

// --- Queries -------------------------------------------------------------------------------------

TEST_F(SceneObject, AudibilityFollowsTheCurrentPlayersNearestActorUnderFog) {
  Run();
  // Actors registered with the scene, each its own entity with a player and
  // a flag word; player 1 is the current one.
  struct eActorEntity : eGameEntity {
    eActorEntity(uint8_t owner, uint32_t flagWord) : player(owner), flags(flagWord) {
      SetKind(KindGameEntity | KindActor);
    }
    // Several actors are placed here, so each carries its own identifier.
    uint16_t actorId = 0;
    uint8_t player;
    uint32_t flags;
  };
  // Turns the disguised pointer back into the entity it was made from. The cast holds only for
  // pointers that came from fromEntity.
  const auto of = [](const eActor* actor) { return reinterpret_cast<eActorEntity*>(const_cast<eActor*>(actor)); };
  Scene::eActorCalls& actors = Scene::ActorCalls();
  actors.fromEntity.Bind([](eEntity* entity) { return reinterpret_cast<eActor*>(entity); });
  actors.toEntity.Bind([](eActor* actor) { return reinterpret_cast<eEntity*>(actor); });
  actors.getId.Bind([of](const eActor* actor) { return of(actor)->actorId; });
  actors.setId.Bind([of](eActor* actor, uint16_t id) { of(actor)->actorId = id; });
  actors.getPlayer.Bind([of](const eActor* actor) { return of(actor)->player; });
  actors.getFlags.Bind([of](const eActor* actor) { return of(actor)->flags; });
  // A plain function rather than a bound call, so it is put back to null by hand at the end.
  Scene::Links().currentPlayer = [] { return uint8_t{1}; };
  // Keeps a reference to each actor for the length of the test, independently of the scene's own.
  std::vector<tRef<eActorEntity>> placed;
  // Layer and position are set before registration, so the scene meets the actor already in its
  // place.
  const auto place = [&](Vec3 position, uint8_t player, uint32_t flags = 0) {
    placed.emplace_back(new eActorEntity(player, flags), kAdoptRef);
    placed.back()->SetLayer(2);
    placed.back()->WorldMatrix().T = position;
    Scene::RegisterEntity(placed.back().Get(), true);
  };
  const Vec3 origin(0.0f, 0.0f, 0.0f);

  EXPECT_EQ(Scene::GetAudibility(origin, 100.0f, 300.0f), 0.0f);  // no actor of the player
  place(Vec3(50.0f, 0.0f, 0.0f), 2);                              // another player's, near
  EXPECT_EQ(Scene::GetAudibility(origin, 100.0f, 300.0f), 0.0f);
  place(Vec3(0.0f, 200.0f, 0.0f), 1);
  // Falls off linearly between the two distances: (300 - 200) / (300 - 100) = 0.5. The nearer
  // actor of player 2 doesn't count.
  EXPECT_FLOAT_EQ(Scene::GetAudibility(origin, 100.0f, 300.0f), 0.5f);
  place(Vec3(0.0f, 0.0f, 50.0f), 1);
  // The nearest actor of player 1 is now 50 away, inside the near distance of 100, where the value
  // is full.
  EXPECT_EQ(Scene::GetAudibility(origin, 100.0f, 300.0f), 1.0f);
  // From here the nearest actor of player 1 is 800 away, at y 200, well past the far distance of
  // 300.
  EXPECT_EQ(Scene::GetAudibility(Vec3(0.0f, 1000.0f, 0.0f), 100.0f, 300.0f), 0.0f);  // beyond far
  Scene::FogOfWar::Push(0);
  EXPECT_EQ(Scene::GetAudibility(Vec3(0.0f, 1000.0f, 0.0f), 100.0f, 300.0f), 1.0f);  // fog off
  Scene::FogOfWar::Pop();

  // The player mark: a squad commander's bit on an actor of the player.
  EXPECT_TRUE(Scene::IsPlayerMarkFree(2));
  place(origin, 2, 0x20000);
  // Player 2 already had an actor without the bit while the mark was free, so it is the bit that
  // takes it. Player 1's actors carry no bit, and its mark stays free.
  EXPECT_FALSE(Scene::IsPlayerMarkFree(2));
  EXPECT_TRUE(Scene::IsPlayerMarkFree(1));

  // Run before the calls are unbound, because the teardown goes through the actors and needs them.
  Destroy();
  Scene::Links().currentPlayer = nullptr;
  for (Core::eServiceBase* call : std::initializer_list<Core::eServiceBase*>{
           &actors.fromEntity, &actors.toEntity, &actors.getId, &actors.setId, &actors.getPlayer, &actors.getFlags}) {
    call->Unbind();
  }
}

// Uses no fixture, so there is no scene at all; the first assertion makes sure that no earlier
// test left one current. Without a scene the distance plays no part.
TEST(SceneAudibility, IsFullWithoutAScene) {
  ASSERT_EQ(Scene::GetCurrent(), nullptr);
  EXPECT_EQ(Scene::GetAudibility(Vec3(0.0f, 0.0f, 0.0f), 100.0f, 300.0f), 1.0f);
}

// --- Openings ----------------------------------------------------------------------------------

// An opening from x 10 to 20 across the segment along x from 0 to 100; a
// solid that openings pierce, and one they do not.
class OpeningHits : public ::testing::Test {
 protected:
  // The box takes full lengths, not half: 10 wide and centred at x = 15, it reaches from 10 to 20.
  // Its 40 units in y and z leave the segment, which runs along the x axis, well inside.
  OpeningHits() {
    opening_.flags = Scene::kVolumeOpening;
    opening_.world.T = Vec3(15.0f, 0.0f, 0.0f);
    opening_.traceVolume = tRef<TraceVolume::eObject>(new TraceVolume::eBox(Vec3(10.0f, 40.0f, 40.0f)), kAdoptRef);
    pierceable_.flags = Scene::kVolumePierceable;
    plain_.flags = 0;
  }

  // The flags keep their default, which counts as a valid hit; a test that wants an invalid one
  // clears them. The hit stores only a pointer to the volume, so the record has to outlive it, as
  // the fixture's members do.
  Scene::eSegmentHit Hit(const Physics::eVolumeRecord& volume, float distance) {
    Scene::eSegmentHit hit;
    hit.volume = &volume;
    hit.normal = Vec3(0.0f, 0.0f, 1.0f);  // the solid's own face, unlike the opening's
    hit.distance = distance;
    return hit;
  }
  // Takes the hits by value and clips that copy in place. The plain solid is not among the volumes
  // passed in. A non-fatal check is used because an ASSERT cannot stand in a function that returns
  // a value.
  std::vector<Scene::eSegmentHit> Clip(std::vector<Scene::eSegmentHit> hits) {
    const Physics::eVolumeRecord* volumes[] = {&pierceable_, &opening_};
    EXPECT_TRUE(Scene::ClipHitsByVolumes(Vec3(0.0f, 0.0f, 0.0f), Vec3(100.0f, 0.0f, 0.0f), volumes, hits));
    return hits;
  }

  Physics::eVolumeRecord opening_;
  Physics::eVolumeRecord pierceable_;
  Physics::eVolumeRecord plain_;
};

TEST_F(OpeningHits, AHitInsideAnOpeningMovesToItsExitFacingBack) {
  // The first hit at 12 lies within the opening's 10 to 20 and moves to 20; the second lies past
  // the exit.
  const std::vector<Scene::eSegmentHit> hits = Clip({Hit(pierceable_, 12.0f), Hit(pierceable_, 25.0f)});
  EXPECT_FLOAT_EQ(hits[0].distance, 20.0f);
  // The exit's normal (+x) negated.
  EXPECT_FLOAT_EQ(hits[0].normal.x, -1.0f);
  EXPECT_FLOAT_EQ(hits[0].normal.z, 0.0f);
  // Exactly the valid flag: the hit was moved, not cancelled.
  EXPECT_EQ(hits[0].flags, Scene::eSegmentHit::FlagValid);
  EXPECT_FLOAT_EQ(hits[1].distance, 25.0f);  // beyond the opening: kept
  EXPECT_FLOAT_EQ(hits[1].normal.z, 1.0f);
}

TEST_F(OpeningHits, TwoHitsOfOneSolidInsideAnOpeningCancelEachOther) {
  // Entry at 12 and exit at 16 both lie inside the opening, so the solid has no surface left on
  // this part of the segment. A single hit there is moved to the exit instead, as the test above
  // shows.
  const std::vector<Scene::eSegmentHit> hits = Clip({Hit(pierceable_, 12.0f), Hit(pierceable_, 16.0f)});
  for (const Scene::eSegmentHit& hit : hits) EXPECT_TRUE(hit.flags & Scene::eSegmentHit::FlagCancelled);
  // A cancelled hit stays in the list with its distance unchanged, so readers have to look at the
  // flag.
  EXPECT_FLOAT_EQ(hits[0].distance, 12.0f);
}

TEST_F(OpeningHits, HitsOutsideTheOpeningOrOnSolidsItCannotPierceStay) {
  // Its distance of 14 lies inside the opening, so only the cleared flags spare it.
  Scene::eSegmentHit invalid = Hit(pierceable_, 14.0f);
  invalid.flags = 0;
  // Each hit escapes for a different reason. The one at 20 fixes the boundary: the exit distance
  // itself no longer counts as inside.
  const std::vector<Scene::eSegmentHit> hits =
      Clip({Hit(pierceable_, 5.0f), Hit(plain_, 12.0f), invalid, Hit(pierceable_, 20.0f)});
  EXPECT_FLOAT_EQ(hits[0].distance, 5.0f);   // before the opening
  EXPECT_FLOAT_EQ(hits[1].distance, 12.0f);  // a solid the opening does not pierce
  EXPECT_FLOAT_EQ(hits[2].distance, 14.0f);  // not a valid hit
  EXPECT_FLOAT_EQ(hits[3].distance, 20.0f);  // at the exit: outside the opening
  for (const Scene::eSegmentHit& hit : hits) EXPECT_FALSE(hit.flags & Scene::eSegmentHit::FlagCancelled);
}

}  // namespace
