// The entities' calls into the subsystems above them: the scene (its editing
// layer, state and play flag, its id registry and entity list, its terrain
// and water, its spatial storages, its per-quant list, its save options, its
// signals, camera clip regions and the relation of sides), the perception (the fog of war, the
// occluders of the visibility map, the cover grid), game control (display
// switches, the highlighted entity), the interaction rules (entity types,
// handlers and the per-entity interaction state), the items (carried mass,
// the delivery receivers, the inventory's checksum), the actors (their
// flags, components and chassis, whether they are active and aim), the humans (their state flag),
// pathfinding (obstacle classes and shapes, collision tracks), locomotion (the segments of railway
// paths), the mission logic's modifier files and waypoints, and the damage effects (the blast waves
// that effects' shock-wave sprites follow). Each
// group is named for its owner, which binds it (core/service.h).
//
// Unbound: the game is not being played and the editing layer is 0 (game
// control); the scene is in no state, registers, finds and lists no entity
// and has no spatial storages; the ground is flat at 0 with no water and of
// terrain type 0; nothing is saved but what the caller asks for (save
// options 0); no fog of war hides anything, no occluders are kept and no
// cover grid is told; no display switch is on and nothing is highlighted;
// entities have no interaction type, handlers and no interaction state;
// they carry no items and nobody receives their news; no actor has a side, a
// broken component or a blocked chassis, every actor is active and none
// aims, and no two sides are related; no
// obstacle class is
// known; no modifier files apply and no waypoint is found; no place is occupied and no chassis
// refuses a point or a fall; humans told to fall raise their event; no blast wave is under way;
// railway pieces keep no path segments and maps no grass. The groups are on the core's stand-in
// report (Core::LogStandIns).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"
#include "core/tag.h"
#include "math/box2.h"
#include "math/box3.h"
#include "math/vec2.h"
#include "math/vec3.h"

class eBone;
class eBoundingObject;
class eChecksum;
class eEntity;
class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eSpatialStorage;
class eStuff;
class eTags;

namespace Actor {
class eComponent;
}

namespace Helper {
// A mission waypoint, found by name.
class eWaypoint;
}  // namespace Helper

namespace Entity {
class eVolume;
}

namespace Damage {
// A damage effect under way (a blast wave).
class eEffect;
}  // namespace Damage

namespace Interaction {
// The interaction table of an entity type, chosen from a description's props.
class eEntityInfo;
using eEntityType = eEntityInfo;
// The interaction state of one game entity, made on its first use.
class eEntityHandler;
}  // namespace Interaction

namespace Visibility {
// An entity's record in the visibility map.
class eOccluder;
}  // namespace Visibility

namespace Scene::Grass {
// The grass of a map: its cells, drawn and rebuilt by the scene.
class eManager;
// What the map editor's grass tool paints from.
class eSource;
}  // namespace Scene::Grass

namespace IO {
class eStream;
}

namespace Render {
class eContext;
}

namespace Trajectory {
// A segment of a path (a line or a circular arc in the ground plane).
class eBasic;
}  // namespace Trajectory

namespace Entity {

struct eSceneCalls : Core::eServiceGroup {
  eSceneCalls();

  // 0 in play (game control), 1 in the map editor, 2 in the mission editor.
  Core::tService<int32_t()> getEditingLayer{*this, "Scene::GetEditingLayer", "every entity is made in game"};
  // Whether play runs (in the game or the editor's simulation).
  Core::tService<bool()> isPlayRunning{*this, "Scene::IsPlayRunning", "the scene is never played"};
  // Gives the entity its 16-bit id (keeping one read from a file unless it is
  // taken) and registers it.
  Core::tService<void(eEntity* entity, bool assign)> registerEntity{*this, "Scene::RegisterEntity",
                                                                    "spawned entities get no id"};
  // The entity of the id, or null.
  Core::tService<eEntity*(uint16_t id)> findEntity{*this, "Scene::FindEntity", "links find no entity"};
  // The id as remapped for a loaded game (unchanged without a mapping).
  Core::tService<uint16_t(uint16_t id)> remapEntityId{*this, "Scene::RemapEntityId", "loaded ids are not remapped",
                                                      [](uint16_t id) { return id; }};
  // The scene's entities, in order.
  Core::tService<std::vector<eEntity*>()> getEntities{*this, "eScene::GetEntities", "no scene lists entities"};
  // The scene's entity list changed (an entity was removed or shut down).
  Core::tService<void()> markEntitiesChanged{*this, "eScene::MarkEntitiesChanged"};
  // Adds a newly quantable entity to the per-quant list (once).
  Core::tService<void(eEntity* entity)> addQuantable{*this, "eScene::AddQuantable",
                                                     "quantable entities are not stepped"};
  // Whether a change of an entity's mesh grouping applies to every entity
  // of its description.
  Core::tService<bool()> isMeshGroupSyncOn{*this, "eScene::IsMeshGroupSyncOn"};
  // Whether the entity is the scene's placeholder entity.
  Core::tService<bool(const eEntity* entity)> isPlaceholder{*this, "eScene::IsPlaceholder"};
  // The terrain height and unit normal at a point (0 and up without a
  // heightmap), the current territory's water level.
  Core::tService<float(const Vec3& point)> getTerrainHeight{*this, "Scene::GetTerrainHeight",
                                                            "the ground is flat at 0"};
  Core::tService<Vec3(const Vec3& point)> getTerrainNormal{*this, "Scene::GetTerrainNormal", "the ground is level",
                                                           [](const Vec3&) { return Vec3::UnitZ; }};
  Core::tService<float()> getWaterLevel{*this, "eTerritory::GetWaterLevel", "the water stands at 0"};
  // The scene writer's save options: bit 0 placement, bit 4 layer, bit 5
  // instance state, bit 8 skeleton state.
  static constexpr uint32_t kSaveInstanceState = 0x20;
  Core::tService<uint32_t()> getSaveOptions{*this, "Scene::GetSaveOptions", "entities write no placement"};
  // 0 none, 1 running, 2 loading (the world is being set up), 3 being
  // destroyed.
  Core::tService<int32_t()> getState{*this, "Scene::GetState", "no scene runs"};
  // The terrain type id of the heightmap cell under the point.
  Core::tService<uint16_t(const Vec3& point)> getTerrainType{*this, "Scene::GetTerrainPPAt",
                                                             "all ground is of terrain type 0"};
  // The scene's area storage (kind 1) or obstacle storage (kind 2); null for
  // another kind.
  Core::tService<eSpatialStorage*(int32_t kind)> getSpatialStorage{*this, "eScene::GetSpatialStorage",
                                                                   "zones are kept in no spatial storage"};
  // Whether the world box reaches outside the current player's camera clip
  // region (its views then draw with the clip shaders).
  Core::tService<bool(const Box3& box)> isOutsidePatherArea{*this, "Scene::IsOutsidePatherArea",
                                                            "no clip region: every entity is inside"};
  // The name of a signal type, for the signal log.
  // The cause that damage dealt now is put down to (kind 4: a collision with
  // the entity; kind 3: a throw of the item type the entity holds; null and
  // 0: none).
  Core::tService<void(eGameEntity* cause, int32_t kind, const eStuff* item)> setDamageCause{
      *this, "Scene::eDamageCause::Set", "damage has no cause"};
  // The relation of a's side to b's: 1 enemies, 2 the same side, 0 neither.
  Core::tService<int32_t(const eGameEntity* a, const eGameEntity* b)> getRelation{
      *this, "Scene::GetEntityRelation", "no entity has a relation to another"};
  // Whether an entry of the scene's spatial storages other than the
  // entity's own overlaps the shape (world space).
  Core::tService<bool(const eGameEntity* entity, const eBoundingObject& shape)> isShapeOccupied{
      *this, "eScene::IsShapeOccupied", "free-place searches find every place unoccupied"};
  // The grass manager: a new empty one of the cell size (world units) with
  // one reference for the caller, or null; its references; its grass read
  // from and written to a stream; whether it holds no grass; its area
  // (origin to origin + size); its grass replaced from the editor's source;
  // drawn into a context. UpdateArea rebuilds the grass of a rectangle.
  Core::tService<Scene::Grass::eManager*(float cellSize)> createGrass{*this, "Scene::Grass::eManager::eManager",
                                                                      "maps have no grass"};
  Core::tService<void(Scene::Grass::eManager* grass)> addGrassRef{*this, "Scene::Grass::eManager::AddRef"};
  Core::tService<void(Scene::Grass::eManager* grass)> releaseGrass{*this, "Scene::Grass::eManager::Release"};
  // The name is the file's, for the error that refuses it.
  Core::tService<void(Scene::Grass::eManager* grass, IO::eStream& stream, const std::string& name)> loadGrass{
      *this, "Scene::Grass::eManager::Load"};
  Core::tService<void(Scene::Grass::eManager* grass, IO::eStream& stream)> saveGrass{*this,
                                                                                     "Scene::Grass::eManager::Save"};
  Core::tService<bool(const Scene::Grass::eManager* grass)> isGrassEmpty{
      *this, "Scene::Grass::eManager::IsEmpty", [](const Scene::Grass::eManager*) { return true; }};
  Core::tService<Box2(const Scene::Grass::eManager* grass)> getGrassArea{*this, "Scene::Grass::eManager::GetArea"};
  Core::tService<void(Scene::Grass::eManager* grass, const Scene::Grass::eSource* source)> assignGrass{
      *this, "Scene::Grass::eManager::Assign"};
  Core::tService<void(Scene::Grass::eManager* grass, Render::eContext& context)> renderGrass{
      *this, "Scene::Grass::eManager::Render"};
  Core::tService<void(const Box2& area)> updateGrassArea{*this, "Scene::Grass::UpdateArea"};
  Core::tService<std::string(int32_t type)> getSignalName{*this, "Scene::Signal::eType::GetName",
                                                          "signals are logged by number",
                                                          [](int32_t type) { return std::to_string(type); }};
};
eSceneCalls& SceneCalls();

struct eVisibilityCalls : Core::eServiceGroup {
  eVisibilityCalls();

  // Whether the fog of war hides the sphere from the current player.
  Core::tService<bool(const Vec3& centre, float radius)> isSphereFogged{*this, "Visibility::IsSphereFogged",
                                                                        "the fog hides no entity"};
  // Whether the fog of war is in force.
  Core::tService<bool()> isFogOfWarOn{*this, "Visibility::IsFogOfWarOn", "the fog of war is off"};
  // The visibility map's record of a game entity with visible volumes, or
  // null.
  Core::tService<Visibility::eOccluder*(eGameEntity* entity)> createOccluder{*this, "Visibility::eOccluder::Create",
                                                                             "entities hide nothing behind them"};
  Core::tService<void(Visibility::eOccluder* occluder)> deleteOccluder{*this, "Visibility::eOccluder::Delete"};
  // Rebuilds the record from its entity's volumes.
  Core::tService<void(Visibility::eOccluder* occluder)> rebuildOccluder{*this, "Visibility::eOccluder::Rebuild"};
  // Puts the record into the visibility map, or takes it out (either is
  // nothing when it is there, or not, already).
  Core::tService<void(Visibility::eOccluder* occluder, bool inMap)> placeOccluder{*this,
                                                                                  "Visibility::eOccluder::Insert"};
  // The global switch that holds every occluder update.
  Core::tService<bool()> areOccludersSuspended{*this, "Visibility::AreOccludersSuspended"};
  // Recomputes the cover grid over the box of an entity's obstacle zones.
  Core::tService<void(eGameEntity* entity, const Box3& box)> coverChanged{*this, "Cover::eGrid::OnEntityChanged",
                                                                          "no cover grid is kept"};
  // The visibility grid recomputes the rectangle (world units) from the
  // ground and the patches as they are now; the entity whose land changed
  // names a refused area in the warning.
  Core::tService<void(eGameEntity* entity, const Box2& area)> updateGridArea{*this, "Visibility::eGrid::UpdateArea",
                                                        "the visibility grid keeps the ground it was built on"};
};
eVisibilityCalls& VisibilityCalls();

struct eGameControlCalls : Core::eServiceGroup {
  eGameControlCalls();

  // Game control's display switch of the index (0 and 1 humans, 2 units
  // with vitality).
  Core::tService<bool(int32_t index)> isDisplaySwitchOn{*this, "eGameControl::GetDisplaySwitch",
                                                        "no entity is shown by a display mode"};
  // The entity game control highlights, or null, and its highlight colour.
  Core::tService<const eEntity*()> getHighlighted{*this, "eGameControl::GetHighlighted", "no entity is highlighted"};
  Core::tService<uint32_t()> getHighlightColor{*this, "eGameControl::GetHighlightColor"};
  // Whether the entity takes part in an open inventory exchange (the corpse
  // manager spares an entity being looted).
  Core::tService<bool(const eGameEntity* entity)> isInExchange{*this, "eGameControl::IsInExchange",
                                                               "no inventory exchange is ever open"};
  // The entity game control works on (the texture-modifier choices without
  // an editor selection), or null.
  Core::tService<eEntity*()> getCurrentEntity{*this, "eGameControl::GetCurrentEntity", "no entity is current"};
};
eGameControlCalls& GameControlCalls();

struct eEditorCalls : Core::eServiceGroup {
  eEditorCalls();

  // The entities of the entity manager mode's selection, in order.
  Core::tService<std::vector<eEntity*>()> getSelection{*this, "SceneEditor::eEntityManager::GetSelection",
                                                       "the editor selects nothing"};
  // Whether the entity manager mode is dragging entities with the mouse.
  Core::tService<bool()> isDragging{*this, "SceneEditor::eEntityManager::IsDragging", "no editor drags entities"};
  // The kind of document the editor edits: 1 a map, 2 a mission, 0 none.
  Core::tService<int32_t()> getDocumentKind{*this, "SceneEditor::GetDocumentKind", "no editor edits a map"};
  // Whether the entity manager mode holds the publishing of path obstacles
  // off while it moves entities (they are published when it stops).
  Core::tService<bool()> holdsPublishing{*this, "SceneEditor::eEntityManager::HoldsPublishing",
                                         "no editor holds obstacles back"};
};
eEditorCalls& EditorCalls();

struct eInteractionCalls : Core::eServiceGroup {
  // The handler slots of an entity type that the game entity runs (each a
  // handler index, 255 for none).
  enum eSlot : int32_t {
    SlotRefresh = 0,
    SlotStanding = 1,
    SlotNotStanding = 2,
    SlotImpact = 3,
    SlotOverlapBegin = 4,
    SlotOverlapEnd = 5,
    SlotContact = 6,
    SlotBreakArmour = 7,
    // The built-in event "bullet_hit" and the two values of "operatable".
    SlotBulletHit = 8,
    SlotOperatableOn = 9,
    SlotOperatableOff = 10,
  };
  static constexpr int32_t kNoHandler = 255;

  eInteractionCalls();

  // The entity type that the props of the entity's type data choose, or
  // null. The rules keep the type data: when they unload they clear its
  // type, and when they load again they choose it anew.
  Core::tService<const Interaction::eEntityType*(eGameEntity* entity)> chooseType{*this, "Interaction::GetEntityInfo",
                                                                                  "entities have no interaction type"};
  // The type's handler in the slot.
  Core::tService<int32_t(const Interaction::eEntityType* type, int32_t slot)> getHandler{
      *this, "Interaction::eEntityType::GetHandler", "entities run no interaction handler",
      [](const Interaction::eEntityType*, int32_t) { return kNoHandler; }};
  // The handler the type's table lists for the named effect event.
  Core::tService<int32_t(const Interaction::eEntityType* type, const eTag& name)> findEvent{
      *this, "Interaction::eEntityInfo::FindNamed", "named events run no interaction handler",
      [](const Interaction::eEntityType*, const eTag&) { return kNoHandler; }};
  // The handler the type's table lists for the end of the named animation.
  Core::tService<int32_t(const Interaction::eEntityType* type, const eTag& animation)> findAnimationEnd{
      *this, "Interaction::eEntityInfo::FindNamed", "animations run no interaction handler",
      [](const Interaction::eEntityType*, const eTag&) { return kNoHandler; }};
  // Runs the handler of that index (not 255) for the entity.
  Core::tService<void(eGameEntity* entity, int32_t handler)> runHandler{*this, "Interaction::eInfo::RunHandler"};
  // Runs the handler of that index (not 255) for the entity with the other
  // entity of the event (null: none), as overlaps and contacts raise them.
  Core::tService<void(eGameEntity* entity, int32_t handler, eGameEntity* other)> runPairHandler{
      *this, "Interaction::eInfo::RunHandler", "overlaps and contacts raise no interaction"};
  // Runs the contact handler of that index for the entity touched by the
  // partner: the entity's volume, the contact point, the contact normal and
  // the speed along it.
  Core::tService<void(eGameEntity* entity, int32_t handler, eGameEntity* partner, Entity::eVolume* volume,
                      const Vec3& point, const Vec3& normal, float speed)>
      runContactHandler{*this, "Interaction::eInfo::RunContactHandler", "contacts raise no interaction"};
  // Runs the handler the entity's type declares for the named event.
  Core::tService<void(eGameEntity* entity, const eTag& event)> raise{*this, "Interaction::eInfo::Raise",
                                                                     "entities raise no interaction event"};
  // The same with the other party of the context and a name carried in it
  // (its third name tag).
  Core::tService<void(eGameEntity* entity, eGameEntity* other, const eTag& event, const eTag& name)> raiseWith{
      *this, "Interaction::eInfo::Raise", "cuts made again raise no interaction event"};
  // The entity's interaction state, made for it; null when none can be.
  Core::tService<Interaction::eEntityHandler*(eGameEntity* entity)> createHandler{
      *this, "Interaction::eEntityHandler::Create", "entities keep no interaction state"};
  Core::tService<void(Interaction::eEntityHandler* handler)> destroyHandler{*this,
                                                                            "Interaction::eEntityHandler::Delete"};
  // The body of an "Interaction" block, and the handler's state written
  // into one.
  Core::tService<void(Interaction::eEntityHandler* handler, eSDLReader& reader)> readHandler{
      *this, "Interaction::eEntityHandler::Read"};
  Core::tService<void(Interaction::eEntityHandler* handler, eSDLWriter& writer)> writeHandler{
      *this, "Interaction::eEntityHandler::Write"};
  // Declares the handler's properties (inside the entity's "interaction"
  // group).
  Core::tService<void(Interaction::eEntityHandler* handler)> declareProperties{
      *this, "Interaction::eEntityHandler::DDA_Handle", "interaction states show no properties"};
  // Whether delayed calls wait, and one quant's step of them.
  Core::tService<bool(const Interaction::eEntityHandler* handler)> hasPendingWork{
      *this, "Interaction::eEntityHandler::HasPendingWork"};
  Core::tService<void(Interaction::eEntityHandler* handler)> step{*this, "Interaction::eEntityHandler::NextQuant"};
  // What happened to the entity (eNotice), with the notice's argument.
  Core::tService<void(Interaction::eEntityHandler* handler, int32_t notice, int32_t argument)> notify{
      *this, "Interaction::eEntityHandler::Notify"};
  // The handler's 16 bytes of state folded into checksums.
  Core::tService<void(const Interaction::eEntityHandler* handler, uint8_t* state16)> getState{
      *this, "Interaction::eEntityHandler::GetState"};
  // Binds the extender at that position of the entity's list to the handler
  // index: each run of the handler calls the extender's OnInteraction.
  Core::tService<void(Interaction::eEntityHandler* handler, int32_t index, int32_t position)> bindExtender{
      *this, "Interaction::eEntityHandler::AddExtenderBinding", "extenders hear no interaction handler"};
  // The handler's tagged flag of that index (of the program-wide list of
  // tagged-flag names), and setting it.
  Core::tService<bool(const Interaction::eEntityHandler* handler, int32_t flag)> getTaggedFlag{
      *this, "Interaction::eEntityHandler::GetTaggedFlag", "no structure part blasts alone"};
  Core::tService<void(Interaction::eEntityHandler* handler, int32_t flag, bool on)> setTaggedFlag{
      *this, "Interaction::eEntityHandler::SetTaggedFlag"};
  // The type's inflammation time in milliseconds (1e38 when the rules give
  // none).
  Core::tService<float(const Interaction::eEntityType* type)> getInflammationTime{
      *this, "Interaction::eEntityType::GetInflammationTime", "nothing catches fire by heating",
      [](const Interaction::eEntityType*) { return 1e38f; }};

  // The notices of notify.
  enum eNotice : int32_t { NoticeMove = 0, NoticeHidden = 1, NoticeRefresh = 2, NoticeShutdown = 3 };
};
eInteractionCalls& InteractionCalls();

struct eItemCalls : Core::eServiceGroup {
  eItemCalls();

  // The mass of the items in the entity's main inventory box.
  Core::tService<float(const eGameEntity* entity)> getCarriedMass{*this, "Inventory::GetBox",
                                                                  "entities carry no items"};
  // Tells the entity's delivery receivers whose kind matches the mask.
  Core::tService<void(eGameEntity* entity, uint32_t mask)> notifyReceivers{*this, "Entity::Delivery::eSender::Notify",
                                                                           "nobody receives an entity's news"};
  // Folds the values of the entity's inventory manager into the checksum.
  Core::tService<void(const eGameEntity* entity, eChecksum& checksum)> addToChecksum{
      *this, "Inventory::GetManager", "inventories add nothing to the checksum"};
  // Whether the entity's stuff holder holds an item.
  Core::tService<bool(const eGameEntity* entity)> holdsItem{*this, "Entity::eStuffHolder::HoldsItem",
                                                            "no entity holds an item"};
  // A damage amount of one unit kind in another (the damage tables' global
  // factors).
  Core::tService<float(int32_t from, float amount, int32_t to)> convertDamage{
      *this, "Damage::eValue::Get", "damage of every kind counts as armour units",
      [](int32_t, float amount, int32_t) { return amount; }};
};
eItemCalls& ItemCalls();

struct ePathfindingCalls : Core::eServiceGroup {
  ePathfindingCalls();

  // The obstacle class of the name (compared exactly), 255 when unknown.
  Core::tService<uint8_t(const std::string& name)> findObstacleKind{
      *this, "Pather::FindObstacleKind", "no obstacle class is known", [](const std::string&) { return uint8_t{255}; }};
  // Hands an obstacle shape (world space) of the obstacle class to every path
  // network, with the entity that owns it (null for an area effect); the
  // registration id, -1 when none was made.
  Core::tService<int32_t(const eBoundingObject* shape, uint8_t obstacleClass, const eGameEntity* owner)> addObstacleAll{
      *this, "Pather::Network::AddObstacleAll", "obstacle shapes are not handed to the path networks",
      [](const eBoundingObject*, uint8_t, const eGameEntity*) { return int32_t{-1}; }};
  // Withdraws the registration of that id.
  Core::tService<void(int32_t id)> removeObstacleAll{*this, "Pather::Network::RemoveObstacleAll"};
  // Whether path goals ignore the registered obstacle.
  Core::tService<void(int32_t id, int32_t value)> setObstacleIgnored{*this, "Pather::Network::SetObstacleIgnored"};
  // Whether an obstacle of the path networks lies under the shape (world
  // space) of an entity of that obstacle class.
  Core::tService<bool(const eBoundingObject& shape, uint8_t obstacleClass)> hasObstacleUnder{
      *this, "Pather::Network::HasObstacle", "free-place searches find no path obstacle"};
  // Removes the entity from the collision tracks of moving units.
  Core::tService<void(eGameEntity* entity)> removeCollisionTracks{*this, "Pather::eCollisionTracks::Remove"};
  // Every path-grid layer recomputes the rectangle (world units) from the
  // ground as it is now.
  Core::tService<void(const Box2& area)> invalidateGrids{*this, "Pather::eGrid::InvalidateArea",
                                                         "path grids keep the ground they were built on"};
};
ePathfindingCalls& PathfindingCalls();

struct eActorCalls : Core::eServiceGroup {
  eActorCalls();

  // The bit of the actor's flag word that says it has a side.
  static constexpr uint32_t kHasSide = 0x100;
  // The actor's flag word (kHasSide among its bits).
  Core::tService<uint32_t(const eGameEntity* actor)> getActorFlags{*this, "eActor::GetFlags", "actors have no side"};
  // Whether the actor's component of that name is broken.
  Core::tService<bool(const eGameEntity* actor, const eTag& component)> isComponentBroken{
      *this, "eActor::IsComponentBroken", "no actor component is broken"};
  // The actor's component of that name, or null.
  Core::tService<Actor::eComponent*(eGameEntity* actor, const eTag& name)> findComponent{
      *this, "eActor::FindComponent", "hit volumes belong to no actor component"};
  // The flag word of the actor's chassis (bit 4: soldiers of its side do
  // not pass through it).
  Core::tService<uint32_t(const eGameEntity* actor)> getChassisFlags{*this, "Chassis::GetFlags"};
  // The bone of the actor's cannon extender, or null (its obstacle zones
  // turn with it when the entity asks so).
  Core::tService<eBone*(eGameEntity* actor)> getCannonBone{*this, "Actor::eCannon::GetBone",
                                                           "obstacle zones turn with their entities, not a cannon"};
  // Tells the actor's chassis of an entity event (37: slow down, it crushed
  // something).
  Core::tService<void(eGameEntity* actor, int32_t kind)> sendChassisEvent{*this, "Chassis::HandleEvent"};
  // Whether the actor's chassis can stand at the point.
  Core::tService<bool(const eGameEntity* actor, const Vec3& point)> acceptsPoint{
      *this, "Chassis::AcceptsPoint", "every chassis stands anywhere",
      [](const eGameEntity*, const Vec3&) { return true; }};
  // Sets bits of the actor's flag word (0x400: a clone).
  Core::tService<void(eGameEntity* actor, uint32_t bits)> addActorFlags{*this, "eActor::SetFlags",
                                                                        "clones are not marked as clones"};
  // Whether either of the chassis's two refusals to fall down answers true.
  Core::tService<bool(const eGameEntity* actor)> refusesFalldown{*this, "Chassis::RefusesFalldown"};
  // Marks the actor's chassis as blocked by what it touches.
  Core::tService<void(eGameEntity* actor)> markChassisBlocked{*this, "Chassis::SetBlocked"};
  // Clears the actor's mark that its components changed, and refreshes the
  // view of every component whose view change is pending.
  Core::tService<void(eGameEntity* actor)> refreshComponentViews{*this, "Actor::eComponentGeneric::UpdateView",
                                                                 "actor components keep their looks when cut"};
  // Whether the actor's vitality reports it dead.
  Core::tService<bool(const eGameEntity* actor)> isDead{*this, "Actor::eVitality::IsDead", "no actor is ever dead"};
  // Sets or clears actor flag bits and runs the actor's flag-change
  // operation (a hitched trailer hands bit 17 to its tractor).
  Core::tService<void(eGameEntity* actor, uint32_t bits, bool on)> setActorFlags{*this, "eActor::SetFlags",
                                                                                 "actor flags do not change"};
  // The actor's "operatable" flag (lamps of an inoperable vehicle stay dark).
  Core::tService<bool(const eGameEntity* actor)> isOperatable{
      *this, "eActor::IsOperatable", "every actor can be operated", [](const eGameEntity*) { return true; }};
  // Whether the actor is active (its active state flag).
  Core::tService<bool(const eGameEntity* actor)> isActive{*this, "eActor::IsActive", "every actor is active",
                                                          [](const eGameEntity*) { return true; }};
  // Whether the actor's current weapon is active and has a target.
  Core::tService<bool(const eGameEntity* actor)> isAiming{*this, "Actor::eWeaponry::IsAiming",
                                                          "no actor's weapon is ever aiming"};
};
eActorCalls& ActorCalls();

struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();

  // The first flag of the human's current state record (set: it keeps its
  // footing when told to fall and is only put back where it stands).
  Core::tService<bool(const eGameEntity* human)> isStateSteady{*this, "eHuman::GetStateFlag",
                                                               "humans told to fall raise the falldown event"};
};
eHumanCalls& HumanCalls();

struct eMissionCalls : Core::eServiceGroup {
  eMissionCalls();

  // Applies the mission's modifier files to the entity.
  Core::tService<void(eGameEntity* entity)> applyModifierFiles{*this, "Helper::eModifierFiles::ApplyTo",
                                                               "no modifier files apply"};
  // The waypoint registered under the name, or null; its world position;
  // the name of the waypoint to go to next from it, chosen by its links and
  // weights (previous: where the walker came from, or null), or the empty
  // name where the path ends.
  Core::tService<const Helper::eWaypoint*(const eTag& name)> findWaypoint{*this, "Helper::eWaypoint::Find",
                                                                          "no waypoint is found by name"};
  Core::tService<Vec3(const Helper::eWaypoint* waypoint)> getWaypointPosition{*this, "Helper::eWaypoint::GetPosition"};
  Core::tService<eTag(const Helper::eWaypoint* waypoint, const Helper::eWaypoint* previous)> chooseNextWaypoint{
      *this, "Helper::eWaypoint::ChooseNext", "every waypoint path ends at its first waypoint"};
};
eMissionCalls& MissionCalls();

struct eLocomotionCalls : Core::eServiceGroup {
  eLocomotionCalls();

  // A line segment from a to b, and an arc from start to end about the
  // centre; null when none can be made. Each segment is deleted through
  // deleteTrajectory.
  Core::tService<Trajectory::eBasic*(const Vec2& a, const Vec2& b)> makeLine{*this, "Trajectory::Line",
                                                                             "railway pieces keep no track segments"};
  Core::tService<Trajectory::eBasic*(const Vec2& start, const Vec2& end, const Vec2& centre, float radius)> makeArc{
      *this, "Trajectory::Arc", "railway pieces keep no track segments"};
  Core::tService<void(Trajectory::eBasic* segment)> deleteTrajectory{*this, "Trajectory::Basic::Delete"};
  // The squared distance from the point to the segment, with the nearest
  // point on it.
  Core::tService<float(const Trajectory::eBasic* segment, const Vec2& point, Vec2& nearest)> getDistance{
      *this, "Trajectory::Basic::GetDistance", "no track is near",
      [](const Trajectory::eBasic*, const Vec2&, Vec2&) { return 1e38f; }};
  // The point at the parameter (0 start, 1 end) and the segment's length.
  Core::tService<Vec2(const Trajectory::eBasic* segment, float t)> getPoint{*this, "Trajectory::Basic::GetPoint"};
  Core::tService<float(const Trajectory::eBasic* segment)> getLength{*this, "Trajectory::Basic::GetLength"};
};
eLocomotionCalls& LocomotionCalls();

struct eDamageCalls : Core::eServiceGroup {
  eDamageCalls();

  // The nearest damage effect of the kind (2: a blast wave) within the
  // distance of the point, or null.
  Core::tService<Damage::eEffect*(int32_t kind, const Vec3& point, float distance)> findEffect{
      *this, "Damage::FindNearestEffect", "no blast wave drives a shock-wave sprite"};
  // The effect's radius (world units), whether a shock wave is bound to it,
  // and binding one.
  Core::tService<float(const Damage::eEffect* effect)> getRadius{*this, "Damage::eEffect::GetRadius"};
  Core::tService<bool(const Damage::eEffect* effect)> isBound{*this, "Damage::eEffect::IsBound"};
  Core::tService<void(Damage::eEffect* effect)> setBound{*this, "Damage::eEffect::SetBound"};
  // The speed of blast waves in metres per second (`g_damageSpeed`).
  Core::tService<float()> getBlastSpeed{*this, "Damage::GetBlastSpeed", "blast waves run at 15 m/s",
                                        [] { return 15.0f; }};
};
eDamageCalls& DamageCalls();

}  // namespace Entity
