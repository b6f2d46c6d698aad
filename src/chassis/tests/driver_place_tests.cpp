// The driver places: the chassis' crew request in its owner's placer.
#include <gtest/gtest.h>

#include <vector>

#include "actor/services.h"
#include "chassis/chassis_base.h"
#include "chassis/tests/chassis_world.h"
#include "entity/placement/placer.h"

namespace {

using Actor::eChassis;
using ChassisTests::ChassisWorld;
using ChassisTests::eRecordingActor;
using ChassisTests::eTestChassis;

// A vehicle whose placer manages crew: a driver seat and two worker seats
// of one group.
class DriverPlaces : public ChassisWorld {
 protected:
  // The world is prepared first, then the jeep and the soldier are described, and only then is the
  // jeep spawned from its description. Both assertions are fatal, so a jeep that fails to spawn or
  // whose placer does not manage crew ends the test before its body runs.
  void SetUp() override {
    ChassisWorld::SetUp();
    DescribeActor("jeep", R"({Props "vehicle"}
      {Placer {Crew 1}
        {Place "driver" {Group "crew"}}
        {Place "worker1" {Group "crew"}}
        {Place "worker2" {Group "crew"}}})");
    DescribeSoldier();
    Describe();
    jeep_ = SpawnActor("jeep", Vec3(50, 50, 0));
    ASSERT_NE(jeep_, nullptr);
    chassis_ = ChassisOf(*jeep_);
    ASSERT_TRUE(Placer().IsCrewManaged());
  }
  Entity::ePlacer& Placer() { return jeep_->GetPlacer(); }
  int16_t Index(const char* name) { return Placer().FindPlaceIndexByTag(eTag(name)); }
  // The name has to be one of the jeep's three places, because the index found goes straight into
  // the place list. An empty place gives null.
  eGameEntity* At(const char* name) { return Placer().GetPlaces()[static_cast<size_t>(Index(name))].GetOccupant(); }
  // Each call spawns a new soldier beside the jeep and puts him straight into the place, past any
  // crew request. A refused place is recorded as a failure, but the soldier is still returned.
  eGameEntity* Seat(const char* place) {
    eGameEntity* soldier = Spawn("soldier", Vec3(60, 60, 0));
    EXPECT_TRUE(Placer().TakePlace(soldier, Index(place)));
    return soldier;
  }

  eRecordingActor* jeep_ = nullptr;
  eTestChassis* chassis_ = nullptr;
};

TEST_F(DriverPlaces, AMannedDriverSeatLetsTheChassisMove) {
  Seat("driver");
  EXPECT_TRUE(chassis_->CanMove());
  EXPECT_TRUE(chassis_->CanDrive());
  EXPECT_TRUE(Actor::ChassisCalls().isUsable(chassis_));
  EXPECT_TRUE(Actor::ChassisCalls().canDrive(chassis_));
}

// CanMove needs the driver seat filled now, while CanDrive is content with somebody aboard who
// could fill it. With the only soldier in worker2 the first is false and the second true.
TEST_F(DriverPlaces, AWorkerCanBeMovedToTheDriverSeatWhenTheRequestIsActivated) {
  eGameEntity* soldier = Seat("worker2");
  EXPECT_FALSE(chassis_->CanMove());
  EXPECT_TRUE(chassis_->CanDrive());
  // The soldier changes seats within this call: the checks that follow run without any step of the
  // world in between. He is moved, not copied, so worker2 is left empty.
  chassis_->SetDriverPlacesActive(true);
  EXPECT_EQ(At("driver"), soldier);
  EXPECT_EQ(At("worker2"), nullptr);
  EXPECT_TRUE(chassis_->CanMove());
  chassis_->SetDriverPlacesActive(false);
  EXPECT_TRUE(Placer().GetCrewRequests().empty());
}

TEST_F(DriverPlaces, WithNobodyAboardTheChassisCannotDrive) {
  EXPECT_FALSE(chassis_->CanMove());
  EXPECT_FALSE(chassis_->CanDrive());
  EXPECT_FALSE(Actor::ChassisCalls().canDrive(chassis_));
}

// Two keys overlap here: 0 down, 2 down, 0 up, 2 up. The placer holds one request through the
// first three steps and none after the fourth, so a second key neither adds a request nor does the
// first release drop it.
TEST_F(DriverPlaces, ManualKeysHoldTheRequestWhileAnyIsPressed) {
  Seat("worker1");
  chassis_->ManualCommand(0, true);
  ASSERT_EQ(Placer().GetCrewRequests().size(), 1u);
  EXPECT_EQ(Placer().GetCrewRequests()[0].id, chassis_->GetDriverPlaces().id);
  EXPECT_TRUE(Placer().GetCrewRequests()[0].firm);
  EXPECT_NE(At("driver"), nullptr);
  chassis_->ManualCommand(2, true);
  chassis_->ManualCommand(0, false);
  EXPECT_EQ(Placer().GetCrewRequests().size(), 1u);
  chassis_->ManualCommand(2, false);
  EXPECT_TRUE(Placer().GetCrewRequests().empty());
  // The order entries do the same.
  Actor::ChassisCalls().reserveDriverPlaces(chassis_);
  EXPECT_EQ(Placer().GetCrewRequests().size(), 1u);
  Actor::ChassisCalls().releaseDriverPlaces(chassis_);
  EXPECT_TRUE(Placer().GetCrewRequests().empty());
}

TEST_F(DriverPlaces, AnotherGroupReplacesTheDriverPlacesAndIsRegistered) {
  Seat("worker1");
  Entity::ePlacer::eCrewRequest group;
  group.places = {eTag("worker2")};
  group.priority = 2;
  chassis_->SetDriverGroup(group);
  EXPECT_EQ(chassis_->GetDriverPlaces().places, group.places);
  EXPECT_EQ(chassis_->GetDriverPlaces().priority, 2);
  EXPECT_TRUE(Placer().GetPlaces()[static_cast<size_t>(Index("worker2"))].Has(Entity::ePlacer::FlagCrew));
  // The seat of the new group is empty, and the worker can take it.
  EXPECT_FALSE(chassis_->CanMove());
  EXPECT_TRUE(chassis_->CanDrive());
  // The actors' entry keeps the priority and takes the list.
  Actor::ChassisCalls().setDriverPlaceList(chassis_, {eTag("worker1")});
  // The soldier has been sitting in worker1 from the start, so once the list names that seat the
  // chassis can move without anybody changing places.
  EXPECT_EQ(chassis_->GetDriverPlaces().places, std::vector<eTag>{eTag("worker1")});
  EXPECT_EQ(chassis_->GetDriverPlaces().priority, 2);
  EXPECT_TRUE(chassis_->CanMove());
}

}  // namespace
