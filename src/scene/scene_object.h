// The scene object: the live world of one loaded level. It owns the list of
// every game entity placed in the level (the land entity first when there is
// terrain), the list of entities called each quant, and the map from actor
// identifiers to actors (which the actor registry keeps, id_registries.h).
// At most one scene exists; Scene::GetCurrent reaches it.
//
// Life cycle. The scene manager constructs a scene and calls SetupWorld
// before any scene file is read (state 2), reads the files into it, calls
// Init (state 1, running), lets it run quanta (event 1023 -> NextQuant) and
// calls Destroy (state 3, then 0) before it drops its reference. Besides its
// own fields the scene sets up and releases the program-wide objects that
// live as long as it does (territory, spatial storages, view pyramid, debug
// line meshes, particle manager, land entity) and asks every other
// subsystem to set up and release its per-level state, in a fixed order
// that later steps rely on. Subsystems above the scene are reached through
// the groups of scene/services.h, parts not built yet through the shells of
// scene/unbuilt_parts.h; every step is journalled under its owner's name
// (events as "event <id>", state changes as "state <n>"), which is how the
// order is observed.
//
// Destroy is safe after a SetupWorld or Init that stopped part way (an
// error raised by a step), so a failed load can be unwound: every release
// step tolerates what was never made.
//
// Quant. NextQuant runs the mission timer, the 0.25 s visibility refresh,
// the triggers, the animation systems' per-quant registry (eQuantable), the
// area storage, the entities' first phase, the contact resolution, bullets
// and damage, the entities' second phase, squads and particles, the sector
// fog, the purge of removed entities, the marks and the light bookkeeping.
// The quant list holds only quantable entities: each phase swaps it with an
// empty work list and puts back the entities that stay quantable, so an idle
// entity costs nothing, and one added during a phase is first called in the
// next phase.
//
// Everything runs on the quant step of the main loop; nothing is locked. The
// frame draw takes the render lock for its whole tick and never overlaps a
// quant (IsInQuant tells a drawing routine that it was entered from inside
// one, which is a fault).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/eventable.h"
#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "io/resource.h"
#include "math/box2.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eActor;
class eEntity;
class eFrustum;
class eSkeleton;
class eLineMesh;
class eParticleManager;
class eSpatialStorage;

namespace Render {
class eContext;
}

class eScene : public eResource, public eEventable {
 public:
  // Events the scene sends to every subscriber.
  static constexpr int kEventWorldDestroyed = 1010;
  static constexpr int kEventInitDone = 1011;
  static constexpr int kEventInitEnding = 1012;
  static constexpr int kEventDestroying = 1013;
  static constexpr int kEventNewWorld = 1008;
  // Events it handles.
  static constexpr int kEventDeviceLost = 103;
  static constexpr int kEventDeviceRestored = 104;
  static constexpr int kEventQuant = 1023;
  static constexpr int kEventPlayStarted = 1055;
  // Statistics event kinds of the scene's own life.
  static constexpr int32_t kStatisticsSetUp = 9;
  static constexpr int32_t kStatisticsDestroyed = 10;
  // The period of the entities' visibility refresh (game ms).
  static constexpr int32_t kVisibilityPeriod = 250;
  // The levels of the view pyramid.
  static constexpr int32_t kPyramidLevels = 7;

  // Empty lists and map, refresh time 0.
  eScene();
  // Frees the containers only: entities and program-wide objects go with
  // Destroy, which the owner calls first.
  ~eScene() override;
  eScene(const eScene&) = delete;
  eScene& operator=(const eScene&) = delete;

  // --- Life cycle -----------------------------------------------------------------------
  // The program-wide per-level state, before any scene file is read.
  void SetupWorld();
  // Prepares a scene whose files have been read; the scene runs afterwards.
  void Init();
  // Tears the world down; afterwards the owner only drops its reference.
  void Destroy();

  void HandleEvent(eEvent& event) override;
  // The block dispatcher of the scene files (scene_file.h): a block of the
  // scene keyword list goes to its owner, any other word to the base.
  void Read(int32_t phase, eSDLReader& reader) override;
  // The blocks of a map, mission or game file, inside the outer block the
  // caller opened; WriteEntities the entity blocks and the records naming
  // them, for mode 1 (the map's entities) or 2 (the others).
  void WriteMap(eSDLWriter& writer);
  void WriteMission(eSDLWriter& writer);
  void WriteGame(eSDLWriter& writer);
  void WriteEntities(eSDLWriter& writer, const std::vector<tRef<eGameEntity>>& entities, int32_t mode);
  // One quant of the world.
  void NextQuant();
  // One phase over the quant list: the list swapped with an empty work list
  // and UpdateQuantList for each entity of the work list.
  void RunQuantPhase(int phase);
  // Phase 0 the entity's first-phase quant operation (ProcessContacts), phase
  // 1 its per-quant update (NextQuant); then back on the quant list while it
  // is quantable and not leaving the world, else its listed flag cleared.
  void UpdateQuantList(int phase, eEntity* entity);
  // Takes every entity whose removed flag is set out of the world, the
  // registries and the list, keeping the others' order.
  void PurgeRemovedEntities();
  // Widens the camera's height limits to the heightmap's; nothing without a
  // heightmap.
  void FitCameraToTerrain();
  // Clears the enterable flag of the places the boarders cannot reach,
  // unless the place-entering setting that applies is on.
  void ApplyPlaceEnteringRule();

  // --- A resumed mission ----------------------------------------------------------------
  // Set while a saved game written during play is read (its mission file
  // holds the game time): the mission has started already, and the play
  // start that follows the load resumes it instead of starting it again.
  bool IsMissionUnderway() const { return missionUnderway_; }
  void SetMissionUnderway() { missionUnderway_ = true; }
  // The next visibility refresh in a saved game, as the time left until it,
  // so that a loaded game keeps its phase.
  void WriteVisibilityRefresh(eSDLWriter& writer) const;
  void ReadVisibilityRefresh(eSDLReader& reader);
  // The entities hidden when a game was saved: no entity block holds the
  // hidden bit, so a saved game lists them, and Init hides them again once
  // they are spawned.
  void WriteHidden(eSDLWriter& writer) const;
  void ReadHidden(eSDLReader& reader);
  // The game's random generator (seed and draw count) when the game was
  // saved. A load draws from it while it spawns and preloads, so the one
  // read is kept until the load is done (RestoreGameRandom), and a game
  // loaded in any process draws on as the game that was saved. A save
  // without the block leaves the generator where the load left it.
  static void WriteGameRandom(eSDLWriter& writer);
  void ReadGameRandom(eSDLReader& reader);
  // Puts the generator read back; whether there was one.
  bool RestoreGameRandom();

  // --- What the scene holds ----------------------------------------------------------------
  // Every entity of the level in registration order; each entry holds one
  // reference.
  const std::vector<tRef<eGameEntity>>& GetEntities() const { return entities_; }
  // Appends an entity (with a reference of its own); the actor and entity
  // registry calls it when an entity joins the scene.
  void AddEntity(eGameEntity* entity);
  // The entities called this quant.
  std::vector<eEntity*>& GetQuantList() { return quantList_; }
  // Appends the entity unless its listed flag is set; sets the flag.
  void AddToQuantList(eEntity* entity);
  // Removes every occurrence of the entity from the quant list (and from the
  // work list of a phase in progress, so it is not called after it left)
  // and clears its in-quant-list flag.
  void RemoveFromQuantList(eEntity* entity);
  // The land entity, or null; the scene keeps a reference of its own until
  // Destroy.
  eGameEntity* GetLand() const { return land_.Get(); }
  void SetLand(eGameEntity* land) { land_ = tRef<eGameEntity>(land); }
  // Creates the land entity (Scene::CreateLandEntity) and keeps it as this
  // scene's land.
  void CreateLand(bool fromLevelFile);
  // Set by an entity that was removed or taken out of the world: the next
  // quant purges the removed ones.
  void MarkPurgePending() { purgePending_ = true; }
  bool IsPurgePending() const { return purgePending_; }
  // True while NextQuant runs.
  bool IsInQuant() const { return inQuant_; }

  // --- The frame (frame_draw.cpp) ------------------------------------------------------------
  // Draws one frame of the scene into the context: only the save's
  // screenshot picture while there is one; otherwise the models the camera
  // sees, those the water mirrors and the shadow casters, each once with
  // its passes, then the batched meshes, the diagnostics, the screen
  // sprites, the environment, the particles, the projectiles and the debug
  // lines. Takes the render lock; asked from inside a quant it draws
  // nothing. Before the view pyramid is walked, the skeletons that moved or
  // were shown again take their places in it (ProcessMoved).
  void Draw(Render::eContext& context);
  // A query of the view pyramid: the frustum, whether occlusion tests
  // count, and where the visible models go.
  struct eViewQuery {
    const eFrustum& frustum;
    bool occlusion = false;
    bool occluded = false;  // some enclosing cell was found occluded
    std::vector<eSkeleton*>& out;
  };
  // Appends the visible models of the pyramid's cell (x, y) of the level
  // and below: children (2x + i mod 2, 2y + i div 2) in order i = 0..3,
  // leaf models in their list order, those beyond the haze's end or outside
  // the frustum (or, with occlusion, in an occluded cell) left out. Whether
  // the cell holds models and something in it was visible.
  bool GatherVisibleViews(int32_t x, int32_t y, int32_t level, eViewQuery& query);
  // Every entity is told that the player changed what it sees, and its
  // shown-through-fog state is tested again.
  void RefreshPlayerVisibility();
  // One more every drawn frame; 0 for a new scene.
  int32_t GetFrameNumber() const { return frame_; }

 private:
  // Spawns the entities of the list that shape the terrain (land extenders,
  // or places held by such an entity).
  void SpawnLandShapers(const std::vector<tRef<eGameEntity>>& entities);
  // The visibility test of every entity into its shown-through-fog bit.
  void RefreshVisibility();
  // Takes one entity out of the world, the registries and its reference
  // (the caller removes it from the list).
  static void Retire(eGameEntity* entity);

  std::vector<eEntity*> quantList_;
  std::vector<eEntity*> workList_;  // the phase in progress
  std::vector<tRef<eGameEntity>> entities_;
  int32_t nextRefresh_ = 0;
  tRef<eGameEntity> land_;
  bool purgePending_ = false;
  bool inQuant_ = false;
  bool loadPaused_ = false;  // Init pushed the quant control's pause state 1
  int32_t frame_ = 0;
  bool missionUnderway_ = false;
  std::vector<uint16_t> savedHidden_;
  std::optional<eRandom> savedRandom_;
  // The game time at the last frame's moved-list update, none before the
  // first: a frame at the same time forces the update (see Draw).
  std::optional<int32_t> movedUpdateTime_;
};

namespace Scene {

// The current scene, or null while no level is loaded. The scene manager
// sets it once SetupWorld has run and clears it after Destroy.
eScene* GetCurrent();
void SetCurrent(eScene* scene);

// The current scene's entity list (empty without a scene) and land entity
// (null without one).
const std::vector<tRef<eGameEntity>>& EntityList();
eGameEntity* Land();

// Appends the entity to the current scene's quant list (nothing without a
// scene).
void AddToQuantList(eEntity* entity);

// Creates the land entity from "/entity/service/land/land.def" (signature
// "land") and stores it as the current scene's land entity: not saved as an
// entity, its root bone marked scene-listed.
void CreateLandEntity(bool fromLevelFile);

// Spawns the entities that carry a railway extender first, then every
// entity of the list, each with a "loading/spawning" progress step, applying
// each one's texture modifiers after it spawned.
void SpawnEntities(const std::vector<tRef<eGameEntity>>& entities);

// False when an actor of the player carries the player mark (actor flag bit
// 17).
bool IsPlayerMarkFree(uint8_t player);

// How much of a sound at the point is heard, 0 to 1: 1 without fog of war or
// scene, else by the current player's nearest actor between the radii, 0
// with none.
float GetAudibility(const Vec3& point, float nearRadius, float farRadius);

// The common clip region's world rectangle (the spatial storages and the
// view pyramid span it).
Box2 GetWorldRectangle();

}  // namespace Scene
