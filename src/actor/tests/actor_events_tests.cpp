// The actor's entity events, each with what its parts and doubles hear, and
// the scene signals it takes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/tests/actor_test_orders.h"
#include "actor/tests/fake_world.h"
#include "core/eventable.h"
#include "geometry/interaction_info.h"
#include "interaction/action.h"
#include "interaction/entity_info.h"
#include "scene/play/signal.h"
#include "testsupport/io/text_data.h"

namespace ActorEventsTests {

namespace {

using ActorTests::eFakeWorld;

// What the "actor_note" action of the test table heard: its own text, or
// the name the context carries.
std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}

class eActorNote : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo& info) override {
    Notes().push_back(text_.empty() ? info.GetName().GetText() : text_);
  }
  void Parse(eSDLReader& reader) override {
    if (reader.Peek(eSDLToken::String)) text_ = reader.GetString();
  }

 private:
  std::string text_;
};

const Interaction::tActionRegistrar<eActorNote> g_actorNote("actor_note");

// Counts the interface events it hears.
class eInterfaceListener : public eEventable {
 public:
  explicit eInterfaceListener(int id) { Subscribe(id); }
  void HandleEvent(eEvent& event) override { heard.push_back(event.id); }
  std::vector<int32_t> heard;
};

class ActorEvents : public testing::Test {
 protected:
  void SetUp() override {
    IoTests::eTextReader blocks(R"({"" {on movement_mode_changed {actor_note}}
                                       {on turn on {actor_note "turn on"}}
                                       {on engine off {actor_note "engine off"}}
                                       {on swim on {actor_note "swim on"}}
                                       {on operatable on {actor_note "operatable on"}}
                                       {on operatable off {actor_note "operatable off"}}})");
    Interaction::ReadEntityBlocks(*blocks);
    Notes().clear();
    actor_ = world_.NewActor();
    actor_->SendEvent(eEntity::EventLoadBegin);
    actor_->GetGeneric()->interactionType = Interaction::GetEntityInfo(eTags());
    ASSERT_NE(actor_->GetGeneric()->interactionType, nullptr);
    chassis_ = world_.GiveChassis(*actor_);
    sensor_ = world_.GiveSensor(*actor_);
  }
  void TearDown() override {
    actor_->GetBrain()->Reset(0x7);
    Interaction::ClearEntityInfos();
  }

  eFakeWorld world_;
  tRef<eActor> actor_;
  tRef<ActorTests::eScriptedChassis> chassis_;
  tRef<ActorTests::eFakeSensor> sensor_;
};

TEST_F(ActorEvents, EachEventReachesThePartsItConcerns) {
  // 0: every new actor may be selected and unmasks.
  EXPECT_TRUE(actor_->GetAbles().Test(Actor::eAbles::Select));
  EXPECT_TRUE(actor_->GetAbles().Test(Actor::eAbles::Unmask));

  // 2: an actor spawned by an actor takes its player.
  const tRef<eActor> spawner = world_.NewActor();
  spawner->ChangePlayer(4);
  actor_->SendEvent(eEntity::EventSpawned, reinterpret_cast<intptr_t>(static_cast<eEntity*>(spawner.Get())));
  EXPECT_EQ(actor_->GetPlayer(), 4);

  // 12: physics simulation turns the brain off and stops its orders once.
  const tRef<ActorTests::eWaitOrder> order = ActorTests::Wait();
  actor_->AddOrder(order, Order::eOrderFlags(Order::eOrderFlags::Queue));
  actor_->GetBrain()->UpdateStateOrder();
  actor_->SendEvent(eGameEntity::EventSimulation, 1);
  EXPECT_TRUE(actor_->GetBrain()->HasStatus(Actor::eBrain::StatusOff));
  actor_->SendEvent(eGameEntity::EventSimulation, 1);
  EXPECT_EQ(order->phases, (std::vector<int32_t>{0, 2}));
  actor_->SendEvent(eGameEntity::EventSimulation, 0);
  EXPECT_FALSE(actor_->GetBrain()->HasStatus(Actor::eBrain::StatusOff));

  // 21: the movement notices run the single slots; sub-kind 7 with the
  // chassis' mode name, sub-kinds above 7 nothing.
  actor_->SendEvent(eActor::EventMovement, 7, 0);
  actor_->SendEvent(eActor::EventMovement, 0, 1);
  actor_->SendEvent(eActor::EventMovement, 5, 0);
  actor_->SendEvent(eActor::EventMovement, 6, 3);
  actor_->SendEvent(eActor::EventMovement, 8, 1);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"walk", "turn on", "engine off", "swim on"}));

  // 23: the operatable slot of the new value runs, and event 22 follows.
  eInterfaceListener interface(1004);
  world_.gameControl = true;
  world_.activeUnit = actor_.Get();
  Notes().clear();
  actor_->SetActorState(eActor::StateOperatable, true);
  actor_->SendEvent(eActor::EventOperatableChanged);
  actor_->SetActorState(eActor::StateOperatable, false);
  actor_->SendEvent(eActor::EventOperatableChanged);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"operatable on", "operatable off"}));
  EXPECT_EQ(interface.heard, (std::vector<int32_t>{1004, 1004}));

  // 22: the interface hears of the active unit only.
  world_.activeUnit = spawner.Get();
  actor_->SendEvent(eActor::EventInterfaceChanged);
  EXPECT_EQ(interface.heard.size(), 2u);

  // 3: the release resets the brain with 0x7C7 (the queue and the held
  // orders go, the sensor forgets).
  actor_->AddOrder(ActorTests::Wait(), Order::eOrderFlags(Order::eOrderFlags::Queue));
  actor_->AddOrder(ActorTests::Wait(), Order::eOrderFlags(Order::eOrderFlags::Queue, 500));
  sensor_->memory[1].push_back({});
  world_.ClearJournal();
  actor_->SendEvent(eEntity::EventShutdown);
  EXPECT_TRUE(actor_->GetBrain()->GetQueue().IsEmpty());
  EXPECT_TRUE(actor_->GetBrain()->GetHeldOrders().empty());
  EXPECT_TRUE(sensor_->memory[1].empty());
  EXPECT_EQ(world_.Journal({"Actor::eSensor::ReleaseExternal"}).size(), 1u);
}

// A death among another player's units is no news; among its own the talk
// event comes first, then the sensor hears it.
TEST_F(ActorEvents, AManDieSignalCountsOnlyFromTheActorsOwnSide) {
  actor_->ChangePlayer(0);
  const tRef<eActor> friendly = world_.NewActor();
  friendly->ChangePlayer(0);
  const tRef<eActor> other = world_.NewActor();
  other->ChangePlayer(1);
  Scene::eSignalInfo signal;
  signal.type = static_cast<int32_t>(Scene::Signal::eType::ManDie);
  signal.radius = 400.0f;
  signal.source = other.Get();
  world_.ClearJournal();
  actor_->HandleSignal(signal);
  EXPECT_TRUE(world_.Journal({"Actor::eSensor::OnSignal", "Actor::RaiseTalkEvent"}).empty());
  signal.source = friendly.Get();
  actor_->HandleSignal(signal);
  EXPECT_EQ(world_.Journal({"Actor::eSensor::OnSignal", "Actor::RaiseTalkEvent"}),
            (std::vector<std::string>{"Actor::RaiseTalkEvent 11", "Actor::eSensor::OnSignal"}));
}

}  // namespace

}  // namespace ActorEventsTests
