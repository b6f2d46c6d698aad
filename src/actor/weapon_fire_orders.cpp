/*
 * Drives an actor's current weapon through orders stepped by phase: 0 starts, 1 runs the update
 * and 2 stops the weapon. Each step looks the weapon up afresh and fails without one, save for a
 * fire order whose weapon was thrown. At the start the weapon gets a target to fire at or just to
 * aim at, marked with the order source. All but eRotateByIK then set an eWeaponAiming child, which
 * phase 1 has to update. What the weapon, aimer, body or clock reports in phase 1 ends the order.
 * Load and Save must keep the same field order.
 */
#include <cmath>
#include <cstdint>

#include "actor/actor.h"
#include "actor/services.h"
#include "actor/weapon_orders.h"
#include "core/quant_control.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/weapons/aimer.h"
#include "items/weapons/ammo.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "order/order_registry.h"

namespace Order {

namespace {

using Actor::Weapon::eAimer;

// Motion bits 0 and 1: the chassis is under way.
constexpr uint32_t kMotionUnderWay = 0x3;
// 20 world units a metre, 1000 ms a second.
constexpr float kMetresPerSecondToUnitsPerMs = 0.02f;
constexpr float kPointTolerance = 0.00001f;

// What an aimer state means to a firing order: 1 aimed, 0 still aiming,
// -1 anything else.
int32_t AimerVerdict(const Actor::eWeapon& weapon) {
  // A weapon without an aimer counts as state 0, which lands in the default and gives -1. The
  // orders that ask for a verdict then fail instead of waiting for an aim that cannot come.
  const eAimer* aimer = weapon.GetAimer();
  const int32_t state = aimer ? aimer->GetState() : 0;
  switch (state) {
    case eAimer::StateAimed:
    case eAimer::StateAimedFlag:
      return 1;
    case eAimer::StateAiming:
    case eAimer::StateRotate:
    case 8:
      return 0;
    default:
      return -1;
  }
}

bool ChassisUnderWay(const eActor& actor) {
  // An actor without a chassis counts as standing still, so it neither prolongs a held aim nor
  // pauses a sweep.
  const eResource* chassis = actor.GetChassis();
  return chassis && (Actor::ChassisCalls().motionWord(chassis) & kMotionUnderWay) != 0;
}

// The aiming child updated, and dropped once it has ended.
void UpdateAimingChild(eSingleOrder& order) {
  if (eOrder* child = order.GetChild()) {
    // The child is set at phase 0 only, so once dropped it stays away while the order itself goes
    // on.
    if (child->Update() != eOrder::Running) order.SetChild({});
  }
}

// Stops just the fire marked SourceBrain; fire begun by an order carries SourceOrder and is left
// alone. Orders call it before they hand the weapon their own target.
void StopOtherOrderFire(const eActor& actor) {
  if (Actor::eWeaponry* weaponry = actor.GetWeaponry()) weaponry->StopBySource(Actor::eWeapon::SourceBrain);
}

eTarget PointTarget(const Vec3& point) {
  eTarget target;
  target.SetPoint(point);
  return target;
}

// The ammunition slot holds rounds of no kind and nothing is being loaded.
bool IsOutOfRounds(Actor::eWeapon& weapon) {
  Actor::Weapon::eAmmo& ammo = weapon.GetAmmo();
  // Compared by address: a weapon on the shared empty ammunition does not count as out of rounds,
  // so the grace time in eWeaponFire does not run for it.
  if (&ammo == &Actor::Weapon::eAmmo::SharedEmpty()) return false;
  return ammo.GetLoadedCount() <= 0 && ammo.IsIdle();
}

}  // namespace

// --- eWeaponFire -----------------------------------------------------------------------------

tRef<eWeaponFire> eWeaponFire::Create(const eTarget& target, int32_t burst, bool shooterFlag) {
  tRef<eWeaponFire> order(new eWeaponFire(), kAdoptRef);
  order->target_.Assign(target);
  order->burst_ = burst;
  order->shooterFlag_ = shooterFlag ? 1 : 0;
  return order;
}

int32_t eWeaponFire::Step(int32_t phase) {
  eActor* actor = GetActor();
  Actor::eWeapon* weapon = CurrentWeaponOf(actor);
  // A thrown weapon leaves the actor, so its absence means success once phase 0 has noted a
  // throwing weapon. For other weapons the same absence is a failure.
  if (!weapon) return throwing_ ? Done : Failed;
  if (!weapon->IsReadyToAim()) return Failed;
  if (phase == 0 && resumed_) {
    // The loaded weapon fires on: only its aiming comes back. Its aimer
    // gets its saved state back at the weapon's first update, after this
    // step, so only the burst is watched now; the rest from the next quant.
    resumed_ = 0;
    SetChild(eWeaponAiming::Create(false));
    SetFlag(FlagActive, true);
    UpdateAimingChild(*this);
    return !weapon->IsAiming() || weapon->Has(Actor::eWeapon::BurstDone) ? Done : Running;
  }
  switch (phase) {
    case 0:
      StopOtherOrderFire(*actor);
      weapon->Fire(target_, burst_, Actor::eWeapon::SourceOrder);
      // Written for both values, so that a forced-fire bit left from earlier use is cleared when
      // this order does not want it.
      weapon->SetFlag(Actor::eWeapon::ForcedFire, shooterFlag_ != 0);
      throwing_ = weapon->IsThrowing() ? 1 : 0;
      SetChild(eWeaponAiming::Create(false));
      SetFlag(FlagActive, true);
      // This asks the weapon's own target, so it has to follow Fire. A target already destroyed at
      // the start must not end the order at its first update: shooting at a wreck is allowed.
      finishedAtStart_ = weapon->GetTarget().IsDestroyed() ? 1 : 0;
      outOfAmmo_ = 0;
      return Running;
    case 1: {
      UpdateAimingChild(*this);
      // The burst has run out: the weapon stopped, or says so.
      if (!weapon->IsAiming() || weapon->Has(Actor::eWeapon::BurstDone)) return Done;
      // Only a user-controlled actor is timed here. With quants of 50 ms the sum goes 50, 100,
      // 150, and the order fails at the third update, as 100 is not yet over the limit.
      if (actor->IsUserControlled() && IsOutOfRounds(*weapon)) {
        outOfAmmo_ += Core::GetQuantControl().GetQuantStep();
        if (outOfAmmo_ > kOutOfAmmoGrace) return Failed;
      }
      const int32_t verdict = AimerVerdict(*weapon);
      if (verdict < 0) return Failed;
      // Ends the burst early when the target was destroyed during this order. While the aimer is
      // still turning the verdict is 0 and the order keeps running.
      if (verdict > 0 && !finishedAtStart_ && weapon->GetTarget().IsDestroyed()) return Done;
      return Running;
    }
    case 2:
      weapon->Stop(true);
      return Running;
    default:
      return Running;
  }
}

void eWeaponFire::Load(eSDLReader& reader) {
  burst_ = reader.GetInt();
  target_.Load(reader);
}

void eWeaponFire::Save(eSDLWriter& writer) const {
  writer.Stream().WriteInt(burst_);
  target_.Save(writer);
}

// The plain Save block comes first so that LoadRunning can reuse Load; the four state values
// follow in the order they are read back.
void eWeaponFire::SaveRunning(eSDLWriter& writer) const {
  Save(writer);
  writer.Stream().WriteInt(shooterFlag_);
  writer.Stream().WriteInt(throwing_);
  writer.Stream().WriteInt(finishedAtStart_);
  writer.Stream().WriteInt(outOfAmmo_);
}

tRef<eWeaponFire> eWeaponFire::LoadRunning(eSDLReader& reader) {
  tRef<eWeaponFire> order(new eWeaponFire(), kAdoptRef);
  order->Load(reader);
  order->shooterFlag_ = reader.GetInt() != 0 ? 1 : 0;
  order->throwing_ = reader.GetInt() != 0 ? 1 : 0;
  order->finishedAtStart_ = reader.GetInt() != 0 ? 1 : 0;
  order->outOfAmmo_ = reader.GetInt();
  order->resumed_ = 1;
  return order;
}

// --- eWeaponAimTarget ------------------------------------------------------------------------

tRef<eWeaponAimTarget> eWeaponAimTarget::Create(const eTarget& target, int32_t durationMs, bool hold) {
  tRef<eWeaponAimTarget> order(new eWeaponAimTarget(), kAdoptRef);
  order->target_.Assign(target);
  // The end is an absolute game time counted from creation, not from the first step, so time spent
  // waiting to start uses up the duration. Created at 10000 with 3000 ms, the order ends at 13000:
  // at 12950 the difference is -50 and it runs on, at 13000 it is 0 and it is done.
  order->end_ = Core::GetQuantControl().GetTime() + durationMs;
  order->hold_ = hold ? 1 : 0;
  return order;
}

int32_t eWeaponAimTarget::Step(int32_t phase) {
  eActor* actor = GetActor();
  Actor::eWeapon* weapon = CurrentWeaponOf(actor);
  if (!weapon || !weapon->IsReadyToAim()) return Failed;
  if (phase == 0) {
    StopOtherOrderFire(*actor);
    weapon->AimWithoutFire(target_, Actor::eWeapon::SourceOrder);
    SetChild(eWeaponAiming::Create(false));
    SetFlag(FlagActive, true);
  } else if (phase == 1) {
    UpdateAimingChild(*this);
    // On the difference: across the wrap of the game time as well.
    if (Core::GetQuantControl().GetTime() - end_ >= 0 && !(hold_ && ChassisUnderWay(*actor))) return Done;
  } else if (phase == 2) {
    weapon->Stop(true);
  }
  return Running;
}

void eWeaponAimTarget::Load(eSDLReader& reader) {
  end_ = reader.GetInt();
  hold_ = reader.GetInt() != 0 ? 1 : 0;
  target_.Load(reader);
}

void eWeaponAimTarget::Save(eSDLWriter& writer) const {
  writer.Stream().WriteInt(end_);
  writer.Stream().WriteInt(hold_);
  target_.Save(writer);
}

// --- eWeaponWaitReady ------------------------------------------------------------------------

tRef<eWeaponWaitReady> eWeaponWaitReady::Create(const eTarget& target) {
  tRef<eWeaponWaitReady> order(new eWeaponWaitReady(), kAdoptRef);
  order->target_.Assign(target);
  return order;
}

int32_t eWeaponWaitReady::Step(int32_t phase) {
  eActor* actor = GetActor();
  Actor::eWeapon* weapon = CurrentWeaponOf(actor);
  if (!weapon || !weapon->IsReadyToAim()) return Failed;
  if (phase == 0) {
    weapon->AimWithoutFire(target_, Actor::eWeapon::SourceOrder);
    SetChild(eWeaponAiming::Create(false));
    SetFlag(FlagActive, true);
  } else if (phase == 1) {
    UpdateAimingChild(*this);
    // The body decides here, not the aimer's verdict. An actor that is no human counts as ready,
    // so its order is done at the first update.
    return IsAimReady(*actor) ? Done : Running;
  } else if (phase == 2) {
    weapon->Stop(true);
  }
  return Running;
}

void eWeaponWaitReady::Load(eSDLReader& reader) { target_.Load(reader); }

void eWeaponWaitReady::Save(eSDLWriter& writer) const { target_.Save(writer); }

// --- eWeaponAimTrajectory --------------------------------------------------------------------

tRef<eWeaponAimTrajectory> eWeaponAimTrajectory::Create(const Vec3& start, const Vec3& end, float metresPerSecond) {
  tRef<eWeaponAimTrajectory> order(new eWeaponAimTrajectory(), kAdoptRef);
  order->current_ = start;
  order->end_ = end;
  // Converted once, here: 5 metres per second become 0.1 units per millisecond, and speed_ is used
  // and saved in that unit.
  order->speed_ = metresPerSecond * kMetresPerSecondToUnitsPerMs;
  return order;
}

int32_t eWeaponAimTrajectory::Step(int32_t phase) {
  eActor* actor = GetActor();
  Actor::eWeapon* weapon = CurrentWeaponOf(actor);
  if (!weapon || !weapon->IsReadyToAim()) return Failed;
  if (phase == 0) {
    StopOtherOrderFire(*actor);
    weapon->AimWithoutFire(PointTarget(current_), Actor::eWeapon::SourceOrder);
    SetChild(eWeaponAiming::Create(false));
    SetFlag(FlagActive, true);
  } else if (phase == 1) {
    UpdateAimingChild(*this);
    const float dx = end_.x - current_.x;
    const float dy = end_.y - current_.y;
    const float dz = end_.z - current_.z;
    // Tested before the move, so the update that reaches the end still aims there and the order is
    // done one update later. A sweep whose start equals its end is done at once.
    if (std::fabs(dx) <= kPointTolerance && std::fabs(dy) <= kPointTolerance && std::fabs(dz) <= kPointTolerance) {
      return Done;
    }
    // The aim point waits where it is while the state does not carry the weapon or the chassis
    // moves; the sweep then goes on from there without catching up.
    if (StateHoldsWeapon(*actor, *weapon) && !ChassisUnderWay(*actor)) {
      const float step = static_cast<float>(Core::GetQuantControl().GetQuantStep()) * speed_;
      const float left = std::sqrt(dx * dx + dy * dy + dz * dz);
      // The last stretch snaps to the end, which avoids overshooting and a division by zero. At
      // 0.1 units per ms and 50 ms quants a step is 5 units: a distance of 12 shrinks to 7, then
      // to 2, then 2 <= 5 sets the end itself.
      if (left <= step) {
        current_ = end_;
      } else {
        const float part = step / left;
        current_ = Vec3(current_.x + dx * part, current_.y + dy * part, current_.z + dz * part);
      }
      // The weapon was given a target built from the former point, so a changed current_ has no
      // effect until it is handed over again.
      weapon->AimWithoutFire(PointTarget(current_), Actor::eWeapon::SourceOrder);
    }
  } else if (phase == 2) {
    weapon->Stop(true);
  }
  return Running;
}

void eWeaponAimTrajectory::Load(eSDLReader& reader) {
  current_.x = reader.GetFloat();
  current_.y = reader.GetFloat();
  current_.z = reader.GetFloat();
  end_.x = reader.GetFloat();
  end_.y = reader.GetFloat();
  end_.z = reader.GetFloat();
  speed_ = reader.GetFloat();
}

// The point reached so far is saved, not the original start, so a loaded sweep continues from
// where it was.
void eWeaponAimTrajectory::Save(eSDLWriter& writer) const {
  eSDLWriter::eWriteStream& out = writer.Stream();
  out.WriteFloat(current_.x);
  out.WriteFloat(current_.y);
  out.WriteFloat(current_.z);
  out.WriteFloat(end_.x);
  out.WriteFloat(end_.y);
  out.WriteFloat(end_.z);
  out.WriteFloat(speed_);
}

// --- eRotateByIK -----------------------------------------------------------------------------

tRef<eRotateByIK> eRotateByIK::Create(const eTarget& target) {
  tRef<eRotateByIK> order(new eRotateByIK(), kAdoptRef);
  order->target_.Assign(target);
  return order;
}

int32_t eRotateByIK::Step(int32_t phase) {
  Actor::eWeapon* weapon = CurrentWeaponOf(GetActor());
  if (!weapon) return Failed;
  switch (phase) {
    case 0:
      SetFlag(FlagActive, true);
      // The position is read once, at the start, and passed on as a bare point; later updates do
      // not follow a target that moves. No aiming child is set, so body and chassis are not turned
      // by this order.
      weapon->AimWithoutFire(PointTarget(target_.GetPosition()), Actor::eWeapon::SourceOrder);
      return Running;
    case 1: {
      const int32_t verdict = AimerVerdict(*weapon);
      if (verdict < 0) return Failed;
      return verdict > 0 ? Done : Running;
    }
    case 2:
      weapon->Stop(true);
      return Done;
    default:
      return Running;
  }
}

void eRotateByIK::Load(eSDLReader& reader) { target_.Load(reader); }

void eRotateByIK::Save(eSDLWriter& writer) const { target_.Save(writer); }

namespace {

// Each string equals what GetClassName of its class returns; change both together. eWeaponAiming
// is left out because it exists only as a child and is not saved.
const eRegistration g_weaponFireOrder("eWeaponFire", &Create<eWeaponFire>);
const eRegistration g_weaponAimTargetOrder("eWeaponAimTarget", &Create<eWeaponAimTarget>);
const eRegistration g_weaponWaitReadyOrder("eWeaponWaitReady", &Create<eWeaponWaitReady>);
const eRegistration g_weaponAimTrajectoryOrder("eWeaponAimTrajectory", &Create<eWeaponAimTrajectory>);
const eRegistration g_rotateByIkOrder("eRotateByIK", &Create<eRotateByIK>);

}  // namespace

}  // namespace Order
