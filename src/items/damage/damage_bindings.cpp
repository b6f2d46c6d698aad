// The entries the areas below declare for the damage code: the scene's
// set-up (with the hitpoints and attack-rate tables), quant and tear-down
// steps and its saved game's "Damages" block, the explosion views' search
// for the blast wave they show, the armour's unit conversion, and the stuff
// holders' detonations.
#include <memory>

#include "core/service.h"
#include "entity/extenders/extender_services.h"
#include "entity/services.h"
#include "items/damage/damage_tables.h"
#include "items/damage/damage_value.h"
#include "items/damage/effect.h"
#include "items/damage/effect_desc.h"
#include "items/damage/effect_registry.h"
#include "items/stuff.h"
#include "scene/files/scene_file.h"
#include "scene/play/entity_identity.h"
#include "scene/services.h"

namespace Damage {

namespace {

// A null effect, or one without a description, has radius 0.
float GetEffectRadius(const eEffect* effect) {
  const eEffectDesc* desc = effect ? effect->GetDesc() : nullptr;
  return desc ? desc->GetRadius() : 0.0f;
}

// A null effect counts as not bound. eEffect::Write does not save the flag.
bool IsBound(const eEffect* effect) { return effect && effect->claimed; }

void SetBound(eEffect* effect) {
  if (effect) effect->claimed = true;
}

// Adapts the argument order: the service passes the kind first, FindNearestEffect takes the point
// first.
eEffect* FindEffect(int32_t kind, const Vec3& point, float distance) { return FindNearestEffect(point, kind, distance); }

// Goes through eValue, so the amount is turned into energy and then into the target unit. With the
// default variables 40 health is 40 * 0.025 / 4 = 0.25 blast-wave units. A kind without energy on
// either side gives 0.
float ConvertDamage(int32_t from, float amount, int32_t to) { return eValue(from, amount).Get(to); }

int32_t GetDamageEffectCount(const eStuff* stuff) {
  return stuff ? static_cast<int32_t>(stuff->GetDamageEffects().size()) : 0;
}

// The cause kind an effect's damage is put down to.
int32_t CauseKindOf(const eEffectDesc& desc) {
  // Every kind other than blast wave and fire counts as a shot, the cumulative jet among them.
  switch (desc.GetType()) {
    case KindBlastwave:
      return Scene::kDamageBlast;
    case KindFire:
      return Scene::kDamageBurn;
    default:
      return Scene::kDamageShot;
  }
}

// An index outside the stuff's effect list is ignored, as is a null stuff. The cause is built
// afresh for each call: a null who leaves its default identity in place, and the stuff itself is
// recorded as the first item. The base Apply ignores the direction; the cumulative jet needs it.
void ApplyDamageEffect(const eStuff* stuff, int32_t index, const Vec3& position, const Vec3& direction,
                       const Scene::eEntityIdentity* who) {
  if (!stuff || index < 0 || index >= GetDamageEffectCount(stuff)) return;
  const eEffectDesc& desc = *stuff->GetDamageEffects()[static_cast<size_t>(index)];
  Scene::eDamageCause cause;
  if (who) cause.who.Assign(*who);
  cause.firstItem = stuff;
  cause.kind = CauseKindOf(desc);
  desc.Apply(position, direction, cause);
}

void ReserveEffects(int32_t count) { InitEffects(count); }

// These objects connect the functions during static initialisation, without any explicit call. The
// functions above sit in an unnamed namespace, so other files can reach them only through these
// entries.
const Core::tBinding g_reserve(Scene::ItemCalls().reserveDamageObjects, &ReserveEffects);
const Core::tBinding g_update(Scene::ItemCalls().updateDamageObjects, &UpdateEffects);
const Core::tBinding g_release(Scene::ItemCalls().releaseDamageObjects, &ClearEffects);
const Core::tBinding g_tables(Scene::ItemCalls().loadDamageTables, &LoadTables);
const Core::tBinding g_read(Scene::SceneFileCalls().readDamages, &LoadEffects);
const Core::tBinding g_write(Scene::SceneFileCalls().writeDamages, &SaveEffects);
const Core::tBinding g_find(Entity::DamageCalls().findEffect, &FindEffect);
const Core::tBinding g_radius(Entity::DamageCalls().getRadius, &GetEffectRadius);
const Core::tBinding g_isBound(Entity::DamageCalls().isBound, &IsBound);
const Core::tBinding g_setBound(Entity::DamageCalls().setBound, &SetBound);
const Core::tBinding g_speed(Entity::DamageCalls().getBlastSpeed, &GetBlastSpeed);
const Core::tBinding g_convert(Entity::ItemCalls().convertDamage, &ConvertDamage);
const Core::tBinding g_count(Entity::StuffCalls().getDamageEffectCount, &GetDamageEffectCount);
const Core::tBinding g_apply(Entity::StuffCalls().applyDamageEffect, &ApplyDamageEffect);

}  // namespace

}  // namespace Damage
