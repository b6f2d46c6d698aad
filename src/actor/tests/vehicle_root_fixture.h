// The tank of the vehicle tests (vehicle_fixture.h) with the root state
// "vehicle", a boarder whose one door ("sight") reaches every place, and
// recorders of the interaction events raised and of the talk events:
//
//   class MyTest : public ActorTests::VehicleRootFixture {};
//   TEST_F(MyTest, ...) { MakeRootTank(); Board(); Pass(); EXPECT_EQ(Root().GetText(), ...); }
//
// The state order reads as its steps' class names ("eWait", "eEmit") and
// the emit order's policy by its class name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/tests/vehicle_fixture.h"
#include "actor/vehicle_root.h"
#include "core/service.h"
#include "geometry/physics_calls.h"

namespace Order {
class eEmit;
}

namespace ActorTests {

class VehicleRootFixture : public VehicleFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The tank with the root state "vehicle" and the boarder.
  eActor& MakeRootTank(const std::string& extra = "", const char* tags = "tank vehicle");
  Actor::eVS_Root& Root() const;
  // The state order's steps, and its emit order (null: none).
  std::vector<std::string> StateSteps() const;
  const Order::eEmit* StateEmit() const;
  // The emit order's policy class ("" without one).
  std::string EmitPolicy() const;
  // The first wait of the state order in ms (-1: none).
  int32_t StateWait() const;
  // Whether the actor flag is set on the tank.
  void SetFlag(const eTag& name, bool on = true);

  // The interaction events raised, by effect name, and the talk events'
  // ids, in order.
  std::vector<std::string> raised;
  std::vector<int32_t> TalkEvents() const;

 private:
  const Core::tService<void(Interaction::eInfo&, const eTag&)>::eFunction* savedRaise_ = nullptr;
};

}  // namespace ActorTests
