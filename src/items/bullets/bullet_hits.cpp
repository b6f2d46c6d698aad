// What a bullet does with an entity's volume its segment crossed: it raises
// the entity's "bullet_hit" once per segment, then the damage (the weapon's
// damage curve over the flown distance, the obliquity, the armour's
// damping) goes to the armour, which says whether the bullet pierces. A hit
// that does not pierce is a ricochet candidate: the material of the struck
// volume decides by the grazing angle whether the bullet bounces, and the
// bounce flies on as a new bullet of the next generation.
#include <algorithm>
#include <cmath>

#include "core/service.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/game_entity/game_entity_volume.h"
#include "core/format.h"
#include "core/random.h"
#include "items/services.h"
#include "items/weapons/curve.h"
#include "items/damage/damage_rates.h"
#include "items/damage/damage_value.h"
#include "items/weapons/ballistics.h"
#include "geometry/interaction_info.h"
#include "interaction/context.h"
#include "interaction/entity_info.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/weapons/stuff_bullet.h"
#include "scene/actor_services.h"
#include "scene/play/entity_identity.h"
#include "scene/play/statistics.h"
#include "scene/players.h"
#include "scene/terrain/line_trace.h"

namespace Actor::Bullets {

namespace {

// The relation of an ally (the same player or an allied one).
constexpr int32_t kRelationAlly = 2;

bool CanHit(const eBullet& bullet, eGameEntity* target) {
  eGameEntity* owner = bullet.GetOwner();
  if (!owner) return true;
  eActor* a = Scene::ActorCalls().fromEntity(owner);
  eActor* b = Scene::ActorCalls().fromEntity(target);
  if (a && b && Scene::GetEntityRelation(a, b, true) == kRelationAlly) return false;
  // The player's own aim hits whatever it aims at, cover or not.
  if (bullet.IsOwnerAimingManually()) return true;
  return !Actor::Weapon::CoverCalls().shields(target, bullet.GetStart());
}

const char* const kHitSideNames[6] = {"front", "top", "left", "right", "back", "bottom"};

// ": <entity>.<volume> [<side>]" of a log line.
std::string HitLogTarget(const eGameEntity& entity, const Entity::eVolume* volume, int32_t side) {
  std::string text = ": " + entity.GetOwnerDebugName() + "." + (volume ? volume->GetName().GetText() : std::string());
  text += " [";
  text += kHitSideNames[side >= 0 && side < 6 ? side : 0];
  text += "]";
  return text;
}

// One line of the pierce log: the event, the damage when given, and the
// armour at the hit as it stands now. Only while the log is on: hits are
// the hot path of every fight.
void LogArmour(const eBullet& bullet, eGameEntityArmor& armour, const eArmorHit& hit, eBullet::eLogArmour& logArmour,
               const char* event, const Entity::eDamageValue* value) {
  logArmour.now = armour.GetEffectiveThickness(hit);
  const std::string damage =
      value ? (eFormat(" (dmg = %1%)") << value->Get(Entity::eDamageValue::KindPierce)).GetText() : std::string();
  bullet.Log(event, damage, &logArmour);
}

}  // namespace

float Obliquity(const Vec3& normal, const Vec3& u) {
  const float c = std::min(std::fabs(DotProduct(normal, u)), 1.0f);
  const float theta = std::acos(c);
  if (!(theta > 0.0f)) return 1.0f;
  if (theta < 1.5707964f) return 1.0f + 0.20000005f * theta / 1.5707964f;
  return 1.2f;
}

namespace {

// Where the segment meets the volume: its face, its normal and whether it
// enters there. A volume the shape trace misses is taken as entered
// square on from the front.
eVolumeHit FaceOf(Entity::eVolume& volume, const Vec3& start, const Vec3& u, float distance) {
  static std::vector<eVolumeHit> faces;
  faces.clear();
  eVolumeHit best;
  best.volume = &volume;
  best.normal = Vec3(-u.x, -u.y, -u.z);
  best.distance = distance;
  best.flags = eVolumeHit::FlagEntering;
  if (volume.Trace(start, u, faces, true)) {
    float nearest = 1e38f;
    for (const eVolumeHit& face : faces) {
      const float gap = std::fabs(face.distance - distance);
      if (gap < nearest) {
        nearest = gap;
        best = face;
      }
    }
  }
  return best;
}

}  // namespace

int32_t ResolveHit(eBullet& bullet, const Scene::eTraceHit& hit, const Vec3& direction,
                   std::vector<eGameEntity*>& hitEntities) {
  const eVolumeHit face = hit.volume ? FaceOf(*hit.volume, bullet.GetPosition(), direction, hit.distance)
                                     : eVolumeHit{nullptr, Vec3(-direction.x, -direction.y, -direction.z),
                                                  hit.distance, 0, eVolumeHit::FlagEntering};
  return ResolveHit(bullet, hit, face, direction, hitEntities);
}

int32_t ResolveHit(eBullet& bullet, const Scene::eTraceHit& hit, const eVolumeHit& face, const Vec3& direction,
                   std::vector<eGameEntity*>& hitEntities) {
  eGameEntity* entity = hit.entity;
  if (!entity) return eBullet::kFree;
  // Bullet mode 2: bullets (and blasts) pass through the entity.
  if (entity->GetImpregnability() == eGameEntity::ImpregnabilityFull) return eBullet::kFree;
  if (!CanHit(bullet, entity)) return eBullet::kFree;
  const float flown = bullet.GetDistance();
  if (bullet.Has(eBullet::kRangeLimited) && flown + hit.distance > bullet.GetMaxDistance()) return eBullet::kFree;
  const eStuffBullet* projectile = bullet.GetProjectile();
  if (!bullet.Has(eBullet::kRangeLimited) && projectile && projectile->IsCumulative()) {
    // A cumulative round flies at most 2 m beyond its first hit.
    bullet.SetRangeLimit(flown + hit.distance + 40.0f);
  }
  const Vec3& u = direction;
  const Vec3 at(bullet.GetPosition().x + u.x * hit.distance, bullet.GetPosition().y + u.y * hit.distance,
                bullet.GetPosition().z + u.z * hit.distance);
  const Vec3& n = face.normal;
  // Kept for a ricochet: only the last candidate's surface is read.
  bullet.SetBounce(n, hit.volume ? hit.volume->GetGeneric().GetMaterial() : nullptr);
  const float nu = DotProduct(n, u);
  const Vec3 reflected(u.x - 2.0f * nu * n.x, u.y - 2.0f * nu * n.y, u.z - 2.0f * nu * n.z);

  // The context is filled while the scene names the shot as the cause.
  Scene::eDamageCause& cause = Scene::CurrentDamageCause();
  cause.who = bullet.GetAttacker();
  cause.firstItem = bullet.GetCauseWeapon() ? bullet.GetCauseWeapon() : bullet.GetWeapon();
  cause.secondItem = static_cast<const eStuff*>(projectile);
  cause.kind = Scene::kDamageShot;
  struct eClearCause {
    ~eClearCause() { cause.Clear(); }
    Scene::eDamageCause& cause;
  } clearCause{cause};

  Interaction::eInfo info(entity);
  info.SetBullet(&bullet, static_cast<const eStuff*>(projectile));
  info.SetPosition(at);
  info.SetDirection(u);
  info.SetNormal(reflected);
  if (eGameEntity* owner = bullet.GetOwner()) info.SetEffector(owner);
  // The volume outlives the context: it is read below after the handlers.
  if (hit.volume) info.LendVolume(hit.volume);
  info.SetData(static_cast<float>(face.side));
  bullet.SetLastEntity(entity);
  if (std::find(hitEntities.begin(), hitEntities.end(), entity) == hitEntities.end()) {
    hitEntities.push_back(entity);
    Scene::GetStatisticsCollector().Report(Scene::Stats::kEventHit, entity, cause,
                                           hit.volume ? &hit.volume->GetName() : nullptr);
    if (const Interaction::eEntityInfo* table = Interaction::TableOf(info)) {
      table->Run(table->GetSlot(Interaction::eEntityInfo::SlotBulletHit), info);
    }
    if (bullet.Has(eBullet::kDetonate)) return eBullet::kStoppedHere;
  }

  static const eTag fg("fg");
  const bool isFg = projectile && projectile->GetAllTags().Contains(fg);
  const int32_t bounce = isFg ? eBullet::kStoppedHere : eBullet::kRicochet;
  if (!hit.volume) {
    bullet.Log("hit");
    return bounce;
  }

  const float k = Obliquity(n, u);
  const eBullet::eParams* params = bullet.GetParams();
  float f = 0.0f;
  if (params) {
    const float aimRange = bullet.GetAimRange();
    const float x = aimRange > 0.0f ? flown / aimRange : 0.0f;
    const Actor::Weapon::eDamageCurve* curve = params->curve ? params->curve : Actor::Weapon::FindDamageCurve(eTag());
    if (!curve || !curve->curve.Get(x, f)) f = 0.0f;
  }
  const float raw = params ? params->projectileDamage * bullet.GetDamageFactor() * f : 0.0f;
  const float d = std::min(raw, params ? params->projectileDamageClip : 1e38f) / k;

  // The armour's hit record points back along the path, out of the struck
  // face: the wounds cast their marks and holes along it.
  eArmorHit armourHit;
  armourHit.point = at;
  armourHit.direction = Vec3(-u.x, -u.y, -u.z);
  armourHit.side = face.side;
  armourHit.volume = hit.volume;
  eGameEntityArmor& armour = entity->GetArmour();
  // Nothing below changes the armour's settings or factor: one search and
  // one thickness serve the hit.
  const eGameEntityArmor::eSetting& setting = armour.FindSetting(armourHit);
  const float thickness = armour.GetThickness(armourHit, setting);
  // The log line's parts are made only while the log is on: hits are the
  // hot path of every fight.
  const bool logOn = eBullet::IsLogOn();
  eBullet::eLogArmour logArmour;
  if (logOn) {
    logArmour.target = HitLogTarget(*entity, hit.volume, face.side);
    logArmour.before = armour.GetEffectiveThickness(armourHit);
  }
  const auto log = [&](const char* event, const Entity::eDamageValue* value) {
    if (logOn) LogArmour(bullet, armour, armourHit, logArmour, event, value);
  };
  float damping = 1.0f;
  if (!Actor::Weapon::eBallistics::Damping().Get(thickness / std::max(d, 0.00001f), damping)) damping = 1.0f;
  const float g = d * damping;
  // The unit energies read once for the hit rather than per conversion.
  const Entity::eDamageRates rates = Damage::CurrentRates();
  const float energyJ = rates.Convert(Damage::eValue::kProjective, g, Damage::eValue::kEnergy);

  const bool detonates = projectile && energyJ >=
                                           projectile->GetDetonationThickness().Get(Damage::eValue::kEnergy) &&
                         projectile->GetDetonationThickness().GetKind() != Damage::eValue::kUnset;
  eArmorDamage damage;
  damage.rates = &rates;
  damage.flags = bullet.Has(eBullet::kCumulative) ? eArmorDamage::FlagIgnoreAbsorb : 0;
  damage.calibre = bullet.GetWeapon() ? bullet.GetWeapon()->GetCalibre() : 0.0f;
  damage.value.Set(Entity::eDamageValue::KindPierce, g);
  armour.Pierce(armourHit, setting, thickness, damage);
  if ((damage.flags & eArmorDamage::FlagEngaged) == 0) {
    log("hit", nullptr);
    return bounce;
  }
  if (detonates) {
    if (!projectile->AppliesProjectile()) {
      damage.value.Set(Entity::eDamageValue::KindPierce,
                       projectile->GetDetonationThickness().Get(Damage::eValue::kProjective));
    }
    armour.AddWound(armourHit, setting, damage.value, damage);
    log("detonate", &damage.value);
    return bounce;
  }
  const bool pierced = (damage.flags & eArmorDamage::FlagPierced) != 0;
  const int32_t result = pierced ? eBullet::kPierced : eBullet::kStoppedHere;
  if ((face.flags & eVolumeHit::FlagEntering) == 0 && flown != 0.0f) {
    // The exit face of a volume the bullet entered in an earlier quant:
    // the entry already did the damage.
    return pierced ? eBullet::kPierced : bounce;
  }
  armour.AddWound(armourHit, setting, damage.value, damage);
  // A hit without energy leaves the factor as it was.
  if (energyJ > 0.0f) {
    const float taken = rates.Get(damage.value, Entity::eDamageValue::KindArmour) / energyJ;
    bullet.SetDamageFactor(std::clamp(bullet.GetDamageFactor() - taken, 0.0f, 1.0f));
  }
  log(pierced ? "pierce" : "wreak", &damage.value);
  if ((damage.flags & eArmorDamage::FlagDestroyed) != 0) {
    log("destroy", nullptr);
    // The break handler runs unless the volume's component is out of work
    // already; a detonate action it ran ends the bullet here.
    Entity::RaiseArmorBreak(info, damage.value, *entity, hit.volume);
    if (bullet.Has(eBullet::kDetonate)) return eBullet::kStoppedHere;
    if (hit.volume && hit.volume->component) Damage::ActorCalls().breakComponent(entity, hit.volume);
    // No ricochet after a break.
    return result;
  }
  return pierced ? eBullet::kPierced : bounce;
}

namespace {

// v rotated by the angle about the y axis, then about the z axis.
Vec3 BounceTurnAboutY(const Vec3& v, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return Vec3(v.x * c + v.z * s, v.y, -v.x * s + v.z * c);
}

Vec3 BounceTurnAboutZ(const Vec3& v, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return Vec3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

bool IsFiniteBounce(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void Ricochet(eBullet& bullet) {
  const eStuffWeaponBullet* weapon = bullet.GetWeapon();
  if (weapon && weapon->IsRicochetDisabled()) return;
  const eGameEntityMaterial* material = bullet.GetBounceMaterial();
  if (!material) material = Entity::GetDefaultMaterial();
  const Vec3& v = bullet.GetVelocity();
  const float speed = v.Length();
  const Vec3 u = speed >= 0.00001f ? Vec3(v.x / speed, v.y / speed, v.z / speed) : Vec3::UnitZ;
  const Vec3& n = bullet.GetBounceNormal();
  const float nu = DotProduct(n, u);
  const float c = std::min(std::fabs(nu), 1.0f);
  const float grazing = 1.5707964f - std::acos(c);

  // The chance by the grazing angle: the material's points under the
  // curves' lookup rule; no value, no ricochet.
  Actor::Weapon::eCurve chanceCurve;
  for (const eGameEntityMaterial::eRicochetPoint& point : material->ricochetChance) {
    chanceCurve.Add(point.angle, point.probability);
  }
  float chance = 0.0f;
  if (!chanceCurve.Get(grazing, chance)) return;
  if (Core::RandomUnit() > chance) return;

  const float s = (0.9f - c * 0.19999999f) * material->velocityDamping;
  Vec3 w(u.x - 2.0f * nu * n.x, u.y - 2.0f * nu * n.y, u.z - 2.0f * nu * n.z);
  const float reflected = w.Length();
  const float newSpeed = speed * s;
  if (reflected >= 0.00001f && std::isfinite(newSpeed)) {
    w = Vec3(w.x / reflected * newSpeed, w.y / reflected * newSpeed, w.z / reflected * newSpeed);
  } else {
    w = Vec3::UnitZ;
  }
  if (c > 0.8f) {
    // A steep hit scatters: a random direction in a cone around the
    // reflection, wider the steeper the hit.
    const float length = w.Length();
    const float yaw = std::atan2(w.y, w.x);
    const float pitch = length > 0.0f ? std::acos(std::clamp(w.z / length, -1.0f, 1.0f)) : 0.0f;
    const float a = (Core::RandomUnit() * c * 0.7f + 0.3f) * 1.5707964f;
    const float b = Core::RandomUnit() * 6.2831855f;
    const Vec3 cone(std::cos(b) * std::sin(a) * length, std::sin(b) * std::sin(a) * length, std::cos(a) * length);
    w = BounceTurnAboutZ(BounceTurnAboutY(cone, pitch), yaw);
  }
  if (!IsFiniteBounce(w)) w = Vec3::UnitZ;

  eBullet* bounce = New(bullet.GetOwner(), bullet.GetProjectile());
  bounce->SetWeapon(weapon);
  bounce->SetParams(bullet.GetParamsRef());
  bounce->SetAttacker(bullet.GetAttacker());
  bounce->SetCauseWeapon(bullet.GetCauseWeapon());
  bounce->SetGeneration(bullet.GetGeneration() + 1);
  bounce->SetId(bullet.GetId());
  bounce->Launch(bullet.GetPosition(), w, -1.0f);
  bounce->SetTraceScale(s * s * bullet.GetTraceScale());
  bounce->SetDamageFactor(s * bullet.GetDamageFactor());
  bounce->SetGravity(material->gravityScale * bullet.GetGravity());
  const eStuffBullet* projectile = bullet.GetProjectile();
  bounce->SetFlag(eBullet::kTracer, projectile && projectile->GetTracer());
  bounce->SetFlag(eBullet::kBurntOut, true);
  bounce->SetDistance(bullet.GetDistance());
}

}  // namespace Actor::Bullets
