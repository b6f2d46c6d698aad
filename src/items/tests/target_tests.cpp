// Targets against actors as the scene sees them: opaque records bound
// through the scene's actor calls, each over a game entity with a "head"
// volume, registered under an actor id.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "io/memory_stream.h"
#include "io/sdl_writer.h"
#include "items/delivery.h"
#include "items/targets/target.h"
#include "items/tests/items_test_support.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace {

// Stands in for an actor: the tests pass its address around as an eActor*, and the calls bound in
// SetUp cast it back to read entity and id. The entity pointer is a raw one and keeps nothing
// alive. The operable flag is what the isOperatable binding answers for this entity.
struct eTargetActor {
  eEntity* entity = nullptr;
  uint16_t id = 0;
  bool operable = true;
};

eActor* TargetActor(eTargetActor& record) { return reinterpret_cast<eActor*>(&record); }
// The const_cast lets one helper serve both getId, which receives a const actor, and setId, which
// writes the new id into the record.
eTargetActor& TargetRecord(const eActor* actor) { return *reinterpret_cast<eTargetActor*>(const_cast<eActor*>(actor)); }

void SendSceneEvent(int id) {
  eEvent event;
  event.id = id;
  eEvent::Send(event);
}

class Targets : public ItemsTests::StuffTest {
 protected:
  // The actor calls are bound before the world setup event goes out, so that a handler of the
  // event already finds them answered.
  void SetUp() override {
    StuffTest::SetUp();
    Scene::eActorCalls& calls = Scene::ActorCalls();
    calls.toEntity.Bind([](eActor* actor) { return TargetRecord(actor).entity; });
    calls.getId.Bind([](const eActor* actor) { return TargetRecord(actor).id; });
    calls.setId.Bind([](eActor* actor, uint16_t id) { TargetRecord(actor).id = id; });
    // Searches the records by entity pointer. An entity without a record counts as operable, so a
    // test sees a refusal only after it clears the flag of a record itself.
    Entity::ActorCalls().isOperatable.Bind([this](const eGameEntity* entity) {
      for (const eTargetActor& record : records_) {
        if (record.entity == entity) return record.operable;
      }
      return true;
    });
    SendSceneEvent(Scene::kEventWorldSetup);
  }
  // Mirrors SetUp: the world destroyed event goes out while the actor calls still answer, and only
  // then are they unbound.
  void TearDown() override {
    SendSceneEvent(Scene::kEventWorldDestroyed);
    Scene::eActorCalls& calls = Scene::ActorCalls();
    for (Core::eServiceBase* call :
         std::initializer_list<Core::eServiceBase*>{&calls.toEntity, &calls.getId, &calls.setId}) {
      call->Unbind();
    }
    // This binding captures the fixture. Left bound, it would read records_ after the fixture is
    // gone.
    Entity::ActorCalls().isOperatable.Unbind();
    StuffTest::TearDown();
  }

  // An actor at the position with a "head" volume 2 units above its origin,
  // of the layer (1 map, 2 mission).
  eActor* MakeActor(uint16_t id, const Vec3& position, int layer = 2) {
    tRef<eGameEntity> entity = MakeEntity(
        R"({game_entity {Skeleton {Bone "body" {Bone "head" {Position 0 0 2}}}}
            {Volume "head" {Bone "head"} {Box 1 1 1}}})");
    entity->MoveTo(&position, nullptr);
    entity->SetLayer(layer);
    // The record takes the wanted id first. The record must be in the deque before its address is
    // taken, since that address is the actor from here on.
    records_.push_back(eTargetActor{entity.Get(), id});
    eActor* actor = TargetActor(records_.back());
    // Registration can write another id into the record through setId, as happens to the second
    // actor 12 in the round trip test. Read the id back from the record instead of relying on the
    // argument.
    Scene::RegisterActor(actor, true);
    return actor;
  }
  // The downcast holds because MakeActor stores nothing but game entities in the records.
  static eGameEntity* EntityOf(eActor* actor) { return static_cast<eGameEntity*>(TargetRecord(actor).entity); }

  // A deque keeps the addresses of its elements when more are pushed at the end. A vector could
  // move them and leave earlier eActor pointers dangling.
  std::deque<eTargetActor> records_;
};

// Turns a vector into text with six decimals for each coordinate, so 1.5 becomes 1.500000.
// Comparisons hold to that precision, and a failure prints readable values.
std::string V(const Vec3& v) { return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z); }

std::string TargetText(const eTarget& target) {
  return IoTests::Written([&](eSDLWriter& writer) { target.Save(writer); });
}

std::string TargetBytes(const eTarget& target) {
  IO::eMemoryStream memory;
  target.SaveBinary(memory);
  // The length is passed along because the bytes contain zeros, at which a plain C string would
  // end.
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

TEST_F(Targets, TheTextFormRoundTripsThroughTheIdRemapAndANoneTargetWritesNothing) {
  eActor* actor = MakeActor(12, Vec3(10, 20, 0));
  eTarget none, entity, point;
  entity.SetEntity(actor, eTag("Head"));
  point.SetPoint(Vec3(1.5f, -2, 3));
  EXPECT_EQ(TargetText(none), "");
  // The name was set as "Head" and is written in lower case. The leading 1 is the entity kind and
  // 12 the actor id; a point starts with 2 and goes on with its coordinates.
  EXPECT_EQ(TargetText(entity), "1 12 \"head\"");
  EXPECT_EQ(TargetText(point), "2 1.5 -2 3");

  for (const eTarget* source : {&entity, &point}) {
    IoTests::eTextReader reader(TargetText(*source));
    eTarget loaded;
    loaded.Load(*reader);
    EXPECT_EQ(loaded.GetKind(), source->GetKind());
    EXPECT_EQ(loaded.GetActor(), source->GetActor());
    EXPECT_EQ(loaded.GetVolumeName(), source->GetVolumeName());
    EXPECT_EQ(TargetText(loaded), TargetText(*source));
  }
  // A map read later in the same load had to give its actor 12 another
  // identifier: the 12 of the file means that one now.
  eActor* remapped = MakeActor(12, Vec3(0, 0, 0), 1);
  // If the new actor had kept 12, the lookup below would find it without any remap and prove
  // nothing.
  ASSERT_NE(TargetRecord(remapped).id, 12);
  {
    IoTests::eTextReader reader(TargetText(entity));
    eTarget loaded;
    loaded.Load(*reader);
    // The saved target still points at the first actor, yet its text now resolves to the second
    // one: the load goes through the remap before it looks up the id.
    EXPECT_EQ(loaded.GetActor(), remapped);
  }
  // The point of an entity target is not read: it stays where the owner
  // put it.
  IoTests::eTextReader reader(TargetText(entity));
  eTarget loaded;
  loaded.Load(*reader);
  EXPECT_EQ(V(loaded.GetPoint()), V(Vec3(0, 0, 0)));
  // A token that is no number leaves the target as it was.
  IoTests::eTextReader word("}");
  point.Load(*word);
  EXPECT_EQ(point.GetKind(), eTarget::kPoint);
}

TEST_F(Targets, AnActorLostOnLoadGivesANoneTargetWithAWarning) {
  const CoreTests::eWarnings warnings;
  // No actor 77 is registered in this test, so the text is well formed but its id finds nobody.
  IoTests::eTextReader reader("1 77 \"head\"");
  eTarget target;
  target.Load(*reader);
  EXPECT_EQ(target.GetKind(), eTarget::kNone);
  EXPECT_EQ(target.GetActor(), nullptr);
  EXPECT_EQ(target.GetVolumeName(), eTag());
  EXPECT_EQ(TargetText(target), "");
  // Four bytes of kind and three floats of four bytes make 16, the same as for a target that was
  // never set.
  EXPECT_EQ(TargetBytes(target), std::string(16, '\0'));
  EXPECT_EQ(warnings.Count("target actor 77 lost on load"), 1u);
}

TEST_F(Targets, TheBinaryFormOfTheThreeKindsIsGolden) {
  eActor* actor = MakeActor(0x1234, Vec3(0, 0, 0));
  eTarget none, entity, point;
  entity.SetEntity(actor, eTag());
  point.SetPoint(Vec3(1, -2, 0.5f));
  EXPECT_EQ(TargetBytes(none), std::string(16, '\0'));
  // The kind takes four bytes, low byte first, and the id two, so 0x1234 is stored as 34 12. The
  // explicit 6 keeps the zeros inside the literal.
  EXPECT_EQ(TargetBytes(entity), std::string("\x01\x00\x00\x00\x34\x12", 6));
  // Floats follow the kind, low byte first: 1 is 3f800000, -2 is c0000000 and 0.5 is 3f000000.
  EXPECT_EQ(TargetBytes(point), std::string("\x02\x00\x00\x00"
                                            "\x00\x00\x80\x3f"
                                            "\x00\x00\x00\xc0"
                                            "\x00\x00\x00\x3f",
                                            16));
}

TEST_F(Targets, AnActorsNotificationsDropTheTargetAndKeepItsLastPosition) {
  eActor* actor = MakeActor(3, Vec3(5, 6, 0));
  eGameEntity* entity = EntityOf(actor);
  eTarget target;
  eOperationTarget order;
  target.SetEntity(actor, eTag("head"));
  order.SetEntity(actor, eTag());
  // Each target subscribes to the entity on its own, which gives two.
  EXPECT_EQ(Entity::Delivery::SenderOf(entity).Count(), 2u);
  const Vec3 moved(8, 9, 0);  // entities stand on the ground
  entity->MoveTo(&moved, nullptr);
  EXPECT_EQ(V(target.GetPosition()), V(moved)) << "an entity target follows its actor";
  EXPECT_EQ(V(target.GetPoint()), V(Vec3(5, 6, 0))) << "the point is where it was set";

  // A death (bit 1): the target lets go, the order keeps its actor.
  Entity::Delivery::Notify(entity, 1);
  EXPECT_EQ(target.GetKind(), eTarget::kNone);
  // After the drop the position comes from what the target kept, 8 9 0, and no longer from the
  // point it was set with, 5 6 0.
  EXPECT_EQ(V(target.GetPosition()), V(moved));
  EXPECT_TRUE(target.IsDestroyed());
  EXPECT_EQ(order.GetKind(), eTarget::kEntity);
  EXPECT_EQ(order.GetActor(), actor);
  // Hidden (bits 1 and 2): the order lets go as well.
  Entity::Delivery::Notify(entity, 3);
  EXPECT_EQ(order.GetKind(), eTarget::kNone);
  EXPECT_EQ(V(order.GetPosition()), V(moved));
  EXPECT_EQ(Entity::Delivery::SenderOf(entity).Count(), 0u);
}

TEST_F(Targets, AssignDropsAnUnresolvedVolumeAndTheAimPointIsTheVolumesCentre) {
  eActor* actor = MakeActor(4, Vec3(100, 0, 0));
  eGameEntity* entity = EntityOf(actor);
  eTarget head, wrong, copy;
  head.SetEntity(actor, eTag("head"));
  ASSERT_NE(head.GetVolume(), nullptr);
  const Vec3 centre = head.GetAimPoint();
  EXPECT_EQ(V(centre), V(head.GetVolume()->world.T));
  EXPECT_NE(V(centre), V(entity->GetPosition())) << "the head stands above the origin";
  EXPECT_FALSE(head.IsDestroyed());

  wrong.SetEntity(actor, eTag("wing"));
  EXPECT_EQ(wrong.GetVolume(), nullptr);
  EXPECT_EQ(V(wrong.GetAimPoint()), V(entity->GetPosition())) << "no such volume: the actor's position";
  // Takes the target from entity to point and back before it is copied, so the copy is made from
  // one that has changed its kind.
  wrong.SetPoint(Vec3(1, 1, 1));
  wrong.SetEntity(actor, eTag("wing"));
  copy.Assign(wrong);
  EXPECT_EQ(copy.GetKind(), eTarget::kEntity);
  EXPECT_EQ(copy.GetVolumeName(), eTag()) << "an unresolved name is not copied";
  EXPECT_EQ(V(copy.GetPoint()), V(wrong.GetPoint()));

  copy = head;
  EXPECT_EQ(copy.GetVolumeName(), eTag("head"));
  // Only targets that now hold the actor may count. A subscription left behind by the switch of
  // "wrong" to a point and back could push this above 3.
  EXPECT_EQ(Entity::Delivery::SenderOf(entity).Count(), 3u) << "head, wrong and the copy";

  // A null actor clears the target whatever volume name comes with it, and a target of no kind
  // counts as destroyed, while a point does not.
  copy.SetEntity(nullptr, eTag("head"));
  EXPECT_EQ(copy.GetKind(), eTarget::kNone);
  EXPECT_TRUE(copy.IsDestroyed());
  copy.SetPoint(Vec3(0, 0, 0));
  EXPECT_FALSE(copy.IsDestroyed());
  // Only the flag changes and no notification is sent, so IsDestroyed has to ask the isOperatable
  // binding at the time of the call.
  TargetRecord(actor).operable = false;
  EXPECT_TRUE(head.IsDestroyed()) << "an actor that cannot be operated";
}

TEST_F(Targets, ATargetDestroyedBeforeItsActorUnsubscribes) {
  eActor* actor = MakeActor(5, Vec3(0, 0, 0));
  eGameEntity* entity = EntityOf(actor);
  {
    eTarget target;
    target.SetEntity(actor, eTag());
    eOperationTarget order;
    order.SetEntity(actor, eTag());
  }
  // Both destructors have run at the end of the inner scope, and each had to remove its own
  // subscription.
  EXPECT_EQ(Entity::Delivery::SenderOf(entity).Count(), 0u);
  // Sets bits 1, 2 and 4 together, so a subscription left to either dead target would be called
  // here.
  Entity::Delivery::Notify(entity, 7);  // nobody left to call
}

}  // namespace
