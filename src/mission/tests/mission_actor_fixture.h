// What the tests of zones, waypoints and routes share: a world set up for
// each test (the identifier registries live, a territory without terrain so
// every height is 0) and torn down after it, with actors as the scene sees
// them: game entities that are actors, known through the actors' calls, with
// their mission id and tags.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/eventable.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "math/mat34.h"
#include "mission/helpers.h"
#include "platform/counted_ref.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"
#include "scene/scene_links.h"
#include "scene/terrain/territory.h"

namespace MissionTests {

// An actor as the scene sees one: opaque, known through the actors' calls.
struct eActorRecord {
  eEntity* entity = nullptr;
  uint16_t id = 0;
};

inline eActor* AsActor(eActorRecord& record) { return reinterpret_cast<eActor*>(&record); }
inline eActorRecord& RecordOf(const eActor* actor) {
  return *reinterpret_cast<eActorRecord*>(const_cast<eActor*>(actor));
}

// A game entity that is an actor.
class eActorEntity : public eGameEntity {
 public:
  eActorEntity() { SetKind(KindGameEntity | KindActor); }
  eActor* AsActor() { return MissionTests::AsActor(record); }
  eActorRecord record;
};

inline void SendSceneEvent(int id, intptr_t param = 0) {
  eEvent event;
  event.id = id;
  event.param = param;
  eEvent::Send(event);
}

class eMissionWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    Scene::eActorCalls& calls = Scene::ActorCalls();
    calls.fromEntity.Bind([](eEntity* entity) -> eActor* {
      auto* actor = dynamic_cast<eActorEntity*>(entity);
      return actor ? actor->AsActor() : nullptr;
    });
    calls.toEntity.Bind([](eActor* actor) { return RecordOf(actor).entity; });
    calls.getId.Bind([](const eActor* actor) { return RecordOf(actor).id; });
    calls.setId.Bind([](eActor* actor, uint16_t id) { RecordOf(actor).id = id; });
    Scene::Links().appendEntity = [](eEntity*) {};
    Scene::Links().removeFromQuantList = [](eEntity*) {};
    SendSceneEvent(Scene::kEventWorldSetup);
    Scene::CreateTerritory();
    Core::GetQuantControl().SetTime(0);
    Core::g_CurrentRandom = &random_;
  }
  void TearDown() override {
    Core::g_CurrentRandom = &Core::g_InterfaceRandom;
    SendSceneEvent(Helper::kEventDestroying);
    for (const tRef<eGameEntity>& entity : entities_) {
      if (dynamic_cast<eActorEntity*>(entity.Get()) != nullptr) Scene::RegisterEntity(entity.Get(), false);
      if (!entity->GetLinker().IsSharedEmpty()) entity->GetLinker().SetLink(nullptr, Entity::eLinker::LinkNone);
    }
    entities_.clear();
    Scene::ReleaseTerritory();
    SendSceneEvent(Scene::kEventWorldDestroyed);
    Scene::Links() = Scene::eSceneLinks{};
    Scene::eActorCalls& calls = Scene::ActorCalls();
    for (Core::eServiceBase* call :
         std::initializer_list<Core::eServiceBase*>{&calls.fromEntity, &calls.toEntity, &calls.getId, &calls.setId}) {
      call->Unbind();
    }
    Core::GetQuantControl().SetTime(0);
  }

  // A game entity at (x, y); its ground circle has the radius of a plain
  // game entity, 10.
  template <class T = eGameEntity>
  T* Place(T* entity, float x, float y) {
    entities_.emplace_back(entity, kAdoptRef);
    entity->SetState(eEntity::StatePrototype, false);
    entity->SetLayer(2);
    entity->SetDescName("unit");
    Mat34 world = Mat34::Identity;
    world.T = Vec3(x, y, 0.0f);
    entity->MoveOwner(world);
    return entity;
  }
  eGameEntity* Thing(float x, float y) { return Place(new eGameEntity(), x, y); }
  // A registered actor with the mission id.
  eActorEntity* Unit(uint16_t mid, float x = 0.0f, float y = 0.0f) {
    eActorEntity* actor = Place(new eActorEntity(), x, y);
    actor->record.entity = actor;
    actor->record.id = mid;
    Scene::RegisterEntity(actor, true);
    return actor;
  }

  eRandom random_;
  std::vector<tRef<eGameEntity>> entities_;
};

}  // namespace MissionTests
