// How a game entity is handed to a body simulator and taken back: the
// conditions of a start, the simulator made by the description's kind, the
// velocities it starts with, and what a stop leaves (settled on the ground,
// its obstacle recomputed for the new pose, its waiting contacts gone).
#include "core/error.h"
#include "core/format.h"
#include "entity/game_entity.h"
#include "entity/linker.h"
#include "geometry/body_simulator.h"

bool eGameEntity::CanSimulate() const {
  return HasFlag(FlagSimulationAble) && !(HasFlag(FlagDisableLinked) && IsLinked());
}

bool eGameEntity::StartSimulation(uint32_t options, const char* requester) {
  (void)requester;  // names the caller only
  if (CanSimulate() && !HasFlag(FlagSimulated)) {
    flags_ |= FlagSimulated;
    SetFlag(FlagStartOption, (options & 1u) != 0);
    SendEvent(EventSimulation, 1, 0);
  }
  return HasFlag(FlagSimulated);
}

void eGameEntity::StopSimulation() {
  if (!HasFlag(FlagSimulated)) return;
  flags_ &= ~FlagSimulated;
  SendEvent(EventSimulation, 0, 0);
}

Vec3 eGameEntity::GetVelocity() const {
  if (HasFlag(FlagSimulated) && simulator_) return simulator_->GetBody().GetVelocity();
  return GetVelocityFromLink();
}

void eGameEntity::CreateSimulator() {
  simulator_.reset();
  const eTag kind = generic_ ? generic_->simulatorId : eTag("generic");
  simulator_ = eBodySimulator::Create(kind.GetText());
  if (!simulator_) ERROR_RAISE(eFormat("unknown simulator '%1%'") << kind.GetText());
  if (simulator_->GetEntity() != this) {
    simulator_->SetEntity(this);
    simulator_->Attach();
  }
}

void eGameEntity::OnSimulationChanged(bool started) {
  if (started) {
    if (HasFlag(FlagStanding)) {
      flags_ &= ~FlagStanding;
      StandingChanged();
    }
    if (!simulator_) {
      CreateSimulator();
      flags_ |= FlagMassChanged;
    }
    if (HasFlag(FlagMassChanged)) {
      flags_ &= ~FlagMassChanged;
      simulator_->SetupBody();
    }
    eRigidBody& body = simulator_->GetBody();
    body.SetVelocity(GetVelocityFromLink());
    body.SetAngularVelocity(Vec3::Zero);
    simulator_->PlaceAtEntity(GetWorldMatrix());
  } else {
    SettleOnGround();
    RefreshObstacleZone(false);
  }
  // The simulator's stop takes the body's waiting contacts out.
  if (simulator_) simulator_->OnSimulation(started);
  UpdateQuantable();
  linker_->OnSimulationStarted(started);
}
