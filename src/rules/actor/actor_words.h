// The actor and human words: what the rules do to soldiers, vehicles and
// guns (their damageable components, vitality, crews, abilities, orders,
// chassis and side) and to humans (throwing them through the air, knocking
// them down, laying them on the ground, their kill flags):
//
//   on bullet_hit {component break} {kill_flags front piercing}
//   on thrown     {throw_off up 3 1 dir 4 turn 30 rnd_die 0.3 die}
//   on explode    {crew_throw_off up 5 forward 2} {kill_crew "driver"}
//   on capture    {player 1} {able "crew" 1 "fight" 0}
//
// The actor words act only when the context's entity is an actor, the
// human words only when it is a human; on any other entity they do
// nothing. Whatever the actors, brains, chassis and humans own is reached
// through their groups in rules/services.h; the placer, the inventory, the
// stuff extender, the weaponry and the statistics are called directly.
//
// Reading errors are fatal and name the file and line of the rule data;
// running never fails: a missing part (component, chassis, brain, holder,
// place) makes a word do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/random_parameter.h"
#include "core/tag.h"
#include "interaction/action.h"

namespace Interaction {

// --- Typed bases -------------------------------------------------------------------------------

// A word that acts on actors (a game entity with the actor kind).
class eActorAction : public eAction {
 public:
  void Execute(eInfo& info) override;
  virtual void ExecuteFor(eInfo& info, eGameEntity& actor) = 0;
};

// A word that acts on humans.
class eHumanAction : public eAction {
 public:
  void Execute(eInfo& info) override;
  virtual void ExecuteFor(eInfo& info, eGameEntity& human) = 0;
};

// --- Reading helpers ---------------------------------------------------------------------------

namespace ActorReading {
// A switch: an integer that follows gives on when it is not 0; without one
// the switch is on.
bool ReadSwitch(eSDLReader& reader);
// A random parameter from one or two numbers (centre, spread; 0 when absent).
eRandomParameter ReadRandom(eSDLReader& reader);
// A draw of the parameter: the centre without a draw when the spread is 0.
float Draw(const eRandomParameter& parameter);
}  // namespace ActorReading

// --- Components --------------------------------------------------------------------------------

// Component states as the actors keep them.
enum eComponentState : int32_t { kComponentWorking = 0, kComponentBroken = 1, kComponentDestroyed = 2 };

// `component break|destroy|repair`: the context's component, else the one of
// the context's hit volume.
class eAction_Component : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;
  int32_t GetState() const { return state_; }

 private:
  int32_t state_ = kComponentWorking;
};

// `components ["tag tag"] break|destroy|repair`: every component of the actor
// whose tags hold all the given ones.
class eAction_Components : public eActorAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
  void Parse(eSDLReader& reader) override;

 private:
  eTags tags_;
  int32_t state_ = kComponentWorking;
};

// Sets the state, but `break` only on a working component.
void SetComponentState(Actor::eComponent* component, int32_t state);

// --- Simple actor words ------------------------------------------------------------------------

class eAction_Die : public eActorAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
};

class eAction_ChassisWork : public eActorAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
  void Parse(eSDLReader& reader) override;

 private:
  bool work_ = true;
};

class eAction_WeaponWork : public eActorAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
  void Parse(eSDLReader& reader) override;

 private:
  eTag place_;
  bool work_ = true;
};

class eAction_CrewEnable : public eActorAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
  void Parse(eSDLReader& reader) override;

 private:
  bool byGroup_ = false;
  eTag name_;
  bool enable_ = true;
};

class eAction_ClearInventory : public eActorAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
};

class eAction_Talk : public eActorAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
  void Parse(eSDLReader& reader) override;

 private:
  std::string phrase_;
};

// `able name switch ...`: the ability flags set or cleared in order.
class eAction_Able : public eActorAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
  void Parse(eSDLReader& reader) override;
  const std::vector<std::pair<int32_t, bool>>& GetFlags() const { return flags_; }

 private:
  std::vector<std::pair<int32_t, bool>> flags_;
};

class eAction_ResetManualControl : public eActorAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
};

class eAction_DropOrders : public eActorAction {
 public:
  // Stop the order queue, delete the held orders, clear the waypoint, tell
  // the current state.
  static constexpr uint32_t kResetFlags = 1u | 2u | 4u | 256u;
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
};

class eAction_MovementLimit : public eActorAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
  void Parse(eSDLReader& reader) override;
  int32_t GetLimit() const { return limit_; }

 private:
  int32_t limit_ = 1;
};

class eAction_MovementType : public eActorAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
  void Parse(eSDLReader& reader) override;
  int32_t GetType() const { return type_; }

 private:
  int32_t type_ = 0;
};

class eAction_AnimatePlace : public eActorAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
  void Parse(eSDLReader& reader) override;

 private:
  eTag place_;
  eTag animation_;
};

class eAction_AutoOperatable : public eActorAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
  void Parse(eSDLReader& reader) override;

 private:
  bool on_ = true;
};

// `player n`: n is a player index below 18, or 255 for none.
class eAction_Player : public eActorAction {
 public:
  static constexpr int32_t kPlayers = 18;
  static constexpr int32_t kNoPlayer = 255;
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
  void Parse(eSDLReader& reader) override;
  uint8_t GetPlayer() const { return player_; }

 private:
  uint8_t player_ = kNoPlayer;
};

// `kill_crew ["place"]`: see kill_crew in actor_words.cpp.
class eAction_KillCrew : public eActorAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
  void Parse(eSDLReader& reader) override;

 private:
  eTag place_;
};

// --- Any entity --------------------------------------------------------------------------------

class eAction_StuffDetonate : public eAction {
 public:
  void Execute(eInfo& info) override;
};

// `take_off "holder" {actions}`: the armour in the holder drops into the
// world; the actions run for the dropped item's entity.
class eAction_TakeOff : public eComplexAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

 private:
  eTag holder_;
};

// `spawn_human "description" {actions}`: the actions run for the spawned
// entity.
class eAction_SpawnHuman : public eComplexAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

 private:
  std::string description_;
};

// --- Human words -------------------------------------------------------------------------------

// Kill flags of a human: the low byte how it may die, the second byte how
// it moved.
enum eKillFlag : uint32_t {
  kKillPistol = 1,
  kKillSmg = 2,
  kKillMgun = 4,
  kKillRifle = 8,
  kKillPiercing = 16,
  kKillBlast = 32,
  kKillFront = 64,
  kKillBack = 128,
  kKillGo = 1u << 8,
  kKillRun = 2u << 8,
};

// `kill_flags word ...`: 0 clears the human's flags, else ORs them in.
class eAction_KillFlags : public eHumanAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& human) override;
  void Parse(eSDLReader& reader) override;
  uint32_t GetValue() const { return value_; }

 private:
  uint32_t value_ = 0;
};

class eAction_ThrowOnGround : public eHumanAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& human) override;
};

// `knockdown seconds [spread]`: entity event 33 (3, 0), then knocked down for
// a draw of the seconds.
class eAction_Knockdown : public eHumanAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& human) override;
  void Parse(eSDLReader& reader) override;

 private:
  eRandomParameter seconds_;
};

class eAction_Smoke : public eHumanAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& human) override;
};

// --- Throwing ----------------------------------------------------------------------------------

// What a throw is made of (metres per second, radians) and the throw
// procedure itself, shared by throw_off and crew_throw_off.
struct eThrowParams {
  eRandomParameter up;
  eRandomParameter dir;
  eRandomParameter forward;
  eRandomParameter turn;  // radians
  bool force = false;
  bool die = false;
  float rndDie = 0.0f;
  bool rotateToDir = false;

  // Reads words and their values while a word follows; any other word is
  // the fatal error "invalid parameter".
  void Parse(eSDLReader& reader);
  // Throws the human; the context is the word's (a vehicle's for its crew).
  void Throw(const eInfo& info, eGameEntity& human) const;
};

// The entity event a human gets when it is thrown or knocked down.
constexpr int32_t kEventKnocked = 33;

// `throw_off ...` on a human.
class eAction_ThrowOff : public eHumanAction {
 public:
  void ExecuteFor(eInfo& info, eGameEntity& human) override;
  void Parse(eSDLReader& reader) override { params_.Parse(reader); }
  const eThrowParams& GetParams() const { return params_; }

 private:
  eThrowParams params_;
};

// `crew_throw_off ...` on a vehicle: each human occupant of a place with a
// link bone is thrown; `force` is on unless the data turns it off.
class eAction_CrewThrowOff : public eActorAction {
 public:
  eAction_CrewThrowOff() { params_.force = true; }
  void ExecuteFor(eInfo& info, eGameEntity& actor) override;
  void Parse(eSDLReader& reader) override { params_.Parse(reader); }

 private:
  eThrowParams params_;
};

}  // namespace Interaction
