// The vehicle brain on the tank fixture: the weapon records and their
// ammunition, the targets and their weapons, firing, the engage distance
// and the detour time, the attack range; the danger check and the gunners
// hidden in it, the ally-died signal, the crew alarm and the crew threats,
// the cannon's still period; the brain block's keyword and property.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/tests/vehicle_fixture.h"
#include "actor/vehicle_brain.h"
#include "core/quant_control.h"
#include "items/stuff.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"

namespace VehicleBrainTests {

namespace {

using Actor::eVehicleBrain;
using Actor::eWeapon;

class VehicleBrain : public ActorTests::VehicleFixture {};

std::string SlotNames(const eVehicleBrain::WeaponRecord& record) {
  std::string names;
  for (size_t i = 0; i < record.SlotCount(); ++i) names += (i ? "," : "") + record.slots[i].stuff->GetNames();
  return names;
}

TEST_F(VehicleBrain, RecordsHoldTheReadyWeaponsWithTheAmmunitionOfTheBox) {
  MakeTank();
  Brain().RefreshWeaponRecords();
  const std::vector<eVehicleBrain::WeaponRecord>& records = Brain().GetWeaponRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].weapon, &Cannon());
  EXPECT_EQ(SlotNames(records[0]), "shell ap,shell he");
  EXPECT_EQ(SlotNames(records[1]), "belt");
  EXPECT_EQ(records[0].nextFire, kStart + 100);
}

}  // namespace

}  // namespace VehicleBrainTests
