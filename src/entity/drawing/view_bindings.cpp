// The views' calls into the entities that own their bone trees
// (view/services.h), and the start-up's calls into the entity descriptions
// (startup/services.h), answered here.
#include <string>

#include "bone/skeleton.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/spawn.h"
#include "startup/services.h"
#include "view/services.h"

namespace {

// The const_cast is there because GetSkeleton is called on a non-const bone. The result is null
// for a bone outside a skeleton, for a skeleton without an owner, and for an owner that is not an
// eEntity.
const Core::tBinding g_boneEntity(View::BoneCalls().getEntity, [](const eBone* bone) -> eEntity* {
  const eSkeleton* skeleton = const_cast<eBone*>(bone)->GetSkeleton();
  return skeleton ? dynamic_cast<eEntity*>(skeleton->GetOwner()) : nullptr;
});

// A null entity reads as a state word with no bits set.
const Core::tBinding g_entityFlags(View::EntityCalls().getFlags,
                                   [](const eEntity* entity) { return entity ? entity->GetState() : 0u; });

const Core::tBinding g_entityName(View::EntityCalls().getName,
                                  [](const eEntity* entity) { return Entity::GetName(entity); });

const Core::tBinding g_entitySpawnGameEntity(
    View::EntityCalls().spawnGameEntity,
    [](const std::string& name, eEntity* source, const Vec3& position) -> eEntity* {
      // The local reference counts as one, so a count of 2 or more means another holder exists.
      // The raw pointer handed back carries no reference of its own.
      const tRef<eEntity> entity =
          Entity::eSpawn().SetName(name).SetSource(source, false).SetPosition(position).SpawnGameEntity();
      // The scene keeps what it registered; an entity nobody else holds
      // would be gone when this returns.
      return entity && entity->RefCount() > 1 ? entity.Get() : nullptr;
    });

const Core::tBinding g_entityPrototype(View::EntityCalls().getPrototype,
                                       [](const std::string& name) { return Entity::Raw::GetPrototype(name); });

const Core::tBinding g_entityMarkEffect(View::EntityCalls().markEffectPrototype, [](eEntity* prototype) {
  if (prototype) prototype->SetLayer(3);
});

// A skeleton is itself a bone, so the entity's skeleton serves directly as the root of its tree.
const Core::tBinding g_entityRootBone(View::EntityCalls().getRootBone, [](eEntity* entity) -> eBone* {
  return entity ? entity->GetSkeleton() : nullptr;
});

// Velocity is read from game entities; null and other kinds of entity fail the cast and count as
// standing still.
const Core::tBinding g_entityVelocity(View::EntityCalls().getVelocity, [](const eEntity* entity) {
  const auto* game = dynamic_cast<const eGameEntity*>(entity);
  return game ? game->GetVelocity() : Vec3::Zero;
});

// The fallback is 1 and not 0, so null or an entity that is no game entity still has a non-zero
// mass.
const Core::tBinding g_entityMass(View::EntityCalls().getMass, [](const eEntity* entity) {
  const auto* game = dynamic_cast<const eGameEntity*>(entity);
  return game ? game->GetMass() : 1.0f;
});

const Core::tBinding g_entityDynamicDecals(View::EntityCalls().getDynamicDecals, &Entity::GetDynamicDecals);

const Core::tBinding g_startupDescriptions(Startup::Entities().initDescriptions, &Entity::Raw::Init);
const Core::tBinding g_startupClearDescriptions(Startup::Entities().clearDescriptions, &Entity::Raw::eDescs::Clear);

}  // namespace
