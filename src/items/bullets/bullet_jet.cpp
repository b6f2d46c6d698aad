// The cumulative charge's jet: a short, fast bullet of the charge
// "cumulative_charge" fired by the launcher "cumulative_launcher" from the
// point where the charge went off. The launcher's default parameters take
// the description's range and damage, so the jet's hits (and a saved jet,
// which names its weapon) deal what the description says.
#include "entity/game_entity/game_entity.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/damage/damage_value.h"
#include "items/damage/effect_desc.h"
#include "items/services.h"
#include "items/stuff.h"
#include "items/weapons/stuff_bullet.h"
#include "items/weapons/stuff_weapon.h"

namespace Actor::Bullets {

eBullet* LaunchJet(const Damage::eEffectDescCumulative& desc, const Vec3& point, const Vec3& velocity,
                   const Scene::eDamageCause& cause) {
  // Stuff::Get stands a dummy in for a missing item, which is no launcher
  // or no charge: then there is nothing to fire.
  const eStuffWeaponBullet* launcher = Stuff::AsWeaponBullet(Stuff::Get(std::string("cumulative_launcher")));
  const eStuffBullet* charge = Stuff::AsBullet(Stuff::Get(std::string("cumulative_charge")));
  if (!launcher || !charge) return nullptr;
  eStuffWeaponBullet::eStuffWeaponBulletParams& params = launcher->GetBulletParams();
  params.aimRange = desc.distance;
  params.projectileDamage = desc.damage;
  params.healthDamage = Damage::eValue::Convert(Damage::eValue::kProjective, Damage::eValue::kHealth, desc.damage);

  eEntity* who = cause.who.GetEntity();
  eGameEntity* owner =
      who && (who->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(who) : nullptr;
  eBullet* bullet = New(owner, charge);
  bullet->SetWeapon(launcher);
  bullet->SetAttacker(cause.who);
  bullet->SetFlag(eBullet::kCumulative, true);
  bullet->SetCauseWeapon(cause.firstItem);
  bullet->SetRangeLimit(desc.distance);
  bullet->Launch(point, velocity, -1.0f);
  return bullet;
}

namespace {

const Core::tBinding g_launchJet(Damage::BulletCalls().launchJet,
                                 [](const Damage::eEffectDescCumulative& desc, const Vec3& point, const Vec3& velocity,
                                    const Scene::eDamageCause& cause) { LaunchJet(desc, point, velocity, cause); });

}  // namespace

}  // namespace Actor::Bullets
