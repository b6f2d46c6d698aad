/*
 * Turns a sensed unit into a concrete aim: the unit as a whole, one of its hit volumes, or a point
 * near where it was remembered. AimAtSubject chooses the way and hands over to AimAtVolume or
 * AimAtPoint, which draw at random and then check reach and line of fire. Both clear the target
 * when their attempt fails, and AimAtSubject relies on that to tell whether the next fallback
 * should run. The checks share the weapon's owner position and its aimer. Since the draws come
 * from a common generator, their number and order are part of the behaviour.
 */
#include "actor/target_aim.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "actor/actor.h"
#include "actor/components.h"
#include "actor/target_ammo.h"
#include "bone/skeleton.h"
#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "items/targets/target.h"
#include "items/weapons/aimer.h"
#include "items/weapons/weapon.h"
#include "scene/terrain/line_trace.h"
#include "scene/terrain/territory.h"

namespace Target {

namespace {

constexpr uint32_t kVisible = 0x20000000;
constexpr int32_t kMaxVolumeTries = 5;
constexpr int32_t kMaxSpotTries = 2;
// World units: a vague position (30 m), the search radius round it (15 m),
// the least scatter (2 m), the distance below which a remembered position
// is not fired at unaimed (10 m), one metre.
constexpr float kVagueRadius = 600.0f;
constexpr float kSpotSearchRadius = 300.0f;
constexpr float kLeastScatter = 40.0f;
constexpr float kNearOwner = 200.0f;
constexpr float kMetre = 20.0f;
constexpr float kDefaultHeight = 5.0f;

Vec3 OwnerPosition(const Actor::eWeapon& weapon) {
  const eGameEntity* owner = weapon.GetActor();
  if (const eActor* actor = Actor::FromEntity(owner)) {
    Vec3 position;
    actor->GetPosition(position);
    return position;
  }
  return owner ? owner->GetPosition() : Vec3();
}

// A weapon without an aimer answers ShotNoBone, which callers treat as a miss. The hit may be null
// when the caller does not need what the trace met.
int32_t TestShot(const Actor::eWeapon& weapon, const eTarget& target, Scene::eTraceHit* hit) {
  Actor::Weapon::eAimer* aimer = weapon.GetAimer();
  return aimer ? aimer->TestShot(target, 0, nullptr, hit) : Actor::Weapon::eAimer::ShotNoBone;
}

// Compares addresses, so the subject has to be the sensor's own entry; a copy with equal contents
// would not match.
bool IsExternalOf(const Actor::eWeapon& weapon, const Actor::Sensor::eEntry& subject) {
  const eActor* owner = Actor::FromEntity(weapon.GetActor());
  const eResource* sensor = owner ? owner->GetSensor() : nullptr;
  return sensor && Actor::SensorCalls().externalSubject(sensor) == &subject;
}

float EntityHeight(const eGameEntity* entity) {
  const eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
  if (!skeleton) return kDefaultHeight;
  const Box3& box = skeleton->GetBounds();
  // Bounds whose top lies below their bottom count as unset and give the default height.
  return box.max.z >= box.min.z ? box.max.z - box.min.z : kDefaultHeight;
}

float GroundHeight(const Vec3& point) {
  return ::Scene::GetCurrentTerritory() ? ::Scene::GetTerrainHeight(point) : point.z;
}

}  // namespace

bool IsGroundTarget(const Actor::Sensor::eEntry& subject) {
  static const eTag airborne("airborne");
  const eActor* actor = subject.unit;
  // The tag alone does not make a unit airborne: without a chassis, or with one of another kind,
  // it still counts as a ground target.
  if (!actor || !actor->GetTags().Contains(airborne)) return true;
  const eResource* chassis = actor->GetChassis();
  return !(chassis && Actor::ChassisCalls().kindTag(chassis) == airborne);
}

bool InWeaponRange(const Actor::eWeapon& weapon, const Vec3& point, const eGameEntity* entity) {
  const float reach = weapon.GetReach(entity);
  // Squares are compared to spare a root. A point exactly at the reach is outside.
  return Vec3::DistanceSquared(OwnerPosition(weapon), point) < reach * reach;
}

void AimAtVolume(eTarget& target, bool noCheck, const Actor::eWeapon& weapon, eActor* entity, const eTag& volume) {
  static const eTag noTarget("no_target");
  std::vector<const Entity::eVolume*> volumes;
  if (entity) {
    for (const Entity::eVolume* candidate : entity->GetVolumeSet().Volumes()) {
      // A volume with no component stays eligible; only one whose component is broken is dropped.
      if (candidate->component && candidate->component->IsBroken()) continue;
      const eTags& tags = candidate->GetGeneric().tags;
      if (tags.Contains(noTarget) || (volume != eTag() && !tags.Contains(volume))) continue;
      volumes.push_back(candidate);
    }
  }
  // Never more tries than volumes, so the list cannot run empty inside the loop and the modulo has
  // a non-zero divisor: three volumes give three tries, eight give five.
  const int32_t tries = std::min(static_cast<int32_t>(volumes.size()), kMaxVolumeTries);
  for (int32_t i = 0; i < tries; ++i) {
    const size_t pick = Core::Random() % volumes.size();
    target.SetEntityVolume(entity, volumes[pick]);
    if (noCheck) return;
    // One volume out of reach ends the search instead of moving on to another, and the target is
    // cleared below.
    if (!InWeaponRange(weapon, target.GetAimPoint(), entity)) break;
    if (TestShot(weapon, target, nullptr) == Actor::Weapon::eAimer::ShotHits) return;
    // The failed volume is removed so that a later draw cannot repeat it.
    volumes.erase(volumes.begin() + static_cast<std::ptrdiff_t>(pick));
  }
  target.Clear();
}

void AimAtPoint(eTarget& target, bool noCheck, const Actor::eWeapon& weapon, const eGameEntity* entity,
                const Vec3& point, float height, float radius) {
  // Drawn in separate statements because C++ leaves the evaluation order of function arguments
  // open; this keeps distance, angle and height tied to the first, second and third draw.
  const float u1 = Core::RandomUnit();
  const float u2 = Core::RandomUnit();
  const float u3 = Core::RandomUnit();
  // The distance is scaled linearly, not by area, so points gather towards the centre. With radius
  // 40, draws of 0.5, 0.25 and 0.5 give a distance of 20 and a quarter turn: x + 20, y unchanged,
  // z raised by half the height.
  const float r = u1 * radius;
  const float angle = u2 * 2.0f * std::numbers::pi_v<float>;
  target.SetPoint(Vec3(point.x + std::sin(angle) * r, point.y + std::cos(angle) * r, point.z + u3 * height));
  if (noCheck) return;
  if (InWeaponRange(weapon, target.GetPoint(), nullptr)) {
    Scene::eTraceHit hit;
    // A shot not reported as a hit is still kept if its trace meets the expected entity. The null
    // test stops a trace that met nothing from matching a missing entity.
    if (TestShot(weapon, target, &hit) == Actor::Weapon::eAimer::ShotHits || (entity && hit.entity == entity)) return;
  }
  target.Clear();
}

void AimAtSubject(eTarget& target, bool noCheck, const Actor::eWeapon& weapon, const Actor::Sensor::eEntry& subject,
                  const eAmmoEntry* entry) {
  eActor* actor = subject.unit;
  if (actor && ((subject.status & kVisible) || IsExternalOf(weapon, subject))) {
    if (entry && entry->Has(eAmmoEntry::FlagGround)) {
      Vec3 position;
      actor->GetPosition(position);
      if (!noCheck && !InWeaponRange(weapon, position, actor)) return;
      target.SetEntity(actor, eTag());
    } else if (entry && entry->Has(eAmmoEntry::FlagVolume)) {
      AimAtVolume(target, noCheck, weapon, actor, entry->volume);
    } else {
      AimAtVolume(target, noCheck, weapon, actor, eTag());
    }
    return;
  }
  // Fired at where the unit was remembered.
  target.Clear();
  const eGameEntity* entity = subject.entity ? subject.entity : actor;
  const float height = EntityHeight(entity);
  if (actor && (actor->GetKind() & eEntity::KindHuman) && subject.radius > kVagueRadius) {
    std::vector<Vec3> spots;
    if (Actor::CoverCalls().searchPositions(actor, subject.point, std::min(subject.radius, kSpotSearchRadius), spots) &&
        !spots.empty()) {
      for (int32_t i = 0; i < kMaxSpotTries && target.GetKind() == eTarget::kNone; ++i) {
        Vec3 spot = spots[Core::Random() % spots.size()];
        // The ground height replaces the spot's own z, so that the random raise in AimAtPoint
        // starts at the terrain.
        spot.z = GroundHeight(spot);
        AimAtPoint(target, noCheck, weapon, entity, spot, height, kMetre);
      }
    }
  }
  const float scatter = std::max(subject.radius, kLeastScatter);
  if (target.GetKind() == eTarget::kNone && entity) {
    const float owner2 = Vec3::DistanceSquared(OwnerPosition(weapon), subject.point);
    // Skipped if the remembered point is within 200 units of the owner, or if the entity now
    // stands four or more times as far from that point as the owner does (16 is 4 squared). With
    // the owner 500 units away, the entity must be less than 2000 from the point.
    if (owner2 > kNearOwner * kNearOwner &&
        Vec3::DistanceSquared(entity->GetPosition(), subject.point) < 16.0f * owner2) {
      AimAtPoint(target, noCheck, weapon, entity, subject.point, height, scatter);
    }
  }
  // A forced shot still gets a point when the distance conditions above ruled it out or there is
  // no entity.
  if (target.GetKind() == eTarget::kNone && noCheck) {
    AimAtPoint(target, noCheck, weapon, entity, subject.point, height, scatter);
  }
}

}  // namespace Target
