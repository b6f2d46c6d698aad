// The actor's per-quant update, its need of quants, its refresh after
// spawning or loading, and becoming inactive. Each step of the update is
// journalled under its owner's name (the parts' calls through their
// groups are journalled by the groups), which is how the tests read the
// order.
#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/fsm.h"
#include "actor/services.h"
#include "core/game_time.h"
#include "core/service.h"
#include "items/weapons/weaponry.h"

namespace {

void JournalStep(const char* step) {
  if (Core::IsJournalObserved()) Core::Journal(step);
}

}  // namespace

void eActor::NextQuant() {
  Actor::eChassisCalls& chassis = Actor::ChassisCalls();
  if (chassis_) chassis.resetQuant(chassis_.Get());
  if (HasState(StateHidden | StateShutDown)) return;
  if (Core::GetTime() >= visibilityNextCheck_) {
    JournalStep("eActor::RefreshVisibility");
    RefreshVisibility();
  }
  if (componentsChanged_) {
    componentsChanged_ = false;
    components_.UpdateViews();
  }
  if (HasRealFsm()) {
    JournalStep("Actor::eFsm::Update");
    fsm_->Update();
  }
  if (chassis_) chassis.nextQuant(chassis_.Get());
  const bool think = sensor_ && Actor::SensorCalls().nextQuant(sensor_.Get());
  if (brain_) {
    if (think || brain_->HasStatus(Actor::eBrain::StatusUpdateRequested)) {
      brain_->SetStatus(Actor::eBrain::StatusUpdateRequested, false);
      JournalStep("Actor::eBrain::Update");
      brain_->Update();
    }
    JournalStep("Actor::eBrain::UpdateStateOrder");
    brain_->UpdateStateOrder();
  }
  if (Actor::eWeaponry* weaponry = GetWeaponry(); weaponry && !weaponry->GetPlaces().empty()) {
    JournalStep("Actor::eWeaponry::Update");
    weaponry->Update();
  }
  // A part may have deactivated the actor.
  if (HasState(StateHidden | StateShutDown)) return;
  JournalStep("eGameEntity::NextQuant");
  eGameEntity::NextQuant();
  if (chassis_) chassis.postQuant(chassis_.Get());
}

bool eActor::IsQuantable() const {
  static const eTag kVehicle("vehicle");
  if (brain_) return !GetTags().Contains(kVehicle) || HasActorState(StateOperatable);
  if (fsm_ && fsm_->IsBusy()) return true;
  if (chassis_ && Actor::ChassisCalls().needsQuants(chassis_.Get())) return true;
  return sensor_ || componentsChanged_ || eGameEntity::IsQuantable();
}

void eActor::Refresh() {
  if (HasRealFsm()) fsm_->Attach(this);
  if (Actor::eWeaponry* weaponry = GetWeaponry(); weaponry && !weaponry->GetPlaces().empty()) {
    // The actor runs its weaponry in its own quant, before the game entity's
    // update, so the weaponry does not hear the quant as an extender too.
    weaponry->Subscribe(Entity::eExtender::EventQuant, false);
    weaponry->SetActor(this);
  }
  if (chassis_ && !Actor::ChassisCalls().hasManager(this)) Actor::ChassisCalls().lockDriverPlaces(chassis_.Get());
  eGameEntity::Refresh();
  if (sensor_) Actor::SensorCalls().attach(sensor_.Get(), this);
  if (cover_) Actor::CoverCalls().attach(cover_.Get(), this);
  if (player_ == kNoPlayer) ChangePlayer(0);
  if (brain_) brain_->PostLoad();
  if (componentsChanged_) {
    componentsChanged_ = false;
    components_.UpdateViews();
  }
  UpdateOperatable();
  ApplyModifiers();
  UpdateSelectionMarker();
}

void eActor::UpdateState() {
  eGameEntity::UpdateState();
  const bool inactive = HasState(StateHidden);
  if (inactive) {
    Deselect();
    SendEvent(EventInterfaceChanged);
    if (Actor::eWeaponry* weaponry = GetWeaponry()) weaponry->StopAll();
    if (chassis_) Actor::ChassisCalls().stopTrackMarks(chassis_.Get());
  }
  if (sensor_) Actor::SensorCalls().reset(sensor_.Get());
}

void eActor::UpdateBones() {
  if (HasActorState(StateMarkerPending)) UpdateSelectionMarker();
}
