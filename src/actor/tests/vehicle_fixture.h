// A tank for the vehicle tests, built on the shared fake world: a real
// description with a turret, a weaponry of two places ("gun", a cannon
// served from the placer's "gunner" place, which looks through the visor
// "main"; "mg", a machine gun), a box with "shell ap" and "shell he" rounds
// for the cannon and a belt for the machine gun, the vehicle brain, a
// scripted chassis and a sensor; a crew of three soldiers (driver, gunner,
// commander) with brains and sensors of their own; enemies to be sensed; the
// ammunition table and one target selector that takes every candidate
// nearest first. Play runs and the game time stands at 10 s.
//
//   class MyTest : public ActorTests::VehicleFixture {};
//   TEST_F(MyTest, ...) { Memory().push_back(Seen(Enemy("tank"), Vec3(500, 0, 0))); ... }
//
// The ammunition table: against a "tank", "shell ap" (preference 1, aimed at
// the ground point, so that an enemy without volumes is still a target)
// before "shell he" (0); against a "human", "belt" (1) before "shell he"
// (0); against a "truck" only the catch-all (-1). The cannon holds two
// rounds, the machine gun fifty; their aim ranges are 300 m (6000 units)
// and 100 m (2000).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "actor/tests/fake_world.h"
#include "actor/vehicle_brain.h"
#include "items/weapons/shooter.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "testsupport/io/game_folder.h"

namespace Actor {
class eWeapon;
class eWeaponry;
}  // namespace Actor

namespace ActorTests {

class VehicleFixture : public IoTests::GameFolderTest {
 protected:
  // Record bits of a sensed enemy.
  static constexpr uint32_t kRecognised = 0x1;
  static constexpr uint32_t kHostile = 0x2;
  static constexpr uint32_t kInjuredOwner = 0x200;
  static constexpr uint32_t kPositionKnown = 0x10000000;
  static constexpr uint32_t kVisible = 0x20000000;
  static constexpr int32_t kStep = 100;
  static constexpr int32_t kStart = 10000;

  void SetUp() override;
  void TearDown() override;

  // The tank's description, with the extra keys (tags "tank" on the spawned
  // copy unless told otherwise).
  // The box holds the items given (by default kBox).
  static const char* const kBox;
  eActor& MakeTank(const std::string& extra = "", const char* tags = "tank vehicle", const std::string& box = kBox);
  eActor& Tank() const { return *tank_; }
  Actor::eVehicleBrain& Brain() const;
  Actor::eWeaponry& Weaponry() const;
  Actor::eWeapon& Cannon() const;
  Actor::eWeapon& MachineGun() const;
  eScriptedChassis& Chassis() const { return *chassis_; }
  eFakeSensor& Sensor() const { return *sensor_; }
  // The tank's perceived units (its sensor's stage 1).
  std::vector<Actor::Sensor::eEntry>& Memory() const { return sensor_->memory[1]; }

  // Three soldiers in "driver", "gunner" and "commander", in that order.
  void Board();
  eActor& Crew(size_t index) const { return *crew_[index]; }
  eFakeSensor& CrewSensor(size_t index) const { return *crewSensors_[index]; }
  // A crew member's brain attacked (status bit 17), with what its sensor
  // remembers of the attacker.
  void Attack(size_t crewIndex, const Vec3& from, eActor* attacker = nullptr);

  // An enemy of the target class ("tank", "human"), and its record as the
  // tank's sensor has it (recognised, hostile, visible, just updated).
  eActor* Enemy(const char* targetClass, const Vec3& at);
  static Actor::Sensor::eEntry Seen(eActor* unit, const Vec3& at);

  // The threat where the tank stands (the sensor's first component).
  Vec2 threat{0.0f, 0.0f};

  // The brain's pass, the weaponry's update, then the time moves on.
  void Pass();

  eFakeWorld world_;
  // Shooters that never fire into the world: every predicted shot misses.
  static Actor::Weapon::eShooter* NewQuietShooter();
  Actor::Weapon::eShooterOverride shooters_{&NewQuietShooter};

 private:
  tRef<eActor> prototype_;
  tRef<eActor> tank_;
  tRef<eScriptedChassis> chassis_;
  tRef<eFakeSensor> sensor_;
  std::vector<tRef<eActor>> crew_;
  std::vector<tRef<eFakeSensor>> crewSensors_;
  std::vector<tRef<eScriptedChassis>> crewChassis_;
  std::vector<tRef<eActor>> enemies_;
};

}  // namespace ActorTests
