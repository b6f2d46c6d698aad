// The actors' chassis entries the chassis base answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "actor/route.h"
#include "actor/route_cursor.h"
#include "actor/services.h"
#include "chassis/chassis_base.h"
#include "chassis/chassis_registry.h"
#include "chassis/tests/chassis_world.h"
#include "core/service.h"
#include "io/resource.h"
#include "math/vec3.h"
#include "order/order.h"
#include "platform/counted_ref.h"

namespace {

// Checks the table of calls through which actors reach their chassis. Outside a fixed list of
// names, each entry must be bound, and the entries asked here must answer from the chassis they
// are handed. The calls take a plain resource, so the tests also hand over one that is no chassis
// and pin the answers it gets. The last test covers eChassis::From, the step from resource to
// chassis, over several kinds and repeated rounds.
TEST(ChassisBindings, EveryActorEntryButTheManagersAndTheKindsIsBound) {
  // The manager binds these, and the chassis kinds the others.
  const std::set<std::string> elsewhere = {"Actor::eChassis::Create",           "Actor::eChassisManager::Read",
                                           "Actor::eChassisManager::Write",     "Actor::GetChassisManager",
                                           "Actor::eChassis::DDA_Handle",       "Actor::eChassisManager::IsAirborne",
                                           "Actor::eVehicleChassis::IsVehicle", "Actor::eVehicleChassis::GetSteering",
                                           "Actor::eChassis::SetAimingWeapon",  "Actor::eChassis::RefreshGait"};
  std::vector<std::string> unbound;
  for (const Core::eServiceBase* service : Actor::ChassisCalls().Services()) {
    // Names are gathered instead of failing at the first, so one run reports the whole set. The
    // list only excuses a missing binding: a listed entry that is bound passes too.
    if (!service->IsBound() && !elsewhere.count(service->Name())) unbound.emplace_back(service->Name());
  }
  EXPECT_EQ(unbound, std::vector<std::string>{});
}

}  // namespace

namespace {

using Actor::eChassis;
using ChassisTests::ChassisWorld;

TEST_F(ChassisWorld, TheActorEntriesReadTheChassisFields) {
  DescribeActor("car", "{Props \"vehicle\"}");
  Describe();
  ChassisTests::eRecordingActor* car = SpawnActor("car", Vec3(10, 20, 0));
  ASSERT_NE(car, nullptr);
  ChassisTests::eTestChassis& chassis = *ChassisOf(*car);
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  chassis.kind = eChassis::KindWheel;
  chassis.moving = true;
  chassis.SetMovementMode(Actor::MovementSneak);
  chassis.SetVelocity(Vec3(0.5f, 0, 0));
  EXPECT_TRUE(calls.isWorking(&chassis));
  EXPECT_TRUE(calls.canTakeDriver(&chassis));
  EXPECT_FALSE(calls.hidesMarker(&chassis));
  EXPECT_TRUE(calls.needsQuants(&chassis));
  EXPECT_TRUE(calls.isMoving(&chassis));
  EXPECT_EQ(calls.kind(&chassis), eChassis::KindWheel);
  EXPECT_EQ(calls.kindTag(&chassis).GetText(), "test");
  EXPECT_EQ(calls.getMovementMode(&chassis), Actor::MovementSneak);
  EXPECT_EQ(calls.getMovementModeName(&chassis), "sneak");
  // Sneak was set as the mode, yet both types stay 0: mode and type are kept apart.
  EXPECT_EQ(calls.currentMovementType(&chassis), 0);
  EXPECT_EQ(calls.requestedMovementType(&chassis), 0);
  EXPECT_FLOAT_EQ(calls.lookAheadDistance(&chassis), 100.0f);
  EXPECT_FLOAT_EQ(calls.velocity(&chassis).x, 0.5f);
  calls.zeroTargetVelocity(&chassis);
  EXPECT_FLOAT_EQ(calls.velocity(&chassis).x, 0.0f);
  calls.message(&chassis, 18, 3, 4);
  // The whole list is compared, so this also shows that none of the calls made before the message
  // left an event.
  EXPECT_EQ(chassis.events, (std::vector<std::vector<intptr_t>>{{18, 3, 4}}));
  // The private copy an actor gets: owner set, the description copied.
  const tRef<eResource> copy = calls.instance(&chassis, car);
  // An assert and not an expect, because the next line calls through the pointer.
  ASSERT_NE(eChassis::From(copy.Get()), nullptr);
  EXPECT_EQ(eChassis::From(copy.Get())->GetOwner(), car);
  // The wheel kind was set by hand on this one chassis, so finding it here shows that the copy is
  // made from the chassis passed in.
  EXPECT_EQ(calls.kind(copy.Get()), eChassis::KindWheel);
}

TEST(ChassisBindings, AResourceThatIsNoChassisGetsTheAnswersOfNoChassis) {
  const tRef<eResource> bare(new eResource(), kAdoptRef);
  Actor::eChassisCalls& calls = Actor::ChassisCalls();
  tRef<Order::eOrder> order(new Order::eOrder(), kAdoptRef);
  EXPECT_EQ(calls.orderMove(bare.Get(), *order, 0), eChassis::ResultDone);
  EXPECT_EQ(calls.orderRotate(bare.Get(), *order, 0), eChassis::ResultDone);
  // The answers are not all negative: usable and drivable say yes, while working says no. Callers
  // see these values for a resource that is no chassis, so changing one changes their behaviour.
  EXPECT_TRUE(calls.isUsable(bare.Get()));
  EXPECT_TRUE(calls.canDrive(bare.Get()));
  EXPECT_FALSE(calls.isWorking(bare.Get()));
  EXPECT_EQ(calls.getMovementMode(bare.Get()), Actor::MovementUnset);
  EXPECT_EQ(calls.flagWord(bare.Get()), 0u);
  Actor::eRoute route;
  route.points = {Vec3(30, 0, 0), Vec3(0, 0, 0)};
  Actor::eRouteCursor cursor;
  EXPECT_TRUE(calls.createLocomotionPath(bare.Get(), route, false, cursor));
  // A path is made even without a chassis; its length is the distance between the two points, 30
  // along x.
  EXPECT_FLOAT_EQ(cursor.length, 30.0f);
  // No expectation follows: the test only needs both calls to return.
  calls.resetQuant(bare.Get());
  calls.postQuant(bare.Get());
}

// A resource type once found to be a chassis is answered without the cast
// (From keeps the types it has seen): the answers stay those of the cast,
// for kinds deriving at different depths, through both handles, and a
// resource that is no chassis stays refused however many chassis came
// before it.
TEST(ChassisBindings, FromAnswersEveryKindAndRefusesOtherResourcesAfterChassisWereSeen) {
  const tRef<eResource> bare(new eResource(), kAdoptRef);
  // The first round may meet a type for the first time; the later two meet types already seen.
  for (int round = 0; round < 3; ++round) {
    for (const char* kind : {"foot", "wheel", "track", "airborne", "railway", "human_carrier"}) {
      const tRef<eChassis> made = Actor::CreateChassisByName(kind);
      ASSERT_TRUE(made) << kind;
      eResource* resource = made.Get();
      const eResource* constant = resource;
      EXPECT_EQ(eChassis::From(resource), made.Get()) << kind << " round " << round;
      EXPECT_EQ(eChassis::From(constant), made.Get()) << kind << " round " << round;
      EXPECT_EQ(eChassis::From(bare.Get()), nullptr) << "after " << kind;
    }
  }
  // The cast gives null a type, as a bare nullptr would not say which of the two handles is meant.
  EXPECT_EQ(eChassis::From(static_cast<eResource*>(nullptr)), nullptr);
  // The shared empty chassis counts as a chassis, so a result other than null does not prove that
  // a unit has one of its own.
  EXPECT_EQ(eChassis::From(&eChassis::SharedEmpty()), &eChassis::SharedEmpty());
}

}  // namespace
