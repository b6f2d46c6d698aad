#include "scene/id_registries.h"

#include <algorithm>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/log_message.h"
#include "core/quant_control.h"
#include "core/service.h"
#include "core/string_helpers.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "scene/actor_services.h"
#include "scene/scene_links.h"
#include "view/services.h"

namespace Scene {

// --- The registrator ----------------------------------------------------------------

template <class tId, int kFirstBase, int kSecondBase>
eRegistrator<tId, kFirstBase, kSecondBase>::eRegistrator(const char* what, int firstCapacity, int firstDelay,
                                                         int secondCapacity, int secondDelay)
    : what_(what) {
  spaces_[0].capacity = firstCapacity;
  spaces_[0].releaseDelay = firstDelay;
  spaces_[0].base = kFirstBase;
  spaces_[1].capacity = secondCapacity;
  spaces_[1].releaseDelay = secondDelay;
  spaces_[1].base = kSecondBase;
  for (int id : {kEventWorldSetup, kEventWorldDestroyed, kEventMapRead, kEventMissionRead}) Subscribe(id);
}

template <class tId, int kFirstBase, int kSecondBase>
eRegistrator<tId, kFirstBase, kSecondBase>::~eRegistrator() = default;

template <class tId, int kFirstBase, int kSecondBase>
int eRegistrator<tId, kFirstBase, kSecondBase>::SpaceOf(eValue id) {
  if constexpr (kFirstBase > kSecondBase) {
    return id >= kFirstBase ? 0 : 1;
  } else {
    return id >= kSecondBase ? 1 : 0;
  }
}

template <class tId, int kFirstBase, int kSecondBase>
void eRegistrator<tId, kFirstBase, kSecondBase>::HandleEvent(eEvent& event) {
  switch (event.id) {
    case kEventWorldSetup:
      for (eSpace& space : spaces_) {
        space.allocator = std::make_unique<eUIDManager>(space.capacity);
        // "None" is never handed out: as a bit of each space where the
        // capacity reaches it, and where it lies inside a space's range.
        if (kNone < space.capacity) space.allocator->Reserve(kNone);
        const int offset = static_cast<int>(kNone) - space.base;
        if (offset >= 0 && offset < space.capacity) space.allocator->Reserve(offset);
        space.remaps.clear();
      }
      Subscribe(eQuantControl::kEventAfterQuant);
      break;
    case eQuantControl::kEventAfterQuant:
      for (eSpace& space : spaces_) {
        if (space.allocator) space.allocator->Tick();
      }
      break;
    case kEventMapRead:
      if (event.param != 0) spaces_[0].remaps.clear();
      break;
    case kEventMissionRead:
      if (event.param != 0) spaces_[1].remaps.clear();
      break;
    case kEventWorldDestroyed:
      Subscribe(eQuantControl::kEventAfterQuant, false);
      for (eSpace& space : spaces_) {
        space.allocator.reset();
        space.remaps.clear();
      }
      break;
    default:
      break;
  }
}

template <class tId, int kFirstBase, int kSecondBase>
int eRegistrator<tId, kFirstBase, kSecondBase>::Acquire(eSpace& space) {
  int offset = 0;
  if (!space.allocator->Allocate(offset)) {
    ERROR_RAISE(eFormat("No free %1% left between %2% and %3%")
                << what_ << space.base << space.base + space.capacity - 1);
  }
  return offset;
}

template <class tId, int kFirstBase, int kSecondBase>
bool eRegistrator<tId, kFirstBase, kSecondBase>::Take(eValue& id, bool map) {
  if (!HasAllocators()) return false;
  if (id == kNone) {
    eSpace& space = spaces_[map ? 0 : 1];
    id = static_cast<eValue>(space.base + Acquire(space));
    return false;
  }
  eSpace& space = spaces_[SpaceOf(id)];
  const int offset = static_cast<int>(id) - space.base;
  // An identifier beyond its space (a damaged file) is as unusable as a
  // taken one: it gets a fresh one the same way.
  if (space.allocator->Reserve(offset)) return false;
  const int fresh = Acquire(space);
  space.remaps[offset] = fresh;
  id = static_cast<eValue>(space.base + fresh);
  return true;
}

template <class tId, int kFirstBase, int kSecondBase>
void eRegistrator<tId, kFirstBase, kSecondBase>::Release(eValue id) {
  if (!HasAllocators() || id == kNone) return;
  eSpace& space = spaces_[SpaceOf(id)];
  space.allocator->Release(static_cast<int>(id) - space.base, space.releaseDelay);
}

template <class tId, int kFirstBase, int kSecondBase>
typename eRegistrator<tId, kFirstBase, kSecondBase>::eValue eRegistrator<tId, kFirstBase, kSecondBase>::Remap(
    eValue id) const {
  const eSpace& space = spaces_[SpaceOf(id)];
  const auto found = space.remaps.find(static_cast<int>(id) - space.base);
  return found == space.remaps.end() ? id : static_cast<eValue>(space.base + found->second);
}

template <class tId, int kFirstBase, int kSecondBase>
void eRegistrator<tId, kFirstBase, kSecondBase>::ClearRemaps() {
  for (eSpace& space : spaces_) space.remaps.clear();
}

template class eRegistrator<eActorId, 10000, 0>;
template class eRegistrator<eEntityId, 0, 32768>;

namespace {

// A minute of game time, in quanta ticks of the allocators.
constexpr int kEntityReleaseDelay = 60 * 1000;

}  // namespace

eActorRegistrator::eActorRegistrator() : eRegistrator("actor_id", 9999, 0, 9999, 0) {}

eEntityRegistrator::eEntityRegistrator()
    : eRegistrator("entity_id", 32768, kEntityReleaseDelay, 32768, kEntityReleaseDelay) {}

eActorRegistrator& ActorRegistrator() {
  static eActorRegistrator registrator;
  return registrator;
}

eEntityRegistrator& EntityRegistrator() {
  static eEntityRegistrator registrator;
  return registrator;
}

// --- The scene's tables ---------------------------------------------------------------

namespace {

struct eRegistryTables : eEventable {
  eRegistryTables() { Subscribe(kEventWorldDestroyed); }
  // Nothing registered outlives its world: a stale entry would answer a
  // lookup with a destroyed object.
  void HandleEvent(eEvent&) override {
    entities.clear();
    actors.clear();
    ++actorsVersion;
    boneFlagList.clear();
  }

  std::map<uint16_t, eGameEntity*> entities;
  std::map<uint16_t, eActor*> actors;
  // Moves on at every change of the actor map, never back (a world made
  // after another does not meet the old world's figures).
  uint64_t actorsVersion = 0;
  std::vector<eEntity*> boneFlagList;
};

eRegistryTables& RegistryTables() {
  static eRegistryTables tables;
  return tables;
}

// The registrators hear the world's events from the first scene on.
const bool g_registratorsMade = (ActorRegistrator(), EntityRegistrator(), RegistryTables(), true);

bool IsMapOrigin(const eEntity* entity) { return entity && entity->GetLayer() == 1; }

bool IsSceneListed(const eEntity* entity) {
  const eSkeleton* root = entity->GetSkeleton();
  return root && root->HasFlag(eBone::FlagSceneListed);
}

void RegisterActorOf(eEntity* entity, eActor* actor, bool add) {
  eActorCalls& calls = ActorCalls();
  eRegistryTables& tables = RegistryTables();
  eActorRegistrator& registrator = ActorRegistrator();
  uint16_t id = calls.getId(actor);
  if (!add) {
    // An actor not registered under its identifier (taken out twice) owns
    // nothing to give back: the identifier may be another actor's by now.
    const auto found = tables.actors.find(id);
    if (found == tables.actors.end() || found->second != actor) return;
    tables.actors.erase(found);
    ++tables.actorsVersion;
    // Actors that keep their identifier for later (bit 10 clear) are not
    // freed: a corpse's identifier stays its own.
    if (calls.getFlags(actor) & 0x400) registrator.Release(id);
    return;
  }
  const uint16_t before = id;
  if (registrator.Take(id, IsMapOrigin(entity))) {
    Core::eLogMessage(Core::eLogMessage::Exception)
        << "Remap actor_id " << Entity::GetDebugName(entity) << "to " << static_cast<int32_t>(id);
  }
  if (id != before) calls.setId(actor, id);
  tables.actors[id] = actor;
  ++tables.actorsVersion;
}

}  // namespace

void RegisterActor(eActor* actor, bool add) {
  if (!actor) return;
  RegisterActorOf(ActorCalls().toEntity(actor), actor, add);
}

void RegisterEntity(eEntity* entity, bool add) {
  if (!entity) return;
  eRegistryTables& tables = RegistryTables();
  if (entity->GetKind() & eEntity::KindActor) {
    if (eActor* actor = ActorCalls().fromEntity(entity)) RegisterActorOf(entity, actor, add);
  }
  if (IsSceneListed(entity)) UpdateBoneFlagList(entity, add);
  eGameEntity* game = (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
  eEntityRegistrator& registrator = EntityRegistrator();
  if (!add) {
    if (entity->HasState(eEntity::StateQuantListed)) {
      if (const auto& remove = Links().removeFromQuantList) remove(entity);
    }
    if (game) {
      // A game entity not registered under its identifier (taken out twice)
      // owns nothing to give back: the identifier may be another's by now.
      const auto found = tables.entities.find(entity->GetId());
      if (found == tables.entities.end() || found->second != game) return;
      tables.entities.erase(found);
    }
    registrator.Release(entity->GetId());
    return;
  }
  uint16_t id = entity->GetId();
  if (registrator.Take(id, IsMapOrigin(entity))) {
    Core::eLogMessage(Core::eLogMessage::Exception)
        << "Remap entity_id " << Entity::GetDebugName(entity) << "to " << Core::IntToString(id, true);
  }
  entity->SetId(id);
  if (game) tables.entities[id] = game;
  if (const auto& append = Links().appendEntity) append(entity);
}

eGameEntity* FindEntity(uint16_t id) {
  const eRegistryTables& tables = RegistryTables();
  const auto found = tables.entities.find(id);
  return found == tables.entities.end() ? nullptr : found->second;
}

eActor* FindActor(uint16_t id) {
  const eRegistryTables& tables = RegistryTables();
  const auto found = tables.actors.find(id);
  return found == tables.actors.end() ? nullptr : found->second;
}

const std::map<uint16_t, eActor*>& GetActorMap() { return RegistryTables().actors; }

uint64_t GetActorMapVersion() { return RegistryTables().actorsVersion; }

void RemapEntityId(uint16_t& id) { id = EntityRegistrator().Remap(id); }

void RemapActorId(uint16_t& id) { id = ActorRegistrator().Remap(id); }

void ClearIdRemaps() {
  EntityRegistrator().ClearRemaps();
  ActorRegistrator().ClearRemaps();
}

void UpdateBoneFlagList(eEntity* entity, bool add) {
  std::vector<eEntity*>& list = RegistryTables().boneFlagList;
  if (add) {
    list.push_back(entity);
  } else {
    list.erase(std::remove(list.begin(), list.end(), entity), list.end());
  }
}

const std::vector<eEntity*>& GetBoneFlagList() { return RegistryTables().boneFlagList; }

namespace {

// The entities register through the scene when they are spawned and find
// the entities that saved links name, with the identifiers of the file being
// read remapped (boarders' places, target points and slicers name entities
// by identifier); the views find the actors that own effects, with the
// identifiers of their files remapped.
uint16_t RemappedEntityId(uint16_t id) {
  RemapEntityId(id);
  return id;
}

const Core::tBinding g_registerEntity(Entity::SceneCalls().registerEntity,
                                      [](eEntity* entity, bool add) { RegisterEntity(entity, add); });
const Core::tBinding g_findEntity(Entity::SceneCalls().findEntity,
                                  [](uint16_t id) -> eEntity* { return FindEntity(id); });
const Core::tBinding g_remapEntityId(Entity::SceneCalls().remapEntityId, &RemappedEntityId);
const Core::tBinding g_remapPlacedEntityId(Entity::PlacementSceneCalls().remapEntityId, &RemappedEntityId);
const Core::tBinding g_findActor(View::SceneCalls().findActor, [](int32_t id) {
  return id < 0 || id > 0xFFFF ? nullptr : FindActor(static_cast<uint16_t>(id));
});
const Core::tBinding g_remapActorId(View::SceneCalls().remapActorId, [](int32_t id) {
  if (id < 0 || id > 0xFFFF) return id;
  uint16_t value = static_cast<uint16_t>(id);
  RemapActorId(value);
  return static_cast<int32_t>(value);
});

}  // namespace

}  // namespace Scene
