// The rules' calls into the areas above them, one group per owner (the
// actors, their brains, the chassis, the pather, perception and the
// humans), each named for its owner, which binds it (core/service.h); the
// health damage words and the condition words ask the same groups. Tests
// bind doubles. Unbound groups are on the core's stand-in report.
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

// The actors: their vitality, who drives them, their abilities and their
// damageable components. The actors' parameter modifiers are the weapons'
// entry (Actor::Weapon::ActorCalls().modifyParameter), and whether an actor
// is dead or operatable the entities' (Entity::ActorCalls), called where
// they are. Unbound: no actor has a vitality, so the health damage words do
// nothing; nobody is driven by the AI or by the player; no actor is
// senseless, has an ability or has a component.
struct eActorCalls : Core::eServiceGroup {
  eActorCalls();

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
eActorCalls& ActorCalls();

// The AI orders and brains: the actor's state machine and its brain's
// squad. Unbound: every state has no tags (a blast is never softened by the
// pose); no brain is in a squad.
struct eBrainCalls : Core::eServiceGroup {
  eBrainCalls();

  // The tags of the actor's current state.
  Core::tService<eTags(const eGameEntity* actor)> currentStateTags{*this, "Actor::eFsm::GetCurrentStateTags",
                                                                   "no state softens a blast"};
  Core::tService<bool(const eGameEntity* actor)> isInSquad{*this, "eBrain::GetSquad", "no brain belongs to a squad"};
};
eBrainCalls& BrainCalls();

// The chassis' movement type: crawling (under fire, or thrown by a blast).
constexpr int32_t kMovementCrawl = 1;

// Locomotion: the actor's chassis. Unbound: no actor has a chassis
// (movement type -1, no name), so none crawls and every actor can be
// thrown.
struct eChassisCalls : Core::eServiceGroup {
  eChassisCalls();

  // The chassis' movement type (0 normal, 1 crawl, 2 squat, 3 swim), -1
  // without one.
  Core::tService<int32_t(const eGameEntity* actor)> getMovementType{
      *this, "Chassis::GetMovementType", "actors have no chassis: none crawls, every actor can be thrown",
      [](const eGameEntity*) { return int32_t{-1}; }};
  // The name the chassis was created under ("foot"), empty without one.
  Core::tService<std::string(const eGameEntity* actor)> getChassisName{*this, "Chassis::GetName"};
};
eChassisCalls& ChassisCalls();

// The pather: the effector's pathfinding profile against the entity's pass
// type. Unbound: nothing can be crushed (the pass cost is out of reach).
struct ePathfindingCalls : Core::eServiceGroup {
  ePathfindingCalls();

  // The actor's profile is the battle crusher (BattleCrusher).
  Core::tService<bool(const eGameEntity* actor)> isBattleCrusher{*this, "Pather::IsBattleCrusher",
                                                                 "no actor crushes anything"};
  // The flags of the entity's current pass type (4: crushable).
  Core::tService<uint32_t(const eGameEntity* entity)> getPassFlags{*this, "Pather::ePassType::GetFlags"};
  // The cost of the entity's current pass type for the actor's profile.
  Core::tService<float(const eGameEntity* actor, const eGameEntity* entity)> getPassCost{
      *this, "Pather::ePassType::GetCost", [](const eGameEntity*, const eGameEntity*) { return 1e30f; }};
};
ePathfindingCalls& PathfindingCalls();

// Perception, visibility and cover. Unbound: no cover protects; every
// point is seen.
struct ePerceptionCalls : Core::eServiceGroup {
  ePerceptionCalls();

  // Whether the actor's cover protects it against a shot from the point.
  Core::tService<bool(const eGameEntity* actor, const Vec3& from)> protects{*this, "Actor::eCover::Protects",
                                                                            "no cover softens a shot"};
  // Whether no active vision source sees the entity at the point (the
  // entity's own volumes never hide it).
  Core::tService<bool(eGameEntity* entity, const Vec3& point)> isPointUnseen{*this, "Visibility::IsPointUnseen",
                                                                             "every point is seen"};
};
ePerceptionCalls& PerceptionCalls();

// The avoidance chances of a human's abilities (Human::eParams_Avoidance).
struct eAvoidance {
  float explosive = 0.0f;  // of being thrown by a blast
  float aimedShot = 0.0f;  // of the full force of an aimed shot
};

// The humans. Unbound: humans avoid nothing and have no kill flags.
struct eHumanCalls : Core::eServiceGroup {
  eHumanCalls();

  Core::tService<eAvoidance(const eGameEntity* human)> avoidance{*this, "Human::eAbilities::ModifyParams",
                                                                 "humans avoid neither throws nor aimed shots"};
  // The kill flags the kill_flags action set (16 piercing, 32 blast).
  Core::tService<uint32_t(const eGameEntity* human)> getKillFlags{*this, "eHuman::GetKillFlags",
                                                                  "humans have no kill flags"};
};
eHumanCalls& HumanCalls();

}  // namespace Rules

// --- The actor and human words' calls --------------------------------------------------------
// What the actor and human words (rules/actor/) change on actors, their
// brains, chassis, covers and humans, beyond what the groups above read.
// Each group is named for its owner, which binds it; tests bind doubles.
// Unbound, the words change nothing there (each says so once).

namespace Rules {

// The actors. Unbound: components, vitality, talk, abilities, control,
// operatability and sides do not change.
struct eActorWordCalls : Core::eServiceGroup {
  eActorWordCalls();

  // Sets a damageable component's state (0 working, 1 broken, 2 destroyed);
  // the component passes through broken on its way to destroyed.
  Core::tService<void(Actor::eComponent* component, int32_t state)> setComponentState{
      *this, "Actor::eComponentGeneric::SetState", "actor components keep their state"};
  // The actor's vitality extender dies.
  Core::tService<void(eGameEntity* actor)> die{*this, "Actor::eVitalityExtender::Die", "actors never die of a word"};
  // The actor says the phrase (not lower-cased).
  Core::tService<void(eGameEntity* actor, const std::string& phrase)> sayPhrase{*this, "Actor::SayPhrase",
                                                                                "actors say nothing"};
  // Sets or clears the actor's ability flag of that index.
  Core::tService<void(eGameEntity* actor, int32_t index, bool on)> setAbility{*this, "eActor::SetAbility",
                                                                              "actors' abilities do not change"};
  // Ends the player's direct control of the actor.
  Core::tService<void(eGameEntity* actor)> resetManualControl{*this, "eActor::ResetManualControl",
                                                              "no actor is under the player's direct control"};
  // Sets the auto-operatable mark and re-evaluates whether the actor is
  // operatable (eActor::UpdateOperatable).
  Core::tService<void(eGameEntity* actor, bool on)> setAutoOperatable{*this, "eActor::SetAutoOperatable",
                                                                      "actors' operatability does not change"};
  // Gives the actor to the player (an index below 18, or 255 for none).
  Core::tService<void(eGameEntity* actor, uint8_t player)> changePlayer{*this, "eActor::ChangePlayer",
                                                                        "actors keep their side"};
};
eActorWordCalls& ActorWordCalls();

// The AI orders and brains. Unbound: brains keep their orders and no
// occupant plays an animation.
struct eOrderWordCalls : Core::eServiceGroup {
  eOrderWordCalls();

  // Resets the actor's brain, when it has one, with the flag set (1 stop
  // the order queue, 2 delete the held orders, 4 clear the waypoint, 256
  // tell the current state).
  Core::tService<void(eGameEntity* actor, uint32_t flags)> resetBrain{*this, "Actor::eBrain::Reset",
                                                                      "no brain drops its orders"};
  // Gives the human an order that plays the animation once at speed 1.0
  // (Order::NewPlayAnimation), added with order mode 9 after the delay in
  // seconds (eActor::AddOrder).
  Core::tService<void(eGameEntity* human, const eTag& animation, float delay)> playAnimation{
      *this, "Order::NewPlayAnimation", "occupants play no animation"};
};
eOrderWordCalls& OrderWordCalls();

// Locomotion: the actor's chassis. Unbound: no vehicle has fuel to lose.
struct eChassisWordCalls : Core::eServiceGroup {
  eChassisWordCalls();

  Core::tService<bool(const eGameEntity* actor)> isActive{*this, "Chassis::IsActive"};
  // Sets the broken mark; the chassis updates itself when it changed.
  Core::tService<void(eGameEntity* actor, bool broken)> setBroken{*this, "Chassis::SetBroken"};
  // Movement limit: slow 0, normal 1, fast 2, walk 3, bow 4, assault 5,
  // sneak 6, spot 7.
  Core::tService<void(eGameEntity* actor, int32_t limit)> setMovementLimit{*this, "Chassis::SetMovementLimit"};
  // Movement type: normal 0, crawl 1, squat 2, swim 3.
  Core::tService<void(eGameEntity* actor, int32_t type)> setMovementType{*this, "Chassis::SetMovementType"};
  // Empties the fuel tank of a vehicle chassis (Actor::eChassisVehicle);
  // nothing for another chassis.
  Core::tService<void(eGameEntity* actor)> emptyFuel{*this, "Actor::eChassisVehicle::EmptyFuel",
                                                     "vehicles keep their fuel"};
};
eChassisWordCalls& ChassisWordCalls();

// Perception and cover. Unbound: nobody is in cover.
struct eCoverWordCalls : Core::eServiceGroup {
  eCoverWordCalls();

  // The actor leaves its cover.
  Core::tService<void(eGameEntity* actor)> clearCover{*this, "Actor::eCover::Clear", "nobody is in cover"};
};
eCoverWordCalls& CoverWordCalls();

// The humans and their animation states. Unbound: no throw is predicted
// (0 ms) and none starts, nobody is knocked down or laid down, nobody
// smokes, kill flags do not change.
struct eHumanWordCalls : Core::eServiceGroup {
  eHumanWordCalls();

  Core::tService<void(eGameEntity* human, uint32_t flags)> setKillFlags{*this, "eHuman::SetKillFlags",
                                                                        "humans' kill flags do not change"};
  // How long (ms) the body simulation predicts the human flies when thrown
  // with the velocity (world units per ms); 0: no flight.
  Core::tService<int32_t(eGameEntity* human, const Vec3& velocity)> predictThrow{
      *this, "eHuman::PredictThrow", "no throw is predicted to fly"};
  // Starts the thrown-body flight with the velocity, dying when asked.
  Core::tService<void(eGameEntity* human, const Vec3& velocity, bool dies)> startThrow{
      *this, "eHuman::StartThrow", "humans are never thrown through the air"};
  // Knocks the human down for the seconds.
  Core::tService<void(eGameEntity* human, float seconds)> knockDown{*this, "eHuman::KnockDown",
                                                                    "humans are never knocked down"};
  // Lays the human's body on the ground.
  Core::tService<void(eGameEntity* human)> putOnGround{*this, "eHuman::PutOnGround", "bodies stay as they fell"};
  // Starts the smoke animation now.
  Core::tService<void(eGameEntity* human)> startSmoking{*this, "Human::eFsmHandler::StartSmoking",
                                                        "nobody smokes"};
};
eHumanWordCalls& HumanWordCalls();

}  // namespace Rules
