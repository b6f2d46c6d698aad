/*
 * Flies a bullet along an arc, quant by quant, and resolves what it meets. Launch fixes the start,
 * velocity, gravity and range; Step computes the next point from the flight time and passes it to
 * TraceSegment, whose result decides whether the flight goes on. TraceSegment collects the hits
 * first, widens entity hits to volume faces and resolves them by distance, calling Stop where the
 * bullet ends so that its damage effects are applied. Write saves the flight, and Read only
 * restores the values and marks the bullet, leaving the rest of the work to the next Step.
 */
#include "items/bullets/bullet.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/entity_api.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/spawn.h"
#include "geometry/interaction_info.h"
#include "interaction/terrain_effects.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/bullets/bullets.h"
#include "items/damage/effect_desc.h"
#include "items/services.h"
#include "items/stuff.h"
#include "items/weapons/stuff_bullet.h"
#include "items/weapons/weaponry.h"
#include "render/camera.h"
#include "render/layer_registry.h"
#include "render/sprite/sprite.h"
#include "scene/actor_services.h"
#include "scene/camera/clip_regions.h"
#include "scene/id_registries.h"
#include "scene/play/entity_identity.h"
#include "scene/terrain/line_trace.h"

namespace Actor {

namespace {

Core::eConsoleVariable g_bulletMissDistance("g_bulletMissDistance", 15.0f);
Core::eConsoleVariable g_dbgPierce("dbg_pierce", 0);

constexpr float kTwoPiBullet = 6.2831855f;
// The talk event of a shot that missed.
constexpr int32_t kTalkMissed = 25;
// Terrain happenings: a bullet meets the water, a projectile detonates.
constexpr int kTerrainBullet = 0;
constexpr int kTerrainDetonate = 2;
// Where a bullet that stopped in front of a surface stays, and how far
// beyond a pierced one it goes on.
constexpr float kStandOff = 0.3f;

Vec3 BulletAdd(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3 BulletScale(const Vec3& v, float s) { return Vec3(v.x * s, v.y * s, v.z * s); }

// The negated comparison also catches a NaN length, which a plain less-than test would let through
// to the division.
Vec3 UnitOrZ(const Vec3& v) {
  const float length = v.Length();
  if (!(length >= 0.00001f)) return Vec3::UnitZ;
  return BulletScale(v, 1.0f / length);
}

// The launch counter, back to 0 whenever game time is reset.
eQuantControl::eResetValue& NextId() {
  static eQuantControl::eResetValue next("Actor::eBullet::id", 0);
  return next;
}

// A rotation taking the Z axis to the unit direction, applied to v.
Vec3 FromZ(const Vec3& v, const Vec3& dir) {
  // Any basis whose third axis is dir: x across it on the horizontal where
  // it can be.
  Vec3 x = std::fabs(dir.z) < 0.999f ? Vec3(-dir.y, dir.x, 0.0f) : Vec3(1.0f, 0.0f, 0.0f);
  // dir must have unit length, as it serves as the third axis unchanged. For dir (1, 0, 0) the x
  // axis becomes (0, 1, 0), so v = (r, 0, 0) comes out as (0, r, 0). Close to vertical the
  // horizontal vector would shrink towards zero, hence the fixed axis there.
  x = UnitOrZ(x);
  Vec3 y;
  y.SetCross(dir, x);
  return BulletAdd(BulletAdd(BulletScale(x, v.x), BulletScale(y, v.y)), BulletScale(dir, v.z));
}

bool InManualAiming(const eGameEntity* owner) {
  const eWeaponry* weaponry = owner ? eWeaponry::Of(owner) : nullptr;
  return weaponry && (weaponry->GetFlags() & eWeaponry::FlagManualAiming) != 0;
}

// The keywords below are constructed with this pointer, and their ids 756 to 767 are the case
// labels in Read: a new or renumbered keyword needs the same change there.
eSDLKeyword* g_bulletKeywords = nullptr;
const eSDLKeyword g_kwOwner(g_bulletKeywords, "Owner", 756);
const eSDLKeyword g_kwPosition(g_bulletKeywords, "Position", 757);
const eSDLKeyword g_kwSpeed(g_bulletKeywords, "Speed", 758);
const eSDLKeyword g_kwWeapon(g_bulletKeywords, "Weapon", 759);
const eSDLKeyword g_kwParams(g_bulletKeywords, "Params", 760);
const eSDLKeyword g_kwAttacker(g_bulletKeywords, "Attacker", 761);
const eSDLKeyword g_kwDistance(g_bulletKeywords, "Distance", 762);
// A game saved in play keeps the whole flight, so that the loaded bullet
// flies on along the same arc without drawing again (see Write).
const eSDLKeyword g_kwArc(g_bulletKeywords, "Arc", 763);
const eSDLKeyword g_kwFlight(g_bulletKeywords, "Flight", 764);
const eSDLKeyword g_kwMotor(g_bulletKeywords, "Motor", 765);
const eSDLKeyword g_kwLaunch(g_bulletKeywords, "Launch", 766);
const eSDLKeyword g_kwCause(g_bulletKeywords, "Cause", 767);

// The flags a saved flight keeps: the loaded bullet's own go on as they were.
constexpr uint16_t kSavedFlags = eBullet::kTracer | eBullet::kDetonate | eBullet::kUnderWater | eBullet::kBurntOut |
                                 eBullet::kRangeLimited | eBullet::kForcedFire | eBullet::kAimedShot |
                                 eBullet::kCumulative;

// A number of a saved bullet: finite, or the block is bad.
float ReadFinite(eSDLReader& reader) {
  const float value = reader.GetFloat();
  if (!std::isfinite(value)) ERROR_RAISE(eFormat("unexpected token"));
  return value;
}

Vec3 ReadVector(eSDLReader& reader) {
  // x and y are read in statements of their own because the order in which function arguments are
  // evaluated is not specified; three reads inside the constructor call could swap the components.
  const float x = ReadFinite(reader);
  const float y = ReadFinite(reader);
  return Vec3(x, y, ReadFinite(reader));
}

void WriteVector(eSDLWriter& writer, const Vec3& v) {
  writer.Stream().WriteFloat(v.x);
  writer.Stream().WriteFloat(v.y);
  writer.Stream().WriteFloat(v.z);
}

}  // namespace

void Bullets::ResetIds() { NextId().Value() = 0; }

eBullet::eBullet(eGameEntity* owner, const eStuffBullet* projectile) : projectile_(projectile) {
  // Without an owner the attacker keeps its default. It is held apart from owner_ so that the
  // damage can still be credited when GetOwner gives null.
  if (owner) attacker_.Set(owner);
  owner_.Set(owner);
}

eBullet::~eBullet() = default;

eGameEntity* eBullet::GetOwner() const { return static_cast<eGameEntity*>(owner_.Get()); }

// params_ refers to the weapon's own parameters, not to a copy, so they must not be changed
// through it. Write compares this address to tell whether the bullet has a set of its own.
void eBullet::SetWeapon(const eStuffWeaponBullet* weapon) {
  weapon_ = weapon;
  params_ = weapon ? tRef<eParams>(&weapon->GetBulletParams()) : tRef<eParams>();
}

// A negative factor means that none is given: the weapon's gravity then counts, or 1 without a
// weapon. A factor of 0.5 gives half of kGravity, while -1 with a weapon gravity of 0.2 gives a
// fifth of it. Reactive weapons ignore both and take the full value.
float eBullet::GravityFor(const eStuffWeaponBullet* weapon, float gravityFactor) {
  if (weapon && (weapon->GetFlags() & eStuffWeapon::kFlagReactive) != 0) return kGravity;
  return kGravity * (gravityFactor >= 0.0f ? gravityFactor : (weapon ? weapon->GetGravity() : 1.0f));
}

bool eBullet::IsReactive() const { return weapon_ && (weapon_->GetFlags() & eStuffWeapon::kFlagReactive) != 0; }

void eBullet::Launch(const Vec3& start, const Vec3& velocity, float gravityFactor) {
  // The number is drawn only once, so a bullet that is launched again keeps the one it has.
  if (!hasId_) {
    id_ = static_cast<uint32_t>(NextId().Value()++);
    hasId_ = true;
  }
  const float traceFreq = params_ ? params_->traceFreq : 0.0f;
  // A frequency of about zero switches tracers off even for manual aiming. Otherwise a manually
  // aiming owner always gets one, and for the rest the frequency is the chance: 0.25 marks about
  // one shot in four.
  if (projectile_ && projectile_->GetTracer() && std::fabs(traceFreq) >= 0.00001f) {
    SetFlag(kTracer, IsOwnerAimingManually() || Core::RandomUnit() <= traceFreq);
  }
  gravity_ = GravityFor(weapon_, gravityFactor);
  powered_ = 0.0f;
  if (IsReactive()) {
    // One number carries two things that Step takes apart: the sign is the sense of rotation, the
    // magnitude the starting angle.
    spiral_ = Core::RandomSigned() * kTwoPiBullet;
    // The motor lasts for 1.05 to 1.4 times the aim range, so 105 to 140 for a range of 100. Step
    // compares this with the distance flown.
    powered_ = GetAimRange() * (Core::RandomUnit() * 0.35f + 1.05f);
  }
  start_ = position_ = start;
  velocity_ = current_ = velocity;
  // How far the drawn trace lags behind the bullet, at most half of the scaled tracer length; the
  // random share keeps the traces of a burst from lining up.
  tracePhase_ = Core::RandomUnit() * traceScale_ * (projectile_ ? projectile_->GetTracerLength() : 0.0f) * 0.5f;
  distance_ = 0.0f;
  static const eTag bullet("bullet");
  if (projectile_ && projectile_->GetAllTags().Contains(bullet)) {
    const float r = Core::RandomUnit();
    // Squaring r favours small values, so the limit leans towards the long end of 2.2 to 3.2 aim
    // ranges. With a range of 100 and r = 0.5 it is 295.
    maxDistance_ = GetAimRange() * (3.2f - r * r);
  } else if (!Has(kRangeLimited)) {
    // A limit set through SetRangeLimit before the launch stays in force here.
    maxDistance_ = kNoLimit;
  }
  flightTime_ = 0;
  SpawnView();
}

void eBullet::SpawnView() {
  const std::string* view = nullptr;
  // The weapon's projectile view goes before the projectile's own, which is used only when the
  // weapon names none.
  if (weapon_ && !weapon_->GetProjectileView().view.empty()) view = &weapon_->GetProjectileView().view;
  if (!view && projectile_ && !projectile_->GetView().view.empty()) view = &projectile_->GetView().view;
  // An existing view is kept, so a second call does not spawn another entity.
  if (!view || view_) return;
  Entity::eSpawn spawn;
  spawn.SetName("bullet").SetPosition(position_).SetDirection(UnitOrZ(velocity_));
  tRef<eEntity> made = spawn.SpawnGameEntity();
  auto* entity = dynamic_cast<eGameEntity*>(made.Get());
  if (!entity) return;
  view_ = tRef<eGameEntity>(entity);
  (void)Entity::SetSkeleton(*entity, *view, false);
  entity->SetFlag(1u << 13, false);
}

void eBullet::SetMissDistance(float targetDistance) {
  static const eTag bullet("bullet");
  if (projectile_ && projectile_->GetAllTags().Contains(bullet)) {
    // With the variable at its default of 15 this adds 300 to the target's distance: a target at
    // 200 gives a limit of 500. It has to come after Launch, which draws the limit for the same
    // kind of stuff and would overwrite it.
    maxDistance_ = g_bulletMissDistance.GetFloat() * 20.0f + targetDistance;
  }
}

void eBullet::SetRangeLimit(float distance) {
  SetFlag(kRangeLimited, true);
  maxDistance_ = distance;
}

void eBullet::AddDistance(float d) {
  // A forced-fire bullet does not count its way, so flying on brings it no closer to the limits
  // that Step compares with distance_.
  if (!Has(kForcedFire)) distance_ += d;
}

void eBullet::NotifyOwner() {
  if (eGameEntity* owner = GetOwner()) Weapon::ShotActorCalls().raiseTalkEvent(owner, kTalkMissed);
}

void eBullet::RemoveView() {
  if (view_) view_->Remove(0);
  // The reference is cleared as well, since SpawnView does nothing while it is set.
  view_ = tRef<eGameEntity>();
}

bool eBullet::Step() {
  // Read sets this flag; the launch or the return of the view waits until the first step after
  // loading.
  if (Has(kRelaunch)) {
    SetFlag(kRelaunch, false);
    if (!params_ && weapon_) params_ = tRef<eParams>(&weapon_->GetBulletParams());
    if (resumed_) {
      // The saved flight goes on: only its view comes back.
      SpawnView();
    } else {
      // Launch sets the distance back to zero, so the value read from the file is put aside and
      // restored. The factor -1 selects the weapon's own gravity.
      const float kept = distance_;
      Launch(start_, velocity_, -1.0f);
      distance_ = kept;
    }
  }
  // Without speed, gravity or a motor a bullet never moves again, so it
  // would never reach anything or leave the scene (a saved "Speed 0 0 0"
  // of a weapon without gravity): it ends as a miss.
  if (!IsReactive() && gravity_ == 0.0f && velocity_.x == 0.0f && velocity_.y == 0.0f && velocity_.z == 0.0f) {
    RemoveView();
    Log("motionless");
    NotifyOwner();
    return false;
  }
  flightTime_ += Core::GetQuantControl().GetQuantStep();
  const float t = static_cast<float>(flightTime_);
  // Computed from the start of the arc and not from the last position. The small shifts
  // TraceSegment makes around a surface thus do not bend the flight: the next quant is back on the
  // arc.
  Vec3 p = BulletAdd(start_, BulletScale(velocity_, t));
  current_ = Vec3(velocity_.x, velocity_.y, velocity_.z - t * gravity_);
  const float range = GetAimRange();
  if (IsReactive() && !Has(kBurntOut) && range > 0.0f) {
    // The time of one turn grows along the flight: 600 at t = 0 and 700 at t = 1000.
    const float period = (t * 0.001f * 0.1f + 0.6f) * 1000.0f;
    const float s = spiral_ > 0.00001f ? 1.0f : (spiral_ < -0.00001f ? -1.0f : 0.0f);
    const float a = (std::fmod(t, period) * kTwoPiBullet / period + std::fabs(spiral_)) * s;
    // The spiral widens exponentially, from a radius of 1 at launch to about 19 after one aim
    // range, as 50 to the power 0.75 is 18.8. The check below drops the offset once the power
    // overflows.
    const float radius = std::pow(50.0f, velocity_.Length() * t * 0.75f / range);
    if (std::isfinite(radius)) {
      p = BulletAdd(p, FromZ(Vec3(radius * std::cos(a), radius * std::sin(a), 0.0f), UnitOrZ(velocity_)));
    }
    // Under power this is the way made since the last position, spiral included, and not a speed.
    // The burn-out below therefore takes only its direction.
    current_ = Vec3(p.x - position_.x, p.y - position_.y, p.z - position_.z);
  }
  // The drop that belongs to the loss of t * gravity_ in current_ above: with gravity 0.01 and t =
  // 10 the speed loses 0.1 and the height 0.5.
  p.z -= t * t * gravity_ * 0.5f;
  // An arc that overflows the floats has left every scene: it ends before a
  // NaN reaches a position or a trace.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(current_.x) ||
      !std::isfinite(current_.y) || !std::isfinite(current_.z)) {
    RemoveView();
    return false;
  }
  if (view_) {
    const Vec3 direction = UnitOrZ(current_);
    view_->MoveTo(&p, &direction);
  }
  // This moves position_ and adds to distance_, so the checks that follow see the state after the
  // segment.
  const int32_t result = TraceSegment(p);
  // The motor is spent and a new arc begins at the present position: same speed, direction of the
  // last step, time back to zero. All three must change together, or the next step would compute a
  // point on a mixture of both arcs. With kBurntOut set the spiral is not added any more.
  if (IsReactive() && !Has(kBurntOut) && distance_ > powered_) {
    Vec3 v = current_;
    velocity_ = v.Length() >= 0.00001f ? BulletScale(UnitOrZ(v), velocity_.Length()) : Vec3::UnitZ;
    start_ = position_;
    SetFlag(kBurntOut, true);
    flightTime_ = 0;
    if (view_) Entity::ProcessView(*view_, 2, eTag(), eTag("tail"));
  }
  // A bullet with a set range ends here without a log line or a miss event, whatever the trace
  // returned.
  if (Has(kRangeLimited) && distance_ > maxDistance_) {
    RemoveView();
    return false;
  }
  switch (result) {
    case kFree: {
      Vec3 clamped = position_;
      // Only the answer counts: the clamped point is a copy and is dropped, so the bullet is not
      // pulled back to the border.
      const bool outside = Scene::Clippers().GetForEntity(GetOwner()).ClampPoint(clamped, 0.0f);
      if (outside || distance_ > maxDistance_) {
        RemoveView();
        Log("out of scene");
        NotifyOwner();
        return false;
      }
      return true;
    }
    // The scene border and the drawn limit are not looked at after piercing; they wait for a step
    // that ends free.
    case kPierced:
      return true;
    case kRicochet:
      // The handler gets the bullet with its position, direction and view still in place;
      // afterwards this bullet ends.
      Bullets::Ricochet(*this);
      RemoveView();
      return false;
    // The bullet has stopped, and TraceSegment has already called Stop, so only the view is left
    // to remove.
    default:
      RemoveView();
      return false;
  }
}

void eBullet::Stop() {
  SetFlag(kStopped, true);
  Scene::eDamageCause cause;
  cause.who = attacker_;
  // A weapon named as the cause takes precedence over the one that fired.
  cause.firstItem = causeWeapon_ ? causeWeapon_ : weapon_;
  cause.secondItem = projectile_;
  cause.kind = Scene::kDamageShot;
  const Vec3 direction = UnitOrZ(current_);
  // The effects and the terrain detonation use position_, so the caller must have moved it to the
  // point of impact before calling Stop.
  if (projectile_) {
    for (const auto& desc : projectile_->GetDamageEffects()) {
      if (desc) desc->Apply(position_, direction, cause);
    }
  }
  Interaction::eInfo info(GetOwner());
  info.SetPosition(position_);
  info.SetBullet(this, projectile_);
  Interaction::ApplyTerrainEffect(kTerrainDetonate, info);
}

void eBullet::ExpandEntityHits(std::vector<Scene::eTraceHit>& hits, const Vec3& u, float length,
                               std::vector<eVolumeHit>* facesOut) {
  // The scene trace names each entity it met; the bullet needs every face
  // of that entity's bullet volumes it crosses, entries and exits, to judge
  // each one. An entity the bullet is still passing through from the last
  // quant is taken only once. The faces travel with their hits, so a hit
  // is never traced again to find its face.
  struct eExpanded {
    Scene::eTraceHit hit;
    eVolumeHit face;
  };
  // The buffers are static to keep their memory between calls, which also means this method must
  // not be entered again while it runs. It resolves no hit itself, so no handler is raised from
  // here.
  static std::vector<eExpanded> expanded;
  static std::vector<eVolumeHit> faces;
  static std::vector<eGameEntity*> seen;
  expanded.clear();
  seen.clear();
  for (const Scene::eTraceHit& hit : hits) {
    if (!hit.entity) {
      // A hit without an entity gets an empty face, which keeps hits and faces the same length.
      expanded.push_back({hit, eVolumeHit{}});
      continue;
    }
    // All the volumes of an entity are traced at its first hit; without this test a second hit on
    // it would add the same faces again.
    if (hit.entity == lastEntity_ || std::find(seen.begin(), seen.end(), hit.entity) != seen.end()) continue;
    seen.push_back(hit.entity);
    faces.clear();
    for (Physics::eVolumeRecord* record : hit.entity->GetVolumes()) {
      auto* volume = static_cast<Entity::eVolume*>(record);
      if (volume && (volume->flags & Entity::eVolume::kBullet)) (void)volume->Trace(position_, u, faces, true);
    }
    // One face inside the segment is enough to keep them all, so that an entry is judged together
    // with an exit lying further on. With a length of 10, faces at 8 and 14 are both kept, while
    // faces at 12 and 14 are both dropped and the entity is left for a later quant.
    const bool within = std::any_of(faces.begin(), faces.end(), [length](const eVolumeHit& face) {
      return face.distance >= 0.0f && face.distance <= length;
    });
    if (!within) continue;
    for (const eVolumeHit& face : faces) {
      Scene::eTraceHit volumeHit;
      volumeHit.kind = Scene::eTraceHit::kEntityVolume;
      volumeHit.distance = face.distance;
      volumeHit.point = BulletAdd(position_, BulletScale(u, face.distance));
      volumeHit.entity = hit.entity;
      volumeHit.volume = face.volume;
      expanded.push_back({volumeHit, face});
    }
    lastEntity_ = hit.entity;
  }
  // The sort is stable, so faces at the same distance stay in the order in which the volumes gave
  // them.
  std::stable_sort(expanded.begin(), expanded.end(),
                   [](const eExpanded& a, const eExpanded& b) { return a.hit.distance < b.hit.distance; });
  hits.clear();
  if (facesOut) facesOut->clear();
  // Hit and face were sorted as one pair and are split only now: index i means the same hit in
  // both lists.
  for (const eExpanded& one : expanded) {
    hits.push_back(one.hit);
    if (facesOut) facesOut->push_back(one.face);
  }
}

int32_t eBullet::TraceSegment(const Vec3& end) {
  Scene::eLineTrace trace(Scene::eLineTrace::kTestGround | Scene::eLineTrace::kTestEntities |
                              Scene::eLineTrace::kTestVolumes | Scene::eLineTrace::kCategoryBullet,
                          GetOwner(), 0);
  trace.SetSegment(position_, end);
  // The hits are all in before any is resolved: a handler a hit raises may
  // trace again, and traces never nest.
  static std::vector<Scene::eTraceHit> hits;
  hits.clear();
  const float flown = std::sqrt(Vec3::DistanceSquared(position_, end));
  if (!trace.Run(&hits)) {
    AddDistance(flown);
    position_ = end;
    return kFree;
  }
  // A segment of zero length has no direction, so the Z axis stands in.
  const Vec3 u = trace.GetLength() > 0.0f ? trace.GetDirection() : Vec3::UnitZ;
  static std::vector<eVolumeHit> faces;
  // From here on faces[i] belongs to hits[i]; nothing may be removed from one list alone.
  ExpandEntityHits(hits, u, flown, &faces);
  bool pierced = false;
  float last = 0.0f;
  std::vector<eGameEntity*> hitEntities;
  for (size_t i = 0; i < hits.size(); ++i) {
    const Scene::eTraceHit& hit = hits[i];
    // Terrain ends the flight and counts as a miss. The position is set first because Stop applies
    // the effects there.
    if (hit.kind == Scene::eTraceHit::kTerrain) {
      AddDistance(hit.distance);
      position_ = hit.point;
      Stop();
      NotifyOwner();
      return kStoppedHere;
    }
    if (hit.kind == Scene::eTraceHit::kWater) {
      // Only the first meeting with water counts. The flag also ends the drawn trace, see
      // TraceEnds.
      if (Has(kUnderWater)) continue;
      SetFlag(kUnderWater, true);
      static const eTag fg("fg");
      // Stuff with this tag goes off at the surface; the rest raises the water effect and the miss
      // event and flies on, so later hits in the segment are still resolved.
      if (projectile_ && projectile_->GetAllTags().Contains(fg)) {
        AddDistance(hit.distance);
        position_ = hit.point;
        Stop();
        return kStoppedHere;
      }
      Interaction::eInfo info(GetOwner());
      info.SetPosition(hit.point);
      info.SetBullet(this, projectile_);
      Interaction::ApplyTerrainEffect(kTerrainBullet, info);
      Log("water");
      NotifyOwner();
      continue;
    }
    if (!hit.entity) continue;
    // A hit on a volume is judged with the face that was traced for it; one without a volume has
    // none to pass on.
    const int32_t result = hit.volume ? Bullets::ResolveHit(*this, hit, faces[i], u, hitEntities)
                                      : Bullets::ResolveHit(*this, hit, u, hitEntities);
    last = hit.distance;
    if (result == kPierced) {
      pierced = true;
      continue;
    }
    if (result == kStoppedHere || result == kRicochet) {
      // The bullet stays 0.3 in front of the surface. For a hit at 0.1 the distance gains nothing,
      // as it must not shrink, while the position moves back by 0.2.
      AddDistance(std::max(hit.distance - kStandOff, 0.0f));
      position_ = BulletAdd(position_, BulletScale(u, hit.distance - kStandOff));
      // A ricochet skips Stop, so no damage effects are applied at this point; Step hands the
      // bullet on instead.
      if (result == kStoppedHere) Stop();
      return result;
    }
  }
  if (pierced) {
    // The flight halts 0.3 beyond the last hit resolved and not at the segment's end, so that the
    // next trace does not begin on the same surface. The distance counts only up to the hit.
    position_ = BulletAdd(position_, BulletScale(u, last + kStandOff));
    AddDistance(last);
    return kPierced;
  }
  // There were hits, but none of them stopped or slowed the bullet: the segment counts as free.
  AddDistance(flown);
  position_ = end;
  return kFree;
}

bool eBullet::TraceEnds(float length, Vec3& front, Vec3& back) const {
  if (Has(kUnderWater) || !projectile_) return false;
  // How far the front of the trace is from the start of the arc. The length is cut to it so that
  // the trace does not reach back behind the start: 10 flown with a phase of 3 leaves 7, even for
  // a tracer of 20. Below zero nothing is drawn yet.
  const float d = std::sqrt(Vec3::DistanceSquared(position_, start_)) - tracePhase_;
  if (d < 0.0f) return false;
  // A negative length asks for the projectile's own tracer length.
  float l = length < 0.0f ? projectile_->GetTracerLength() * traceScale_ : length;
  l = std::min(l, d);
  if (!(l > 0.0f)) return false;
  front = BulletAdd(position_, BulletScale(velocity_, -tracePhase_ / std::max(velocity_.Length(), 0.00001f)));
  back = BulletAdd(front, BulletScale(UnitOrZ(current_), -l));
  return true;
}

void eBullet::DrawTrace(Render::eContext& context, float length) const {
  eSprite* sprite = projectile_ ? projectile_->GetTracer() : nullptr;
  Vec3 front, back;
  if (!sprite || !TraceEnds(length, front, back)) return;
  const Vec3 middle = BulletScale(BulletAdd(front, back), 0.5f);
  // Half the length around the middle encloses the whole line, so a trace is skipped only when no
  // part of that line can be in view.
  const float radius = std::sqrt(Vec3::DistanceSquared(front, back)) * 0.5f;
  if (!eCamera::Perspective().GetFrustum().IntersectsSphere(middle, radius)) return;
  Mat34 matrix;
  sprite->MakeTraceMatrix(back, front, matrix);
  sprite->Draw(context, Render::LAYER_ALPHA, matrix, nullptr);
}

bool eBullet::IsOwnerAimingManually() const { return InManualAiming(GetOwner()); }

// Asked on every hit: the unchecked switch read.
bool eBullet::IsLogOn() { return g_dbgPierce.IsOn(); }

void eBullet::Log(const char* event, const std::string& damage, const eLogArmour* armour) const {
  if (!IsLogOn()) return;
  Core::eLogMessage line(Core::eLogMessage::Debug);
  line << "BUL " << id_;
  if (generation_ != 0) line << "/" << static_cast<int32_t>(generation_);
  line << " [" << (projectile_ ? projectile_->GetNames() : std::string()) << "]: " << event;
  if (armour) line << armour->target;
  line << damage;
  // The distance is turned into metres by the factor 0.05: 200 is logged as 10m.
  line << (eFormat(" (dist = %1%m)") << distance_ * 0.05f).GetText();
  if (armour && armour->before != 0.0f) line << (eFormat(" (%1% -> %2%)") << armour->before << armour->now).GetText();
  line.EndLine();
}

// --- The saved form -------------------------------------------------------------------------

void eBullet::Write(eSDLWriter& writer) const {
  eSDLWriter::eWriteStream& out = writer.Stream();
  writer.PushKeywordList(g_bulletKeywords);
  out.newLinePending = true;
  out.WriteToken(eSDLToken::BlockStart);
  writer.WriteString(projectile_ ? projectile_->GetNames() : std::string());
  eGameEntity* owner = GetOwner();
  // An owner is named by its actor id. Without an owner or an id the attacker is written instead,
  // unless its player is 255, so the damage can still be credited after loading.
  const uint16_t ownerId = owner ? Scene::ActorCalls().getId(Scene::ActorCalls().fromEntity(owner)) : 0;
  if (owner && ownerId != 0) {
    writer.OpenBlock(g_kwOwner.Id());
    out.WriteInt(ownerId);
    writer << eSDLWriter::EndBlock;
  } else if (attacker_.GetPlayer().Get() != 255) {
    writer.OpenBlock(g_kwAttacker.Id());
    attacker_.Save(writer);
    writer << eSDLWriter::EndBlock;
  }
  if (weapon_) {
    writer.OpenBlock(g_kwWeapon.Id());
    writer.WriteString(weapon_->GetNames());
    writer << eSDLWriter::EndBlock;
    // Written only when the bullet has a set of its own. The block must follow Weapon, because
    // Read starts from the parameters that the weapon has just set.
    if (params_ && params_.Get() != &weapon_->GetBulletParams()) {
      writer.OpenBlock(g_kwParams.Id());
      // Against the weapon's: the reader starts from a copy of them.
      params_->PackAgainst(weapon_->GetBulletParams(), writer);
      writer << eSDLWriter::EndBlock;
    }
  }
  writer.OpenBlock(g_kwPosition.Id());
  out.WriteFloat(position_.x);
  out.WriteFloat(position_.y);
  out.WriteFloat(position_.z);
  writer << eSDLWriter::EndBlock;
  writer.OpenBlock(g_kwSpeed.Id());
  // The speed at this moment, not at launch. Read takes it as the launch velocity only when the
  // file has no Arc block.
  out.WriteFloat(current_.x);
  out.WriteFloat(current_.y);
  out.WriteFloat(current_.z);
  writer << eSDLWriter::EndBlock;
  if (distance_ != 0.0f) {
    writer.OpenBlock(g_kwDistance.Id());
    out.WriteFloat(distance_);
    writer << eSDLWriter::EndBlock;
  }
  // The flight itself: the arc's start, its launch velocity and the time
  // flown along it; the flags, the gravity, the distance it is dropped at
  // and the tracer's phase and scale; a rocket's spiral and powered
  // distance; the launch number, the ricochet generation, the next launch
  // number and the damage factor; the weapon named as the damage's cause.
  // A bullet read from an older file and not launched again yet has no
  // flight of its own: it is written as it was read.
  if (Has(kRelaunch) && !resumed_) {
    // This early return has to close the block and pop the keyword list just as the end of the
    // method does.
    writer << eSDLWriter::EndBlock;
    writer.PopKeywordList();
    return;
  }
  writer.OpenBlock(g_kwArc.Id());
  WriteVector(writer, start_);
  WriteVector(writer, velocity_);
  out.WriteInt(flightTime_);
  writer << eSDLWriter::EndBlock;
  writer.OpenBlock(g_kwFlight.Id());
  out.WriteInt(flags_ & kSavedFlags);
  out.WriteFloat(gravity_);
  out.WriteFloat(maxDistance_);
  out.WriteFloat(tracePhase_);
  out.WriteFloat(traceScale_);
  writer << eSDLWriter::EndBlock;
  if (spiral_ != 0.0f || powered_ != 0.0f) {
    writer.OpenBlock(g_kwMotor.Id());
    out.WriteFloat(spiral_);
    out.WriteFloat(powered_);
    writer << eSDLWriter::EndBlock;
  }
  writer.OpenBlock(g_kwLaunch.Id());
  out.WriteInt(static_cast<int32_t>(id_));
  out.WriteInt(generation_);
  out.WriteInt(NextId().Value());
  out.WriteFloat(damageFactor_);
  writer << eSDLWriter::EndBlock;
  if (causeWeapon_) {
    writer.OpenBlock(g_kwCause.Id());
    writer.WriteString(causeWeapon_->GetNames());
    writer << eSDLWriter::EndBlock;
  }
  writer << eSDLWriter::EndBlock;
  writer.PopKeywordList();
}

// Reads the blocks inside the bullet's own one. The projectile's name, which Write puts in front
// of them, must have been consumed before this call.
void eBullet::Read(eSDLReader& reader) {
  reader.PushKeywordList(g_bulletKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case 756: {
        const int32_t id = reader.GetInt();
        // The range is checked before the cast: 65537 would otherwise be cut to 1 and find another
        // actor.
        eActor* actor = id > 0 && id <= 0xFFFF ? Scene::FindActor(static_cast<uint16_t>(id)) : nullptr;
        auto* owner = actor ? dynamic_cast<eGameEntity*>(Scene::ActorCalls().toEntity(actor)) : nullptr;
        owner_.Set(owner);
        if (owner) attacker_.Set(owner);
        break;
      }
      case 757:
        position_ = ReadVector(reader);
        // Position and Speed set the arc only as long as no Arc block has been read, so Arc wins
        // in either order.
        if (!resumed_) start_ = position_;
        break;
      case 758:
        current_ = ReadVector(reader);
        if (!resumed_) velocity_ = current_;
        break;
      case 759: {
        const eStuff* stuff = Stuff::Get(reader.GetString());
        weapon_ = Stuff::AsWeaponBullet(stuff);
        // This replaces parameters read earlier, so a Params block counts only after Weapon.
        params_ = weapon_ ? tRef<eParams>(&weapon_->GetBulletParams()) : tRef<eParams>();
        break;
      }
      case 760: {
        tRef<eParams> params;
        if (params_) {
          // params_ still refers to the weapon's shared set here. A new object is filled from it
          // and then overwritten with the values of the block, so that the other bullets of the
          // weapon keep theirs.
          tRef<eResource> made = params_->New();
          if (auto* copy = dynamic_cast<eParams*>(made.Get())) {
            copy->CopyFrom(*params_, eResource::CopyFlag);
            params = tRef<eParams>(copy);
          }
        }
        if (!params) params = params_;
        if (params) {
          DDA::Unpack(*params, reader);
        } else {
          (void)reader.SkipBlock(true);
        }
        params_ = params;
        break;
      }
      case 761:
        attacker_.Load(reader);
        break;
      case 762:
        distance_ = ReadFinite(reader);
        break;
      case 763: {
        start_ = ReadVector(reader);
        velocity_ = ReadVector(reader);
        const int32_t flown = reader.GetInt();
        if (flown < 0) ERROR_RAISE(eFormat("unexpected token"));
        flightTime_ = flown;
        // Tells Step that the flight was saved whole, so that it brings back the view without
        // launching again and drawing new random numbers.
        resumed_ = true;
        break;
      }
      case 764:
        // The mask leaves out flags that are not part of a flight, such as kStopped and kRelaunch.
        flags_ = static_cast<uint16_t>(reader.GetInt() & kSavedFlags);
        gravity_ = ReadFinite(reader);
        maxDistance_ = ReadFinite(reader);
        tracePhase_ = ReadFinite(reader);
        traceScale_ = ReadFinite(reader);
        break;
      case 765:
        spiral_ = ReadFinite(reader);
        powered_ = ReadFinite(reader);
        break;
      case 766: {
        SetId(static_cast<uint32_t>(reader.GetInt()));
        generation_ = reader.GetInt();
        // The launches numbered after the save go on from the saved count.
        const int32_t next = reader.GetInt();
        // The counter is only ever raised here. Several bullets of one save each carry a count,
        // and one with 35 must not set a counter of 40 back, or numbers would be given out twice.
        if (next > NextId().Value()) NextId().Value() = next;
        damageFactor_ = ReadFinite(reader);
        break;
      }
      case 767:
        causeWeapon_ = Stuff::Get(reader.GetString());
        break;
      default:
        ERROR_RAISE(eFormat("unexpected token"));
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
  // Set last, since the Flight block assigns all the flags at once and would clear it.
  SetFlag(kRelaunch, true);
}

}  // namespace Actor
