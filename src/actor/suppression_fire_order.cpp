/*
 * Keeps a weapon with the given tags firing at an area for a limited time. Step holds one child
 * order at a time; when none is left and the decision time next_ has passed, it calls Decide.
 * Decide first has the weapon prepared, then lets PickTarget fill target_ and starts a child that
 * fires, aims or moves closer. Counters bound the preparing and the moving, and the end_ deadline
 * finishes the order even while a child runs.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/move_task.h"
#include "actor/target_aim.h"
#include "actor/weapon_orders.h"
#include "actor/weapon_preload_order.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "geometry/bounding_area.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/stuff.h"
#include "items/weapons/ammo.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "order/order_registry.h"

namespace Order {

namespace {

// The scatter of a point aimed at without a sensed unit: 2 m high.
constexpr float kAreaAimHeight = 40.0f;
constexpr int32_t kAreaAimMs = 500;
constexpr int32_t kPickTries = 4;
constexpr int32_t kMaxMoveTries = 4;
// The circle closed in on: a little inside the weapon's range.
constexpr float kClosingFactor = 0.95f;

// ms within [low, high) seconds, one draw.
int32_t DrawMs(float low, float high) { return Core::SecondsToMs(low + (high - low) * Core::RandomUnit()); }

bool CarriesTags(const Actor::eWeapon* weapon, const eTags& tags) {
  const eStuffWeapon* stuff = weapon ? weapon->GetStuff() : nullptr;
  return stuff && stuff->GetAllTags().ContainsAll(tags);
}

bool HasRounds(Actor::eWeapon& weapon) {
  // Compared by address: an eAmmo of the weapon's own with no rounds loaded is not the shared
  // empty one and gives false.
  Actor::Weapon::eAmmo& ammo = weapon.GetAmmo();
  // A weapon that names no ammunition never runs dry.
  return &ammo == &Actor::Weapon::eAmmo::SharedEmpty() || ammo.GetLoadedCount() > 0;
}

}  // namespace

tRef<eSuppressionFire> eSuppressionFire::Create(const eTags& weaponTags, const Vec3& centre, float radius) {
  tRef<eSuppressionFire> order(new eSuppressionFire(), kAdoptRef);
  order->tags_ = weaponTags;
  order->centre_ = centre;
  order->radius_ = radius;
  return order;
}

int32_t eSuppressionFire::Step(int32_t phase) {
  eActor* actor = GetActor();
  if (!actor) return Failed;
  if (phase == 0) {
    stage_ = 0;
    weaponTries_ = 0;
    moveTries_ = 0;
    spare_ = 0;
    bursts_ = 0;
    next_ = Core::DeadlineAfter(0);
  } else if (phase != 1) {
    return Done;
  }
  if (Core::DeadlinePassed(&end_)) return Done;
  if (eOrder* child = GetChild()) {
    // A failed child is dropped just like a finished one, and Decide may run in this same step.
    if (child->Update() != Running) SetChild({});
  }
  if (GetChild() || next_ == 0) return Running;
  // A passed decision time stays set: every quant without a child decides
  // until a decision sets the next one.
  if (Core::GetQuantControl().GetTime() - next_ < 0) return Running;
  return Decide(*actor);
}

int32_t eSuppressionFire::Decide(eActor& actor) {
  Actor::eWeapon* weapon = CurrentWeaponOf(&actor);
  // The preload is ordered once even when the weapon in hand already carries the tags. That raises
  // weaponTries_ to 1; a later decision that finds the tags missing raises it to 2 and fails.
  if (weaponTries_ == 0 || !CarriesTags(weapon, tags_)) {
    if (++weaponTries_ >= 2) return Failed;
    stage_ = StageWeapon;
    SetChild(NewWeaponPreload(tags_));
    return Running;
  }
  // The duration starts after the preload, so preparing the weapon does not use it up.
  if (end_ == 0) end_ = Core::DeadlineAfter(kDurationMs);
  if (!weapon || !HasRounds(*weapon)) return Failed;

  const int32_t picked = PickTarget(actor, *weapon);
  if (bursts_ > 0) {
    if (picked == 0) return Done;
    if (picked == 1) next_ = Core::DeadlineAfter(DrawMs(0.1f, 0.3f));
  }
  ++bursts_;

  const bool hasTarget = target_.GetKind() != eTarget::kNone;
  const Vec3 aim = hasTarget ? target_.GetPosition() : centre_;
  const Vec3 from = actor.GetPosition();
  const float dx = aim.x - from.x;
  const float dy = aim.y - from.y;
  const float dz = aim.z - from.z;
  const float range = weapon->GetRange();
  // Height counts in this test, while the circle moved to below is flat. With a range of 100 that
  // circle has radius 95, and from its edge a target stays in range up to a height difference of
  // about 31.
  if (range * range >= dx * dx + dy * dy + dz * dz) {
    next_ = Core::DeadlineAfter(DrawMs(0.2f, 0.5f));
    if (!hasTarget) {
      stage_ = StageAimArea;
      eTarget area;
      area.SetPoint(centre_);
      SetChild(eWeaponAimTarget::Create(area, kAreaAimMs, true));
      return Running;
    }
    stage_ = StageFiring;
    SetChild(eWeaponFire::Create(target_, Actor::eWeapon::ModeByDistance, false));
    return Running;
  }
  // Bursts do not reset this count, so four moves serve the whole order and a fifth attempt fails.
  // The first move leaves next_ as it is; later ones set a new pause.
  ++moveTries_;
  if (moveTries_ > 1) next_ = Core::DeadlineAfter(DrawMs(0.3f, 1.0f));
  if (moveTries_ > kMaxMoveTries) return Failed;
  stage_ = StageClosing;
  SetChild(eMoveTask::CreateToArea(eBoundingCircle2(Vec2(aim.x, aim.y), kClosingFactor * range)));
  return Running;
}

// Gives 2 when an aim function set target_, else 1. After four failed tries target_ still holds
// the last subject's point, so Decide checks target_ itself rather than this result.
int32_t eSuppressionFire::PickTarget(eActor& actor, const Actor::eWeapon& weapon) {
  target_.Clear();
  std::vector<const Actor::Sensor::eEntry*> candidates;
  CollectTargetsNear(actor, centre_, radius_, candidates);
  if (candidates.empty()) {
    Target::AimAtPoint(target_, false, weapon, nullptr, centre_, kAreaAimHeight, radius_);
    return target_.GetKind() != eTarget::kNone ? 2 : 1;
  }
  for (int32_t i = 0; i < kPickTries; ++i) {
    // Drawn with replacement, so a lone candidate can get all four tries.
    const Actor::Sensor::eEntry& subject = *candidates[Core::Random() % candidates.size()];
    Target::AimAtSubject(target_, false, weapon, subject, nullptr);
    if (target_.GetKind() != eTarget::kNone) return 2;
    target_.SetPoint(subject.point);
  }
  return 1;
}

// Reads in the order Save writes. target_ is not stored, because PickTarget clears and fills it
// before Decide uses it.
void eSuppressionFire::Load(eSDLReader& reader) {
  tags_.FromString(reader.GetString(), ' ');
  centre_.x = reader.GetFloat();
  centre_.y = reader.GetFloat();
  centre_.z = reader.GetFloat();
  radius_ = reader.GetFloat();
  weaponTries_ = reader.GetInt();
  moveTries_ = reader.GetInt();
  spare_ = reader.GetInt();
  bursts_ = reader.GetInt();
  Core::LoadDeadline(&end_, reader);
  Core::LoadDeadline(&next_, reader);
  stage_ = reader.GetInt();
}

void eSuppressionFire::Save(eSDLWriter& writer) const {
  eSDLWriter::eWriteStream& out = writer.Stream();
  writer.WriteString(tags_.ToString(' '));
  out.WriteFloat(centre_.x);
  out.WriteFloat(centre_.y);
  out.WriteFloat(centre_.z);
  out.WriteFloat(radius_);
  out.WriteInt(weaponTries_);
  out.WriteInt(moveTries_);
  out.WriteInt(spare_);
  out.WriteInt(bursts_);
  Core::SaveDeadline(&end_, writer);
  Core::SaveDeadline(&next_, writer);
  out.WriteInt(stage_);
}

namespace {

const eRegistration g_suppressionFireOrder("eSuppressionFire", &Create<eSuppressionFire>);

}  // namespace

}  // namespace Order
