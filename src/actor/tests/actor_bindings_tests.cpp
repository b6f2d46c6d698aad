// What the libraries below ask of the actors through their groups, as the
// actors answer it.
#include <gtest/gtest.h>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/tests/actor_test_orders.h"
#include "actor/tests/fake_world.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "mission/commands/services.h"
#include "mission/mine_services.h"
#include "mission/unit_services.h"
#include "rules/services.h"
#include "scene/actor_services.h"
#include "scene/draw/draw_services.h"
#include "scene/play/play_services.h"

namespace ActorBindingsTests {

namespace {

using ActorTests::eFakeWorld;

// Player 2 and MID 7 differ from each other and from 0, so a call that returns the wrong field is
// noticed. actor_ is declared after world_ and is therefore released while the world still stands.
class ActorBindings : public testing::Test {
 protected:
  void SetUp() override {
    actor_ = world_.NewActor();
    actor_->ChangePlayer(2);
    actor_->SetMid(7);
  }

  eFakeWorld world_;
  tRef<eActor> actor_;
};

// The calls are made through the groups of the lower libraries and checked against the actor
// itself, which shows that each group is bound to the right actor method.
TEST_F(ActorBindings, TheSceneAndTheEntitiesReadTheActorsFields) {
  eEntity* entity = actor_.Get();
  EXPECT_EQ(Scene::ActorCalls().fromEntity(entity), actor_.Get());
  EXPECT_EQ(Scene::ActorCalls().toEntity(actor_.Get()), entity);
  EXPECT_EQ(Scene::ActorCalls().getId(actor_.Get()), 7);
  EXPECT_EQ(Scene::ActorCalls().getPlayer(actor_.Get()), 2);
  EXPECT_EQ(Entity::CrewCalls().getActorId(actor_.Get()), 7);
  EXPECT_EQ(Entity::CrewCalls().getPlayer(actor_.Get()), 2);
  Entity::CrewCalls().setPlayer(actor_.Get(), 40);
  EXPECT_EQ(actor_->GetPlayer(), 2) << "an id beyond the players is refused";
  // The mark reaches the actors linked to it.
  const tRef<eActor> passenger = world_.NewActor();
  Entity::eLinkRequest request;
  request.entity = passenger.Get();
  request.parentBone = &actor_->GetOrCreateSkeleton();
  request.kind = Entity::eLinker::LinkCarried;
  // The passenger must be linked before the mark is set, since the mark is passed on to the actors
  // linked at that moment.
  Entity::eLinker::Link(request);
  Entity::ActorCalls().addActorFlags(actor_.Get(), eActor::StateMarkDeleted);
  EXPECT_TRUE(passenger->IsMarkedDeleted());
  EXPECT_NE(Scene::ActorCalls().getFlags(actor_.Get()) & 0x400, 0u);
  // The passenger is local and goes at the end of the test, before the actor that carries it, so
  // the link is taken off first.
  passenger->GetLinker().Unlink();
  // The selected bit, set from below, is told to the selection.
  world_.gameControl = true;
  // The actor belongs to player 2, so that player is made the current one before the actor is
  // selected.
  world_.SetCurrentPlayer(2);
  Entity::ActorCalls().setActorFlags(actor_.Get(), eActor::StateSelected, true);
  EXPECT_EQ(world_.selection, std::vector<eActor*>{actor_.Get()});
  // The bit is set through one group and cleared through the other; both ways have to keep the
  // selection in step.
  Entity::CrewCalls().setActorState(actor_.Get(), eActor::StateSelected, false);
  EXPECT_TRUE(world_.selection.empty());
}

TEST_F(ActorBindings, TheMissionHandsOrdersOverAndAsksWhatRuns) {
  const tRef<ActorTests::eWaitOrder> order = ActorTests::Wait();
  Helper::ActorOrderCalls().addOrder(actor_.Get(), order.Get(), 1);
  EXPECT_EQ(actor_->GetBrain()->GetQueue().Count(), 1u);
  // No quant passes between adding and asking, so an order at the head of the queue already counts
  // as running. The lower-case name is enough to find it.
  EXPECT_TRUE(Helper::BrainCalls().isRunningOrder(actor_.Get(), "ewait"));
  EXPECT_FALSE(Helper::BrainCalls().isRunningOrder(actor_.Get(), "eMove"));
  // The address is compared: the mission gets the brain's own iterator and sees later changes of
  // the route.
  EXPECT_EQ(Helper::BrainCalls().getRoute(actor_.Get()), &actor_->GetBrain()->GetRoute().iterator);
  Helper::BrainControlCalls().reset(actor_.Get(), Actor::eBrain::ResetQueue);
  EXPECT_TRUE(actor_->GetBrain()->GetQueue().IsEmpty());
  // The last argument, 2, arrives in enableOn, beside the mode.
  Helper::BrainControlCalls().setMoveControl(actor_.Get(), Actor::MoveControlDisable, 2);
  EXPECT_EQ(actor_->GetBrain()->GetMoveControl().mode, Actor::MoveControlDisable);
  EXPECT_EQ(actor_->GetBrain()->GetMoveControl().enableOn, 2);
  // Tagged flags and abilities share one set: "talk" set by the mission is read back as a tag by
  // the scene and as the Talk ability by the rules.
  Helper::ActorControlCalls().setTaggedFlag(actor_.Get(), "talk", true);
  EXPECT_TRUE(Scene::MoraleCalls().hasTaggedFlag(actor_.Get(), eTag("talk")));
  EXPECT_TRUE(Rules::ActorCalls().hasAbility(actor_.Get(), Actor::eAbles::Talk));
  Helper::ActorControlCalls().changePlayer(actor_.Get(), 4);
  EXPECT_EQ(actor_->GetPlayer(), 4);
  EXPECT_TRUE(Rules::ActorCalls().isAiDriven(actor_.Get()));
  EXPECT_FALSE(Rules::ActorCalls().isPlayerDriven(actor_.Get()));
}

}  // namespace

}  // namespace ActorBindingsTests
