// The rules' calls into the areas above them, one group per owner (the
// actors, the state machine, movement, the pather, cover and the humans),
// each named for its owner, which binds it (core/service.h); tests bind
// doubles. Unbound groups are on the core's stand-in report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"
#include "core/tags.h"
#include "math/vec3.h"

class eGameEntity;

namespace Actor {
class eComponent;
}  // namespace Actor

namespace Rules {

// --- What the condition words ask (if.h) ---------------------------------------------------------

// The actors' side of the condition words: vitality, abilities, control and
// damageable components. Whether an actor is dead or operatable is asked
// through the entities' group (Entity::ActorCalls). Unbound: no actor is
// senseless, has an ability, is driven by the player, or has a component.
struct eConditionActorCalls : Core::eServiceGroup {
  eConditionActorCalls();

  // The actor's vitality extender reports it senseless.
  Core::tService<bool(const eGameEntity* actor)> isSenseless{*this, "Actor::eVitality::IsSenseless",
                                                             "no actor is ever senseless"};
  // The actor's ability flag of that index (the ability names) is set.
  Core::tService<bool(const eGameEntity* actor, int32_t index)> hasAbility{*this, "eActor::GetAbility",
                                                                           "actors have no abilities"};
  // The player drives the actor directly.
  Core::tService<bool(const eGameEntity* actor)> isUserControlled{*this, "eActor::IsUserControlled",
                                                                  "no actor is driven by the player"};
  // The actor's damageable components, in their order.
  Core::tService<std::vector<Actor::eComponent*>(eGameEntity* actor)> getComponents{*this, "eActor::GetComponents",
                                                                                    "actors have no components"};
  // A component's state (0 working, 1 broken, 2 destroyed) and the tags of
  // its description.
  Core::tService<int32_t(const Actor::eComponent* component)> getComponentState{*this, "Actor::eComponent::GetState"};
  Core::tService<eTags(const Actor::eComponent* component)> getComponentTags{*this, "Actor::eComponent::GetTags"};
};
eConditionActorCalls& ConditionActorCalls();

// The state machine and brains: whether an actor's brain belongs to a
// squad. Unbound: no brain is in a squad.
struct eConditionOrderCalls : Core::eServiceGroup {
  eConditionOrderCalls();

  Core::tService<bool(const eGameEntity* actor)> isInSquad{*this, "eBrain::GetSquad", "no brain belongs to a squad"};
};
eConditionOrderCalls& ConditionOrderCalls();

// Movement: the actor's chassis. Unbound: no actor has a chassis (movement
// type -1, no name).
struct eConditionChassisCalls : Core::eServiceGroup {
  eConditionChassisCalls();

  // The chassis's movement type (1 crawl, 3 swim), -1 without one.
  Core::tService<int32_t(const eGameEntity* actor)> getMovementType{
      *this, "Chassis::GetMovementType", "actors have no chassis", [](const eGameEntity*) { return int32_t{-1}; }};
  // The name the chassis was created under ("foot"), empty without one.
  Core::tService<std::string(const eGameEntity* actor)> getChassisName{*this, "Chassis::GetName"};
};
eConditionChassisCalls& ConditionChassisCalls();

// The pather: the effector's pathfinding profile against the entity's pass
// type. Unbound: nothing can be crushed (the pass cost is out of reach).
struct eConditionPatherCalls : Core::eServiceGroup {
  eConditionPatherCalls();

  // The actor's profile is the battle crusher (BattleCrusher).
  Core::tService<bool(const eGameEntity* actor)> isBattleCrusher{*this, "Pather::IsBattleCrusher",
                                                                 "no actor crushes anything"};
  // The flags of the entity's current pass type (4: crushable).
  Core::tService<uint32_t(const eGameEntity* entity)> getPassFlags{*this, "Pather::ePassType::GetFlags"};
  // The cost of the entity's current pass type for the actor's profile.
  Core::tService<float(const eGameEntity* actor, const eGameEntity* entity)> getPassCost{
      *this, "Pather::ePassType::GetCost", [](const eGameEntity*, const eGameEntity*) { return 1e30f; }};
};
eConditionPatherCalls& ConditionPatherCalls();

// Perception: whether any active vision source sees a point. Unbound: every
// point is seen.
struct eConditionVisibilityCalls : Core::eServiceGroup {
  eConditionVisibilityCalls();

  Core::tService<bool(const Vec3& point)> isPointUnseen{*this, "Visibility::IsPointUnseen", "every point is seen"};
};
eConditionVisibilityCalls& ConditionVisibilityCalls();

// The humans: the kill flags the kill_flags action set (16 piercing, 32
// blast). Unbound: none.
struct eConditionHumanCalls : Core::eServiceGroup {
  eConditionHumanCalls();

  Core::tService<uint32_t(const eGameEntity* human)> getKillFlags{*this, "eHuman::GetKillFlags",
                                                                  "humans have no kill flags"};
};
eConditionHumanCalls& ConditionHumanCalls();

}  // namespace Rules
