/*
 * Carries a level's world through its life: SetupWorld resets the subsystems and loads their
 * tables, Init makes sure there is a land, spawns the entities and switches to running, and
 * Destroy takes it down again. In between, quant events drive NextQuant, which steps the listed
 * entities in two phases and then purges the removed ones. The entity list holds references,
 * whereas the quant and work lists hold plain pointers, so an entity has to leave those before its
 * last reference goes.
 */
#include "scene/scene_object.h"

#include <algorithm>
#include <string>

#include "bone/animation_system.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/console.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/quantable.h"
#include "core/render_thread.h"
#include "core/service.h"
#include "core/tags.h"
#include "core/thread_manager.h"
#include "device/sound/sound_manager.h"
#include "entity/drawing/view_pyramid.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/land_extender.h"
#include "geometry/body_contact.h"
#include "geometry/contact_resolution.h"
#include "geometry/spatial_storage.h"
#include "io/key_tree.h"
#include "io/localised_text.h"
#include "platform/clock.h"
#include "render/camera.h"
#include "render/light_sources.h"
#include "render/lights.h"
#include "render/occlusion.h"
#include "render/render_device.h"
#include "render/shadow/shadow_map.h"
#include "scene/actor_services.h"
#include "scene/camera/clip_regions.h"
#include "scene/environment/environment_presets.h"
#include "scene/files/load_progress.h"
#include "scene/files/scene_file.h"
#include "scene/id_registries.h"
#include "scene/play/fog_of_war.h"
#include "scene/play/game_progress.h"
#include "scene/play/mission_timer.h"
#include "scene/play/statistics.h"
#include "scene/players.h"
#include "scene/scene_links.h"
#include "scene/scene_record.h"
#include "scene/scene_storage.h"
#include "scene/services.h"
#include "scene/terrain/territory.h"
#include "scene/unbuilt_parts.h"
#include "view/line_mesh.h"
#include "view/mesh/group_mesh.h"
#include "view/particle/particle_manager.h"

namespace {

Core::eConsoleVariable pro_sleepQuant("pro_sleepQuant", 0);
Core::eConsoleVariable dbg_inventory("dbg_inventory", 0);
Core::eConsoleVariable ed_missionDesign("ed_missionDesign", 0);
Core::eConsoleVariable g_enablePlaceEnteringInSP("g_enablePlaceEnteringInSP", 0);
Core::eConsoleVariable g_enablePlaceEnteringInMP("g_enablePlaceEnteringInMP", 1);

// Does not own the scene; the destructor clears it so that it is not left pointing at a dead one.
eScene* g_currentScene = nullptr;
// The scene the registries' links lead to: the one constructed last. Only it
// may cut them, so an older scene dropped late leaves the newer one wired.
eScene* g_linkedScene = nullptr;

// The first clip region's boxes while a world is set up, and its ranges for
// a map without land.
constexpr float kFirstRegionExtent = 128.0f;
constexpr float kLandViewAngles[2] = {32.0f, 60.0f};
constexpr float kLandDistances[2] = {750.0f, 1200.0f};

Scene::eClipper& FirstClipRegion() {
  Scene::eClippers& clippers = Scene::Clippers();
  // Has to come first: Item(0) is dereferenced untested, so the region must exist by then.
  clippers.EnsureAuto();
  return *clippers.Item(0);
}

// A step of the life cycle under its owner's name, so that the order shows
// in the journal.
template <class Function>
void SceneStep(const char* name, Function&& function) {
  // Journalled before the step runs, so steps nested inside it appear after it, and a step that
  // does not return is still named.
  Core::Journal(name);
  function();
}

void JournalText(const std::string& text) {
  if (Core::IsJournalObserved()) Core::Journal(text.c_str());
}

void SetSceneState(int32_t state) {
  Scene::Record().state = state;
  JournalText("state " + std::to_string(state));
}

void Broadcast(int id) {
  JournalText("event " + std::to_string(id));
  eEvent event;
  event.id = id;
  eEvent::Send(event);
}

void Progress(const char* key, float amount) { Scene::LoadProgress::Advance(Core::GetText(key), amount); }

// No multiplayer session exists: the single-player setting is the one that
// applies.
bool IsMultiplayer() { return false; }

}  // namespace

// --- The current scene ---------------------------------------------------------------------

namespace Scene {

eScene* GetCurrent() { return g_currentScene; }

Box2 GetWorldRectangle() {
  eClippers& clippers = Clippers();
  // Recomputed on each call, so edits made to single regions since the last one are included.
  clippers.Recompute();
  return clippers.Common().world;
}

void SetCurrent(eScene* scene) { g_currentScene = scene; }

const std::vector<tRef<eGameEntity>>& EntityList() {
  static const auto* empty = new std::vector<tRef<eGameEntity>>;
  // This is the live list, not a copy. Code that may spawn or register entities while walking it
  // has to copy it first, as Init does. Without a scene the shared empty list keeps the reference
  // valid.
  return g_currentScene ? g_currentScene->GetEntities() : *empty;
}

eGameEntity* Land() { return g_currentScene ? g_currentScene->GetLand() : nullptr; }

void AddToQuantList(eEntity* entity) {
  if (g_currentScene) g_currentScene->AddToQuantList(entity);
}

}  // namespace Scene

// --- Construction ------------------------------------------------------------------------

// The registries reach the lists through the links while the scene exists.
eScene::eScene() {
  Scene::Links().appendEntity = [this](eEntity* entity) {
    // An entity that is not a game entity is passed over without notice, as the list holds game
    // entities only.
    if (auto* game = dynamic_cast<eGameEntity*>(entity)) AddEntity(game);
  };
  Scene::Links().removeFromQuantList = [this](eEntity* entity) { RemoveFromQuantList(entity); };
  g_linkedScene = this;
}

eScene::~eScene() {
  if (g_currentScene == this) g_currentScene = nullptr;
  // If scene A is built, then B, the hooks lead to B. Dropping A afterwards stops here and leaves
  // them alone; clearing them would keep newly registered entities out of B's list.
  if (g_linkedScene != this) return;
  g_linkedScene = nullptr;
  Scene::Links().appendEntity = nullptr;
  Scene::Links().removeFromQuantList = nullptr;
}

void eScene::AddEntity(eGameEntity* entity) { entities_.emplace_back(entity); }

void eScene::AddToQuantList(eEntity* entity) {
  // The state bit is the mark of membership and prevents double entries. It stays set while a
  // phase has the entity on the work list, so a call made during its own step does not list it
  // twice.
  if (entity->HasState(eEntity::StateQuantListed)) return;
  quantList_.push_back(entity);
  entity->SetState(eEntity::StateQuantListed, true);
}

void eScene::RemoveFromQuantList(eEntity* entity) {
  std::erase(quantList_, entity);
  // A phase in progress must not reach an entity that left the scene.
  std::replace(workList_.begin(), workList_.end(), entity, static_cast<eEntity*>(nullptr));
  // Off the list now: when it comes back and is quantable again, it is
  // listed again.
  entity->SetState(eEntity::StateQuantListed, false);
}

// --- World set-up --------------------------------------------------------------------------

void eScene::SetupWorld() {
  // Leftovers of the previous level go first: progress, fog and pauses are reset before the state
  // turns to loading, and the clock is reset before anything of the new world is made.
  SceneStep("Scene::GameProgress::Reset", Scene::GameProgress::Reset);
  SceneStep("Scene::FogOfWar::Reset", Scene::FogOfWar::Reset);
  SceneStep("eQuantControl::ResetPauses", [] { Core::GetQuantControl().ResetPauses(); });
  SetSceneState(Scene::StateLoading);
  SceneStep("Scene::MissionTimer::Clear", Scene::MissionTimer::Clear);
  SceneStep("Scene::eClippers::Reset", [] { Scene::Clippers().Reset(); });
  // The game time and every per-scene counter (the skeletons' serial
  // numbers among them) start again.
  SceneStep("eQuantControl::ResetTime", [] { Core::GetQuantControl().ResetTime(); });
  Entity::ClearPendingVelocities();
  Scene::CreateTerritory();
  Scene::ItemCalls().reserveDamageObjects(1024);
  Scene::ItemCalls().resetBullets();
  Scene::GameControlCalls().resetLevelDisplay();
  SceneStep("eLineMesh::eLineMesh", [] { Scene::CreateDebugLineMeshes(); });
  Scene::SetAzimuth(0.0f);
  // Listeners hear this in the loading state. The territory and debug meshes exist, but the rules,
  // the damage tables, the first region's boxes and the player reset are still to come.
  Broadcast(kEventNewWorld);
  // From here on a quant event reaches NextQuant, although Init has not run yet.
  Subscribe(kEventQuant);
  SceneStep("Render::InitLights", Render::InitLights);
  SceneStep("Core::ResetFrameCounter", Core::ResetFrameCounter);
  // Destroy tests the same variable before it releases the rules, so load and release stay paired
  // as long as the value does not change in between.
  if (!ed_missionDesign.IsOn()) {
    Scene::InteractionCalls().loadRules();
    Scene::AiCalls().loadTargetSelection();
  }
  Scene::ItemCalls().loadDamageTables();
  Scene::PathfindingCalls().loadTypes();
  Scene::PerceptionCalls().loadUnmaskingRules();
  Scene::PerceptionCalls().initStore();
  Scene::HumanCalls().loadNames();
  SceneStep("Scene::eClippers::Recompute", [] {
    Scene::eClipper& first = FirstClipRegion();
    // The extent is half a side: the box runs from -128 to 128 on both axes, a square of 256
    // around the origin. Recompute has to follow, since the common region is derived from the
    // single ones.
    const Box2 box(Vec2(-kFirstRegionExtent, -kFirstRegionExtent), Vec2(kFirstRegionExtent, kFirstRegionExtent));
    first.pather = box;
    first.camera = box;
    first.world = box;
    Scene::Clippers().Recompute();
  });
  SceneStep("eCamera::ReloadPerspective", eCamera::ReloadPerspective);
  // Goes through SetPlayerCount, so the statistics collector is rebuilt for the default 8 players
  // too.
  SceneStep("Scene::ResetPlayers", Scene::ResetPlayers);
  Subscribe(kEventDeviceLost);
  Subscribe(kEventDeviceRestored);
}

// --- Init ----------------------------------------------------------------------------------

void eScene::Init() {
  SceneStep("Scene::Environment::ApplyCurrentPreset", [] { Scene::Environment::ApplyCurrentPreset(); });
  Scene::GameControlCalls().clearCommandStream();
  SceneStep("eQuantControl::PushState", [] { Core::GetQuantControl().PushState(1); });
  // Set after the push and cleared after the pop, so Destroy can tell whether a pop is still owed.
  loadPaused_ = true;

  // A land already made, for instance by CreateLand while a level file is read, is kept. Otherwise
  // a default one is made and registered, and it brings its own camera position, environment
  // preset and clip ranges.
  if (!land_) {
    CreateLand(false);
    land_->SetLayer(1);
    Scene::RegisterEntity(land_.Get(), true);
    SceneStep("eCamera::SetPosition", [] {
      eCamera& camera = eCamera::Perspective();
      camera.SetLocked(true);
      camera.SetPosition(Vec3(0.0f, 0.0f, 0.0f));
      camera.SetLocked(false);
    });
    Scene::Environment::ApplyPreset(eTag::Empty());
    SceneStep("Scene::eClippers::Recompute", [] {
      Scene::eClipper& first = FirstClipRegion();
      first.viewAngle = tRange<float>(kLandViewAngles[0], kLandViewAngles[1]);
      first.distance = tRange<float>(kLandDistances[0], kLandDistances[1]);
      Scene::Clippers().Recompute();
    });
  }

  // Read after the branch above, because that may change the first region. Both heights of the box
  // are 0: it carries only the extent in x and y.
  const Box2 world = Scene::GetWorldRectangle();
  const Box3 box(Vec3(world.min.x, world.min.y, 0.0f), Vec3(world.max.x, world.max.y, 0.0f));
  SceneStep("eSpatialStorage::Init", [&] {
    Scene::GetSpatialStorage(0).Init(box);
    Scene::GetSpatialStorage(1).Init(box);
  });
  SceneStep("SpatialPyramid::eViewPyramid::Init",
            [&] { SpatialPyramid::eViewPyramid::Get().Init(kPyramidLevels, world); });
  SceneStep("Device::Sound::eManager::SetCamera", [] { Device::Sound::Manager().SetCamera(&eCamera::Perspective()); });

  Progress("loading/spawning", 0.0f);
  Scene::PerceptionCalls().initCoverDatabase();
  if (land_) SceneStep("eEntity::Spawn", [this] { land_->Spawn(); });
  Scene::PerceptionCalls().initGrid();

  // Spawning may register further entities and so grow entities_, which would invalidate a loop
  // over it. The land and whatever shapes it are spawned ahead of the rest, so that the terrain
  // heights are in place when the camera is fitted to them.
  std::vector<tRef<eGameEntity>> copy = entities_;
  SpawnLandShapers(copy);

  FitCameraToTerrain();
  if (Scene::IsPlayRunning()) ApplyPlaceEnteringRule();

  // A manager that is already there is kept: RestoreLoaded below works on whichever one is
  // current.
  if (!eParticleManager::Current()) {
    SceneStep("eParticleManager::Create", [] { Scene::SetParticleManager(eParticleManager::Create()); });
  }
  SceneStep("Scene::ResolvePendingTags", [] { Scene::ResolvePendingTags(false); });

  // Copied afresh, so entities registered while the land shapers spawned are included. The shapers
  // are in it as well and get a second Spawn call, so Spawn has to tolerate being repeated.
  copy = entities_;
  Scene::SpawnEntities(copy);

  SceneStep("Scene::ResolvePendingLinks", Scene::ResolvePendingLinks);
  SceneStep("Scene::ResolvePendingTags", [] { Scene::ResolvePendingTags(true); });
  SceneStep("eEntity::UpdateState", [this] {
    // Hidden marks go back on after the spawning. An id whose entity no longer exists is skipped,
    // and UpdateState runs only for those whose mark really changes. The list is emptied
    // afterwards, so it is applied once.
    for (const uint16_t id : savedHidden_) {
      eGameEntity* entity = Scene::FindEntity(id);
      if (!entity || entity->HasState(eEntity::StateHidden)) continue;
      entity->SetState(eEntity::StateHidden, true);
      entity->UpdateState();
    }
    savedHidden_.clear();
  });

  Scene::MissionCalls().updateModifierFiles();
  // The bone states a file carries (a turret's turn, a running animation)
  // go back on the spawned models; left unapplied, a loaded game would aim,
  // draw and play on from the definitions' rest poses.
  SceneStep("eSkeleton::ApplySavedStates", [this] {
    // Walks a copy, whose references also keep the entities alive should applying a state change
    // the list. Skeletons with neither saved states nor working views are left as they spawned.
    for (const tRef<eGameEntity>& entity : std::vector<tRef<eGameEntity>>(entities_)) {
      eSkeleton* skeleton = entity->GetSkeleton();
      if (skeleton && (!skeleton->GetSavedStates().empty() || !skeleton->GetWorkingViews().IsEmpty())) {
        skeleton->ApplySavedStates(true);
      }
    }
  });
  SceneStep("eParticleManager::RestoreLoaded", [] {
    if (eParticleManager* manager = eParticleManager::Current()) manager->RestoreLoaded();
  });

  Progress("loading/textures", 1.0f);
  SceneStep("eBone::RestartViews", [this] {
    for (const tRef<eGameEntity>& entity : std::vector<tRef<eGameEntity>>(entities_)) {
      if (eSkeleton* skeleton = entity->GetSkeleton()) skeleton->RestartViews();
      Progress("loading/textures", 0.2f);
    }
  });

  Progress("loading/meshgroups", 1.0f);
  SceneStep("eBone::UpdateMeshGroups", [this] {
    for (const tRef<eGameEntity>& entity : std::vector<tRef<eGameEntity>>(entities_)) {
      if (entity->HasState(eEntity::StateNoGroupMesh)) continue;
      if (eSkeleton* skeleton = entity->GetSkeleton()) skeleton->UpdateMeshGroups(eGroupMesh::ModeAdd);
      Progress("loading/meshgroups", 0.1f);
    }
  });

  Progress("loading/resources_to_vidmem", 1.0f);
  // The views are prepared between BeginPreload and EndPreload; work added for the preload belongs
  // inside this pair.
  SceneStep("Render::BeginPreload", Render::BeginPreload);
  SceneStep("eGroupMesh::Rekey", eGroupMesh::Rekey);
  SceneStep("eGroupMesh::MarkAllUsed", eGroupMesh::MarkAllUsed);
  SceneStep("eSkeleton::PrepareViews", [this] {
    for (const tRef<eGameEntity>& entity : entities_) {
      if (eSkeleton* skeleton = entity->GetSkeleton()) skeleton->PrepareViews();
    }
  });
  SceneStep("Entity::RefreshSharedState", Entity::RefreshSharedState);
  SceneStep("Render::EndPreload", Render::EndPreload);

  Progress("loading/pathernetwork", 1.0f);
  // The path network and the cover data are built last, with the entities spawned, the saved
  // hidden marks applied and the bone states restored, so they describe the world as play will
  // find it.
  Scene::PathfindingCalls().buildNetwork();
  Progress("loading/coverbase", 1.0f);
  Scene::PerceptionCalls().buildCoverBase();
  Scene::PerceptionCalls().buildCoverGrid();
  Progress("loading/tagcache", 1.0f);
  SceneStep("eTags::PurgeRegistry", eTags::PurgeRegistry);

  // Sent while the load pause still holds and the state is still loading. kEventInitDone below
  // goes out with the pause lifted and the state already running, so a listener that needs a
  // running scene has to wait for that one.
  Broadcast(kEventInitEnding);
  SceneStep("eQuantControl::PopState", [] { Core::GetQuantControl().PopState(); });
  loadPaused_ = false;
  SetSceneState(Scene::StateRunning);
  Scene::GetStatisticsCollector().Process(Scene::Stats::eEvent(kStatisticsSetUp));
  Broadcast(kEventInitDone);
  SceneStep("Render::Shadow::RaiseHeightLimit", Render::Shadow::RaiseHeightLimit);
  // Subscribed last: play that was already running during the load has had its rule applied by the
  // call further up.
  Subscribe(kEventPlayStarted);
}

void eScene::SpawnLandShapers(const std::vector<tRef<eGameEntity>>& entities) {
  for (const tRef<eGameEntity>& entity : entities) {
    // An entity counts as a land shaper if it has a land extender itself or if the holder in one
    // of its places has one. The second test is skipped for a removed entity, while the first is
    // not.
    bool shapes = Entity::eLandExtender::Find(entity.Get()) != nullptr;
    if (!shapes && !entity->HasState(eEntity::StateRemoved)) {
      for (const Scene::Unbuilt::ePlace& place : Scene::Unbuilt::GetPlaces(entity.Get())) {
        if (place.holder && Entity::eLandExtender::Find(place.holder)) {
          shapes = true;
          break;
        }
      }
    }
    if (shapes) entity->Spawn();
  }
}

void eScene::FitCameraToTerrain() {
  float low = 0.0f;
  float high = 0.0f;
  // No height range means no terrain to fit, and the camera keeps its limits.
  if (!Scene::GetHeightRange(low, high)) return;
  eCamera& camera = eCamera::Perspective();
  // The limits are only ever widened, with 5 units spare below. For terrain from -12 to 40 and a
  // camera range of 0 to 30, the minimum drops to -17 and the maximum rises to 40. For terrain
  // from 6 to 40 the minimum stays, because 0 is already below 1.
  if (camera.GetMinHeight() > low - 5.0f) {
    camera.SetHeightRange(low - 5.0f, camera.GetMaxHeight());
    camera.Update("MinHeight");
  }
  if (camera.GetMaxHeight() < high) {
    camera.SetHeightRange(camera.GetMinHeight(), high);
    camera.Update("MaxHeight");
  }
}

void eScene::ApplyPlaceEnteringRule() {
  const bool enabled = IsMultiplayer() ? g_enablePlaceEnteringInMP.IsOn() : g_enablePlaceEnteringInSP.IsOn();
  // The single-player variable decides and is 0 by default, so the rule normally applies. It works
  // one way: places lose their enterable mark, and turning the variable on later does not give it
  // back here.
  if (enabled) return;
  for (const tRef<eGameEntity>& entity : std::vector<tRef<eGameEntity>>(entities_)) {
    if (entity->HasState(eEntity::StateRemoved)) continue;
    const std::vector<Scene::Unbuilt::ePlace> places = Scene::Unbuilt::GetPlaces(entity.Get());
    for (int32_t place = 0; place < static_cast<int32_t>(places.size()); ++place) {
      // The index is the place's position in the list from GetPlaces. That list was fetched once
      // for the entity, so the numbering holds while marks are cleared.
      if (!Scene::Unbuilt::CanEnterPlace(entity.Get(), place)) Scene::Unbuilt::ClearEnterable(entity.Get(), place);
    }
  }
}

// This is the deadline NextQuant checks for RefreshVisibility. It travels with the save so that a
// loaded game continues the period instead of starting a new one.
void eScene::WriteVisibilityRefresh(eSDLWriter& writer) const { Core::SaveDeadline(&nextRefresh_, writer); }

void eScene::ReadVisibilityRefresh(eSDLReader& reader) { Core::LoadDeadline(&nextRefresh_, reader); }

bool eScene::RestoreGameRandom() {
  // Works once for each saved generator: the first call puts it back and answers true, the next
  // finds nothing and answers false. The generator is replaced as a whole, so numbers drawn before
  // the call leave no trace.
  if (!savedRandom_) return false;
  Core::g_GameRandom = *savedRandom_;
  savedRandom_.reset();
  return true;
}

// --- Events ---------------------------------------------------------------------------------

void eScene::HandleEvent(eEvent& event) {
  switch (event.id) {
    case kEventQuant:
      NextQuant();
      break;
    case kEventDeviceLost:
      // Particles and skeletons let go of their device data here and get it back in the restored
      // case below. A new holder of device data needs a call in both.
      if (eParticleManager* manager = eParticleManager::Current()) manager->ReleaseBatchMeshes();
      for (const tRef<eGameEntity>& entity : entities_) {
        if (eSkeleton* skeleton = entity->GetSkeleton()) skeleton->ReleaseDeviceData();
      }
      break;
    case kEventDeviceRestored:
      if (eParticleManager* manager = eParticleManager::Current()) manager->RestoreBatchMeshes();
      for (const tRef<eGameEntity>& entity : entities_) {
        if (eSkeleton* skeleton = entity->GetSkeleton()) skeleton->RestoreDeviceData();
      }
      SceneStep("Scene::Environment::ApplyCurrentPreset", [] { Scene::Environment::ApplyCurrentPreset(); });
      break;
    case kEventPlayStarted:
      if (event.param != 0) ApplyPlaceEnteringRule();
      break;
    default:
      break;
  }
}

// --- The quant --------------------------------------------------------------------------------

void eScene::NextQuant() {
  inQuant_ = true;
  struct eQuantGuard {
    bool& flag;
    // Clears the flag on any way out of the quant, including an exception.
    ~eQuantGuard() { flag = false; }
  } guard{inQuant_};

  Scene::MissionTimer::Expire();
  if (const int sleep = pro_sleepQuant.GetInt(); sleep > 0) {
    const int64_t start = Platform::QueryPerformanceCounter();
    // Spins instead of yielding: with a value of 20, each quant holds this thread for at least 20
    // ms before any of the work below starts.
    while (Core::TicksToMs(Platform::QueryPerformanceCounter() - start) < sleep) {
    }
  }
  if (Core::CheckPeriod(&nextRefresh_, kVisibilityPeriod)) RefreshVisibility();
  Scene::MissionCalls().updateTriggers();

  SceneStep("eQuantable::Run", [] {
    eQuantable<Bone::eAnimationSystem>::Flush();
    eQuantable<Bone::eAnimationSystem>::Run();
    eQuantable<Bone::eAnimationSystem>::Flush();
  });
  // Runs after the animations and before phase 0, so that the contact handling looks up positions
  // in a storage already updated for this quant.
  SceneStep("eSpatialStorage::Update", [] { Scene::GetSpatialStorage(0).Update(); });

  // Phase 0 lets the entities process their contacts, then the contact list is resolved over one
  // quant step. Bullets and damage objects follow, and phase 1 gives the entities their own quant
  // last, so they act on the resolved result.
  RunQuantPhase(0);
  if (!Physics::GetContactList().empty()) {
    SceneStep("Physics::ResolveContacts",
              [] { Physics::ResolveContacts(static_cast<float>(Core::GetQuantControl().GetQuantStep())); });
  }
  Scene::ItemCalls().updateBullets();
  Scene::ItemCalls().updateDamageObjects();
  RunQuantPhase(1);

  if (dbg_inventory.IsOn()) {
    for (const tRef<eGameEntity>& entity : std::vector<tRef<eGameEntity>>(entities_)) {
      if (!entity->HasState(eEntity::StateRemoved)) Scene::ItemCalls().inventoryDebugPass(entity.Get());
    }
  }
  Scene::ActorCalls().updateSquads();
  SceneStep("eParticleManager::Update", [] {
    if (eParticleManager* manager = eParticleManager::Current()) manager->Update();
  });
  if (Scene::FogOfWar::IsOn()) Scene::PerceptionCalls().updateSectorFog();
  if (purgePending_) {
    // Cleared before the purge, not after: shutting entities down may ask for another purge, and
    // that request has to survive until the next quant.
    purgePending_ = false;
    PurgeRemovedEntities();
  }
  Scene::PerceptionCalls().expireMarks();
  SceneStep("Render::RebuildActiveLights", Render::RebuildActiveLights);
}

void eScene::RunQuantPhase(int phase) {
  workList_.clear();
  // The swap leaves quantList_ empty to collect the next round. Suppose A, B and C are listed, and
  // A's step removes B and lists D. The work list becomes A, null, C, and the new list ends as D,
  // A, C. D misses the rest of this phase but takes part in the following one.
  workList_.swap(quantList_);
  // Entities appended meanwhile go to the (new) quant list; one that leaves
  // the scene during the phase is nulled in the work list, in place.
  for (size_t i = 0; i < workList_.size(); ++i) {
    // Read from the list again at each turn, because an earlier entity's step may have nulled this
    // entry.
    if (eEntity* entity = workList_[i]) UpdateQuantList(phase, entity);
  }
  workList_.clear();
}

void eScene::UpdateQuantList(int phase, eEntity* entity) {
  if (phase == 0) {
    entity->ProcessContacts();
  } else {
    entity->NextQuant();
  }
  // Stays listed only when quantable and not shut down. It is pushed directly, as AddToQuantList
  // would turn it away: its listed bit is still set. In the other case the bit is cleared so that
  // the entity can be listed again later.
  if ((entity->GetState() & (eEntity::StateQuantable | eEntity::StateShutDown)) == eEntity::StateQuantable) {
    quantList_.push_back(entity);
  } else {
    entity->SetState(eEntity::StateQuantListed, false);
  }
}

void eScene::RefreshVisibility() {
  // Renews the same mark as the first pass of Scene::SetCurrentPlayer, but without the
  // UpdateFogState pass.
  for (const tRef<eGameEntity>& entity : entities_) {
    entity->SetState(eEntity::StateShownThroughFog, entity->IsShownThroughFog());
  }
}

void eScene::Retire(eGameEntity* entity) {
  // Shut down while still registered, so that whatever the shutdown triggers can still find the
  // entity by its identifier.
  entity->Shutdown();
  Scene::RegisterEntity(entity, false);
}

void eScene::PurgeRemovedEntities() {
  std::vector<tRef<eGameEntity>> removed;
  // Collected first and retired afterwards: a shutdown may change entities_, which must not happen
  // inside erase_if. The references in removed keep the entities alive until their Retire is done.
  std::erase_if(entities_, [&](const tRef<eGameEntity>& entity) {
    if (!entity->HasState(eEntity::StateRemoved)) return false;
    removed.push_back(entity);
    return true;
  });
  for (const tRef<eGameEntity>& entity : removed) {
    // Otherwise GetLand would go on handing out a land that has left the scene.
    if (entity == land_) land_ = nullptr;
    Retire(entity.Get());
  }
}

// --- Destroy ----------------------------------------------------------------------------------

void eScene::Destroy() {
  // An Init that stopped part way left the load's pause state pushed.
  if (loadPaused_) {
    Core::GetQuantControl().PopState();
    loadPaused_ = false;
  }
  // The statistics and the listeners of kEventDestroying get their turn while the entities, actors
  // and territory still exist. Only then does the state change and the release begin.
  Scene::GetStatisticsCollector().Process(Scene::Stats::eEvent(kStatisticsDestroyed));
  Broadcast(kEventDestroying);
  SetSceneState(Scene::StateDestroying);

  SceneStep("Bone::ReleaseAnimationSystems", Bone::ReleaseAnimationSystems);
  SceneStep("eLineMesh::~eLineMesh", Scene::ReleaseDebugLineMeshes);
  SceneStep("Physics::ClearContacts", Physics::ClearContacts);
  Scene::ItemCalls().releaseBullets();
  Scene::ItemCalls().releaseDamageObjects();
  SceneStep("eRegistry::eNode::Clear", [] {
    if (eRegistry::eNode* node = eRegistry::GetRoot().FindChild("scene")) node->Clear();
  });

  Scene::PerceptionCalls().refreshPlayers();
  // Loops over a copy of the map, so a sensor reset that touches the actor registry cannot break
  // the iteration.
  for (const auto& [id, actor] : std::map<uint16_t, eActor*>(Scene::GetActorMap())) {
    (void)id;
    Scene::ActorCalls().resetSensor(actor);
  }
  // Drops the scene's separate reference only. A land that is in the entity list is shut down with
  // the others below.
  land_ = nullptr;
  Scene::PerceptionCalls().refreshPlayers();

  SceneStep("Scene::RegisterEntity", [this] {
    // The copy holds a reference to each entity, so none dies in the middle of its own Retire
    // while the registry and the lists change. Entities still waiting for a purge are handled here
    // as well, with their removed mark taken off first.
    const std::vector<tRef<eGameEntity>> copy = entities_;
    for (const tRef<eGameEntity>& entity : copy) {
      entity->SetState(eEntity::StateRemoved, false);
      Retire(entity.Get());
    }
    entities_.clear();
    quantList_.clear();
  });

  // Emptied after the entities have shut down, so their shutdown still finds the storages filled.
  // Squads, territory and particles follow for the same reason: entities may use them until the
  // end.
  SceneStep("eSpatialStorage::Clear", [] {
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
  });
  Scene::ActorCalls().releaseSquads();
  Scene::ReleaseTerritory();
  SceneStep("eParticleManager::SetCurrent", [] { Scene::SetParticleManager(nullptr); });

  Scene::PerceptionCalls().releaseCoverDatabase();
  Scene::PerceptionCalls().clearCoverBase();
  Scene::PerceptionCalls().releaseCoverGrid();
  Scene::PerceptionCalls().doneGrid();
  SceneStep("SpatialPyramid::eViewPyramid::ReleaseLevels", [] { SpatialPyramid::eViewPyramid::Get().ReleaseLevels(); });

  Scene::PathfindingCalls().releaseNetwork();
  Scene::PerceptionCalls().releaseUnmaskingRules();
  Scene::PerceptionCalls().releaseStore();
  Scene::PerceptionCalls().clearMarks();
  Scene::HumanCalls().clearNames();

  SetSceneState(Scene::StateNone);
  if (!ed_missionDesign.IsOn()) Scene::InteractionCalls().releaseRules();

  // The animation systems were let go above; a hook switched on since, or
  // one without an owner, must not run in the next level, whose hooks take
  // their slots from 0 in the order they switch on.
  SceneStep("eQuantable::Clear", eQuantable<Bone::eAnimationSystem>::Clear);

  SceneStep("Render::Occlusion::DropAllQueries", Render::Occlusion::DropAllQueries);
  SceneStep("Render::ClearLightRegistry", Render::ClearLightRegistry);

  SceneStep("Scene::FogOfWar::Reset", Scene::FogOfWar::Reset);
  // Goes out with the state already none and the entities and territory gone, so listeners must
  // not look for anything of the old world.
  Broadcast(kEventWorldDestroyed);

  SceneStep("eGroupMesh::DestroyAll", eGroupMesh::DestroyAll);
  // Pauses, game time and the frame counter are reset here as well as in SetupWorld, so nothing of
  // the old level's clock carries over into the time between two levels.
  SceneStep("eQuantControl::ResetPauses", [] { Core::GetQuantControl().ResetPauses(); });
  SceneStep("eQuantControl::ResetTime", [] { Core::GetQuantControl().ResetTime(); });
  Scene::GameControlCalls().clearCommandStream();
  SceneStep("Core::ResetFrameCounter", Core::ResetFrameCounter);

  // The world is gone: a quant or a device event must not reach what is
  // left of the scene before its owner drops it.
  for (int id : {kEventQuant, kEventDeviceLost, kEventDeviceRestored, kEventPlayStarted}) Subscribe(id, false);
}
