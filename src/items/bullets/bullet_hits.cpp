// What a bullet does with an entity's volume its segment crossed: it raises
// the entity's "bullet_hit" once per segment, then the damage (the weapon's
// damage curve over the flown distance, the obliquity, the armour's
// damping) goes to the armour, which says whether the bullet pierces. A hit
// that does not pierce is a ricochet candidate; the bounce itself is not
// built yet, so such a bullet ends there.
#include <algorithm>
#include <cmath>

#include "core/service.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/game_entity/game_entity_volume.h"
#include "core/format.h"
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
  return !(a && b && Scene::GetEntityRelation(a, b, true) == kRelationAlly);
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
  eGameEntity* entity = hit.entity;
  if (!entity || !CanHit(bullet, entity)) return eBullet::kFree;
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
  const eVolumeHit face = hit.volume ? FaceOf(*hit.volume, bullet.GetPosition(), u, hit.distance)
                                     : eVolumeHit{nullptr, Vec3(-u.x, -u.y, -u.z), hit.distance, 0,
                                                  eVolumeHit::FlagEntering};
  const Vec3& n = face.normal;
  const float nu = DotProduct(n, u);
  const Vec3 reflected(u.x - 2.0f * nu * n.x, u.y - 2.0f * nu * n.y, u.z - 2.0f * nu * n.z);

  // The context is filled while the scene names the shot as the cause.
  Scene::eDamageCause& cause = Scene::CurrentDamageCause();
  cause.who = bullet.GetAttacker();
  cause.firstItem = bullet.GetCauseWeapon() ? bullet.GetCauseWeapon() : bullet.GetWeapon();
  cause.secondItem = static_cast<const eStuff*>(projectile);
  cause.kind = Scene::kDamageShot;
  struct eClearCause {
    ~eClearCause() { Scene::CurrentDamageCause().Clear(); }
  } clearCause;

  Interaction::eInfo info(entity);
  info.SetBullet(&bullet, static_cast<const eStuff*>(projectile));
  info.SetPosition(at);
  info.SetDirection(u);
  info.SetNormal(reflected);
  if (eGameEntity* owner = bullet.GetOwner()) info.SetEffector(owner);
  if (hit.volume) info.SetVolume(hit.volume);
  info.SetData(static_cast<float>(face.side));
  bullet.SetLastEntity(entity);
  if (std::find(hitEntities.begin(), hitEntities.end(), entity) == hitEntities.end()) {
    hitEntities.push_back(entity);
    Scene::Stats::eEvent event(Scene::Stats::kEventHit, entity, cause);
    if (hit.volume) event.partKey = hit.volume->GetName();
    Scene::GetStatisticsCollector().Process(event);
    if (const Interaction::eEntityInfo* table = Interaction::TableOf(info)) {
      Interaction::RunHandler(info, table->GetSlot(Interaction::eEntityInfo::SlotBulletHit));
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
  const float thickness = armour.GetThickness(armourHit);
  float damping = 1.0f;
  if (!Actor::Weapon::eBallistics::Damping().Get(thickness / std::max(d, 0.00001f), damping)) damping = 1.0f;
  const float g = d * damping;
  const Damage::eValue j(Damage::eValue::kProjective, g);

  const bool detonates = projectile && j.Get(Damage::eValue::kEnergy) >=
                                           projectile->GetDetonationThickness().Get(Damage::eValue::kEnergy) &&
                         projectile->GetDetonationThickness().GetKind() != Damage::eValue::kUnset;
  eArmorDamage damage;
  damage.flags = bullet.Has(eBullet::kCumulative) ? eArmorDamage::FlagIgnoreAbsorb : 0;
  damage.calibre = bullet.GetWeapon() ? bullet.GetWeapon()->GetCalibre() : 0.0f;
  damage.value.Set(Entity::eDamageValue::KindPierce, g);
  armour.Pierce(armourHit, damage);
  if ((damage.flags & eArmorDamage::FlagEngaged) == 0) {
    bullet.Log("hit");
    return bounce;
  }
  const auto dmg = [](const Entity::eDamageValue& value) {
    return (eFormat(" (dmg = %1%)") << value.Get(Entity::eDamageValue::KindPierce)).GetText();
  };
  if (detonates) {
    if (!projectile->AppliesProjectile()) {
      damage.value.Set(Entity::eDamageValue::KindPierce,
                       projectile->GetDetonationThickness().Get(Damage::eValue::kProjective));
    }
    armour.AddWound(armourHit, damage.value, damage);
    bullet.Log("detonate", dmg(damage.value));
    return bounce;
  }
  const bool pierced = (damage.flags & eArmorDamage::FlagPierced) != 0;
  const int32_t result = pierced ? eBullet::kPierced : eBullet::kStoppedHere;
  if ((face.flags & eVolumeHit::FlagEntering) == 0 && flown != 0.0f) {
    // The exit face of a volume the bullet entered in an earlier quant:
    // the entry already did the damage.
    return pierced ? eBullet::kPierced : bounce;
  }
  armour.AddWound(armourHit, damage.value, damage);
  // A hit without energy leaves the factor as it was.
  const float energyJ = j.Get(Damage::eValue::kEnergy);
  if (energyJ > 0.0f) {
    const float taken = damage.value.Get(Entity::eDamageValue::KindArmour) / energyJ;
    bullet.SetDamageFactor(std::clamp(bullet.GetDamageFactor() - taken, 0.0f, 1.0f));
  }
  bullet.Log(pierced ? "pierce" : "wreak", dmg(damage.value));
  if ((damage.flags & eArmorDamage::FlagDestroyed) != 0) {
    bullet.Log("destroy");
    Entity::RaiseArmorBreak(info, damage.value);
    return bullet.Has(eBullet::kDetonate) ? eBullet::kStoppedHere : result;
  }
  return pierced ? eBullet::kPierced : bounce;
}

void Ricochet(eBullet& bullet) { (void)bullet; }

}  // namespace Actor::Bullets
