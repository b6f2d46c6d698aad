// The actor's per-quant update: the order of its parts, what an inactive or
// shut-down actor runs, and an actor that one of its parts deactivates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/tests/actor_test_orders.h"
#include "actor/tests/fake_world.h"
#include "items/weapons/weaponry.h"
#include "testsupport/io/text_data.h"

namespace ActorQuantTests {

namespace {

using ActorTests::eFakeWorld;

// Filter entries such as "eActor::" take in a whole class, so a newly journalled call of that
// class also turns up in the step lists the tests compare.
std::vector<std::string> Steps(const eFakeWorld& world) {
  return world.Journal({"Actor::eChassis::ResetQuant", "Actor::eChassis::NextQuant", "Actor::eChassis::PostQuant",
                        "Actor::eSensor::Update", "eActor::", "Actor::eBrain::", "Actor::eWeaponry::Update",
                        "eGameEntity::NextQuant", "Actor::eFsm::"});
}

// How often the journal holds exactly the entry.
size_t Count(const eFakeWorld& world, const char* entry) {
  // The journal's filter can return more than the exact entry: asking for "Actor::eBrain::Update"
  // also brings "Actor::eBrain::UpdateStateOrder". The comparison drops those, or the expected 1
  // would be 2.
  size_t count = 0;
  for (const std::string& kept : world.Journal({entry})) count += kept == entry;
  return count;
}

class ActorQuant : public testing::Test {
 protected:
  void SetUp() override {
    actor_ = world_.NewActor();
    chassis_ = world_.GiveChassis(*actor_);
    sensor_ = world_.GiveSensor(*actor_);
    // A weaponry with one (empty) weapon place.
    Entity::eExtender* weaponry = actor_->GetOrCreateExtender(eTag("weaponry"));
    IoTests::eTextReader places("{Place \"gun\"}");
    weaponry->Load(*places);
    ASSERT_TRUE(actor_->HasWeaponPlaces());
    // The order keeps answering Running because its done flag stays false, so the queue is never
    // emptied and its recorded phases show whether the brain stepped it.
    order_ = ActorTests::Wait();
    ASSERT_TRUE(actor_->AddOrder(order_, Order::eOrderFlags(Order::eOrderFlags::Queue)));
    // Cleared last, so that calls made while the actor was put together don't count as steps of a
    // quant.
    world_.ClearJournal();
  }
  void TearDown() override { actor_->GetBrain()->Reset(Actor::eBrain::ResetQueue); }

  // Declared before the references, so it is destroyed after them and the actor's parts can still
  // reach their world while they are released.
  eFakeWorld world_;
  tRef<eActor> actor_;
  tRef<ActorTests::eScriptedChassis> chassis_;
  tRef<ActorTests::eFakeSensor> sensor_;
  tRef<ActorTests::eWaitOrder> order_;
};

TEST_F(ActorQuant, AnActiveActorRunsItsPartsInTheirOrder) {
  sensor_->think = true;
  actor_->NextQuant();
  EXPECT_EQ(Steps(world_), (std::vector<std::string>{"Actor::eChassis::ResetQuant", "eActor::RefreshVisibility",
                                                     "Actor::eChassis::NextQuant", "Actor::eSensor::Update",
                                                     "Actor::eBrain::Update", "Actor::eBrain::UpdateStateOrder",
                                                     "Actor::eWeaponry::Update", "eGameEntity::NextQuant",
                                                     "Actor::eChassis::PostQuant"}));
  // One entry, phase 0: the brain stepped the queued order once in this quant.
  EXPECT_EQ(order_->phases, std::vector<int32_t>{0});
  // Next quant: the visibility is not due and the sensor does not ask; a
  // requested update runs the pass all the same.
  sensor_->think = false;
  world_.ClearJournal();
  world_.Advance(50);
  // The request is the sole reason left for a brain pass. The pass must use it up, which the next
  // quant proves by running none.
  actor_->GetBrain()->SetStatus(Actor::eBrain::StatusUpdateRequested, true);
  actor_->NextQuant();
  EXPECT_EQ(world_.Journal({"eActor::RefreshVisibility"}).size(), 0u);
  EXPECT_EQ(Count(world_, "Actor::eBrain::Update"), 1u);
  EXPECT_FALSE(actor_->GetBrain()->HasStatus(Actor::eBrain::StatusUpdateRequested));
  world_.ClearJournal();
  actor_->NextQuant();
  EXPECT_EQ(Count(world_, "Actor::eBrain::Update"), 0u);
}

TEST_F(ActorQuant, AnInactiveOrShutDownActorRunsOnlyTheChassisReset) {
  // Each state is taken back before the next is set, so the two are tested apart.
  for (const uint32_t state : {eEntity::StateHidden, eEntity::StateShutDown}) {
    actor_->SetState(state, true);
    world_.ClearJournal();
    actor_->NextQuant();
    EXPECT_EQ(Steps(world_), std::vector<std::string>{"Actor::eChassis::ResetQuant"}) << state;
    actor_->SetState(state, false);
  }
  EXPECT_TRUE(order_->phases.empty());
}

TEST_F(ActorQuant, AnActorItsSensorDeactivatesSkipsTheGameEntitysUpdate) {
  // The hook runs inside the sensor's update, in the middle of the quant: the steps up to the
  // weaponry still follow, but the game entity's update and the chassis's PostQuant do not.
  sensor_->onUpdate = [this] { actor_->SetState(eEntity::StateHidden, true); };
  actor_->NextQuant();
  const std::vector<std::string> steps = Steps(world_);
  EXPECT_EQ(steps.back(), "Actor::eWeaponry::Update");
  EXPECT_EQ(world_.Journal({"eGameEntity::NextQuant", "Actor::eChassis::PostQuant"}).size(), 0u);
  actor_->SetState(eEntity::StateHidden, false);
}

TEST_F(ActorQuant, AnActorWithABrainNeedsQuantsUnlessItIsAVehicleThatCannotAct) {
  EXPECT_TRUE(actor_->IsQuantable());
  eTags tags;
  tags.AddName("vehicle");
  actor_->SetTags(tags);
  EXPECT_FALSE(actor_->IsQuantable());
  actor_->SetActorState(eActor::StateOperatable, true);
  EXPECT_TRUE(actor_->IsQuantable());
  // The actor made with false needs no quants by itself; a chassis that asks for them is enough to
  // make it quantable.
  const tRef<eActor> plain = world_.NewActor(false);
  EXPECT_FALSE(plain->IsQuantable());
  world_.GiveChassis(*plain)->needsQuants = true;
  EXPECT_TRUE(plain->IsQuantable());
}

}  // namespace

}  // namespace ActorQuantTests
