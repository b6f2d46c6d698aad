/*
 * Checks the fixture's own set-up: an actor described with vehicle props must spawn with a test
 * chassis that points back to it and carries the kind tag "test".
 */
#include <gtest/gtest.h>

#include "chassis/chassis_base.h"
#include "chassis/tests/chassis_world.h"

namespace {

using Actor::eChassis;
using ChassisTests::ChassisWorld;

TEST_F(ChassisWorld, SpawnsAnActorWithATestChassis) {
  DescribeActor("tank", "{Props \"vehicle\"}");
  Describe();
  ChassisTests::eRecordingActor* tank = SpawnActor("tank");
  ASSERT_NE(tank, nullptr);
  ChassisTests::eTestChassis* chassis = ChassisOf(*tank);
  ASSERT_NE(chassis, nullptr);
  EXPECT_EQ(chassis->GetOwner(), tank);
  EXPECT_EQ(chassis->GetKindTag().GetText(), "test");
}

}  // namespace
