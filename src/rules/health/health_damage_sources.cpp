// Where the pierce and blast words take their damage and force from: the
// bullet in the context with its weapon's data, and the blast wave's energy.
// Every word of the family registers here, in one place.
#include <cmath>

#include "core/random.h"
#include "entity/game_entity/game_entity_volume.h"
#include "geometry/interaction_info.h"
#include "items/bullets/bullet.h"
#include "items/damage/damage_value.h"
#include "items/damage/effect_registry.h"
#include "items/holders.h"
#include "items/services.h"
#include "items/weapons/ballistics.h"
#include "items/weapons/stuff_special.h"
#include "items/weapons/stuff_weapon.h"
#include "rules/health/health_damage.h"
#include "rules/services.h"
#include "scene/actor_services.h"
#include "scene/play/difficulty.h"

namespace Interaction {

namespace {

constexpr float kLeastDamage = 0.00001f;
// A bullet that flew less than this (metres) was fired point-blank: the AI's
// damage modifiers do not soften it.
constexpr float kPointBlankMetres = 5.0f;
constexpr float kUnitsPerMetre = 20.0f;
// Blast damage of a player's actor: the health curve's share of this.
constexpr float kPlayerBlastHealth = 125.0f;

// Kinds of eActor::ModifyParameter.
constexpr int32_t kModifyArmour = 1;
constexpr int32_t kModifyTranslateDamage = 2;
constexpr int32_t kModifyShooterDamage = 5;
constexpr int32_t kModifyAiDamage = 12;

float ModifyParameter(eGameEntity* actor, int32_t kind, float value) {
  return Actor::Weapon::ActorCalls().modifyParameter(actor, kind, value);
}

float Draw(const eRandomParameter& parameter) {
  return parameter.spread == 0.0f ? parameter.center : parameter.center + parameter.spread * Core::RandomSigned();
}

const eStuffWeaponBullet::eStuffWeaponBulletParams* ParamsOf(const Actor::eBullet& bullet) {
  if (const auto* params = bullet.GetParams()) return params;
  return bullet.GetWeapon() ? &bullet.GetWeapon()->GetBulletParams() : nullptr;
}

const Stuff::eSpecial_Weapon* SpecialOf(const Actor::eBullet& bullet) {
  return bullet.GetWeapon() ? dynamic_cast<const Stuff::eSpecial_Weapon*>(bullet.GetWeapon()->GetSpecial()) : nullptr;
}

bool IsHuman(const eInfo& info) {
  const eGameEntity* entity = GameEntityOf(info);
  return entity && (entity->GetKind() & eEntity::KindHuman);
}

// The damage curve's factor at the flown distance, with an aimed shot's own
// factor and a human's chance to take only part of it. With `flags` the
// hit flags follow the shot; without, only the draws are made.
float BulletFactor(const eInfo& info, const Actor::eBullet& bullet, uint8_t* flags) {
  const auto* params = ParamsOf(bullet);
  float f = 0.0f;
  if (params && params->curve) {
    // A weapon without an aim range reads its curve at the muzzle rather
    // than dividing by zero.
    const float x = params->aimRange > 0.0f ? bullet.GetDistance() / params->aimRange : 0.0f;
    if (!params->curve->curve.Get(x, f)) f = 0.0f;
  }
  const Stuff::eSpecial_Weapon* special = SpecialOf(bullet);
  if (bullet.Has(Actor::eBullet::kAimedShot)) {
    if (special) f = Draw(special->damage);
    if (flags) {
      *flags |= eHealthDamage::kSkipCover;
      const bool throwOff = special && special->throwOff;
      *flags = throwOff ? static_cast<uint8_t>((*flags | eHealthDamage::kThrown) & ~eHealthDamage::kStrong)
                        : static_cast<uint8_t>(*flags & ~eHealthDamage::kThrown);
    }
    if (IsHuman(info) && Core::RandomUnit() < Rules::HumanCalls().avoidance(GameEntityOf(info)).aimedShot) {
      f *= 0.3f + 0.25f * Core::RandomUnit();
      if (flags) *flags &= static_cast<uint8_t>(~eHealthDamage::kThrown);
    }
  } else if (flags && special && special->throwOffAlways) {
    *flags |= eHealthDamage::kThrown;
  }
  return f;
}

}  // namespace

// --- Pierce ---------------------------------------------------------------------------------------

float eHealthDamagePierce::GetForce(eInfo& info, uint8_t& hitFlags) {
  const Actor::eBullet* bullet = info.GetBullet();
  if (!bullet) return 0.0f;
  if (bullet->GetDistance() / kUnitsPerMetre < kPointBlankMetres) hitFlags |= kSkipAiModifiers;
  hitFlags |= kStrong;
  const float f = BulletFactor(info, *bullet, &hitFlags);
  const auto* params = ParamsOf(*bullet);
  return params ? bullet->GetDamageFactor() * params->projectileDamage * f : 0.0f;
}

float eHealthDamagePierce::GetDamage(eInfo& info, uint8_t& hitFlags) {
  const Actor::eBullet* bullet = info.GetBullet();
  const auto* params = bullet ? ParamsOf(*bullet) : nullptr;
  if (!params) return 0.0f;
  const float f = BulletFactor(info, *bullet, nullptr);
  float damage = bullet->GetDamageFactor() * params->healthDamage * f;
  if (damage <= kLeastDamage) return 0.0f;

  eGameEntity* target = GameEntityOf(info);
  const bool targetIsActor = target && (target->GetKind() & eEntity::KindActor);
  if (targetIsActor && info.Has(eInfo::FlagVolume)) {
    float k = 1.0f;
    if (const auto* volume = dynamic_cast<const Entity::eVolume*>(info.GetVolume())) {
      k = Inventory::GetPierceProtection(target, volume->GetGeneric().tags);
    }
    if (std::abs(k - 1.0f) > kLeastDamage) k = ModifyParameter(target, kModifyArmour, k);
    // An armour that protects by a factor of 0 would make the hit endless.
    if (!(k > kLeastDamage)) k = 1.0f;
    damage /= k;
  }

  if (eGameEntity* shooter = bullet->GetOwner()) {
    damage = ModifyParameter(shooter, kModifyShooterDamage, damage);
    if (!(hitFlags & kSkipAiModifiers) && Rules::ActorCalls().isAiDriven(shooter)) {
      if (!targetIsActor) return damage;
      if (Rules::ActorCalls().isAiDriven(target)) damage = ModifyParameter(shooter, kModifyAiDamage, damage);
    }
  }

  if (targetIsActor && Rules::ActorCalls().isPlayerDriven(target)) {
    const float maxHealth = Rules::ActorCalls().getMaxHealth(target);
    const float relative = maxHealth > 0.0f ? damage / maxHealth : 0.0f;
    if (relative > 0.5f) {
      damage = Damage::PierceHealthCurve(relative) * maxHealth;
      damage = ModifyParameter(target, kModifyTranslateDamage, damage);
    }
  }
  return damage;
}

// --- Blast --------------------------------------------------------------------------------------------

float eHealthDamageBlast::GetForce(eInfo& info, uint8_t& hitFlags) {
  hitFlags &= static_cast<uint8_t>(~kStrong);
  return info.GetData();
}

float eHealthDamageBlast::GetDamage(eInfo& info, uint8_t&) {
  float energy = info.GetData();
  eGameEntity* entity = GameEntityOf(info);
  if (entity && (entity->GetKind() & eEntity::KindActor)) {
    static const struct {
      const char* tag;
      int32_t kind;
    } kPoses[] = {{"grenade-lie", Scene::Difficulty::kBlastCrawlPrepared},
                  {"grenade-cover", Scene::Difficulty::kBlastCoverPrepared},
                  {"squat", Scene::Difficulty::kBlastSquat},
                  {"down", Scene::Difficulty::kBlastCrawl}};
    const eTags tags = Rules::BrainCalls().currentStateTags(entity);
    for (const auto& pose : kPoses) {
      if (tags.Contains(eTag(pose.tag))) {
        Scene::Difficulty::Modify(pose.kind, Scene::ActorCalls().fromEntity(entity), energy);
        info.SetData(energy);
        break;
      }
    }
    if (Rules::ActorCalls().isPlayerDriven(entity)) {
      const float damage = Damage::BlastHealthCurve(energy) * kPlayerBlastHealth;
      return ModifyParameter(entity, kModifyTranslateDamage, damage);
    }
  }
  return Damage::eValue(Damage::eValue::kBlastwave, energy).Get(Damage::eValue::kHealth);
}

namespace {

const tActionRegistrar<eHealthDamagePierce> g_pierce("health_damage_pierce");
const tActionRegistrar<eHealthDamageBlast> g_blast("health_damage_blast");
const tActionRegistrar<eHealthDamageCount> g_count("health_damage_count");
const tActionRegistrar<eHealthDamageBlow> g_blow("health_damage_blow");
const tActionRegistrar<eHealthDamageCrush> g_crush("health_damage_crush");

}  // namespace

}  // namespace Interaction
