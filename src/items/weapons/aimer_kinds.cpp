#include "items/weapons/aimer_kinds.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/format.h"
#include "core/unit_constants.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/launch_directions.h"
#include "items/item.h"
#include "items/manager.h"
#include "items/services.h"
#include "items/weapons/ballistic_probe.h"
#include "items/weapons/sniping_aimer.h"
#include "items/weapons/stuff_special.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "scene/actor_services.h"

namespace Actor::Weapon {

namespace {

constexpr float kKindEpsilon = 0.00001f;
constexpr float kDiagonal = 0.70710677f;
constexpr float kQuarterTurn = 0.7853982f;  // 45 degrees
constexpr float kCurvedSpan = 0.6108652f;   // 85 - 50 degrees
constexpr float kCurvedLow = 0.87266463f;   // 50 degrees

// The unit vector from a to b; along x when they coincide.
[[gnu::always_inline]] inline Vec3 UnitFromTo(const Vec3& a, const Vec3& b) {
  const Vec3 d = Difference(b, a);
  const float length = std::sqrt(DotProduct(d, d));
  if (!(length > kKindEpsilon)) return Vec3(1.0f, 0.0f, 0.0f);
  return Vec3(d.x / length, d.y / length, d.z / length);
}

// The thrown stuff of a throwing weapon: what its item is filled with.
const eStuff* ThrownStuff(const eWeapon* weapon) {
  const Inventory::eItem* item = weapon ? weapon->GetItem() : nullptr;
  return item ? item->GetData().filling : nullptr;
}

}  // namespace

float SpeedForElevation(Vec3& direction, const Vec3& offset, float elevation, float gravity) {
  const float bearing = std::atan2(offset.y, offset.x);
  direction =
      Vec3(std::cos(bearing) * std::cos(elevation), std::sin(bearing) * std::cos(elevation), std::sin(elevation));
  if (!(gravity > kKindEpsilon)) return -1.0f;
  float along = 0.0f;
  float component = 0.0f;
  if (std::fabs(direction.x) >= kKindEpsilon) {
    along = offset.x;
    component = direction.x;
  } else if (std::fabs(direction.y) >= kKindEpsilon) {
    along = offset.y;
    component = direction.y;
  } else {
    return -1.0f;
  }
  const float drop = offset.z - direction.z * along / component;
  if (drop >= 0.0f) return -1.0f;
  const float time = std::sqrt(-2.0f * drop / gravity);
  if (!(time > 0.0f)) return -1.0f;
  return along / (component * time);
}

Vec3 KeepThrowDistance(const Vec3& point, const Vec3& start, float minimum) {
  const float dx = point.x - start.x, dy = point.y - start.y;
  const float distance = std::sqrt(dx * dx + dy * dy);
  if (!(distance < minimum)) return point;
  // Straight down (or on the spot) the throw goes along x.
  if (distance < kKindEpsilon) return Vec3(start.x + minimum, start.y, point.z);
  const float scale = minimum / distance;
  return Vec3(start.x + dx * scale, start.y + dy * scale, point.z);
}

Vec3 FallbackDirection(const Vec3& point, const Vec3& chainBase) {
  float x = point.x - chainBase.x;
  float y = point.y - chainBase.y;
  const float length = std::sqrt(x * x + y * y);
  if (length < kKindEpsilon) {
    x = 1.0f;
    y = 0.0f;
  } else {
    x /= length;
    y /= length;
  }
  return Vec3(x * kDiagonal, y * kDiagonal, kDiagonal);
}

namespace {

// The bullet solve from the start on, but for straight fire without
// gravity: the aims that solve a flight. Kept out of line, so that the
// straight fire of most weapons is solved without this part's register
// saves and stack.
[[gnu::noinline]] bool SolveBulletFlight(Vec3& out, float& speed, float& gravityFactor, const eBulletAim& aim,
                                         const Vec3& point, const Vec3& chainBase, const Vec3& start) {
  if (aim.aimType == eStuffWeaponBullet::kAimDirect) {
    LaunchSolution solutions[2];
    if (SolveLaunchDirections(aim.speed, start, point, -(aim.gravityFactor * Core::Gravity), solutions) > 0) {
      out = solutions[0].direction;
      return true;
    }
  } else {
    const Vec3 offset = Difference(point, start);
    // A weapon without a range aims as at its full range.
    const float f = aim.range > 0.0f
                        ? std::clamp((std::sqrt(DotProduct(offset, offset)) - aim.minimumRange) / aim.range, 0.0f, 1.0f)
                        : 1.0f;
    float elevation = f * kQuarterTurn;
    float k = 1.0f;
    if (aim.aimType == eStuffWeaponBullet::kAimCurved) {
      const float near = 1.0f - f;
      elevation = near * kCurvedSpan + kCurvedLow;
      k = near * 0.7f + 0.3f;
    }
    // The speed is worked out for k times the weapon's gravity, so the
    // shot must fly under that gravity too, or it falls short.
    gravityFactor = k * aim.gravity;
    speed = SpeedForElevation(out, offset, elevation, gravityFactor * Core::Gravity);
    if (speed > kKindEpsilon) return true;
    speed = aim.itemSpeed;
  }
  out = FallbackDirection(point, chainBase);
  return false;
}

// The bullet solve, written into the bullet aimer's solve as well.
[[gnu::always_inline]] inline bool SolveBullet(Vec3& out, float& speed, float& gravityFactor, const eBulletAim& aim,
                                               const Vec3& point, const Vec3& chainBase, const Vec3& aimBone) {
  const Vec3 fromBase = Difference(point, chainBase);
  // The start is nearly always the same end: taken by a branch rather than
  // a select, the solve reads it on without waiting for the square root.
  Vec3 start = chainBase;
  if (std::sqrt(DotProduct(fromBase, fromBase)) > aim.minimumRange) [[likely]] {
    start = aimBone;
  }
  if (aim.aimType == eStuffWeaponBullet::kAimDirect && std::fabs(aim.gravity) < kKindEpsilon) [[likely]] {
    out = UnitFromTo(start, point);
    return true;
  }
  return SolveBulletFlight(out, speed, gravityFactor, aim, point, chainBase, start);
}

}  // namespace

bool SolveBulletDirection(Vec3& out, float& speed, float& gravityFactor, const eBulletAim& aim, const Vec3& point,
                          const Vec3& chainBase, const Vec3& aimBone) {
  return SolveBullet(out, speed, gravityFactor, aim, point, chainBase, aimBone);
}

Vec3 InterceptLead(const Vec3& offset, const Vec3& velocity, float speed) {
  const float v2 = DotProduct(velocity, velocity);
  if (v2 == 0.0f) return Vec3();
  const float a = v2 - speed * speed;
  const float b = 2.0f * DotProduct(offset, velocity);
  const float c = DotProduct(offset, offset);
  float t = 0.0f;
  if (std::fabs(a) < kKindEpsilon) {
    // Target and shot equally fast: the equation is linear.
    if (b == 0.0f) return Vec3();
    t = -c / b;
    if (!(t > 0.0f)) return Vec3();
  } else {
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f) return Vec3();
    const float root = std::sqrt(discriminant);
    t = std::max((-b + root) / (2.0f * a), (-b - root) / (2.0f * a));
    // Both meetings in the past: the target runs from the shot.
    if (!(t > 0.0f)) return Vec3();
  }
  return Vec3(velocity.x * t, velocity.y * t, velocity.z * t);
}

// --- Bullet ---------------------------------------------------------------------------------

void eBulletAimer::OnItemSet() {
  const eStuffWeaponBullet* stuff = weapon_ ? Stuff::AsWeaponBullet(weapon_->GetStuff()) : nullptr;
  if (!stuff) return;
  speed_ = stuff->GetSpeed();
  gravityFactor_ = stuff->GetGravity();
}

Vec3 eBulletAimer::Lead(const Vec3& aimPoint, const Vec3& velocity) const {
  if (!aimBone_) return Vec3();
  return InterceptLead(Difference(aimPoint, GetAimPosition()), velocity, speed_);
}

const eStuffWeaponBullet* eBulletAimer::BulletStuff() {
  const eStuffWeapon* stuff = weapon_ ? weapon_->GetStuff() : nullptr;
  if (stuff != castFrom_) {
    castFrom_ = stuff;
    bulletStuff_ = Stuff::AsWeaponBullet(stuff);
  }
  return bulletStuff_;
}

bool eBulletAimer::SolveDirection(Vec3& out, const Vec3& aimPoint, const eTarget& target, const Vec3& chainBase,
                                  const Vec3& start) {
  (void)target;
  const eStuffWeaponBullet* stuff = BulletStuff();
  // Straight fire without gravity, every quant of most weapons, reads
  // neither range nor speed: solved here as the bullet solve solves it
  // (from the start unless the point lies on the chain base: no minimum
  // range).
  if (stuff && stuff->GetAimType() == eStuffWeaponBullet::kAimDirect &&
      std::fabs(stuff->GetGravity()) < kKindEpsilon) [[likely]] {
    // The distance is above zero exactly when its square is: no root.
    const Vec3 fromBase = Difference(aimPoint, chainBase);
    out = UnitFromTo(DotProduct(fromBase, fromBase) > 0.0f ? start : chainBase, aimPoint);
    return true;
  }
  return SolveFlight(out, aimPoint, stuff, chainBase, start);
}

bool eBulletAimer::SolveFlight(Vec3& out, const Vec3& aimPoint, const eStuffWeaponBullet* stuff,
                               const Vec3& chainBase, const Vec3& start) {
  eBulletAim aim;
  if (stuff) {
    aim.aimType = stuff->GetAimType();
    aim.gravity = stuff->GetGravity();
    aim.itemSpeed = stuff->GetSpeed();
  }
  // Only the curved and adaptive aims read the range: direct fire, every
  // quant of most weapons, does without looking it up.
  aim.range = weapon_ && aim.aimType != eStuffWeaponBullet::kAimDirect ? weapon_->GetRange() : 0.0f;
  aim.speed = speed_;
  aim.gravityFactor = gravityFactor_;
  float speed = speed_;
  float gravityFactor = gravityFactor_;
  const bool solved = SolveBullet(out, speed, gravityFactor, aim, aimPoint, chainBase, start);
  // The shooter launches at the aimer's speed under its gravity factor: the
  // curved and adaptive aims set both.
  if (aim.aimType != eStuffWeaponBullet::kAimDirect) {
    speed_ = speed;
    gravityFactor_ = gravityFactor;
  }
  return solved;
}

// --- Throwing -------------------------------------------------------------------------------

void eThrowingAimer::OnItemSet() {
  const eStuff* thrown = ThrownStuff(weapon_);
  const Stuff::eThrowable* data = thrown ? thrown->GetThrow() : nullptr;
  if (!data) return;
  Vec3 direction;
  speed_ = maximumSpeed_ = SpeedForElevation(direction, Vec3(data->range, 0.0f, 0.0f), data->startAngle, Core::Gravity);
}

bool eThrowingAimer::SolveDirection(Vec3& out, const Vec3& aimPoint, const eTarget& target, const Vec3& chainBase,
                                    const Vec3& start) {
  (void)target;
  const eStuff* thrown = ThrownStuff(weapon_);
  const Stuff::eThrowable* data = thrown ? thrown->GetThrow() : nullptr;
  if (!data) {
    out = FallbackDirection(aimPoint, chainBase);
    return false;
  }
  if (data->constantSpeed > 0.0f) {
    speed_ = data->constantSpeed;
    LaunchSolution solutions[2];
    if (SolveLaunchDirections(speed_, start, aimPoint, -Core::Gravity, solutions) > 0) {
      out = solutions[0].direction;
      return true;
    }
    out = FallbackDirection(aimPoint, chainBase);
    return false;
  }
  // Nearer than the right hand's stuff may be thrown, the throw lands at
  // that distance.
  const eStuff* held = Inventory::GetRightHandStuff(weapon_->GetActor());
  const Stuff::eThrowable* heldThrow = held ? held->GetThrow() : nullptr;
  const Vec3 point = KeepThrowDistance(aimPoint, start, heldThrow ? heldThrow->minimumDistance : 0.0f);
  float speed = SpeedForElevation(out, Difference(point, start), data->startAngle, Core::Gravity);
  if (speed < 0.0f) speed = maximumSpeed_;
  speed_ = std::min(speed, maximumSpeed_);
  return CheckTrajectory(out, point, target, start);
}

namespace {

constexpr float kLobStep = 0.05235988f;   // 3 degrees
constexpr float kSteepest = 0.17453292f;  // 10 degrees from the vertical
constexpr float kHalfPi = 1.5707964f;
// Throws are probed within the trace's length; the player's also pass
// through openings.
constexpr uint32_t kThrowProbeFlags = Scene::eLineTrace::kWithinLength;
constexpr uint32_t kPlayerThrowProbeFlags = Scene::eLineTrace::kWithinLength | Scene::eLineTrace::kNoOpenings;

float Horizontal(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

float SquaredDistance(const Vec3& a, const Vec3& b) {
  const Vec3 d = Difference(a, b);
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The radius of the thrown stuff's entity description, 0 without one.
float ThrownRadius(const eStuff* thrown) {
  if (!thrown || thrown->GetEntityName().empty()) return 0.0f;
  const eEntity* prototype = Entity::Raw::GetPrototype(thrown->GetEntityName());
  if (!prototype || !(prototype->GetKind() & eEntity::KindGameEntity)) return 0.0f;
  return static_cast<const eGameEntity*>(prototype)->GetRadius();
}

}  // namespace

bool eThrowingAimer::CheckTrajectory(Vec3& out, const Vec3& aimPoint, const eTarget& target, const Vec3& start) {
  const Vec3 before = out;
  const float speedBefore = speed_;
  const float radius = ThrownRadius(ThrownStuff(weapon_));
  const float tolerance = 0.1f * Core::UnitsPerMetre;
  const uint32_t flags = weapon_->GetSource() == eWeapon::SourcePlayer ? kPlayerThrowProbeFlags : kThrowProbeFlags;
  eEntity* targetEntity = target.GetActor() ? Scene::ActorCalls().toEntity(target.GetActor()) : nullptr;
  float elevation = std::asin(std::clamp(out.z, -1.0f, 1.0f));
  float centreDistance = 1e38f;

  for (int path = 0; path < 3;) {
    const float length = Horizontal(out);
    const Vec3 offset = length > kKindEpsilon ? Vec3(-out.y / length * radius, out.x / length * radius, 0.0f) : Vec3();
    const float sign = path == 0 ? 0.0f : (path == 1 ? 1.0f : -1.0f);
    const Vec3 from(start.x + offset.x * sign, start.y + offset.y * sign, start.z);
    std::vector<Scene::eTraceHit> hits;
    eBallisticProbe probe;
    probe.Init(weapon_->GetActor(), &hits, from, Vec3(out.x * speed_, out.y * speed_, out.z * speed_));
    probe.SetFlags(flags);
    probe.SetGravity(Core::Gravity);
    probe.Run();

    if (hits.empty()) {
      ++path;
      continue;
    }
    const Scene::eTraceHit& hit = hits.front();
    if (path == 0) centreDistance = hit.distance;
    const float near = (path == 0 ? 0.0f : radius) + tolerance;
    const bool accepted = (targetEntity && hit.entity == targetEntity) ||
                          (path != 0 && hit.distance > centreDistance - tolerance) ||
                          SquaredDistance(hit.point, aimPoint) <= near * near;
    if (accepted) {
      ++path;
      continue;
    }

    // An obstacle a throw may lob over: steepen the throw in 3-degree steps
    // until it passes above the obstacle's top, then probe everything again.
    bool cleared = false;
    if (hit.kind == Scene::eTraceHit::kEntityVolume && hit.entity &&
        VolumeCalls().getVolumeClass(hit.entity, hit.volume) == 3) {
      float top = VolumeCalls().getVolumeTop(hit.entity, hit.volume, hit.point);
      if (std::fabs(top - hit.point.z) <= kKindEpsilon) top += 0.5f * Core::UnitsPerMetre;
      const float reach = Horizontal(Difference(hit.point, start));
      while (kHalfPi - elevation - kLobStep > kSteepest) {
        elevation += kLobStep;
        Vec3 direction;
        float speed = SpeedForElevation(direction, Difference(aimPoint, start), elevation, Core::Gravity);
        if (speed < 0.0f || speed > maximumSpeed_) speed = maximumSpeed_;
        const float across = speed * Horizontal(direction);
        if (!(across > kKindEpsilon)) break;
        const float time = reach / across;
        const float height = start.z + speed * direction.z * time - 0.5f * Core::Gravity * time * time;
        if (height >= top) {
          out = direction;
          speed_ = speed;
          cleared = true;
          break;
        }
      }
    }
    if (!cleared) {
      out = before;
      speed_ = speedBefore;
      return false;
    }
    path = 0;
    centreDistance = 1e38f;
  }
  return true;
}

// --- Bomb -----------------------------------------------------------------------------------

bool eBombAimer::SolveDirection(Vec3& out, const Vec3& aimPoint, const eTarget& target, const Vec3& chainBase,
                                const Vec3& start) {
  (void)target;
  (void)chainBase;
  out = UnitFromTo(start, aimPoint);
  return true;
}

// --- Choice of kind -------------------------------------------------------------------------

std::unique_ptr<eAimer> CreateAimer(eWeapon* weapon) {
  static const eTag bullet("weapon_bullet");
  static const eTag flame("weapon_flame");
  static const eTag throwing("weapon_throwing");
  static const eTag bombing("weapon_bombing");
  const eStuffWeapon* stuff = weapon ? weapon->GetStuff() : nullptr;
  const eTag kind = stuff ? stuff->GetKind() : eTag();
  std::unique_ptr<eAimer> aimer;
  static const eTag sniper("sniper");
  if (kind == bullet || kind == flame) {
    if (stuff->GetAllTags().Contains(sniper)) {
      aimer = std::make_unique<eSnipingAimer>();
    } else {
      aimer = std::make_unique<eBulletAimer>();
    }
  } else if (kind == throwing) {
    aimer = std::make_unique<eThrowingAimer>();
  } else if (kind == bombing) {
    aimer = std::make_unique<eBombAimer>();
  } else {
    ERROR_RAISE(eFormat("Unknown aimer %1%") << kind.GetText());
  }
  aimer->SetWeapon(weapon);
  return aimer;
}

}  // namespace Actor::Weapon
