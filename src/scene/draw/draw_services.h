// What the scene's frame drawing and its diagnostic overlays read of the
// subsystems above the scene: game control's highlight switches and
// selected unit, an actor's opacity, attitude and diagnostic records, the
// perception's seen state, occlusion marks and visibility grid, the path
// planner's special areas, the land editor's display mode and the
// projectiles. One group per owner (core/service.h); each owner binds its
// entries when it is built.
//
// Unbound, nothing is highlighted or selected, actors keep their opacity,
// every actor is friendly (attitude 1), nothing is fogged or seen through
// fog, and the overlays that need an owner's records draw nothing. The
// groups are on the core's stand-in report (Core::LogStandIns).
//
// Called on the render step, while the scene draws a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"
#include "math/vec2.h"
#include "math/vec3.h"

class eActor;
class eEntity;
class eGameEntity;

namespace Render {
class eContext;
}

namespace Scene {

struct eGameControlDrawCalls : Core::eServiceGroup {
  eGameControlDrawCalls();

  // The two highlight switches: living units, and entities that hold an
  // item.
  Core::tService<bool()> isUnitHighlightOn{*this, "eGameControl::GetUnitHighlight", "no unit is highlighted"};
  Core::tService<bool()> isItemHighlightOn{*this, "eGameControl::GetItemHighlight", "no item holder is highlighted"};
  // The unit the player has selected, or null.
  Core::tService<const eEntity*()> getSelectedUnit{*this, "eGameControl::GetSelectedUnit", "no unit is selected"};
};
eGameControlDrawCalls& GameControlDrawCalls();

// The recorded aim trace of an actor's current weapon: a polyline.
struct eAimTrace {
  std::vector<Vec3> points;
};

struct eActorDrawCalls : Core::eServiceGroup {
  eActorDrawCalls();

  // The actor's opacity mode (1: its own alpha; 2: by attitude under the
  // fog of war; 0: untouched) and its own alpha.
  Core::tService<int32_t(const eActor* actor)> getOpacityMode{*this, "eActor::GetOpacityMode",
                                                              "actors keep their entity's opacity"};
  Core::tService<uint8_t(const eActor* actor)> getAlpha{*this, "eActor::GetAlpha", "actors are opaque",
                                                        [](const eActor*) { return uint8_t{255}; }};
  // The actor's attitude to a player, 0..1 (1: the player's own and its
  // allies).
  Core::tService<float(const eActor* actor, uint8_t player)> getAttitude{
      *this, "eActor::GetAttitude", "every actor is friendly", [](const eActor*, uint8_t) { return 1.0f; }};
  // The actor's second flag word (0x400000: its mission id is its own).
  Core::tService<uint32_t(const eActor* actor)> getSecondFlags{*this, "eActor::GetFlags2", "actors have no flags"};
  // The name of the actor's target class and of its target selector.
  Core::tService<std::string(const eActor* actor)> getTargetClass{*this, "eActor::GetTargetClassName",
                                                                  "actors have no target class"};
  Core::tService<std::string(const eActor* actor)> getTargetSelector{*this, "eActor::GetTargetSelectorName",
                                                                     "actors have no target selector"};
  // The actor's facing direction while its movement part is active (false
  // otherwise).
  Core::tService<bool(const eActor* actor, Vec3& direction)> getForth{*this, "eActor::GetMover",
                                                                      "no actor moves: no facing is drawn"};
  // The actor's recorded aim trace of its current weapon (false without
  // weapons), and whether it is aiming.
  Core::tService<bool(const eActor* actor, eAimTrace& trace, bool& aiming)> getAimTrace{*this, "Weapon::GetTraces",
                                                                                        "no weapon records aim traces"};
  // The return point the actor's brain keeps (false without one, or when
  // the actor is dead).
  Core::tService<bool(const eActor* actor, Vec3& point)> getReturnPoint{*this, "Brain::GetReturnPoint",
                                                                        "no brain keeps a return point"};
  // The morale of a living actor with a human brain (false otherwise).
  Core::tService<bool(const eActor* actor, float& morale)> getMorale{*this, "Human::eBrain::GetMorale",
                                                                     "no human brain has a morale"};
};
eActorDrawCalls& ActorDrawCalls();

// One special area of the path planner as the overlays draw it.
struct eSpecialArea {
  uint32_t flags = 0;         // 0x10 drawn; 0x40 green, 8 red
  std::vector<Vec2> outline;  // the 2D area's outline, closed
  bool polygon = false;       // a polygon area (not a circle)
  Vec2 centre;                // where the label goes
  std::string typeName;       // empty: no type
};

struct ePathfindingDrawCalls : Core::eServiceGroup {
  ePathfindingDrawCalls();

  // The valid special areas of the path planner.
  Core::tService<std::vector<eSpecialArea>()> getSpecialAreas{*this, "Pather::GetSpecialAreas",
                                                              "the path planner has no special areas"};
  // The path-finder circle of an actor: its radius and identifier (false
  // without a record).
  Core::tService<bool(const eActor* actor, float& radius, int32_t& id)> getPatherRecord{
      *this, "Pather::GetRecord", "actors have no path-finder record"};
};
ePathfindingDrawCalls& PathfindingDrawCalls();

struct ePerceptionDrawCalls : Core::eServiceGroup {
  ePerceptionDrawCalls();

  // Whether the visibility system tests against occluders; with it, the
  // scene's occlusion map refreshes its per-player hidden marks.
  Core::tService<bool()> usesOccluders{*this, "Visibility::UsesOccluders", "no occluders hide entities"};
  Core::eCall updateHiddenMarks{*this, "Visibility::UpdateHiddenMarks"};
  // Whether the entity answers that the current player does not see it now
  // (it then draws into the fog pass too).
  Core::tService<bool(const eGameEntity* entity)> isFogged{*this, "eGameEntity::IsVisible",
                                                           "the fog of war hides no entity"};
  // Whether the entity is in the seen state: its two visibility bits equal
  // 1, or, both clear, its old visibility bit set.
  Core::tService<bool(const eGameEntity* entity)> isSeen{*this, "Visibility::IsSeen",
                                                         "no entity is seen through the fog"};
  // The visibility grid's diagnostic drawing (terrain mode 1).
  Core::tService<void(Render::eContext& context)> drawGrid{*this, "Visibility::eGrid::DebugDraw",
                                                           "the visibility grid is not drawn"};
  // What the player's units see, drawn into the fog-of-war layer while the
  // fog is on.
  Core::tService<void(Render::eContext& context)> drawFog{*this, "Visibility::eFogManager::Draw",
                                                          "no vision is drawn: all is fogged"};
};
ePerceptionDrawCalls& PerceptionDrawCalls();

struct eItemDrawCalls : Core::eServiceGroup {
  eItemDrawCalls();

  // The projectiles and tracers in flight.
  Core::tService<void(Render::eContext& context)> drawProjectiles{*this, "Actor::Bullets::DrawTraces", "no projectiles fly"};
};
eItemDrawCalls& ItemDrawCalls();

struct eEditorDrawCalls : Core::eServiceGroup {
  eEditorDrawCalls();

  // The land editor's display mode (0: none), set by its height and
  // terrain tool bars.
  Core::tService<int32_t()> getLandDisplayMode{*this, "LandEditor::GetDisplayMode", "no land editor display mode"};
};
eEditorDrawCalls& EditorDrawCalls();

}  // namespace Scene
