// What the tests of places and boarding share: a game entity class that
// keeps the events it hears ("place_test_entity", and "place_test_actor"
// with the actor bit), a scene that keeps what it spawns and finds it by id
// (actors by their entity id too), and the placement service groups put
// back when a test ends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bone/skeleton.h"
#include "core/service.h"
#include "entity/class_registry.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placement_services.h"
#include "entity/placement/placer.h"
#include "entity/spawn.h"
#include "entity/tests/entity_test_support.h"
#include "testsupport/core/log_capture.h"

namespace EntityTests {

class ePlaceTestEntity : public eGameEntity {
 public:
  explicit ePlaceTestEntity(bool actor = false) : actor_(actor) {
    if (actor) SetKind(KindGameEntity | KindActor);
  }
  void HandleEvent(eEntityEvent& event) override {
    events.push_back(event.kind);
    eGameEntity::HandleEvent(event);
  }
  tRef<eResource> New() const override { return tRef<eResource>(new ePlaceTestEntity(actor_), kAdoptRef); }
  size_t Count(int32_t kind) const { return static_cast<size_t>(std::count(events.begin(), events.end(), kind)); }

  std::vector<int32_t> events;

 private:
  bool actor_;
};

// Descriptions, a scene that keeps its entities, and the rest of the game
// entities' neighbours.
class PlacementTest : public DescriptionTest {
 protected:
  PlacementTest() {
    for (Core::eServiceGroup* group : std::initializer_list<Core::eServiceGroup*>{
             &Entity::CrewCalls(), &Entity::OrderCalls(), &Entity::ChassisCalls(), &Entity::BoardingPathCalls(),
             &Entity::CoverCalls(), &Entity::InventoryCalls(), &Entity::BoardingRulesCalls(),
             &Entity::PlacementSceneCalls(), &Entity::SelectionCalls(), &Entity::ActorCalls()}) {
      for (const Core::eServiceBase* service : group->Services()) {
        bound_.emplace_back(const_cast<Core::eServiceBase*>(service), service->BoundHandle());
      }
    }
    Entity::SceneCalls().registerEntity.Bind([this](eEntity* entity, bool) {
      kept_.emplace_back(entity);
      entity->SetId(static_cast<uint16_t>(kept_.size()));
    });
    Entity::SceneCalls().findEntity.Bind([this](uint16_t id) -> eEntity* {
      for (const tRef<eEntity>& entity : kept_) {
        if (entity->GetId() == id) return entity.Get();
      }
      return nullptr;
    });
    Entity::PlacementSceneCalls().findActor.Bind([](uint16_t id) -> eGameEntity* {
      eEntity* entity = Entity::SceneCalls().findEntity(id);
      return entity && (entity->GetKind() & eEntity::KindActor) ? static_cast<eGameEntity*>(entity) : nullptr;
    });
    Entity::CrewCalls().getActorId.Bind([](const eGameEntity* actor) { return actor->GetId(); });
  }
  // Every entry of these groups gets back what it had before the test: the
  // stand-in here, the owner's binding in a binary that links the owner.
  ~PlacementTest() override {
    for (const auto& [service, handle] : bound_) service->RestoreHandle(handle);
  }
  void TearDown() override {
    // Occupants and holders go before the descriptions do.
    for (const tRef<eEntity>& entity : kept_) entity->Shutdown();
    kept_.clear();
    DescriptionTest::TearDown();
  }

  // Spawned from its description at the position, kept by the scene.
  ePlaceTestEntity* Spawn(const std::string& name, const Vec3& at = Vec3::Zero) {
    CoreTests::eConsoleLines lines({"con_warnings", "con_errors"});
    tRef<eEntity> entity = Entity::eSpawn().SetName(name).SetPosition(at).Spawn();
    EXPECT_TRUE(entity) << name << testing::PrintToString(lines.Lines());
    return dynamic_cast<ePlaceTestEntity*>(entity.Get());
  }
  // A description file of the test class; `actor` gives the actor bit.
  void Describe(const std::string& name, const std::string& body, bool actor = false) {
    Write("entity/" + name + ".def",
          std::string("{") + (actor ? "place_test_actor " : "place_test_entity ") + body + "}");
  }
  using DescriptionTest::Describe;

  std::vector<tRef<eEntity>> kept_;
  std::vector<std::pair<Core::eServiceBase*, const void*>> bound_;
  eGameServices services_;
};

}  // namespace EntityTests
