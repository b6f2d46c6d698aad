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

namespace Interaction {
class eInfo;
}

namespace Rules {

// What the health damage words ask of the actors (their vitality and who
// drives them). The actors' parameter modifiers are the weapons' entry
// (Actor::Weapon::ActorCalls().modifyParameter) and the dead mark the
// entities' (Entity::ActorCalls().isDead), called where they are.
// Unbound: no actor has a vitality, so the health damage words do nothing;
// nobody is driven by the AI or by the player.
struct eActorDamageCalls : Core::eServiceGroup {
  eActorDamageCalls();

  // Whether the actor has a vitality extender.
  Core::tService<bool(const eGameEntity* actor)> hasVitality{*this, "Actor::eVitalityExtender::Find",
                                                             "actors lose no health"};
  Core::tService<float(const eGameEntity* actor)> getHealth{*this, "Actor::eVitalityExtender::GetHealth"};
  Core::tService<float(const eGameEntity* actor)> getMaxHealth{*this, "Actor::eVitalityExtender::GetMaxHealth"};
  Core::tService<void(eGameEntity* actor, float health)> setHealth{*this, "Actor::eVitalityExtender::SetHealth"};
  // The actor hears that it is damaged, with the context of the hit.
  Core::tService<void(eGameEntity* actor, const Interaction::eInfo& info)> onDamaged{
      *this, "eActor::OnDamaged", "actors do not hear that they are damaged"};
  // Whether the AI drives the actor; whether the player does.
  Core::tService<bool(const eGameEntity* actor)> isAiDriven{*this, "eActor::IsAIControlled",
                                                            "no actor is driven by the AI"};
  Core::tService<bool(const eGameEntity* actor)> isPlayerDriven{*this, "eActor::IsUserControlled",
                                                                "no actor is driven by the player"};
};
eActorDamageCalls& ActorDamageCalls();

// The actor's state machine. Unbound: every state has no tags (a blast is
// never softened by the pose).
struct eStateMachineCalls : Core::eServiceGroup {
  eStateMachineCalls();

  // The tags of the actor's current state.
  Core::tService<eTags(const eGameEntity* actor)> currentStateTags{*this, "Actor::eFsm::GetCurrentStateTags",
                                                                   "no state softens a blast"};
};
eStateMachineCalls& StateMachineCalls();

// The actor's chassis and its movement. Unbound: no actor crawls.
struct eMovementCalls : Core::eServiceGroup {
  eMovementCalls();

  // Whether the chassis' movement type is "crawl".
  Core::tService<bool(const eGameEntity* actor)> isCrawling{*this, "Chassis::GetMovementType",
                                                            "no actor crawls: every actor can be thrown"};
};
eMovementCalls& MovementCalls();

// The actor's cover. Unbound: no cover protects.
struct eCoverCalls : Core::eServiceGroup {
  eCoverCalls();

  // Whether the actor's cover protects it against a shot from the point.
  Core::tService<bool(const eGameEntity* actor, const Vec3& from)> protects{*this, "Actor::eCover::Protects",
                                                                            "no cover softens a shot"};
};
eCoverCalls& CoverCalls();

// The avoidance chances of a human's abilities (Human::eParams_Avoidance).
struct eAvoidance {
  float explosive = 0.0f;  // of being thrown by a blast
  float aimedShot = 0.0f;  // of the full force of an aimed shot
};

// The humans. Unbound: humans avoid nothing.
struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();

  Core::tService<eAvoidance(const eGameEntity* human)> avoidance{*this, "Human::eAbilities::ModifyParams",
                                                                 "humans avoid neither throws nor aimed shots"};
};
eHumanCalls& HumanCalls();


// --- What the condition words ask (conditions/) ---------------------------------------------------------

// The actors' side of the condition words: vitality, abilities and
// damageable components. Whether an actor is dead or operatable is asked
// through the entities' group (Entity::ActorCalls), whether the player
// drives it through ActorDamageCalls. Unbound: no actor is senseless, has
// an ability or has a component.
struct eConditionActorCalls : Core::eServiceGroup {
  eConditionActorCalls();

  // The actor's vitality extender reports it senseless.
  Core::tService<bool(const eGameEntity* actor)> isSenseless{*this, "Actor::eVitality::IsSenseless",
                                                             "no actor is ever senseless"};
  // The actor's ability flag of that index (the ability names) is set.
  Core::tService<bool(const eGameEntity* actor, int32_t index)> hasAbility{*this, "eActor::GetAbility",
                                                                           "actors have no abilities"};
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

// Movement: the actor's chassis (crawling is MovementCalls().isCrawling).
// Unbound: no actor has a chassis (movement type -1, no name).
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
