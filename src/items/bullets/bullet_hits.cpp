// What a bullet does with an entity's volume its segment crossed. The
// damage of a hit (the armour, the damage curve, piercing, ricochets) waits
// for the damage values' registry: until then a bullet raises the hit
// entity's "bullet_hit" once per segment and stops at the first volume it
// may hit, and no bullet ricochets.
#include <algorithm>

#include "core/service.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/weapons/stuff_bullet.h"
#include "scene/actor_services.h"
#include "scene/play/entity_identity.h"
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

int32_t ResolveHit(eBullet& bullet, const Scene::eTraceHit& hit, const Vec3& direction,
                   std::vector<eGameEntity*>& hitEntities) {
  eGameEntity* entity = hit.entity;
  if (!entity || !CanHit(bullet, entity)) return eBullet::kFree;
  Core::NoteStandIn("Items: bullet hits do no damage yet: a bullet stops at the first volume it may hit");
  const Vec3 at(bullet.GetPosition().x + direction.x * hit.distance,
                bullet.GetPosition().y + direction.y * hit.distance,
                bullet.GetPosition().z + direction.z * hit.distance);
  // The context is filled while the scene names the shot as the cause.
  Scene::eDamageCause& cause = Scene::CurrentDamageCause();
  cause.who = bullet.GetAttacker();
  cause.firstItem = bullet.GetCauseWeapon() ? bullet.GetCauseWeapon() : bullet.GetWeapon();
  cause.secondItem = static_cast<const eStuff*>(bullet.GetProjectile());
  cause.kind = Scene::kDamageShot;
  if (std::find(hitEntities.begin(), hitEntities.end(), entity) == hitEntities.end()) {
    hitEntities.push_back(entity);
    Interaction::eInfo info(entity);
    info.SetBullet(&bullet, static_cast<const eStuff*>(bullet.GetProjectile()));
    info.SetPosition(at);
    info.SetDirection(direction);
    if (eGameEntity* owner = bullet.GetOwner()) info.SetEffector(owner);
    static const eTag bulletHit("bullet_hit");
    info.Raise(bulletHit);
  }
  cause.Clear();
  bullet.SetLastEntity(entity);
  bullet.Log("hit");
  return eBullet::kStoppedHere;
}

void Ricochet(eBullet& bullet) { (void)bullet; }

}  // namespace Actor::Bullets
