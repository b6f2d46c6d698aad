// The rules' calls into the areas above them, one group per owner (the
// actors, the state machine, movement, the pather, cover and the humans),
// each named for its owner, which binds it (core/service.h); tests bind
// doubles. Unbound groups are on the core's stand-in report.
#pragma once

#include "core/service.h"
#include "core/tags.h"
#include "math/vec3.h"

class eGameEntity;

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

}  // namespace Rules
