// The vehicle's flags, entered at start-up and found by name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "actor/actor.h"
#include "actor/vehicle_flags.h"
#include "actor/tests/fake_world.h"
#include "script/ables.h"

namespace VehicleRootTests {

namespace {

TEST(VehicleFlags, TheSixNamesAreActorFlagsFromStartUpAndAreFoundByName) {
  std::set<int> numbers;
  for (const eTag* name : {&Actor::EmitOnAttackFlag(), &Actor::EmitPassengersOnEnemyFlag(),
                           &Actor::EmitCrewOnInjureFlag(), &Actor::EmitOnManDieFlag(), &Actor::BurningFlag(),
                           &Actor::SinkingFlag()}) {
    const int number = Actor::eAbles::Find(*name);
    ASSERT_GE(number, 0) << name->GetText();
    // The start-up names keep the first ten numbers.
    EXPECT_GE(number, 10) << name->GetText();
    EXPECT_LT(number, Actor::eAbles::kMaxFlags);
    // A name entered again keeps its number.
    EXPECT_EQ(Actor::eAbles::Register(*name), number);
    numbers.insert(number);
  }
  EXPECT_EQ(numbers.size(), 6u);
  EXPECT_EQ(Actor::EmitPassengersOnEnemyFlag().GetText(), "emit_passangers_on_enemy");
  EXPECT_EQ(Actor::EmitOnManDieFlag().GetText(), "emit_on_mandie");

  // A description's text sets them by name; the actor answers by name.
  ActorTests::eFakeWorld world;
  const tRef<eActor> tank = world.NewActor();
  Actor::eAbles ables;
  ables.FromText("crew Emit_On_Attack sinking");
  tank->SetAbles(ables);
  EXPECT_TRUE(tank->HasTaggedFlag(Actor::EmitOnAttackFlag()));
  EXPECT_TRUE(tank->HasTaggedFlag(Actor::SinkingFlag()));
  EXPECT_FALSE(tank->HasTaggedFlag(Actor::BurningFlag()));
  tank->SetTaggedFlag(Actor::BurningFlag(), true);
  EXPECT_TRUE(tank->HasTaggedFlag(Actor::BurningFlag()));
  int set = 0;
  for (int flag = tank->GetAbles().NextSet(-1); flag >= 0; flag = tank->GetAbles().NextSet(flag)) ++set;
  EXPECT_EQ(set, 4) << tank->GetAbles().ToText(' ');
}

}  // namespace

}  // namespace VehicleRootTests
