// The brain pass (eBrain::Update): the status flags rebuilt from the
// sensor's memory, the move control enabled by an attack or an enemy in
// sight, one fresh ally corpse shared with the actor's side, the sensor
// woken on a threat, the squad's fire, the attack range refreshed once a
// second, and the brain states ticked from the root down to the active
// state, whose Think chooses new work when nothing runs.
//
// The chain of states is collected into one list per nesting depth, reused
// from pass to pass: a tick that runs another brain's pass (a state that
// makes a squad member think) fills the next depth's list and never the one
// its caller walks, and no pass allocates once the lists have grown.
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/services.h"
#include "actor/squad.h"
#include "actor/vitality.h"
#include "core/game_time.h"
#include "scene/play/signal.h"
#include "scene/play_flag.h"

namespace Actor {

namespace {

// Relation bits of a memory record and what they set.
constexpr uint32_t kRelationOwnSide = 0x1;
constexpr uint32_t kRelationHostile = 0x2;
constexpr uint32_t kRelationSpent = 0x10;
constexpr uint32_t kRelationThreat = 0x80;
constexpr uint32_t kRelationAttacking = 0x100;
constexpr uint32_t kRelationInjured = 0x200;
constexpr uint32_t kRelationFired = 0x400;
// Status bits of a memory record.
constexpr uint32_t kRecordFresh = 0x20000;
constexpr uint32_t kRecordVisible = 0x20000000;
// A dead ally's signal: kind 6 over 20 m.
constexpr int32_t kCorpseSignal = 6;
constexpr float kCorpseRadius = 400.0f;

struct eChainLists {
  std::vector<std::vector<eBrainState*>> lists;
  size_t depth = 0;
};

eChainLists& ChainLists() {
  static eChainLists chains;
  return chains;
}

// Holds the next depth's list for one pass.
class eHeldChain {
 public:
  eHeldChain() {
    eChainLists& chains = ChainLists();
    if (chains.lists.size() <= chains.depth) chains.lists.resize(chains.depth + 1);
    list_ = &chains.lists[chains.depth++];
    list_->clear();
  }
  ~eHeldChain() { --ChainLists().depth; }
  eHeldChain(const eHeldChain&) = delete;
  eHeldChain& operator=(const eHeldChain&) = delete;

  std::vector<eBrainState*>& List() { return *list_; }

 private:
  std::vector<eBrainState*>* list_;
};

}  // namespace

void eBrain::Update() {
  status_ &= ~StatusFromSensor;
  eResource* sensor = actor_ ? actor_->GetSensor() : nullptr;
  if (sensor) ReadSensor(*sensor);
  if (moveControl_.mode == MoveControlDisable) CheckMoveControl();
  // Asked only with a sensor: the play's flag costs a look at the manager.
  if (sensor) ShareAndWake(*sensor);
  SetStatus(StatusUnderFire, squad_ ? squad_->IsFiredUpon() : HasStatus(StatusFiredUpon));
  if (Core::CheckPeriod(&nextRangeRefresh_, 1000)) attackRange_ = GetAttackRange();
  if (HasStatus(StatusReturnToSlot | StatusMoveTask)) SetZoneCentreHere();
  if (GetLockCount() != 0 || HasStatus(StatusOff) || !root_) return;
  TickStates();
  wantedKey_ = 0;
  if (!HasStatus(StatusChainChanged) && !stateOrder_ && queue_.IsEmpty() && active_) active_->Think();
}

void eBrain::ReadSensor(const eResource& sensor) {
  for (const eMemoryRecord& record : SensorCalls().memory(&sensor, 1)) {
    const uint32_t relation = record.relation;
    if (relation & kRelationAttacking) status_ |= StatusSensorAttacking;
    if (relation & kRelationThreat) status_ |= StatusSensorThreat;
    if (relation & kRelationInjured) status_ |= StatusAttacked;
    if ((relation & kRelationFired) && !(relation & kRelationSpent)) status_ |= StatusFiredUpon;
    if ((relation & kRelationHostile) && !(relation & kRelationSpent)) status_ |= StatusEnemyInSight;
  }
}

void eBrain::CheckMoveControl() {
  if ((HasStatus(StatusAttacked) && (moveControl_.enableOn & (1u << EnableOnInjure))) ||
      (HasStatus(StatusEnemyInSight) && (moveControl_.enableOn & (1u << EnableOnEnemy)))) {
    EnableMoveControl(true);
  }
}

void eBrain::ShareAndWake(eResource& sensor) {
  ShareCorpseSightings(GetControl() == ControlAI && actor_->GetPlayer() != eActor::kNoPlayer &&
                       Scene::IsPlayRunning());
  if (HasStatus(StatusEnemyInSight | StatusSensorThreat)) SensorCalls().wake(&sensor);
}

void eBrain::ShareCorpseSightings(bool sharing) {
  if (!sharing) return;
  const eResource* sensor = actor_->GetSensor();
  const uint32_t bit = 1u << actor_->GetPlayer();
  for (const eMemoryRecord& record : SensorCalls().memory(sensor, 0)) {
    eActor* unit = record.unit;
    if (!unit || (record.status & (kRecordFresh | kRecordVisible)) != (kRecordFresh | kRecordVisible)) continue;
    if (!(record.relation & kRelationOwnSide) || unit->GetPlayer() != actor_->GetPlayer()) continue;
    if (!(GetVitalityState(*unit) & VitalityDead)) continue;
    eBrain* brain = unit->GetBrain();
    if (!brain || (brain->corpseSeen_ & bit)) continue;
    brain->corpseSeen_ |= bit;
    Scene::eSignal(kCorpseSignal, kCorpseRadius).Send(unit, record.point, nullptr);
    return;
  }
}

void eBrain::TickStates() {
  eHeldChain held;
  std::vector<eBrainState*>& chain = held.List();
  for (eBrainState* state = active_; state; state = state->GetParent()) chain.push_back(state);
  wantedKey_ = 0;
  status_ &= ~(StatusChainChanged | StatusOrderInstalled);
  for (auto state = chain.rbegin(); state != chain.rend(); ++state) {
    (*state)->Tick();
    if (HasStatus(StatusChainChanged)) {
      (*state)->HandleEvent({5, 0, 0});
      break;
    }
  }
}

}  // namespace Actor
