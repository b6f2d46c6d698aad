// The crews' emit policies on a vehicle of the fake world (at (300, 300),
// heading 90 degrees, radius 10) with seeded draws: the sideways points and
// runs, the attacked human's wait, the burning leavers, the repairer's
// order, the run's end giving the movement back, and the saved forms, also
// with the vehicle's id remapped by the load.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/crew_emission.h"
#include "actor/emit_order.h"
#include "actor/hideout_order.h"
#include "actor/move_task.h"
#include "actor/services.h"
#include "actor/smart_repair_order.h"
#include "actor/tests/fake_world.h"
#include "core/random.h"
#include "entity/extenders/burning.h"
#include "core/eventable.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placement_services.h"
#include "io/sdl_writer.h"
#include "testsupport/core/log_capture.h"
#include "order/order_registry.h"
#include "scene/id_registries.h"
#include "testsupport/io/text_data.h"

namespace EmitDestinationTests {

namespace {

using ActorTests::eFakeWorld;
using ActorTests::eScriptedChassis;

constexpr float kDegree = 0.017453292519943295f;
// The height of 5 is deliberately not zero, so a check on a point's z can tell the vehicle's
// height from an unset one.
const Vec3 kVehicleAt(300.0f, 300.0f, 5.0f);

// SetUp builds a new world, vehicle and generator for each test, so draw counts start at zero and
// no test depends on another's draws. The helpers turn a crew member's queue into class names and
// a move target that the tests can compare.
class CrewEmission : public testing::Test {
 protected:
  void SetUp() override {
    Core::g_GameRandom = ::eRandom(4321, 0);
    random_ = std::make_unique<Core::eRandomScope>(Core::g_GameRandom);
    vehicle_ = world_.NewActor();
    vehicleChassis_ = world_.GiveChassis(*vehicle_);
    // The position is given twice: the chassis answers the service calls with its own copy, while
    // the placement below sets the entity's.
    vehicleChassis_->position = kVehicleAt;
    const Vec3 north(0.0f, 1.0f, 0.0f);
    vehicle_->SetPlacement(&kVehicleAt, &north, eEntity::PlacePosition | eEntity::PlaceOrientation);
  }
  void TearDown() override { random_.reset(); }

  // A crew member (a human unless asked) standing at the point.
  eActor* Crew(const Vec2& at, bool human = true) {
    tRef<eActor> crew = human ? world_.NewHuman() : world_.NewActor();
    tRef<eScriptedChassis> chassis = world_.GiveChassis(*crew);
    chassis->position = Vec3(at.x, at.y, 0.0f);
    // The fixture's two lists keep the member and his chassis alive. The raw pointer returned
    // below is valid until crew_ is cleared or the test ends.
    crew_.push_back(crew);
    crewChassis_.push_back(chassis);
    return crew.Get();
  }
  // The point's angle off the heading (degrees, signed) and its distance.
  static float OffHeading(const Vec3& point) {
    // The heading is +y, which atan2 gives as 90 degrees. A point due +x is 0 - 90 = -90, to the
    // right, and one due -x is 180 - 90 = 90, to the left.
    const float angle = std::atan2(point.y - kVehicleAt.y, point.x - kVehicleAt.x) / kDegree - 90.0f;
    return angle > 180.0f ? angle - 360.0f : angle;
  }
  // Measured in the plane, so the height difference between vehicle and point does not count.
  static float Distance(const Vec3& point) { return std::hypot(point.x - kVehicleAt.x, point.y - kVehicleAt.y); }
  // The classes of the queued orders, in order.
  static std::vector<std::string> Queued(eActor& actor) {
    std::vector<std::string> names;
    const Order::eComplexOrder& queue = actor.GetBrain()->GetQueue();
    for (size_t i = 0; i < queue.Count(); ++i) names.push_back(queue.GetChild(i)->GetClassName());
    return names;
  }
  static Vec2 MoveTarget(eActor& actor) {
    // If the first order is not a move the cast gives null and the result is (-1, -1), far from
    // any point around the vehicle, so the comparisons fail instead of crashing.
    const auto* move = dynamic_cast<const Order::eMoveTask*>(actor.GetBrain()->GetQueue().GetChild(0));
    return move ? move->GetTask().point : Vec2(-1.0f, -1.0f);
  }

  // Declared first and so destroyed last: the service bindings outlive the actors and chassis held
  // below.
  eFakeWorld world_;
  std::unique_ptr<Core::eRandomScope> random_;
  tRef<eActor> vehicle_;
  tRef<eScriptedChassis> vehicleChassis_;
  std::vector<tRef<eActor>> crew_;
  std::vector<tRef<eScriptedChassis>> crewChassis_;
};

TEST_F(CrewEmission, SidePointsLieSixtyToEightyNineDegreesOffTheHeadingOnBothSides) {
  const eEmitOnSink sink(vehicle_.Get());
  const float radius = vehicle_->GetRadius();
  ASSERT_GT(radius, 0.0f);
  int left = 0;
  int right = 0;
  for (int i = 0; i < 400; ++i) {
    const Vec3 point = sink.GetTargetPoint();
    const float off = OffHeading(point);
    // Straight ahead only for a side draw within 0.00001 of 0.
    ASSERT_GE(std::fabs(off), 60.0f - 0.01f) << i;
    ASSERT_LE(std::fabs(off), 89.0f + 0.01f) << i;
    // With a radius of 10 the points lie 15 to 35 from the vehicle. The 0.001 allows for float
    // rounding.
    ASSERT_GE(Distance(point), 1.5f * radius - 0.001f) << i;
    ASSERT_LT(Distance(point), 3.5f * radius + 0.001f) << i;
    EXPECT_FLOAT_EQ(point.z, kVehicleAt.z);
    (off > 0.0f ? left : right) += 1;
    // The point is also what the policy keeps (and saves).
    const Vec3 stored = sink.eEmitWithBody::GetTargetPoint();
    // The qualified call bypasses the override and returns the kept point without drawing.
    // Otherwise the count at the end would exceed 400 x 3 = 1200.
    EXPECT_EQ(stored.x, point.x);
    EXPECT_EQ(stored.y, point.y);
  }
  // An even side draw gives about 200 of 400 on each side with a standard deviation of 10, so 150
  // leaves five deviations of room.
  EXPECT_GT(left, 150);
  EXPECT_GT(right, 150);
  // Three draws a point: side, degrees, distance.
  EXPECT_EQ(Core::g_GameRandom.GetCount(), 1200u);
}

TEST_F(CrewEmission, ACrewMemberRunsToTheSideHeLeavesOnAndFromTheRearToARandomOne) {
  struct eCase {
    const char* what;
    float degreesFromRear;  // counter-clockwise, seen from above
    int expectedSide;       // +1 left of the heading, -1 right, 0 either
  };
  // The rear points to -y; left of the rear (counter-clockwise) is +x,
  // which lies right of the heading.
  const eCase cases[] = {{"straight behind", 0.0f, 0},    {"9 degrees off the rear", 9.0f, 0},
                         {"-9 degrees off", -9.0f, 0},    {"11 degrees off", 11.0f, -1},
                         {"-11 degrees off", -11.0f, 1},  {"abeam, +x", 90.0f, -1},
                         {"abeam, -x", -90.0f, 1},        {"ahead, a little to -x", -170.0f, 1}};
  for (const eCase& c : cases) {
    int seen[2] = {0, 0};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      // A new seed for each run varies the draws, and the seed printed on failure repeats the run.
      Core::g_GameRandom = ::eRandom(seed, 0);
      // The rear lies at -90 degrees. For 11 the angle is -79, which puts the member at about
      // (+5.7, -29.4) from the vehicle, right of the heading, so -1 is expected. For -170 it is
      // -260, about (-5.2, +29.5), so +1.
      const float angle = (-90.0f + c.degreesFromRear) * kDegree;
      eActor* crew = Crew(Vec2(kVehicleAt.x + 30.0f * std::cos(angle), kVehicleAt.y + 30.0f * std::sin(angle)));
      const eEmitOnSink sink(vehicle_.Get());
      sink.Apply(crew);
      ASSERT_EQ(Queued(*crew), (std::vector<std::string>{"eMoveTask", "eResetWaypointOnly"})) << c.what;
      // Movement control is off as soon as the policy is applied. The second queued order is what
      // turns it on again after the run.
      EXPECT_EQ(crew->GetBrain()->GetMoveControl().mode, Actor::MoveControlDisable) << c.what;
      const Vec2 target = MoveTarget(*crew);
      const Vec3 stored = sink.eEmitWithBody::GetTargetPoint();
      // Exact equality is right here, because the move must go to the stored point itself and not
      // to a second draw.
      EXPECT_EQ(target.x, stored.x) << c.what;
      EXPECT_EQ(target.y, stored.y) << c.what;
      const float off = OffHeading(Vec3(target.x, target.y, 0.0f));
      ASSERT_GE(std::fabs(off), 60.0f - 0.01f) << c.what;
      ASSERT_LE(std::fabs(off), 89.0f + 0.01f) << c.what;
      const int side = off > 0.0f ? 1 : -1;
      if (c.expectedSide != 0) {
        EXPECT_EQ(side, c.expectedSide) << c.what << " seed " << seed;
      }
      // Index 1 counts runs to the left, index 0 runs to the right.
      ++seen[side > 0 ? 1 : 0];
    }
    if (c.expectedSide == 0) {
      EXPECT_GT(seen[0], 5) << c.what;
      EXPECT_GT(seen[1], 5) << c.what;
    }
  }
}

TEST_F(CrewEmission, AnAttackedHumanWaitsBeforeHeActsAndNobodyElseDoes) {
  std::vector<float> delays;
  // The bound function refers to the local list. The fake world's destructor unbinds it, so no
  // attack policy may be applied between the end of this body and then.
  Actor::HumanCalls().setActionDelay.Bind([&](eActor*, float seconds) { delays.push_back(seconds); });
  const eEmitOnAttack attack(vehicle_.Get());
  for (int i = 0; i < 200; ++i) attack.Apply(Crew(Vec2(330.0f, 300.0f)));
  ASSERT_EQ(delays.size(), 200u);
  // Both start on the wrong side of the expected range, so the first delay replaces both.
  float low = 1.0f;
  float high = 0.0f;
  for (float seconds : delays) {
    low = std::min(low, seconds);
    high = std::max(high, seconds);
  }
  // The first two bounds hold the delays within 0.4 to 0.9. The next two require values near both
  // ends, so a constant or a narrower range would fail.
  EXPECT_GE(low, 0.4f);
  EXPECT_LT(high, 0.9f);
  EXPECT_LT(low, 0.45f);
  EXPECT_GT(high, 0.85f);
  // A crew member who is no human, and the sinking vehicle's crew, do not
  // wait.
  attack.Apply(Crew(Vec2(330.0f, 300.0f), false));
  eEmitOnSink(vehicle_.Get()).Apply(Crew(Vec2(330.0f, 300.0f)));
  // The count is still 200, so neither of the two calls above asked for a delay.
  EXPECT_EQ(delays.size(), 200u);
  EXPECT_STREQ(attack.GetClassName(), "eEmitOnAttack");
  EXPECT_EQ(attack.GetEmitFlags(), 5u);
  // The flags belong to the class, so policies built without a vehicle give them too.
  EXPECT_EQ(eEmitOnSink().GetEmitFlags(), 5u);
  EXPECT_EQ(eEmitAndBurn().GetEmitFlags(), 4u);
  EXPECT_EQ(eEmitAndRepair().GetEmitFlags(), 4u);
}

TEST_F(CrewEmission, AboutThreeInTenLeaversOfABurningVehicleCatchFireAndCannotBeSelected) {
  const eEmitAndBurn burn(vehicle_.Get());
  int burning = 0;
  for (int i = 0; i < 1000; ++i) {
    eActor* crew = Crew(Vec2(330.0f, 300.0f));
    // Set beforehand, so that a missing ability afterwards can only come from OnEmit.
    crew->SetAbility(Actor::eAbles::Select, true);
    burn.OnEmit(crew);
    const Entity::eBurning* fire = Entity::eBurning::Find(crew, false);
    const bool burns = fire && fire->IsBurning();
    EXPECT_EQ(crew->GetAbility(Actor::eAbles::Select), !burns) << i;
    burning += burns ? 1 : 0;
    // One draw each.
    EXPECT_EQ(Core::g_GameRandom.GetCount(), static_cast<uint32_t>(i + 1));
    // Dropping the references each round keeps a thousand actors from piling up. The crew and fire
    // pointers must not be used after this.
    crew_.clear();
    crewChassis_.clear();
  }
  // At three in ten, 300 of 1000 are expected with a deviation of about 14.5, so the bounds are
  // some two deviations wide. The fixed seed makes the result repeatable.
  EXPECT_GE(burning, 270);
  EXPECT_LE(burning, 330);
}

TEST_F(CrewEmission, TheBurningVehiclesCrewRunsToARingAroundItAndHides) {
  const eEmitAndBurn burn(vehicle_.Get());
  const float radius = vehicle_->GetRadius();
  for (int i = 0; i < 200; ++i) {
    const Vec3 point = burn.GetTargetPoint();
    // With a radius of 10 the ring reaches from 30 to 50.
    ASSERT_GE(Distance(point), 3.0f * radius - 0.001f);
    ASSERT_LT(Distance(point), 5.0f * radius + 0.001f);
  }
  const Vec3 point = burn.GetTargetPoint();
  eActor* crew = Crew(Vec2(330.0f, 300.0f));
  // Read after the point has been chosen, so the comparison covers the draws of Apply alone.
  const uint32_t draws = Core::g_GameRandom.GetCount();
  burn.Apply(crew);
  EXPECT_EQ(Core::g_GameRandom.GetCount(), draws) << "the run goes to the point chosen for the door";
  ASSERT_EQ(Queued(*crew), (std::vector<std::string>{"eMoveTask", "eHideout"}));
  EXPECT_EQ(MoveTarget(*crew).x, point.x);
  EXPECT_EQ(MoveTarget(*crew).y, point.y);
  const auto* hide = dynamic_cast<const Order::eHideout*>(crew->GetBrain()->GetQueue().GetChild(1));
  ASSERT_NE(hide, nullptr);
  EXPECT_FLOAT_EQ(hide->GetRadius(), 200.0f);
}

TEST_F(CrewEmission, TheRepairerStepsOutTowardsTheVehicleAndIsToldToRepairIt) {
  const eEmitAndRepair repair(vehicle_.Get());
  const Vec3 point = repair.GetTargetPoint();
  EXPECT_EQ(point.x, kVehicleAt.x);
  EXPECT_EQ(point.y, kVehicleAt.y);
  EXPECT_EQ(point.z, kVehicleAt.z);
  eActor* crew = Crew(Vec2(330.0f, 300.0f));
  repair.Apply(crew);
  ASSERT_EQ(Queued(*crew), (std::vector<std::string>{"eSmartRepair"}));
  const auto* order = dynamic_cast<const Order::eSmartRepair*>(crew->GetBrain()->GetQueue().GetChild(0));
  ASSERT_NE(order, nullptr);
  // The order aims at the vehicle itself, not at the place where it stood when the repairer got
  // out.
  EXPECT_EQ(order->GetTarget().GetActor(), vehicle_.Get());
  EXPECT_EQ(Core::g_GameRandom.GetCount(), 0u);
}

TEST_F(CrewEmission, APolicyWithoutItsVehicleDoesNothing) {
  // The default constructors leave the policies without a vehicle, as after a load whose id finds
  // nobody.
  const std::shared_ptr<Helper::eEmitPolicy> policies[] = {std::make_shared<eEmitOnSink>(),
                                                           std::make_shared<eEmitOnAttack>(),
                                                           std::make_shared<eEmitAndBurn>(),
                                                           std::make_shared<eEmitAndRepair>()};
  for (const std::shared_ptr<Helper::eEmitPolicy>& policy : policies) {
    eActor* crew = Crew(Vec2(330.0f, 300.0f));
    const Vec3 point = policy->GetTargetPoint();
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(point.y, 0.0f);
    policy->OnEmit(crew);
    policy->Apply(crew);
    EXPECT_TRUE(Queued(*crew).empty()) << policy->GetClassName();
    // The policy must return before it disables movement: with an empty queue no order would ever
    // give it back.
    EXPECT_EQ(crew->GetBrain()->GetMoveControl().mode, Actor::MoveControlEnable) << policy->GetClassName();
    EXPECT_EQ(Entity::eBurning::Find(crew, false), nullptr);
  }
  EXPECT_EQ(Core::g_GameRandom.GetCount(), 0u);
}

TEST_F(CrewEmission, TheRunsEndGivesTheCrewMemberHisMovementBack) {
  eActor* crew = Crew(Vec2(330.0f, 300.0f));
  // Switched off by hand, as a policy does before it queues the run.
  crew->GetBrain()->EnableMoveControl(false);
  tRef<Order::eOrder> made = Order::CreateByName("eResetWaypointOnly");
  ASSERT_NE(made.Get(), nullptr);
  EXPECT_STREQ(made->GetClassName(), "eResetWaypointOnly");
  // Destroying an order that was never given to an actor must not touch anybody's movement.
  made.Reset();
  EXPECT_EQ(crew->GetBrain()->GetMoveControl().mode, Actor::MoveControlDisable) << "an order without an owner";
  (void)crew->AddOrder(Order::eResetWaypointOnly::Create(), Order::eOrderFlags(Order::eOrderFlags::Queue, 0));
  // Queueing alone changes nothing. The movement comes back when the brain runs the order.
  EXPECT_EQ(crew->GetBrain()->GetMoveControl().mode, Actor::MoveControlDisable);
  // The test fixes only that the order has ended and left the queue within three updates, not on
  // which of them.
  for (int i = 0; i < 3; ++i) crew->GetBrain()->UpdateStateOrder();
  EXPECT_EQ(crew->GetBrain()->GetQueue().Count(), 0u);
  EXPECT_EQ(crew->GetBrain()->GetMoveControl().mode, Actor::MoveControlEnable);
}

// Each policy inside an emit order and inside a walker's exit block:
// written, read and written again to the same bytes, with the flags of its
// class; the loaded one finds the vehicle by its id.
TEST_F(CrewEmission, EachPolicyIsWrittenAndReadBackToTheSameBytes) {
  // The id has to be set before registering, since the saved text carries it and the loaded policy
  // looks the vehicle up by it.
  vehicle_->SetMid(10007);
  Scene::RegisterActor(vehicle_.Get(), true);
  const std::shared_ptr<eEmitWithBody> policies[] = {
      std::make_shared<eEmitOnSink>(vehicle_.Get()), std::make_shared<eEmitOnAttack>(vehicle_.Get()),
      std::make_shared<eEmitAndBurn>(vehicle_.Get()), std::make_shared<eEmitAndRepair>(vehicle_.Get())};
  for (const std::shared_ptr<eEmitWithBody>& policy : policies) {
    (void)policy->GetTargetPoint();
    const uint32_t flags = policy->GetEmitFlags();
    const tRef<Order::eEmit> order = Order::eEmit::Create(-1, Order::eEmit::ModeAll, Order::eEmitTo::Create(policy));
    const std::string text = IoTests::Written([&](eSDLWriter& writer) { order->Save(writer); });
    EXPECT_NE(text.find(std::string("\"") + policy->GetClassName() + "\""), std::string::npos) << text;
    // The leading space keeps the search from matching the tail of a longer number.
    EXPECT_NE(text.find(" 10007"), std::string::npos) << text;
    tRef<Order::eOrder> loaded = Order::CreateByName("eEmit");
    {
      IoTests::eTextReader reader(text);
      loaded->Load(*reader);
    }
    // This save comes before anything has asked the loaded policy for its vehicle, so an id not
    // yet looked up must be written unchanged. The save marked "resolved" repeats it after the
    // lookup.
    EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { loaded->Save(writer); }), text);
    const Order::eEmitTo* to = static_cast<Order::eEmit&>(*loaded).GetDestination();
    ASSERT_NE(to, nullptr) << text;
    EXPECT_EQ(to->GetEmitFlags(), flags) << text;
    const auto* read = dynamic_cast<const eEmitWithBody*>(to->GetPolicy().get());
    ASSERT_NE(read, nullptr) << text;
    EXPECT_STREQ(read->GetClassName(), policy->GetClassName());
    EXPECT_EQ(read->GetVehicle(), vehicle_.Get());
    EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { loaded->Save(writer); }), text) << "resolved";

    // In a walker's exit block.
    const tRef<Order::eEmitTo> walker = Order::eEmitTo::Create(policy);
    const std::string exit =
        IoTests::Written([&](eSDLWriter& writer) { Entity::OrderCalls().writeOrder(walker.Get(), writer); });
    IoTests::eTextReader reader(exit);
    // The exit block goes through the entity layer's order calls, which must restore the same
    // flags without knowing the policy's class.
    const Entity::eOrderRef back(Entity::OrderCalls().readOrder(*reader));
    ASSERT_TRUE(back);
    EXPECT_EQ(Entity::OrderCalls().getEmitFlags(back.Get()), flags);
  }
  // The registry is global and would otherwise keep the vehicle beyond this test.
  Scene::RegisterActor(vehicle_.Get(), false);
}

TEST_F(CrewEmission, ALoadedPolicyFindsItsVehicleThroughTheRemappedIdAndAGoneOneIsNone) {
  eEvent setup;
  setup.id = Scene::kEventWorldSetup;
  eEvent::Send(setup);
  // The saved game's vehicle had 10005; this load gave it another id, as
  // a map actor holds 10005 already.
  const tRef<eActor> holder = world_.NewActor();
  holder->SetLayer(1);
  holder->SetMid(10005);
  Scene::RegisterActor(holder.Get(), true);
  vehicle_->SetLayer(1);
  vehicle_->SetMid(10005);
  Scene::RegisterActor(vehicle_.Get(), true);
  const uint16_t remapped = vehicle_->GetMid();
  // Without a changed id the checks below could not tell a remapped lookup from a plain one.
  ASSERT_NE(remapped, 10005);
  {
    eEmitOnAttack loaded;
    // The saved form is the point's x, y and z followed by the vehicle's id.
    IoTests::eTextReader reader("1 2 3 10005");
    loaded.Read(*reader);
    EXPECT_EQ(loaded.GetVehicleId(), remapped);
    EXPECT_EQ(loaded.GetVehicle(), vehicle_.Get());
    EXPECT_FLOAT_EQ(loaded.eEmitWithBody::GetTargetPoint().x, 1.0f);
    Scene::RegisterActor(vehicle_.Get(), false);
    // The policy must not keep the vehicle alive: once the fixture's references are gone the
    // lookup gives null, and the kept id turns into kNoVehicle.
    vehicle_.Reset();
    vehicleChassis_.Reset();
    EXPECT_EQ(loaded.GetVehicle(), nullptr) << "the vehicle is gone";
    EXPECT_EQ(loaded.GetVehicleId(), eEmitWithBody::kNoVehicle);
  }
  {
    // No vehicle of that id, and ids that name nobody.
    CoreTests::eWarnings warnings;
    // 70000 and -4 do not fit a 16-bit id and must each warn exactly once. The other two fit but
    // find no actor.
    for (const char* text : {"0 0 0 10999", "0 0 0 65535", "0 0 0 70000", "0 0 0 -4"}) {
      eEmitAndRepair loaded;
      IoTests::eTextReader reader(text);
      loaded.Read(*reader);
      EXPECT_EQ(loaded.GetVehicle(), nullptr) << text;
    }
    EXPECT_EQ(warnings.Count("Invalid actor id \"70000\" in eEmitAndRepair"), 1u);
    EXPECT_EQ(warnings.Count("Invalid actor id \"-4\" in eEmitAndRepair"), 1u);
  }
  Scene::RegisterActor(holder.Get(), false);
  eEvent destroyed;
  destroyed.id = Scene::kEventWorldDestroyed;
  eEvent::Send(destroyed);
}

}  // namespace

}  // namespace EmitDestinationTests
