// The smart repair and the kit exchange on the repair world: the sub-task
// each decision starts (a kit from the target's box, from the nearer of an
// ally and a kit lying in the world, turning away when there is none, the
// kit given back), the try limits and their drawn pauses, the tag
// "repairing", a loaded order's counters; the exchange's failures, its
// box-less destination and its start only at the partner.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/collect_order.h"
#include "actor/kit_exchange_order.h"
#include "actor/repair_order.h"
#include "actor/rotate_order.h"
#include "actor/smart_repair_order.h"
#include "actor/tests/repair_fixture.h"
#include "core/game_time.h"
#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_volume.h"
#include "items/item.h"
#include "items/stuff.h"
#include "items/stuff_object.h"
#include "order/order.h"
#include "testsupport/io/text_data.h"

namespace SmartRepairTests {

namespace {

using Order::eOrder;
using Order::eSmartRepair;

// Runs the smart repair and kit exchange orders step by step and checks which child order each
// decision starts. A test places a tank and one or more soldiers, breaks a part where a repair is
// wanted, hands the order to the soldier and then looks at the child, the try counters and the
// result. Clock and random generator are set before each test, so pauses and look angles can be
// bounded and their draws counted. Lying kits are kept in a list of the fixture and freed before
// the world is taken down.
const eTag& Repairing() {
  static const eTag tag("repairing");
  return tag;
}

class SmartRepairs : public RepairTests::RepairWorld {
 protected:
  void SetUp() override {
    RepairWorld::SetUp();
    // The current generator is pointed at the freshly seeded game generator, so that the draws of
    // an order show up in the game generator's count.
    Core::g_GameRandom = eRandom(0x1234, 0);
    Core::g_CurrentRandom = &Core::g_GameRandom;
    // A clock that is not at 0 lets an order decide in its first quant. Started at 0 it would
    // decide one quant later.
    world_.SetTime(1000);
  }
  void TearDown() override {
    // The items go while the world they were shown in still stands, so the base class comes last.
    for (Inventory::eItem* item : lying_) delete item;
    lying_.clear();
    RepairWorld::TearDown();
  }

  // A repair kit lying in the world at the point, its body in the area
  // storage.
  eGameEntity& LyingKit(const Vec3& at) {
    const eStuff* kit = Stuff::Find(Tags("repair_kit"), true);
    EXPECT_NE(kit, nullptr);
    auto* item = new Inventory::eItem(eStuffObject{kit, 1});
    lying_.push_back(item);
    eGameEntity* entity = item->ShowInWorld(nullptr);
    EXPECT_NE(entity, nullptr);
    auto body = std::make_unique<eGameEntityZone>();
    body->SetKind(eGameEntityZone::KindArea)
        .SetMotion(eGameEntityZone::MotionMove)
        .SetMasks(eGameEntityZone::MaskBody, 0)
        .SetBounding(std::make_unique<eBoundingSphere3>(5.0f, Vec3()))
        .Attach(entity);
    // The zone is added before the placement is set and announced, so that the final point reaches
    // both the entity and its body.
    entity->AddZone(std::move(body));
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    entity->NotifyTransform();
    entity->Refresh();
    return *entity;
  }

  static std::string ChildClass(const Order::eSingleOrder& order) {
    // An order without a child gives an empty text, so the result can be compared or printed
    // without a null check.
    return order.GetChild() ? order.GetChild()->GetClassName() : "";
  }
  // Quants until the order has a child (or ends).
  int32_t RunToChild(eSmartRepair& order) {
    // A result other than Running means the order ended before it had a child, so callers check
    // the result before they look at the child.
    return RunUntil(order, [&] { return order.GetChild() != nullptr; }, 200);
  }

  // Owns the items made by LyingKit. The newest is at the back.
  std::vector<Inventory::eItem*> lying_;
};

constexpr char kKitInBox[] = R"({item "repair_kit" {cell 0 0}})";
// The user entry puts the kit into the right hand and not just into the box, which decides how it
// is later handed over.
constexpr char kKitInHand[] = R"({item "repair_kit" {cell 0 0} {user "hand_right"}})";

TEST_F(SmartRepairs, WithoutAKitNearTheActorTurnsAwayThreeTimesWithDrawnPausesThenFails) {
  eActor& tank = Tank(Vec3(300.0f, 300.0f, 0.0f));
  Break(tank, "engine");
  eActor& soldier = Soldier(Vec3(100.0f, 300.0f, 0.0f));
  const tRef<eSmartRepair> repair = Own(soldier, Order::NewSmartRepair(&tank));
  // Only the difference to this count is checked, so draws made while the world was built do not
  // matter.
  const uint32_t draws = Core::g_GameRandom.GetCount();
  std::vector<int32_t> pauses;
  int32_t result = eOrder::Running;
  // Three rounds see a turn each. The fourth is there to meet the failure, and the break keeps it
  // from adding a pause.
  for (int turn = 0; turn < 4 && result == eOrder::Running; ++turn) {
    result = RunUntil(*repair, [&] { return repair->GetTries(eSmartRepair::TryFetch) > turn; }, 200);
    if (result != eOrder::Running) break;
    EXPECT_TRUE(soldier.GetTags().Contains(Repairing()));
    const auto* rotate = dynamic_cast<const Order::eRotate*>(repair->GetChild());
    ASSERT_NE(rotate, nullptr) << ChildClass(*repair);
    EXPECT_EQ(rotate->GetTolerance(), 0.0f);
    // 200 units out, within 90 degrees of the way away from the tank (-x).
    const Vec3& look = rotate->GetTarget().GetPoint();
    EXPECT_NEAR(std::hypot(look.x - 100.0f, look.y - 300.0f), 200.0f, 1e-3f);
    EXPECT_LT(look.x, 100.0f);
    EXPECT_EQ(repair->GetTries(eSmartRepair::TryFetch), turn + 1);
    // The due time is made signed before the subtraction, so a decision already due gives zero or
    // a negative number instead of a huge one.
    pauses.push_back(static_cast<int32_t>(repair->GetNextDecision()) - Core::GetTime());
  }
  EXPECT_EQ(result, eOrder::Failed);
  EXPECT_FALSE(soldier.GetTags().Contains(Repairing())) << "only while it runs";
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_LE(pauses[0], 0) << "the first fetch at once";
  for (size_t i = 1; i < pauses.size(); ++i) {
    // The lower bound gives way by one step because the clock may have moved on before the pause
    // is read.
    EXPECT_GE(pauses[i], 1500 - kStep) << i;
    EXPECT_LE(pauses[i], 3000) << i;
  }
  // Three look angles and two pauses.
  EXPECT_EQ(Core::g_GameRandom.GetCount() - draws, 5u);
}

TEST_F(SmartRepairs, AKitInTheTargetsBoxIsFetchedByAnExchange) {
  {
    eActor& tank = Tank(Vec3(300.0f, 300.0f, 0.0f), kKitInBox);
    Break(tank, "engine");
    eActor& soldier = Soldier(Vec3(100.0f, 300.0f, 0.0f));
    // Started at game time 0, the first decision comes a quant later.
    world_.SetTime(0);
    const tRef<eSmartRepair> repair = Own(soldier, Order::NewSmartRepair(&tank));
    // This quant only starts the order. The child is expected after the second one.
    EXPECT_EQ(Quant(*repair), eOrder::Running);
    EXPECT_EQ(Quant(*repair), eOrder::Running);
    const auto* exchange = dynamic_cast<const Order::eKitExchange*>(repair->GetChild());
    ASSERT_NE(exchange, nullptr) << ChildClass(*repair);
    EXPECT_EQ(exchange->GetPartner(), &tank);
    EXPECT_EQ(exchange->GetDirection(), Order::eKitExchange::TakeFromPartner);
    repair->Stop();
  }
}

TEST_F(SmartRepairs, OtherwiseTheNearerOfAnAllyWithAKitAndAKitLyingWithin400IsFetched) {
  // Each case far from the other's: the ally along -x, the kit 300 along
  // -y, the tank (no candidate) 100 along +y.
  const struct {
    Vec3 soldier;
    // Distance of the ally from the soldier. The kit lies at 300, so an ally at 250 wins and one
    // at 350 loses.
    float ally;
    const char* child;
  } cases[] = {{Vec3(400.0f, 400.0f, 0.0f), 250.0f, "eKitExchange"},
               {Vec3(900.0f, 900.0f, 0.0f), 350.0f, "eCollect"}};
  // Both cases share one world. Their soldiers stand about 707 units apart, so neither finds the
  // other's ally or kit within 400.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ally);
    eActor& tank = Tank(Vec3(c.soldier.x, c.soldier.y + 100.0f, 0.0f));
    Break(tank, "track");
    eActor& soldier = Soldier(c.soldier);
    eActor& ally = Soldier(Vec3(c.soldier.x - c.ally, c.soldier.y, 0.0f), kKitInBox);
    eGameEntity& kit = LyingKit(Vec3(c.soldier.x, c.soldier.y - 300.0f, 0.0f));
    const tRef<eSmartRepair> repair = Own(soldier, Order::NewSmartRepair(&tank));
    EXPECT_EQ(Quant(*repair), eOrder::Running);
    ASSERT_EQ(ChildClass(*repair), c.child);
    if (const auto* exchange = dynamic_cast<const Order::eKitExchange*>(repair->GetChild())) {
      EXPECT_EQ(exchange->GetPartner(), &ally);
    } else {
      // The class name was asserted above, so with no exchange the child must be an eCollect and
      // the cast holds.
      EXPECT_EQ(static_cast<const Order::eCollect*>(repair->GetChild())->GetTarget(), &kit);
    }
    repair->Stop();
    // Takes this case's kit away before the next case begins.
    lying_.back()->Destroy();
  }
}

TEST_F(SmartRepairs, NothingBrokenGivesTheKitBackTwiceAtMostAndEndsDone) {
  eActor& tank = Tank(Vec3(300.0f, 300.0f, 0.0f));
  eActor& soldier = Soldier(Vec3(250.0f, 300.0f, 0.0f), kKitInBox);
  const tRef<eSmartRepair> repair = Own(soldier, Order::NewSmartRepair(&tank));
  for (int give = 0; give < 2; ++give) {
    ASSERT_EQ(RunToChild(*repair), eOrder::Running);
    const auto* exchange = dynamic_cast<const Order::eKitExchange*>(repair->GetChild());
    ASSERT_NE(exchange, nullptr) << ChildClass(*repair);
    EXPECT_EQ(exchange->GetDirection(), Order::eKitExchange::GiveToPartner);
    // The give-back comes to nothing.
    repair->SetChild({});
  }
  EXPECT_EQ(RunToChild(*repair), eOrder::Done);
  // The attempt that goes over the limit is counted too: two exchanges were started, the third try
  // ended the order.
  EXPECT_EQ(repair->GetTries(eSmartRepair::TryGiveBack), 3);
  // Without a kit: done at once.
  eActor& empty = Soldier(Vec3(250.0f, 320.0f, 0.0f));
  const tRef<eSmartRepair> nothing = Own(empty, Order::NewSmartRepair(&tank));
  EXPECT_EQ(Quant(*nothing), eOrder::Done);
  EXPECT_FALSE(empty.GetTags().Contains(Repairing()));
}

TEST_F(SmartRepairs, ATargetWithoutHitVolumesGetsTwoRepairsThenTheOrderFails) {
  eActor& tank = Tank(Vec3(300.0f, 300.0f, 0.0f), "", false);
  Break(tank, "engine");
  eActor& soldier = Soldier(Vec3(250.0f, 300.0f, 0.0f), kKitInHand);
  const tRef<eSmartRepair> repair = Own(soldier, Order::NewSmartRepair(&tank));
  int repairs = 0;
  // The condition is used as a counter and never stops the run. It adds one for each check that
  // finds a repair as the child, so a repair that lasted longer would push the count above 2.
  const int32_t result = RunUntil(*repair, [&] {
    if (dynamic_cast<const Order::eRepair*>(repair->GetChild())) ++repairs;
    return false;
  });
  EXPECT_EQ(result, eOrder::Failed);
  EXPECT_EQ(repairs, 2);
  EXPECT_EQ(repair->GetTries(eSmartRepair::TryRepair), 3);
}

TEST_F(SmartRepairs, ALoadedSmartRepairStartsWithItsCountersAtZero) {
  eActor& tank = Tank(Vec3(300.0f, 300.0f, 0.0f));
  Break(tank, "engine");
  eActor& soldier = Soldier(Vec3(100.0f, 300.0f, 0.0f));
  const tRef<eSmartRepair> repair = Own(soldier, Order::NewSmartRepair(&tank));
  // The fetch counter must have left zero first, or the check after loading would prove nothing.
  ASSERT_EQ(RunToChild(*repair), eOrder::Running);
  ASSERT_EQ(repair->GetTries(eSmartRepair::TryFetch), 1);
  repair->Stop();
  IoTests::eTextReader reader("2 10 20 0");
  repair->Load(*reader);
  EXPECT_EQ(repair->GetTries(eSmartRepair::TryFetch), 0);
  EXPECT_EQ(repair->GetTarget().GetKind(), eTarget::kPoint);
}

// --- The kit exchange -------------------------------------------------------------------------

TEST_F(SmartRepairs, AKitExchangeFailsWithoutAPartnerOrAKitAndBeginsOnlyAtThePartner) {
  eActor& soldier = Soldier(Vec3(100.0f, 100.0f, 0.0f));
  // Direction 1 takes the kit from the partner, 0 gives it to the partner.
  const tRef<Order::eKitExchange> alone = Own(soldier, Order::NewKitExchange(nullptr, 1));
  EXPECT_EQ(Quant(*alone), eOrder::Failed);
  eActor& empty = Tank(Vec3(130.0f, 100.0f, 0.0f));
  const tRef<Order::eKitExchange> nothing = Own(soldier, Order::NewKitExchange(&empty, 1));
  EXPECT_EQ(Run(*nothing, 50), eOrder::Failed) << "no kit in the source";
  EXPECT_TRUE(started.empty());

  // A far partner: the walk, then the exchange in the quant whose fresh
  // bind is done at once.
  eActor& tank = Tank(Vec3(500.0f, 100.0f, 0.0f), kKitInBox);
  const tRef<Order::eKitExchange> take = Own(soldier, Order::NewKitExchange(&tank, 1));
  EXPECT_EQ(Quant(*take), eOrder::Running);
  EXPECT_TRUE(started.empty()) << "not at the partner yet";
  EXPECT_EQ(Run(*take, 100), eOrder::Done);
  EXPECT_EQ(started, std::vector<std::string>{"Xchange"});
  EXPECT_EQ(CountInBox(soldier, "repair_kit"), 1);
  EXPECT_EQ(CountInBox(tank, "repair_kit"), 0);
  // A finished exchange holds no operation any more, which reads as -1.
  EXPECT_EQ(take->GetOperation(), -1);
}

TEST_F(SmartRepairs, AKitGivenToAPartnerWithoutABoxIsPutFromTheHand) {
  eActor& soldier = Soldier(Vec3(100.0f, 100.0f, 0.0f), kKitInHand);
  // An actor with a brain but no box, 20 units away, so there is nothing to exchange with.
  eActor& post = Spawn(R"({actor {Brain "actor"}})", Vec3(120.0f, 100.0f, 0.0f));
  const tRef<Order::eKitExchange> give = Own(soldier, Order::NewKitExchange(&post, 0));
  EXPECT_EQ(Run(*give, 50), eOrder::Done);
  EXPECT_EQ(started, std::vector<std::string>{"PutFromRight"});
}

}  // namespace

}  // namespace SmartRepairTests
