// The identifier registries: identifiers from files kept unless taken, a
// taken one remapped within its half and followed by the references read
// after it until the file has been read, fresh identifiers in the right half
// and never "none", a full half a fatal error, the hold on a released entity
// identifier, and the tables the lookups answer from.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "core/eventable.h"
#include "core/quant_control.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"
#include "scene/scene_links.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "view/services.h"

namespace {

void SendEvent(int id, intptr_t param = 0) {
  eEvent event;
  event.id = id;
  event.param = param;
  eEvent::Send(event);
}

// An actor as the scene sees one: opaque, known through the actors' calls.
struct eActorRecord {
  eEntity* entity = nullptr;
  uint16_t id = 0;
  uint32_t flags = 0;
};

eActor* AsActor(eActorRecord& record) { return reinterpret_cast<eActor*>(&record); }
eActorRecord& RecordOf(const eActor* actor) { return *reinterpret_cast<eActorRecord*>(const_cast<eActor*>(actor)); }

// A game entity that is an actor.
class eActorEntity : public eGameEntity {
 public:
  eActorEntity() { SetKind(KindGameEntity | KindActor); }
  eActorRecord record;
};

// A world set up for each test and destroyed after it, the actors' calls
// bound to the records, and the scene's entity list kept here.
class IdRegistries : public ::testing::Test {
 protected:
  void SetUp() override {
    Scene::eActorCalls& calls = Scene::ActorCalls();
    calls.fromEntity.Bind([](eEntity* entity) -> eActor* {
      auto* actor = dynamic_cast<eActorEntity*>(entity);
      return actor ? AsActor(actor->record) : nullptr;
    });
    calls.toEntity.Bind([](eActor* actor) { return RecordOf(actor).entity; });
    calls.getId.Bind([](const eActor* actor) { return RecordOf(actor).id; });
    calls.setId.Bind([](eActor* actor, uint16_t id) { RecordOf(actor).id = id; });
    calls.getFlags.Bind([](const eActor* actor) { return RecordOf(actor).flags; });
    Scene::Links().appendEntity = [this](eEntity* entity) { listed_.push_back(entity); };
    Scene::Links().removeFromQuantList = [this](eEntity* entity) { unquanted_.push_back(entity); };
    SendEvent(Scene::kEventWorldSetup);
  }
  void TearDown() override {
    SendEvent(Scene::kEventWorldDestroyed);
    Scene::Links() = Scene::eSceneLinks{};
    Scene::eActorCalls& calls = Scene::ActorCalls();
    for (Core::eServiceBase* call : std::initializer_list<Core::eServiceBase*>{
             &calls.fromEntity, &calls.toEntity, &calls.getId, &calls.setId, &calls.getFlags}) {
      call->Unbind();
    }
  }

  // A game entity of the layer (1 map, 2 mission) with the identifier.
  eGameEntity* Entity(int layer, uint16_t id, const char* name = "crate") {
    entities_.emplace_back(new eGameEntity(), kAdoptRef);
    eGameEntity* entity = entities_.back().Get();
    entity->SetState(eEntity::StatePrototype, false);
    entity->SetLayer(layer);
    entity->SetId(id);
    entity->SetDescName(name);
    return entity;
  }
  eActorEntity* Actor(int layer, uint16_t actorId) {
    auto* entity = new eActorEntity();
    entities_.emplace_back(entity, kAdoptRef);
    entity->SetState(eEntity::StatePrototype, false);
    entity->SetLayer(layer);
    entity->SetDescName("soldier");
    entity->record.entity = entity;
    entity->record.id = actorId;
    return entity;
  }

  std::vector<tRef<eGameEntity>> entities_;
  std::vector<eEntity*> listed_;
  std::vector<eEntity*> unquanted_;
};

TEST_F(IdRegistries, ATakenIdentifierFromTheMapIsRemappedUntilTheMapHasBeenRead) {
  const CoreTests::eFreshLog log;
  eGameEntity* first = Entity(1, 5);
  eGameEntity* second = Entity(1, 5, "barrel");
  Scene::RegisterEntity(first, true);
  Scene::RegisterEntity(second, true);
  EXPECT_EQ(first->GetId(), 5);
  const uint16_t remapped = second->GetId();
  EXPECT_NE(remapped, 5);
  EXPECT_LT(remapped, 32768) << "stays in the map's half";
  EXPECT_EQ(listed_, (std::vector<eEntity*>{first, second}));
  EXPECT_EQ(Scene::FindEntity(5), first);
  EXPECT_EQ(Scene::FindEntity(remapped), second);

  const std::string content = log.Content();
  char expected[64];
  std::snprintf(expected, sizeof expected, "Remap entity_id barrel{0x5}to 0x%x", remapped);
  EXPECT_NE(content.find(expected), std::string::npos) << content;
  EXPECT_EQ(content.find("Remap entity_id"), content.rfind("Remap entity_id")) << "one line";

  // A link read later in the same file follows the entity; the other half
  // and identifiers without a remap are left alone.
  for (int param : {0, 1}) {
    uint16_t id = 5;
    Scene::RemapEntityId(id);
    EXPECT_EQ(id, remapped) << "before event 1040 (" << param << ")";
    // What the entities read by identifier (slicers, target points and
    // boarders' places) follows too.
    EXPECT_EQ(Entity::SceneCalls().remapEntityId(5), remapped);
    EXPECT_EQ(Entity::PlacementSceneCalls().remapEntityId(5), remapped);
    SendEvent(Scene::kEventMissionRead, 1);
    SendEvent(Scene::kEventMapRead, param);
  }
  uint16_t id = 5;
  Scene::RemapEntityId(id);
  EXPECT_EQ(id, 5) << "the mission means the entity that owns 5";
  EXPECT_EQ(Entity::PlacementSceneCalls().remapEntityId(5), 5);
  EXPECT_EQ(Scene::FindEntity(9), nullptr);
}

TEST_F(IdRegistries, FreshIdentifiersComeFromTheHalfOfTheirOrigin) {
  // Entities: the map's half below 32768, the others above.
  eGameEntity* map = Entity(1, eEntity::kNoId);
  eGameEntity* mission = Entity(2, eEntity::kNoId);
  eGameEntity* game = Entity(0, eEntity::kNoId);
  for (eGameEntity* entity : {map, mission, game}) Scene::RegisterEntity(entity, true);
  EXPECT_EQ(map->GetId(), 0);
  EXPECT_EQ(mission->GetId(), 32768);
  EXPECT_EQ(game->GetId(), 32769);

  // Actors: mission actors from 1, map actors from 10001; a file's
  // identifier is kept, one in the wrong place or taken is replaced.
  std::vector<eActorEntity*> actors;
  for (int layer : {2, 2, 1, 1}) actors.push_back(Actor(layer, 0));
  actors.push_back(Actor(2, 700));
  actors.push_back(Actor(1, 700));    // taken: remapped in the mission's half
  actors.push_back(Actor(1, 25000));  // beyond the map's half
  for (eActorEntity* actor : actors) Scene::RegisterEntity(actor, true);
  std::vector<uint16_t> ids;
  for (eActorEntity* actor : actors) ids.push_back(actor->record.id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 10001, 10002, 700, 3, 10003}));
  EXPECT_EQ(Scene::FindActor(700), AsActor(actors[4]->record));
  EXPECT_EQ(Scene::GetActorMap().size(), actors.size());
  EXPECT_EQ(View::SceneCalls().findActor(10002), AsActor(actors[3]->record));
  EXPECT_EQ(View::SceneCalls().remapActorId(700), 3);
  EXPECT_EQ(View::SceneCalls().remapActorId(25000), 10003);
  EXPECT_EQ(View::SceneCalls().remapActorId(701), 701);

  // An actor freed with bit 10 gives its identifier back at once; without
  // it the identifier stays taken.
  actors[0]->record.flags = 0x400;
  Scene::RegisterEntity(actors[0], false);
  Scene::RegisterEntity(actors[1], false);
  EXPECT_EQ(Scene::FindActor(1), nullptr);
  eActorEntity* next = Actor(2, 0);
  eActorEntity* after = Actor(2, 0);
  Scene::RegisterEntity(next, true);
  Scene::RegisterEntity(after, true);
  EXPECT_EQ(next->record.id, 1);
  EXPECT_EQ(after->record.id, 4);

  // Taken out again, the first actor takes nothing from the one that holds
  // its identifier now.
  Scene::RegisterEntity(actors[0], false);
  EXPECT_EQ(Scene::FindActor(1), AsActor(next->record));
  eActorEntity* last = Actor(2, 0);
  Scene::RegisterEntity(last, true);
  EXPECT_EQ(last->record.id, 5);
}

TEST_F(IdRegistries, AFullHalfIsFatalAndNoneIsNeverHandedOut) {
  // Actors: 9998 identifiers per half, neither 0 nor 10000.
  std::set<int> actorIds;
  Scene::eActorRegistrator& actors = Scene::ActorRegistrator();
  for (bool map : {false, true}) {
    for (int i = 0; i < 9998; ++i) {
      uint16_t id = 0;
      actors.Take(id, map);
      actorIds.insert(id);
    }
  }
  EXPECT_EQ(actorIds.size(), 2u * 9998);
  EXPECT_EQ(*actorIds.begin(), 1);
  EXPECT_EQ(*actorIds.rbegin(), 19998);
  EXPECT_FALSE(actorIds.count(10000));

  // Entities: the other half ends with 65534, then the fatal error.
  Scene::eEntityRegistrator& entities = Scene::EntityRegistrator();
  uint16_t last = 0;
  for (int i = 0; i < 32767; ++i) {
    uint16_t id = eEntity::kNoId;
    entities.Take(id, false);
    last = id;
  }
  EXPECT_EQ(last, 65534);
  const std::string message = CoreTests::FatalMessage([&] {
    uint16_t id = eEntity::kNoId;
    entities.Take(id, false);
  });
  EXPECT_EQ(message, "No free entity_id left between 32768 and 65535");
}

TEST_F(IdRegistries, AReleasedEntityIdentifierRestsWhileOthersAreFree) {
  std::vector<eGameEntity*> made;
  for (int i = 0; i < 40; ++i) {
    made.push_back(Entity(2, eEntity::kNoId));
    Scene::RegisterEntity(made.back(), true);
  }
  made[3]->SetState(eEntity::StateQuantListed, true);
  Scene::RegisterEntity(made[3], false);
  EXPECT_EQ(unquanted_, (std::vector<eEntity*>{made[3]}));
  EXPECT_EQ(Scene::FindEntity(32771), nullptr);

  // The freed 32771 holds the lower half of the space, whose parts still
  // have free identifiers: the upper half gives the newcomers theirs.
  eGameEntity* newcomer = Entity(2, eEntity::kNoId);
  Scene::RegisterEntity(newcomer, true);
  EXPECT_EQ(newcomer->GetId(), 49152);

  for (int i = 0; i < 59999; ++i) SendEvent(eQuantControl::kEventAfterQuant);
  eGameEntity* early = Entity(2, eEntity::kNoId);
  Scene::RegisterEntity(early, true);
  EXPECT_EQ(early->GetId(), 49153);
  SendEvent(eQuantControl::kEventAfterQuant);
  eGameEntity* late = Entity(2, eEntity::kNoId);
  Scene::RegisterEntity(late, true);
  EXPECT_EQ(late->GetId(), 32771) << "the hold has run out";
}

TEST_F(IdRegistries, AnEntityTakenOutTwiceLeavesTheIdentifierOfItsSuccessorTaken) {
  eGameEntity* first = Entity(1, 5);
  Scene::RegisterEntity(first, true);
  Scene::RegisterEntity(first, false);
  eGameEntity* successor = Entity(1, 5, "barrel");
  Scene::RegisterEntity(successor, true);
  ASSERT_EQ(successor->GetId(), 5);

  Scene::RegisterEntity(first, false);
  EXPECT_EQ(Scene::FindEntity(5), successor);
  eGameEntity* third = Entity(1, 5, "crate");
  Scene::RegisterEntity(third, true);
  EXPECT_NE(third->GetId(), 5) << "two entities share one identifier";
}

TEST_F(IdRegistries, SceneListedEntitiesJoinAndLeaveTheBoneFlagList) {
  eGameEntity* listed = Entity(1, eEntity::kNoId);
  listed->GetOrCreateSkeleton().SetFlag(eBone::FlagSceneListed, true);
  eGameEntity* plain = Entity(1, eEntity::kNoId);
  plain->GetOrCreateSkeleton();
  Scene::RegisterEntity(listed, true);
  Scene::RegisterEntity(plain, true);
  Scene::UpdateBoneFlagList(listed, true);
  EXPECT_EQ(Scene::GetBoneFlagList(), (std::vector<eEntity*>{listed, listed}));
  Scene::RegisterEntity(listed, false);
  EXPECT_TRUE(Scene::GetBoneFlagList().empty()) << "every occurrence goes";

  // The entities' own calls reach the registry.
  eGameEntity* spawned = Entity(2, eEntity::kNoId);
  Entity::SceneCalls().registerEntity(spawned, true);
  EXPECT_EQ(Entity::SceneCalls().findEntity(spawned->GetId()), spawned);
}

TEST_F(IdRegistries, TheWorldsEndForgetsEverything) {
  eGameEntity* entity = Entity(1, 5);
  eActorEntity* actor = Actor(2, 4);
  Scene::RegisterEntity(entity, true);
  Scene::RegisterEntity(actor, true);
  SendEvent(Scene::kEventWorldDestroyed);
  EXPECT_EQ(Scene::FindEntity(5), nullptr);
  EXPECT_EQ(Scene::FindActor(4), nullptr);
  EXPECT_FALSE(Scene::EntityRegistrator().HasAllocators());
  // Without a world identifiers are left as they are.
  eGameEntity* outside = Entity(1, eEntity::kNoId);
  Scene::RegisterEntity(outside, true);
  EXPECT_EQ(outside->GetId(), eEntity::kNoId);
  SendEvent(Scene::kEventWorldSetup);
  Scene::RegisterEntity(Entity(1, 5), true);
  EXPECT_EQ(Scene::FindEntity(5)->GetId(), 5) << "a new world starts empty";
}

}  // namespace
