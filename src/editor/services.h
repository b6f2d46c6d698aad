// The editor framework's calls into subsystems above it or not built yet, as
// service groups named for their owners (core/service.h):
//
// - the entity managers of the map and mission editors, which write and read
//   the entity text of the undo operations and know which entities are
//   linked into others. Unbound, the text is each entity's own block
//   (Entity::WriteEntity, read back by Scene::ReadEntity onto the layer being
//   edited) without the entities linked to it, and no entity carries linked
//   ones;
// - the menu pages and user profiles, which name the current profile's
//   folder. Unbound, the desktop file lives in the user folder's root ("@"
//   and the name, as the scene manager's backup files do), and the page
//   stack the shells' "exit" returns through. Unbound, there is no page to
//   return to, so "exit" asks to quit;
// - the humans, whose breeds the entity browser lists in its "-human"
//   folder and names for a selected human, and whose breed collection the
//   breed manager edits and pushes onto placed humans. Unbound, there are no
//   breeds (no "-human" folder, an empty breed tree) and no entity is a
//   human;
// - the actors, whose per-player bit the selection filter and the marks read
//   and whose deleted mark the history and the selection set. Unbound, no
//   entity is an actor (Scene::ActorCalls().fromEntity gives null), so the
//   player test is skipped, every mark is cyan and nothing is marked deleted;
//   and their squads, which the squad manager bar lists and edits. Unbound,
//   there are no squads: none is listed, made or found;
// - game control, whose unit selection the squad manager bar sets, and
//   what the scene view's camera reads of it: the camera keys held, the
//   active unit's eyes and the unit under manual control. Unbound, the
//   selection stays as it was, no camera key is held, the eyes view shows
//   nothing and the camera follows no unit when a view is made;
// - the in-game interface, whose all-items panel sorts the item types into
//   its tabs (weapons, ammunition, the rest). Unbound, no tab lists an item,
//   so the item picker shows an empty list;
// - the perception's visibility heightmap, which the height bar's "Clip
//   heightmap" takes apart before the land heightmap is clipped and builds
//   again after. Unbound, the land heightmap is clipped alone;
// - the pathfinding's profiles, whose heights per heightmap level make the
//   height bar's level hint. Unbound, the hint is empty;
// - the pathfinding and the units' chassis, which turn a leg of the waypoint
//   route preview into the path a unit would drive. Unbound, the path is
//   the straight segment from the unit to the waypoint and the chassis
//   drives it as one straight segment;
// - the pathfinding's networks, released and made anew around a new land.
//   Unbound, nothing (there are no networks yet).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eActor;
class eEntity;
class eGameEntity;
class eStuff;

namespace Actor {
class eSquad;
}
namespace DDA {
class eServer;
class eVectorFolderSerializer;
}  // namespace DDA
namespace Inventory {
struct eStartingInventory;
}

namespace SceneEditor::Services {

struct eEntityManagerServices : Core::eServiceGroup {
  eEntityManagerServices();

  // The entity text of the entities and of those linked into them (crews,
  // carried units); the flags are the undo history's 3 and 319.
  Core::tService<std::string(const std::vector<eEntity*>& entities, int32_t flags, int32_t mask)> serializeEntities;
  // Creates the entities of the text in the scene (unspawned) and gives them
  // in text order. A damaged text logs "Entities deserialization error: "
  // with the message and removes what it created.
  Core::tService<std::vector<tRef<eGameEntity>>(const std::string& text)> deserializeEntities;
  // Appends the entities linked into the entity, recursively.
  Core::tService<void(eEntity* entity, std::vector<eEntity*>& out)> collectLinkedEntities{
      *this, "SceneEditor::CollectLinkedEntities", "no entity carries linked entities"};
};
eEntityManagerServices& EntityManagers();

struct eMenuServices : Core::eServiceGroup {
  eMenuServices();

  // The resource name of a file in the current user profile's folder.
  Core::tService<std::string(const std::string& name)> profileFilePath{
      *this, "User::eProfile::GetFilePath", "the editor desktop lives in the user folder's root",
      [](const std::string& name) { return "@" + name; }};
  // Returns to the previous page of the page stack; false when there is
  // none.
  Core::tService<bool()> returnToPreviousPage{*this, "Menu::ePageStack::Back", "no page to return to",
                                              [] { return false; }};
};
eMenuServices& Menus();

struct eHumanServices : Core::eServiceGroup {
  eHumanServices();

  // The names of the human breeds, as the breed folder names them.
  Core::tService<std::vector<std::string>()> breedNames{*this, "Human::GetBreedNames", "no \"-human\" folder"};
  // The breed name of a human entity; empty for any other entity.
  Core::tService<std::string(const eEntity* entity)> breedOf{*this, "eHuman::GetBreedName", "no entity is a human"};
  // A human's personal name; empty for any other actor.
  Core::tService<std::string(const eActor* actor)> personalName{*this, "eHuman::GetPersonalName",
                                                                "no actor has a personal name"};

  // The breed manager's calls. The program-wide breed collection (one file
  // per breed in "/set/breed/"); null while there is none, so the manager
  // shows an empty tree.
  Core::tService<DDA::eVectorFolderSerializer*()> breeds{*this, "Human::eBreeds", "no breed collection"};
  // A breed's portrait picture name; empty for none.
  Core::tService<std::string(DDA::eServer* breed)> breedPortrait{*this, "Human::eBreed::GetPortrait"};
  // A breed's starting inventory (owned by the breed); null for none.
  Core::tService<Inventory::eStartingInventory*(DDA::eServer* breed)> breedInventory{
      *this, "Human::eBreed::GetStartingInventory"};
  // A placed human finds its breed object again by its breed name.
  Core::tService<void(eEntity* human)> resolveBreed{*this, "eHuman::ResolveBreed"};
  // Stores the breed name on a placed human and applies the breed's parts
  // of the mask (15: every part).
  Core::tService<void(eEntity* human, const std::string& breed, int32_t mask)> setBreed{*this, "eHuman::SetBreed"};
};
eHumanServices& Humans();

struct eActorServices : Core::eServiceGroup {
  eActorServices();

  // Whether the actor's bit for the player is set.
  Core::tService<bool(const eActor* actor, uint8_t player)> hasPlayerBit{*this, "eActor::GetPlayerBit",
                                                                         "no actor is the player's"};
  // The deleted mark (which also marks the actors the actor carries).
  Core::tService<bool(const eActor* actor)> isMarkedDeleted{*this, "eActor::IsMarkedDeleted"};
  Core::tService<void(eActor* actor)> markDeleted{*this, "eActor::MarkDeleted", "no actor is marked deleted"};
  // A newly spawned actor joins the player the designer works as.
  Core::tService<void(eActor* actor, uint8_t player)> changePlayer{*this, "eActor::ChangePlayer",
                                                                   "a spawned actor keeps its description's player"};

  // The squads, for the squad manager bar. Squads are the actors' own:
  // the editor holds them as opaque pointers between two refreshes only.
  // Unbound, the scene has no squads: none is listed, made or found.
  //
  // The scene's squads in list order (unnamed automatic squads included).
  Core::tService<std::vector<Actor::eSquad*>()> squads{*this, "Actor::GetSquadByIndex", "no squads are listed"};
  // The squad's interned name; empty for an automatic squad.
  Core::tService<std::string(const Actor::eSquad* squad)> squadName{*this, "Actor::eSquad::GetName"};
  // A new squad of that name, which joins the scene's squad list (the list
  // then sends event 1032); null when none can be made.
  Core::tService<Actor::eSquad*(const std::string& name)> createSquad{*this, "Actor::eSquad::eSquad",
                                                                      "no squad is made"};
  // The name becomes the interned text (the caller lower-cases it).
  Core::tService<void(Actor::eSquad* squad, const std::string& name)> renameSquad{*this, "Actor::eSquad::SetName"};
  // Empties the squad's name and removes every member.
  Core::tService<void(Actor::eSquad* squad)> dissolveSquad{*this, "Actor::eSquad::Dissolve"};
  // The squad of the interned name; null for the empty name or none.
  Core::tService<Actor::eSquad*(const std::string& name)> findSquad{*this, "Actor::FindSquad"};
  // The squad's live members in member order.
  Core::tService<std::vector<eActor*>(const Actor::eSquad* squad)> squadMembers{*this, "Actor::eSquad::GetMembers"};
  Core::tService<void(Actor::eSquad* squad, eActor* actor)> addMember{*this, "Actor::eSquad::AddMember"};
  Core::tService<void(Actor::eSquad* squad, eActor* actor)> removeMember{*this, "Actor::eSquad::RemoveMember"};
  // The commander (null: none) and its change (null: no commander).
  Core::tService<eActor*(const Actor::eSquad* squad)> commander{*this, "Actor::eSquad::GetCommander"};
  Core::tService<void(Actor::eSquad* squad, eActor* actor)> setCommander{*this, "Actor::eSquad::SetCommander"};
  // The squad the actor's brain belongs to; null without one.
  Core::tService<Actor::eSquad*(const eActor* actor)> squadOf{*this, "eActor::GetBrain"};
  Core::eCall deleteEmptyUnnamedSquads{*this, "Actor::DeleteEmptyUnnamedSquads"};
  // The squad's own properties; null for none.
  Core::tService<DDA::eServer*(Actor::eSquad* squad)> squadProperties{*this, "Actor::eSquad::DDA_Handle"};
};
eActorServices& Actors();

// The eyes of game control's active unit: its first visor's position and
// the direction it looks in, and the unit (whose change the eyes view
// notices).
struct eUnitEyes {
  const eEntity* unit = nullptr;
  Vec3 position;
  Vec3 direction;
};

// Game control's unit selection, which the squad manager bar sets. Read
// through the mission logic's group (mission/mine_services.h). Unbound, the
// selection stays as it was. And what the scene view's camera reads of game
// control each frame: its camera-key word (the bits of the keys that turn,
// tilt, zoom and scroll the camera), the active unit's eyes for the eyes
// view, and the unit under manual control, which a new view follows.
struct eGameControlServices : Core::eServiceGroup {
  eGameControlServices();

  // Empties the selection, then selects the entities in order.
  Core::tService<void(const std::vector<eEntity*>& entities)> setSelection{*this, "eGameControl::SetSelection",
                                                                           "game control's selection is not changed"};
  Core::tService<uint32_t()> cameraKeys{*this, "eGameControl::GetCameraKeys", "no camera key is held"};
  // False (the eyes untouched) without an active unit that has a visor.
  Core::tService<bool(eUnitEyes& eyes)> eyesPoint{*this, "eGameControl::GetActiveUnitEyes",
                                                  "the eyes view shows nothing"};
  // Null while no unit is under manual control.
  Core::tService<eEntity*()> manualUnit{*this, "eGameControl::GetManualControlUnit",
                                        "a new scene view follows no unit"};
};
eGameControlServices& GameControl();

struct eInGameInterfaceServices : Core::eServiceGroup {
  eInGameInterfaceServices();

  // The item types the all-items panel lists in the tab (0 weapons, 1
  // ammunition, 2 the rest), in the panel's order.
  Core::tService<std::vector<const eStuff*>(int32_t category)> allItems;
};
eInGameInterfaceServices& InGameInterface();

struct ePerceptionServices : Core::eServiceGroup {
  ePerceptionServices();

  // Every scene entity with flag bit 0 that has an occluder takes its patch
  // out of the visibility heightmap, which then releases its data.
  Core::eCall releaseVisibility{*this, "SceneEditor::ReleaseVisibilityHeightmap",
                                "the land heightmap is clipped alone"};
  // The visibility heightmap is built again from the territory and every
  // entity with flag bit 0 tests its visibility again (its occluder back).
  Core::eCall rebuildVisibility{*this, "SceneEditor::RebuildVisibilityHeightmap",
                                "the land heightmap is clipped alone"};
};
ePerceptionServices& Perception();

struct ePathfindingServices : Core::eServiceGroup {
  ePathfindingServices();

  // For a heightmap level, one line "%s(%1.0f)\n" per pather profile of
  // "/set/pather.set" whose "Height" of that level is zero or more while
  // its "Height" of level 14 is negative: the profile's name and that
  // value.
  Core::tService<std::string(int32_t level)> levelHint{*this, "SceneEditor::GetPatherLevelHint", "no level hint"};
  // The path the actor would take from `from` to `to`, as points; false
  // when none is found.
  Core::tService<bool(eActor* actor, const Vec3& from, const Vec3& to, std::vector<Vec3>& points)> findPath;
  // Around a new land: every path network is released, then made anew for
  // the pather types that use one.
  Core::eCall releaseNetworks{*this, "Pather::ReleaseNetworks", "a new land makes no path networks"};
  Core::eCall createNetworks{*this, "Pather::CreateNetworks", "a new land makes no path networks"};
};
ePathfindingServices& Pathfinding();

// One piece of a unit's movement along a path, as the chassis drives it:
// straight from start to end. `marker` is the chassis' own byte for pieces
// that only join others (the preview leaves them out).
struct eLegSegment {
  Vec3 start;
  Vec3 end;
  uint8_t marker = 0;
};

struct eLocomotionServices : Core::eServiceGroup {
  eLocomotionServices();

  // The segments the actor's chassis makes of the path, prepared (joints
  // marked).
  Core::tService<std::vector<eLegSegment>(eActor* actor, const std::vector<Vec3>& path)> buildSegments;
};
eLocomotionServices& Locomotion();

// The scene view, which the zone and cover bars centre on the zone or cover
// chosen in their lists. The scene view (control/scene_view.h) binds it;
// unbound, the camera stays.
struct eSceneViewServices : Core::eServiceGroup {
  eSceneViewServices();

  // The camera looks at the point.
  Core::tService<void(const Vec3& point)> centerOn;
};
eSceneViewServices& SceneView();

}  // namespace SceneEditor::Services

// --- The cover manager's calls ---------------------------------------------------------------
// The perception's cover database, which fills the cover manager's working
// list from its generated spots and stored covers and takes the list back,
// and paints each record; and the scene view, on which the cover bar
// centres a chosen cover (`SceneView()` above). The group is made and
// reported in editor/mission/cover_services.cpp. Unbound: there is no cover database, so
// no automatic covers are generated and the list handed back is kept in
// memory for the program's run only (a mission file keeps no covers); a
// record draws as a 30 x 30 ellipse outline on the ground at its place; the
// kinds are named from the fixed table.
namespace Cover {
struct eRecord;
}
namespace Render {
class eContext;
}

namespace SceneEditor::Services {

struct eCoverServices : Core::eServiceGroup {
  eCoverServices();

  // Clears the list, then fills it: an automatic record per generated spot
  // (with the stored settings of a matching stored cover), the stored manual
  // covers, the stored automatic covers whose entity still exists (others
  // warn "cover \"%s\" lost due to entity kill").
  Core::tService<void(std::vector<Cover::eRecord>& list)> fillEditorList;
  // Replaces the stored covers by the list, skipping automatic records that
  // are on, unnamed and without priority.
  Core::tService<void(const std::vector<Cover::eRecord>& list)> storeEditorList;
  Core::tService<void(Render::eContext& context, const Cover::eRecord& record)> drawRecord;
  // "none" .. "terrain_lie" for 0..12, "???" for any other number.
  Core::tService<const char*(int32_t kind)> kindName;
};
eCoverServices& Covers();

eSceneViewServices& SceneView();

}  // namespace SceneEditor::Services
