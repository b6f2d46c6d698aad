/*
 * Carries out a sniper's single shot as a ladder of checks that restarts from the top whenever no
 * child order is running. Step first asks CheckFire whether the shot can go or the aimer still
 * needs time, then updates the child, and calls Advance once there is none. Advance looks for the
 * first thing still lacking (weapon, rounds, range, a clear line) and starts one remedy for it,
 * each with a limited number of tries. The requested target stays in target_, while working_ holds
 * the volume actually aimed at. CheckFire acts only in the states that Advance and the shot itself
 * leave in state_.
 */
#include "actor/aimed_shot_order.h"

#include <cmath>

#include "actor/actor.h"
#include "actor/attack_basic_order.h"
#include "actor/move_task.h"
#include "actor/services.h"
#include "actor/take_item_order.h"
#include "actor/talk.h"
#include "actor/target_aim.h"
#include "actor/weapon_orders.h"
#include "entity/entity_type_tags.h"
#include "geometry/bounding_area.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/weapons/aimer.h"
#include "items/weapons/ammo.h"
#include "items/weapons/weapon.h"
#include "math/vec2.h"
#include "order/complex_order.h"
#include "order/order_registry.h"

namespace Order {

namespace {

const eRegistration g_aimedShot("eAimedShot", &Create<eAimedShot>);

// The radius grows with the number of failed searches in a row: 1.5, 2.25, then 3.375 times
// kAttackWorldScale.
constexpr float kAimedSearchGrowth = 1.5f;

bool IsSniperAimed(int32_t state) {
  return state == Actor::Weapon::eAimer::StateAimed || state == Actor::Weapon::eAimer::StateAimedFlag;
}

bool IsSniperStillAiming(int32_t state) {
  return state == Actor::Weapon::eAimer::StateAiming || state == Actor::Weapon::eAimer::StateRotate || state == 8;
}

// Built on first use, so the tag does not depend on the order in which globals are initialised.
const eTag& BodyTag() {
  static const eTag tag("body");
  return tag;
}

}  // namespace

tRef<eAimedShot> NewAimedShot(const eTags& tags, const eTarget& target) {
  tRef<eAimedShot> order(new eAimedShot(), kAdoptRef);
  order->tags_ = tags;
  order->target_ = target;
  return order;
}

int32_t eAimedShot::Step(int32_t phase) {
  eActor* actor = GetActor();
  // Handled before the null check on the actor, so the end of the order answers Done even when the
  // actor is gone; the tag set in phase 0 is taken off here.
  if (phase == 2) {
    if (actor) Attack::SetActorTag(*actor, Entity::TypeTags().sniping, false);
    return Done;
  }
  if (!actor) return Failed;
  if (phase == 0) {
    SetFlag(FlagActive, true);
    working_ = target_;
    state_ = StateStart;
    takeTries_ = reloadTries_ = moveTries_ = aimTries_ = 0;
    exponent_ = 0;
    bodyAimed_ = 0;
    canHit_ = 0;
    lastPosition_ = Vec3();
    Attack::SetActorTag(*actor, Entity::TypeTags().sniping, true);
  }
  // Asked before the child is updated: an aim that has settled must turn into a shot before the
  // update can end the aim child.
  if (const int32_t fired = CheckFire(*actor); fired >= 0) return fired;
  if (eOrder* child = GetChild()) {
    if (child->Update() != Running) SetChild({});
  }
  if (GetChild()) return Running;
  return Advance(*actor);
}

int32_t eAimedShot::CheckFire(eActor& actor) {
  Actor::eWeapon* weapon = CurrentWeaponOf(&actor);
  if (state_ == StateFired) return weapon && Attack::IsFiring(*weapon) ? Running : Done;
  if (state_ != StateAiming || !weapon) return -1;
  const Actor::Weapon::eAimer* aimer = weapon->GetAimer();
  if (!aimer) return -1;
  // An entity target needs a working target that is still an entity; if working_ has lost it, no
  // shot is fired. A target of another kind passes at once.
  const bool entityKept = target_.GetKind() != eTarget::kEntity || working_.GetKind() == eTarget::kEntity;
  if (entityKept && IsSniperAimed(aimer->GetState()) && Attack::CanHit(*weapon, weapon->GetTarget())) {
    state_ = StateFired;
    // The aim child stops the weapon when it is released: it goes before
    // the shot, which fires at the copy of the target it held.
    const eTarget shot = weapon->GetTarget();
    SetChild({});
    weapon->Fire(shot, Actor::eWeapon::ModeSingle, Actor::eWeapon::SourceOrder);
    Actor::RaiseTalkEvent(&actor, Actor::eTalkEvent{4, 0});
    return Running;
  }
  // While the aimer is settling, the child is not updated, so it cannot come to its end in the
  // middle of the movement.
  if (weapon->IsAiming() && IsSniperStillAiming(aimer->GetState())) return Running;
  return -1;
}

void eAimedShot::AimAtVolume(const Actor::eWeapon& weapon, const eTag& tag) {
  eActor* entity = target_.GetActor();
  Target::AimAtVolume(working_, false, weapon, entity, tag);
  if (working_.GetKind() == eTarget::kNone) Target::AimAtVolume(working_, true, weapon, entity, eTag());
  // An entity without volumes is aimed at as a whole.
  if (working_.GetKind() == eTarget::kNone) working_ = target_;
}

// Runs without a child and starts at most one remedy per call. A remedy that has used up its tries
// fails the order instead of repeating.
int32_t eAimedShot::Advance(eActor& actor) {
  if (!Attack::HandCarries(actor, tags_)) {
    if (!CountTry(1, takeTries_)) return Failed;
    state_ = StateTaking;
    SetChild(NewTakeItem(tags_));
    return Running;
  }
  Actor::eWeapon* weapon = CurrentWeaponOf(&actor);
  if (!weapon) return Failed;
  const bool entityTarget = target_.GetKind() == eTarget::kEntity && target_.GetActor();
  // Done once per run: the preference for the body is a first choice, and a later aim may replace
  // it with another volume.
  if (entityTarget && !bodyAimed_) {
    bodyAimed_ = 1;
    AimAtVolume(*weapon, BodyTag());
  }
  // Waiting for a busy weapon uses up no try.
  if (Attack::IsBusy(*weapon)) return Running;
  if (Attack::IsEmpty(*weapon)) {
    if (!CountTry(1, reloadTries_)) return Failed;
    state_ = StateReloading;
    // Reloading has no child, so the next step returns to these checks; a weapon that is then
    // neither busy nor loaded fails the order.
    weapon->GetAmmo().Reload();
    return Running;
  }

  const Vec3& aim = target_.GetPosition();
  const Vec3& from = actor.GetPosition();
  const float dx = aim.x - from.x;
  const float dy = aim.y - from.y;
  const float dz = aim.z - from.z;
  const float range = weapon->GetRange();
  // Written as a negated "less than", so a distance equal to the range, or one that is not a
  // number, counts as too far. The check includes height but the circle below is flat: with range
  // 1000 the actor stops within 950, which leaves room for a height difference of about 312.
  if (!(dx * dx + dy * dy + dz * dz < range * range)) {
    if (!CountTry(1, moveTries_)) return Failed;
    state_ = StateMoving;
    tRef<eMoveTask> move = eMoveTask::CreateToArea(eBoundingCircle2(Vec2(aim.x, aim.y), Attack::kCloseInFactor * range));
    move->SetRetries(Attack::kCloseInRetries);
    SetChild(move);
    return Running;
  }

  if (Attack::IsFiring(*weapon) || !CountTry(kAimTries, aimTries_)) return Failed;
  state_ = StateAiming;
  canHit_ = 0;
  // A working target that has no volume or cannot be hit is chosen again, this time with no
  // preferred tag.
  if (entityTarget && (!working_.GetVolume() || !Attack::CanHit(*weapon, working_))) AimAtVolume(*weapon, eTag());

  if (Attack::CanHit(*weapon, working_)) {
    canHit_ = 1;
    exponent_ = 0;
  } else {
    ++exponent_;
    const float radius = kAttackWorldScale * std::pow(kAimedSearchGrowth, static_cast<float>(exponent_));
    // When no position is found the order still aims from where it stands, and the next failure
    // searches a wider circle.
    const Actor::eHumanCalls::eFiringPosition found = Actor::HumanCalls().attackLocator(&actor, working_, radius);
    if (found.kind != Actor::eHumanCalls::eFiringPosition::None) {
      exponent_ = 0;
      SetChild(NewMoveAndWaitReady(actor, found, working_));
      return Running;
    }
  }
  SetChild(eWeaponAimTarget::Create(working_, kAimMs, true));
  // Updated at once so that the aim has begun when the next step calls CheckFire, which looks at
  // the weapon before the child gets its turn.
  if (GetChild()->Update() != Running) SetChild({});
  return Running;
}

// Reads in the order Save writes. Progress and try counts are not stored; phase 0 sets them anew.
void eAimedShot::Load(eSDLReader& reader) {
  tags_.FromString(reader.GetString(), ' ');
  target_.Load(reader);
}

void eAimedShot::Save(eSDLWriter& writer) const {
  writer.WriteString(tags_.ToString(' '));
  target_.Save(writer);
}

}  // namespace Order
