// The actor's fields and player, its empty parts, and who may give it
// orders.
#include <gtest/gtest.h>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/tests/actor_test_orders.h"
#include "actor/tests/fake_world.h"
#include "actor/vitality.h"
#include "entity/game_entity/linker.h"
#include "testsupport/core/log_capture.h"

namespace ActorBasicsTests {

namespace {

using ActorTests::eFakeWorld;

// Members are built in order and destroyed in reverse, so warnings_ starts listening once the
// world stands and stops before the world goes.
class ActorBasics : public testing::Test {
 protected:
  eFakeWorld world_;
  CoreTests::eWarnings warnings_;
};

// One actor is taken through its whole life as to the player: none before the refresh, 0 after it,
// then a repeated, a new, a refused and an empty id. The steps build on one another, so their
// order matters.
TEST_F(ActorBasics, ANewActorHasNoPlayerUntilItsRefreshAndTheFirstPlayerResetsNothing) {
  const tRef<eActor> actor = world_.NewActor();
  EXPECT_EQ(actor->GetPlayer(), eActor::kNoPlayer);
  EXPECT_EQ(actor->GetMaskPlayer(), eActor::kNoPlayer);
  EXPECT_EQ(actor->GetActorState(), 0x1000u);
  EXPECT_EQ(actor->GetKind(), eEntity::KindGameEntity | eEntity::KindActor);
  const tRef<ActorTests::eFakeSensor> sensor = world_.GiveSensor(*actor);
  // The remembered entry is a probe. A brain reset empties the sensor's memory, so its size shows
  // below whether a change of player went as far as a reset.
  sensor->memory[1].push_back({nullptr, Vec3(1, 2, 3), 0, 0});
  actor->Refresh();
  EXPECT_EQ(actor->GetPlayer(), 0);
  EXPECT_EQ(actor->GetMaskPlayer(), 0);
  EXPECT_EQ(sensor->memory[1].size(), 1u) << "the first player is stored, the brain not reset";
  // Clearing here leaves in the journal just what the repeated ChangePlayer(0) causes.
  world_.ClearJournal();
  EXPECT_EQ(actor->ChangePlayer(0), 0);
  EXPECT_TRUE(world_.Journal({"Actor::eSensor::Reset"}).empty()) << "the same player changes nothing";
  EXPECT_EQ(actor->ChangePlayer(3), 3);
  EXPECT_TRUE(sensor->memory[1].empty()) << "a new player resets the brain's sensor";
  EXPECT_EQ(actor->GetMaskPlayer(), 3);
  // The mask is set apart from the player (5 against 3), so the refused 18 can be seen to touch
  // neither field.
  actor->SetMaskPlayer(5);
  actor->SetPlayer(18);
  EXPECT_EQ(warnings_.Count("Invalid player 18 for \""), 1u);
  EXPECT_EQ(actor->GetPlayer(), 3);
  EXPECT_EQ(actor->GetMaskPlayer(), 5);
  actor->SetPlayer(eActor::kNoPlayer);
  EXPECT_EQ(actor->GetPlayer(), eActor::kNoPlayer) << "255 is a player id";
}

// NewActor(false) makes an actor without a brain, and no sensor or chassis is given to it. The
// getters must still answer, here with the translation of the world matrix as position.
TEST_F(ActorBasics, AnActorWithoutPartsAnswersForItsEmptyParts) {
  const tRef<eActor> actor = world_.NewActor(false);
  actor->WorldMatrix().T = Vec3(10, 20, 3);
  const Vec3 chassis = actor->GetChassisPosition();
  EXPECT_TRUE(chassis.x == 10 && chassis.y == 20 && chassis.z == 3);
  Vec3 at;
  actor->GetPosition(at);
  EXPECT_TRUE(at.x == 10 && at.y == 20 && at.z == 3);
  EXPECT_FALSE(actor->IsChassisWorking()) << "the empty chassis has no owner";
  EXPECT_TRUE(actor->CanChassisTakeDriver());
  EXPECT_EQ(actor->GetMovementModeName(), "none");
  EXPECT_FALSE(actor->HasRealFsm());
  EXPECT_FALSE(actor->HasWeaponPlaces());
  EXPECT_FALSE(actor->IsQuantable());
  actor->NextQuant();
  // HandleEvent needs an event that can be changed. The temporary pointer lives to the end of the
  // full expression, so the event outlasts the call.
  actor->HandleEvent(*std::make_unique<eEntityEvent>(eEntityEvent{eEntity::EventRefresh, 0, 0}));
  EXPECT_TRUE(world_.Journal({"Actor::eChassis", "Actor::eSensor", "Actor::eCover"}).empty());
}

// One order refusal or acceptance per case.
TEST_F(ActorBasics, OrdersReachTheBrainOnlyOfAnActorThatCanTakeThem) {
  // A vitality of 0 means neither dead nor senseless, and a null warning means that the case must
  // log nothing at all.
  struct eCase {
    const char* name;
    bool brain;
    uint32_t vitality;
    bool inactive;
    bool linked;
    uint32_t flags;
    bool taken;
    const char* warning;
  };
  // In the flags, 1 queues the order and 2 gives it now; 0x9 is 1 with 8 added, and the 8 lets the
  // order through to a linked actor. A flag word of 0 names no position and is refused.
  const eCase cases[] = {
      {"no brain", false, 0, false, false, 1, false, nullptr},
      {"dead", true, Actor::VitalityDead, false, false, 1, false, nullptr},
      {"senseless", true, Actor::VitalitySenseless, false, false, 1, false, nullptr},
      {"inactive", true, 0, true, false, 1, false, "Attempt add order eWait to linked or inactive entity \""},
      {"linked", true, 0, false, true, 1, false, "Attempt add order eWait to linked or inactive entity \""},
      {"linked, forced", true, 0, false, true, 0x9, true, nullptr},
      {"queued", true, 0, false, false, 1, true, nullptr},
      {"now", true, 0, false, false, 2, true, nullptr},
      {"no position bit", true, 0, false, false, 0, false, "Order eWait given without queue or now flag"},
  };
  // The reader below captures nothing, so the value it returns must have static storage.
  static uint32_t vitality = 0;
  const Actor::eVitalityReader saved = Actor::SetVitalityReader([](const eActor&) { return vitality; });
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A capture made afresh for each case keeps the line count free of the warnings of earlier
    // cases.
    const CoreTests::eWarnings warnings;
    vitality = c.vitality;
    const tRef<eActor> actor = world_.NewActor(c.brain);
    const tRef<eActor> parent = world_.NewActor(false);
    if (c.inactive) actor->SetState(eEntity::StateHidden, true);
    if (c.linked) {
      Entity::eLinkRequest request;
      request.entity = actor.Get();
      request.parentBone = &parent->GetOrCreateSkeleton();
      request.kind = Entity::eLinker::LinkCarried;
      Entity::eLinker::Link(request);
      // Without a real link the "linked" row would test an ordinary actor, so the test stops here
      // if linking failed.
      ASSERT_TRUE(actor->IsLinkedActor());
    }
    const tRef<ActorTests::eWaitOrder> order = ActorTests::Wait();
    const tRef<Order::eOrder> taken = actor->AddOrder(order, Order::eOrderFlags(c.flags));
    EXPECT_EQ(taken.Get() != nullptr, c.taken);
    if (c.taken) {
      // The caller gets back the very order it handed in, not a copy.
      EXPECT_EQ(taken.Get(), order.Get());
    }
    if (c.brain) {
      EXPECT_EQ(actor->GetBrain()->GetQueue().Count(), c.taken ? 1u : 0u);
    }
    // The total is checked beside the text, so an additional, unexpected warning fails the case
    // too.
    EXPECT_EQ(warnings.Lines().size(), c.warning ? 1u : 0u);
    if (c.warning) {
      EXPECT_EQ(warnings.Count(c.warning), 1u);
    }
    // The link is undone while both ends exist. parent is declared after actor, so its reference
    // is the first to be dropped when the iteration ends.
    if (c.linked) actor->GetLinker().Unlink();
  }
  // The reader outlives the test unless it is put back, and later tests would then read this
  // function's variable.
  Actor::SetVitalityReader(saved);
}

}  // namespace

}  // namespace ActorBasicsTests
