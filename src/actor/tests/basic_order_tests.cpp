// The basic orders on the fake world: examining (the exchange, a creature
// that turns first, refusals), collecting (its failures and the pick-up
// operation), moving to cover and hiding (reservations, searches), the
// brain update; and their saved forms.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/brain_update_order.h"
#include "actor/collect_order.h"
#include "actor/examine_order.h"
#include "actor/hideout_order.h"
#include "actor/move_to_cover_order.h"
#include "actor/rotate_order.h"
#include "actor/services.h"
#include "actor/tests/fake_world.h"
#include "core/service.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/tests/entity_test_support.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "items/stuff_object.h"
#include "items/operations/operation.h"
#include "items/services.h"
#include "mission/commands/services.h"
#include "order/complex_order.h"
#include "order/order_registry.h"
#include "scene/id_registries.h"
#include "scene/scene_storage.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace BasicOrderTests {

namespace {

using ActorTests::eFakeWorld;
using ActorTests::eScriptedChassis;

// Each test gets its own fake world with one actor at (100, 100) that can walk. Orders are driven
// by calling Update by hand, so nothing moves or finishes between two calls.
class BasicOrders : public testing::Test {
 protected:
  // The storages are given their extent before anything is placed in them. The box runs from -100
  // to 1200 in x and y, which takes in all the positions the tests use, the farthest being (700,
  // 700).
  void SetUp() override {
    const Box3 map(Vec3(-100.0f, -100.0f, -100.0f), Vec3(1200.0f, 1200.0f, 100.0f));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
    actor_ = world_.NewActor();
    chassis_ = world_.GiveChassis(*actor_);
    chassis_->speed = 10.0f;
    Place(*chassis_, Vec2(100.0f, 100.0f));
  }
  // The registry was handed plain pointers, so the entities are taken out of it before the
  // references that keep them alive are dropped. The storages are cleared last.
  void TearDown() override {
    for (const tRef<eGameEntity>& entity : registered_) Scene::RegisterEntity(entity.Get(), false);
    registered_.clear();
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
  }

  // Moves the chassis only. A test that needs the actor's own matrix at that place, as for the
  // creature and the other actor, has to copy the position over itself.
  static void Place(eScriptedChassis& chassis, const Vec2& at) { chassis.position = Vec3(at.x, at.y, 0.0f); }
  // Builds a registered entity at a point. The id is set before registering and follows the number
  // of things made so far: 0x300 for the first, 0x301 for the second. registered_ keeps a
  // reference, so a thing lives until TearDown.
  tRef<eGameEntity> Thing(const Vec3& at) {
    tRef<eGameEntity> entity(new eGameEntity(), kAdoptRef);
    entity->SetState(eEntity::StatePrototype, false);
    entity->WorldMatrix().T = at;
    entity->SetId(static_cast<uint16_t>(0x300 + registered_.size()));
    Scene::RegisterEntity(entity.Get(), true);
    registered_.push_back(entity);
    return entity;
  }
  tRef<Order::eOrder> Own(tRef<Order::eOrder> order) {
    order->SetOwner(actor_.Get());
    return order;
  }
  // An update returns 0 while the order runs, 1 when it is done and 2 when it has failed. Run
  // stops at the first result that is not 0, and a return of 0 means that the limit was used up.
  static int32_t Run(Order::eOrder& order, int limit = 300) {
    int32_t result = 0;
    for (int i = 0; i < limit && result == 0; ++i) result = order.Update();
    return result;
  }
  // Compares whole journal entries, so a longer phrase that merely contains this one is not
  // counted.
  size_t Said(const std::string& phrase) const {
    size_t n = 0;
    for (const std::string& entry : world_.Journal({"Actor::SayPhrase"})) n += entry == "Actor::SayPhrase " + phrase;
    return n;
  }
  // Reads a queue from text as a saved game would hold it. The orders in it have no owner yet; a
  // test has to set one before it updates them.
  static tRef<Order::eComplexOrder> Loaded(const std::string& text) {
    tRef<Order::eComplexOrder> queue(new Order::eComplexOrder(), kAdoptRef);
    IoTests::eTextReader reader(text);
    queue->Load(*reader);
    reader->Close();
    return queue;
  }

  eFakeWorld world_;
  tRef<eActor> actor_;
  tRef<eScriptedChassis> chassis_;
  std::vector<tRef<eGameEntity>> registered_;
  // Kept as a member so that the parsed prototype outlives the copies that a test body makes from
  // it.
  tRef<eGameEntity> prototypes_;
};

// --- Examine ----------------------------------------------------------------------------------

TEST_F(BasicOrders, ExaminingWhatTheActorCarriesOpensTheExchangeAtOnce) {
  // The bag lies at (500, 500), far from the actor. That the exchange opens in the first update
  // therefore comes from the link to the holder and not from being near.
  const tRef<eGameEntity> bag = Thing(Vec3(500.0f, 500.0f, 0.0f));
  bag->CreateLinker().SetLink(actor_.Get(), Entity::eLinker::LinkHeld);
  const tRef<Order::eOrder> examine = Own(Order::eExamine::Create(bag.Get()));
  EXPECT_EQ(examine->Update(), 1);
  EXPECT_TRUE(world_.exchange.open);
  EXPECT_EQ(world_.exchange.actor, actor_.Get());
  EXPECT_EQ(world_.exchange.target, bag.Get());
  EXPECT_FALSE(world_.exchange.useHeldItem) << "the bag itself, not the hand's item";
  EXPECT_TRUE(chassis_->moveCommands.empty()) << "no walk";
  // The link is undone by hand, so that it does not last beyond the test into the release of the
  // bag and the actor.
  bag->CreateLinker().SetLink(nullptr, Entity::eLinker::LinkNone);
}

TEST_F(BasicOrders, ExaminingWalksUpToTheTargetAndWaitsWhileAnExchangeIsOpen) {
  const tRef<eGameEntity> crate = Thing(Vec3(300.0f, 100.0f, 0.0f));
  // An exchange of the same player is open from the start. The order may walk up to the crate but
  // must then hold in its examine state instead of opening a second one.
  world_.exchange = eFakeWorld::eExchange{true, actor_->GetPlayer(), nullptr, nullptr, false};
  const tRef<Order::eOrder> examine = Own(Order::eExamine::Create(crate.Get()));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(examine->Update(), 0);
  EXPECT_FALSE(chassis_->moveCommands.empty()) << "it walked";
  // The actor is expected to stop about one crate radius short of the centre at x 300; the 31
  // units are the slack allowed for where its walk ends.
  EXPECT_NEAR(chassis_->position.x, 300.0f - crate->GetRadius(), 31.0f);
  EXPECT_EQ(static_cast<Order::eExamine&>(*examine).GetState(), Order::eExamine::StateExamine);
  // Closing the exchange is all that was being waited for, so the very next update opens the
  // order's own. For a crate nobody holds, the held item flag is set, in contrast to the carried
  // bag above.
  world_.exchange.open = false;
  EXPECT_EQ(examine->Update(), 1);
  EXPECT_EQ(world_.exchange.target, crate.Get());
  EXPECT_TRUE(world_.exchange.useHeldItem);
}

TEST_F(BasicOrders, ACreatureTurnsToTheExaminerFirstAndIsWaitedFor) {
  prototypes_ = EntityTests::ParseGameEntity(R"({actor {Props "creature"} {Brain "actor"}})");
  ASSERT_NE(prototypes_, nullptr);
  tRef<eGameEntity> copy = EntityTests::GameCopyOf(*prototypes_);
  eActor* dog = Actor::FromEntity(copy.Get());
  ASSERT_NE(dog, nullptr);
  ASSERT_NE(dog->GetBrain(), nullptr);
  const tRef<eScriptedChassis> legs = world_.GiveChassis(*dog);
  Place(*legs, Vec2(120.0f, 100.0f));
  // Place moved only the chassis, so the creature's matrix is brought to the same point.
  dog->WorldMatrix().T = legs->position;
  const tRef<Order::eOrder> examine = Own(Order::eExamine::Create(dog));
  EXPECT_EQ(examine->Update(), 0);
  // The examiner's first update puts a turn into the queue of the creature's own brain. It is the
  // only order there, so it can be read as child 0.
  ASSERT_EQ(dog->GetBrain()->GetQueue().Count(), 1u);
  const auto* turn = dynamic_cast<const Order::eRotate*>(dog->GetBrain()->GetQueue().GetChild(0));
  ASSERT_NE(turn, nullptr);
  EXPECT_NEAR(turn->GetTarget().GetPosition().x, chassis_->position.x, 0.01f) << "towards the examiner";
  EXPECT_EQ(static_cast<Order::eExamine&>(*examine).GetState(), Order::eExamine::StateWaitForTarget);
  EXPECT_EQ(examine->Update(), 0) << "the creature still has its order";
  // Nothing else runs the creature's brain in this test. One step by hand carries out the turn and
  // empties the queue, and that is what releases the waiting examine.
  dog->GetBrain()->UpdateStateOrder();
  ASSERT_TRUE(dog->GetBrain()->GetQueue().IsEmpty());
  EXPECT_EQ(Run(*examine), 1);
  EXPECT_EQ(world_.exchange.target, dog);
  dog->GetBrain()->Reset(0x3);
}

TEST_F(BasicOrders, RefusedTargetsSayExamineFailedAndFail) {
  static const eTag select("select");
  tRef<eActor> other = world_.NewActor();
  const tRef<eScriptedChassis> legs = world_.GiveChassis(*other);
  Place(*legs, Vec2(110.0f, 100.0f));
  other->WorldMatrix().T = legs->position;
  // Set for all rows, so that a refusal comes from the one condition that the row changes.
  other->SetActorState(eActor::StateOperatable, true);
  struct eCase {
    bool selectable;
    uint8_t player;
    bool inExchange;
    int32_t result;
    size_t said;
  };
  // The first three rows each break one condition and the last breaks none. The actor belongs to
  // player 0, so player 1 in the second row makes the target a stranger's.
  const eCase cases[] = {
      {false, 0, false, 2, 1},  // without "select"
      {true, 1, false, 2, 1},   // another player's
      {true, 0, true, 2, 1},    // in an exchange already
      {true, 0, false, 1, 0},   // examined
  };
  actor_->SetPlayer(0);
  for (const eCase& c : cases) {
    world_.ClearJournal();
    // The world is shared by the rows, so both the open exchange and the actor taking part in one
    // are set afresh. A leftover open exchange would make the order wait instead of deciding.
    world_.exchange = eFakeWorld::eExchange();
    world_.inExchange = c.inExchange ? other.Get() : nullptr;
    other->SetTaggedFlag(select, c.selectable);
    ASSERT_EQ(other->HasTaggedFlag(select), c.selectable);
    other->SetPlayer(c.player);
    // The order reports its result through this cell, which lives for one pass only. It is
    // therefore detached again at the end of the pass.
    Order::eOrderStatus cell;
    const tRef<Order::eOrder> examine = Own(Order::eExamine::Create(other.Get()));
    examine->SetStatusCell(&cell);
    EXPECT_EQ(Run(*examine), c.result) << c.selectable << " " << int{c.player} << " " << c.inExchange;
    EXPECT_EQ(cell.result, c.result) << "the issuer sees the refusal";
    EXPECT_EQ(Said("examine failed"), c.said) << c.selectable << " " << int{c.player} << " " << c.inExchange;
    examine->SetStatusCell(nullptr);
  }
  world_.inExchange = nullptr;
}

// The null target and the shut down one both fail in the first update. The crate is just 20 units
// away, so the distance plays no part in it.
TEST_F(BasicOrders, AGoneOrSleepingTargetFailsTheExamine) {
  EXPECT_EQ(Own(Order::eExamine::Create(nullptr))->Update(), 2);
  const tRef<eGameEntity> crate = Thing(Vec3(120.0f, 100.0f, 0.0f));
  crate->SetState(eEntity::StateShutDown, true);
  EXPECT_EQ(Own(Order::eExamine::Create(crate.Get()))->Update(), 2);
}

TEST_F(BasicOrders, SavedExamineAndCollectNameTheirTargetById) {
  const tRef<eGameEntity> crate = Thing(Vec3(300.0f, 100.0f, 0.0f));
  tRef<Order::eComplexOrder> queue(new Order::eComplexOrder(), kAdoptRef);
  queue->Push(Order::eExamine::Create(crate.Get()), 0);
  queue->Push(Order::NewCollect(crate.Get()), 0);
  // An order without a target is saved as well: it is written with 65535, the highest 16-bit
  // value, and keeps its place in the queue.
  queue->Push(Order::eExamine::Create(nullptr), 0);
  const std::string saved = IoTests::Written([&](eSDLWriter& writer) { queue->Save(writer); });
  const std::string id = std::to_string(crate->GetId());
  EXPECT_EQ(saved, "{eExamine " + id + "}\r\n{eCollect " + id + "}\r\n{eExamine 65535}\r\n");
  const tRef<Order::eComplexOrder> loaded = Loaded(saved);
  ASSERT_EQ(loaded->Count(), 3u);
  EXPECT_EQ(static_cast<Order::eExamine*>(loaded->GetChild(0))->GetTarget(), crate.Get());
  EXPECT_EQ(static_cast<Order::eCollect*>(loaded->GetChild(1))->GetTarget(), crate.Get());
  // Saving the loaded queue must give the same text again, which also covers the third order,
  // whose missing target is not looked at separately.
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { loaded->Save(writer); }), saved);
}

TEST_F(BasicOrders, AnIdOutsideSixteenBitsWarnsAndFailsAtTheFirstStep) {
  // Set up before the load, because the warnings are given while the text is being read.
  CoreTests::eWarnings warnings;
  const tRef<Order::eComplexOrder> loaded = Loaded("{eExamine 70000}\n{eCollect -2}\r\n");
  EXPECT_EQ(warnings.Count("Invalid entity id 70000 in eExamine"), 1u);
  EXPECT_EQ(warnings.Count("Invalid entity id -2 in eCollect"), 1u);
  // A bad id does not drop the order from the queue. It is kept without a usable target and fails
  // when it is first updated; -2 is reported as such rather than wrapped round to 65534.
  ASSERT_EQ(loaded->Count(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    Order::eOrder* order = loaded->GetChild(i);
    order->SetOwner(actor_.Get());
    EXPECT_EQ(order->Update(), 2) << i;
  }
}

// --- Collect ----------------------------------------------------------------------------------

// The inventory operations, recorded: each finishes after two passes of
// its manager.
class eRecordedOperation : public Inventory::eOperation {
 public:
  const char* GetName() const override { return "PickupToRight"; }
  // False in the first pass and true in the second, so the collect has to wait for an operation
  // that is still running and cannot end merely because one was created.
  bool Run() override { return ++passes >= 2; }
  int passes = 0;
};

TEST_F(BasicOrders, CollectingWalksUpAndPicksTheItemUpIntoTheRightHand) {
  // Records what the factory was asked for. The pointers serve only for comparison with the actor
  // and the rifle.
  struct eCreated {
    std::string name;
    eGameEntity* owner = nullptr;
    eGameEntity* source = nullptr;
    std::string arrange;
  };
  std::vector<eCreated> created;
  // The items' own factory is put back afterwards: later tests run real
  // operations.
  const auto* factory = Inventory::OperationCalls().create.Current();
  Inventory::OperationCalls().create.Bind([&](const char* name, eGameEntity* owner, const Inventory::eLocation& source,
                                              const Inventory::eLocation&, Inventory::eParams* params) {
    static const eTag arrange("try_arrange_box");
    // The parameters may be absent, and then the entry stays empty; the check for "1" below shows
    // that the collect does pass them.
    created.push_back({name, owner, source.GetOwner(), params ? params->Get(arrange) : ""});
    // Picked up, the item hangs in the actor's hand: the collect still ends
    // with its operation, not as an item held by someone.
    source.GetOwner()->CreateLinker().SetLink(owner, Entity::eLinker::LinkHeld);
    return new eRecordedOperation();
  });
  const tRef<eGameEntity> rifle = Thing(Vec3(200.0f, 100.0f, 0.0f));
  // Makes the collecting actor the active unit, the condition for the "collect" action to be
  // dropped and recorded.
  world_.activeUnit = actor_.Get();
  const tRef<Order::eOrder> collect = Own(Order::NewCollect(rifle.Get()));
  EXPECT_EQ(Run(*collect), 1);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].name, "PickupToRight");
  EXPECT_EQ(created[0].owner, actor_.Get());
  EXPECT_EQ(created[0].source, rifle.Get());
  EXPECT_EQ(created[0].arrange, "1");
  EXPECT_EQ(world_.actionsReset, std::vector<std::string>{"collect"}) << "the active unit's action is dropped";
  EXPECT_LT(chassis_->position.x, 200.0f);
  // Together with the check above this gives a window for the stopping point: short of the rifle,
  // but by no more than two actor radii and 31 units. With a radius of 10 that would be between
  // 149 and 200.
  EXPECT_GT(chassis_->position.x, 200.0f - 2.0f * actor_->GetRadius() - 31.0f) << "within hand reach";
  Inventory::OperationCalls().create.Restore(factory);
  rifle->CreateLinker().SetLink(nullptr, Entity::eLinker::LinkNone);
}

TEST_F(BasicOrders, ABusyRightHandFailsTheCollectAtOnce) {
  // A stuff without an entity shows nothing in the world: the hand only
  // holds it.
  prototypes_ = EntityTests::ParseGameEntity(
      R"({actor {Skeleton {Bone "right_hand"}} {Extender "inventory" {hand_right}}})");
  ASSERT_NE(prototypes_, nullptr);
  const tRef<eGameEntity> copy = EntityTests::GameCopyOf(*prototypes_);
  eActor* soldier = Actor::FromEntity(copy.Get());
  ASSERT_NE(soldier, nullptr);
  const tRef<eScriptedChassis> legs = world_.GiveChassis(*soldier);
  Place(*legs, Vec2(100.0f, 100.0f));
  // The hand comes from the "inventory" extender in the description above. The fixture's plain
  // actor is not used here; this soldier is built with a hand that can hold something.
  Inventory::eHolder* hand = Inventory::GetRightHand(soldier);
  ASSERT_NE(hand, nullptr);
  const tRef<eStuff> pistol(new eStuff(), kAdoptRef);
  // The test owns the item and the hand only refers to it, so it is taken off the hand at the end,
  // before held deletes it.
  auto held = std::make_unique<Inventory::eItem>(eStuffObject{pistol.Get(), 1});
  held->AttachToHolder(hand);
  ASSERT_EQ(hand->GetItem(), held.get());
  // Within reach already: the bind is done in the first step, and the hand
  // fails the collect there.
  const tRef<eGameEntity> rifle = Thing(Vec3(110.0f, 100.0f, 0.0f));
  // Shows that the order fails before it asks for an operation at all. The null that the factory
  // returns is there just to satisfy its type.
  bool created = false;
  const auto* factory = Inventory::OperationCalls().create.Current();
  Inventory::OperationCalls().create.Bind(
      [&](const char*, eGameEntity*, const Inventory::eLocation&, const Inventory::eLocation&, Inventory::eParams*) {
        created = true;
        return static_cast<Inventory::eOperation*>(nullptr);
      });
  const tRef<Order::eOrder> collect = Order::NewCollect(rifle.Get());
  collect->SetOwner(soldier);
  EXPECT_EQ(collect->Update(), 2);
  EXPECT_FALSE(created);
  Inventory::OperationCalls().create.Restore(factory);
  held->AttachToHolder(nullptr);
}

TEST_F(BasicOrders, AnItemHeldByAnotherCannotBeCollected) {
  const tRef<eGameEntity> rifle = Thing(Vec3(110.0f, 100.0f, 0.0f));
  const tRef<eActor> other = world_.NewActor();
  // The rifle is within reach at 10 units, so it is the link to the other actor that fails the
  // collect. A missing target fails just as early.
  rifle->CreateLinker().SetLink(other.Get(), Entity::eLinker::LinkHeld);
  EXPECT_EQ(Own(Order::NewCollect(rifle.Get()))->Update(), 2);
  EXPECT_EQ(Own(Order::NewCollect(nullptr))->Update(), 2);
  rifle->CreateLinker().SetLink(nullptr, Entity::eLinker::LinkNone);
}

// --- Cover ------------------------------------------------------------------------------------

TEST_F(BasicOrders, MovingToCoverReservesTheSpotWalksAndHandsItToTheCoverPart) {
  const tRef<ActorTests::eFakeCover> cover = world_.GiveCover(*actor_);
  const Cover::eSpot spot = world_.spots[1].spot;
  const tRef<Order::eOrder> move = Own(Order::eMoveToCover::Create(spot));
  // The spot is reserved in the first update, while the walk is still ahead, so nobody else can
  // take it in the meantime.
  EXPECT_EQ(move->Update(), 0);
  EXPECT_EQ(world_.spots[1].reservedBy, actor_.Get());
  EXPECT_EQ(Run(*move), 1);
  // On arrival the spot passes from the reservation to the cover part. The part gets the exact
  // position, while the actor itself may stand up to 16 units off.
  EXPECT_TRUE(cover->spot);
  EXPECT_NEAR(cover->taken.position.x, spot.position.x, 0.01f);
  EXPECT_NEAR(chassis_->position.x, spot.position.x, 16.0f);
  EXPECT_EQ(world_.Reservations(), 0u) << "the cover part keeps the spot now";
}

TEST_F(BasicOrders, AStoppedMoveToCoverLeavesNoReservationAndATakenSpotFails) {
  const tRef<Order::eOrder> move = Own(Order::eMoveToCover::Create(world_.spots[1].spot));
  EXPECT_EQ(move->Update(), 0);
  EXPECT_EQ(world_.Reservations(), 1u);
  // Stop has to give the spot back, otherwise it would stay blocked for everybody although no one
  // is on the way to it.
  move->Stop();
  EXPECT_EQ(world_.Reservations(), 0u);

  const tRef<eActor> other = world_.NewActor();
  // The reservation is written straight into the world for another actor. The order must fail at
  // once and must not release a reservation that is not its own.
  world_.spots[1].reservedBy = other.Get();
  EXPECT_EQ(Own(Order::eMoveToCover::Create(world_.spots[1].spot))->Update(), 2);
  EXPECT_EQ(world_.spots[1].reservedBy, other.Get());
}

TEST_F(BasicOrders, ALoadedMoveToCoverSearchesItsSpotNearTheSavedPoint) {
  struct eCase {
    const char* text;
    int32_t first;
    int spot;  // reserved after the first update, -1 none
  };
  // The point (305, 95) lies about 7 units from the spot at (300, 100), near enough to be matched.
  // Round (700, 700) there is no spot, so the first update fails.
  for (const eCase& c : {eCase{"{eMoveToCover 305 95}", 0, 1}, eCase{"{eMoveToCover 700 700}", 2, -1}}) {
    const tRef<Order::eComplexOrder> loaded = Loaded(c.text);
    ASSERT_EQ(loaded->Count(), 1u);
    EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { loaded->Save(writer); }), std::string(c.text) + "\r\n")
        << "the saved point is kept until the spot is found";
    Order::eOrder* move = loaded->GetChild(0);
    move->SetOwner(actor_.Get());
    EXPECT_EQ(move->Update(), c.first) << c.text;
    if (c.spot >= 0) {
      EXPECT_EQ(world_.spots[static_cast<size_t>(c.spot)].reservedBy, actor_.Get());
      // Once the spot is found, its own position is saved in place of the loaded point: 305 95 has
      // become 300 100.
      EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { loaded->Save(writer); }), "{eMoveToCover 300 100}\r\n");
    }
    EXPECT_EQ(world_.Reservations(), c.spot >= 0 ? 1u : 0u) << c.text;
    move->Stop();
    EXPECT_EQ(world_.Reservations(), 0u);
  }
}

TEST_F(BasicOrders, AHideoutPicksASpotRoundTheActorOrFailsWithoutOne) {
  // Moves the actor a little, so that a radius of 5 finds nothing while 250 still takes in all
  // three spots; the one at (300, 100) is then about 200 units away.
  Place(*chassis_, Vec2(100.0f, 110.0f));
  const tRef<Order::eOrder> none = Own(Order::eHideout::Create(5.0f));
  EXPECT_EQ(none->Update(), 2) << "no spot within 5 units";
  // Within 250 units: all three spots, the nearest first; the picks follow
  // the shares 1/2, 1/4, 1/4.
  std::vector<int> picked(3, 0);
  for (int i = 0; i < 200; ++i) {
    const tRef<Order::eOrder> hide = Own(Order::eHideout::Create(250.0f));
    ASSERT_EQ(hide->Update(), 0);
    // Adds 1 for the spot this pass reserved. The Stop that follows frees it, so each pass chooses
    // among the same three spots and the counts add up to 200.
    for (size_t k = 0; k < world_.spots.size(); ++k) picked[k] += world_.spots[k].reservedBy == actor_.Get();
    hide->Stop();
  }
  // Half of 200 picks is 100. The spread of such a count is about 7, so bounds 30 away leave ample
  // room for chance and still tell one half from one third, which would be about 67.
  EXPECT_GT(picked[0], 70);
  EXPECT_LT(picked[0], 130);
  EXPECT_GT(picked[1] + picked[2], 70);
  EXPECT_EQ(picked[0] + picked[1] + picked[2], 200);
}

// A cover order is saved as the two coordinates of its spot, a hideout as its radius with the
// fraction kept, and a brain update as its bare name. Loading and saving again without an update
// must change nothing.
TEST_F(BasicOrders, SavedCoverOrdersKeepTheirFields) {
  tRef<Order::eComplexOrder> queue(new Order::eComplexOrder(), kAdoptRef);
  queue->Push(Order::eMoveToCover::Create(world_.spots[2].spot), 0);
  queue->Push(Order::eHideout::Create(120.5f), 0);
  queue->Push(Order::eBrainUpdate::Create(), 0);
  const std::string saved = IoTests::Written([&](eSDLWriter& writer) { queue->Save(writer); });
  EXPECT_EQ(saved, "{eMoveToCover 100 300}\r\n{eHideout 120.5}\r\n{eBrainUpdate}\r\n");
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { Loaded(saved)->Save(writer); }), saved);
}

TEST_F(BasicOrders, TheMissionsMoveToCoverGoesToTheSpotItWasGiven) {
  Cover::eSpot spot = world_.spots[0].spot;
  // The makers return plain pointers, and the reference that comes with each is adopted here, so
  // the order is released when the test ends.
  const tRef<Order::eOrder> made(Helper::OrderMakerCalls().newMoveToCover(&spot), kAdoptRef);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetClassName(), std::string("eMoveToCover"));
  // The cast relies on the class name checked just before.
  EXPECT_NEAR(static_cast<Order::eMoveToCover&>(*made).GetSpot().position.x, spot.position.x, 0.01f);
  const tRef<eGameEntity> crate = Thing(Vec3(300.0f, 100.0f, 0.0f));
  const tRef<Order::eOrder> walk(Helper::OrderMakerCalls().newBindTight(crate.Get()), kAdoptRef);
  EXPECT_EQ(walk->GetClassName(), std::string("eBindTight"));
  const tRef<Order::eOrder> collect(Helper::OrderMakerCalls().newCollect(crate.Get()), kAdoptRef);
  EXPECT_EQ(collect->GetClassName(), std::string("eCollect"));
}

TEST_F(BasicOrders, UnboundNoCoverSpotExistsAndNoExchangeOpens) {
  Actor::eCoverCalls& cover = Actor::CoverCalls();
  Actor::eGameControlCalls& control = Actor::GameControlCalls();
  // The entries belong to two groups but share a base, so one list can unbind them all. From here
  // on the orders meet the default answers instead of the fake world.
  for (Core::eServiceBase* entry : std::initializer_list<Core::eServiceBase*>{
           &cover.findSpotNear, &cover.isSpotOccupied, &cover.reserveSpot, &cover.releaseSpot, &cover.setCover,
           &cover.search, &control.hasOpenExchange, &control.isInExchange, &control.openExchange,
           &control.resetActionIf}) {
    entry->Unbind();
  }
  const auto reported = [](const Core::eServiceGroup& group, const char* text) {
    for (const std::string& line : group.StandIns()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(reported(cover, "Cover::FindSpotNear (no cover spot exists)"));
  EXPECT_TRUE(reported(control, "eGameControl::IsInExchange (no inventory exchange opens)"));
  // A radius of 1000 would take in the fake world's spots, and the saved point below is exactly
  // one of them. Both orders still fail, because the search now finds no spot at all.
  EXPECT_EQ(Own(Order::eHideout::Create(1000.0f))->Update(), 2);
  const tRef<Order::eComplexOrder> loaded = Loaded("{eMoveToCover 300 100}");
  loaded->GetChild(0)->SetOwner(actor_.Get());
  EXPECT_EQ(loaded->GetChild(0)->Update(), 2);
  const tRef<eGameEntity> bag = Thing(Vec3(500.0f, 500.0f, 0.0f));
  bag->CreateLinker().SetLink(actor_.Get(), Entity::eLinker::LinkHeld);
  // The bag is held by the actor, so no walk is needed. The order counts as done although no
  // exchange opened, since the unbound call raises no objection.
  EXPECT_EQ(Own(Order::eExamine::Create(bag.Get()))->Update(), 1) << "nothing opens, nothing refuses";
  EXPECT_FALSE(world_.exchange.open);
  bag->CreateLinker().SetLink(nullptr, Entity::eLinker::LinkNone);
}

// --- Brain update ------------------------------------------------------------------------------

TEST_F(BasicOrders, ABrainUpdateAsksTheBrainToThinkAndIsDone) {
  // Cleared first, so that the status found afterwards can only come from the order. The order
  // sets the request and is done; it does not wait for the brain to act on it.
  actor_->GetBrain()->SetStatus(Actor::eBrain::StatusUpdateRequested, false);
  EXPECT_EQ(Own(Order::eBrainUpdate::Create())->Update(), 1);
  EXPECT_TRUE(actor_->GetBrain()->HasStatus(Actor::eBrain::StatusUpdateRequested));
}

}  // namespace

}  // namespace BasicOrderTests
