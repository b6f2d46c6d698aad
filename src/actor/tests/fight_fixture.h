// The soldier doubles of the fight tests: two fighters from a description
// with a long "blow" animation and a state machine with the states
// "stand" (which also fulfils "stop-move"), "animation" and "kick", placed
// side by side in the shared fake world; and the humans' melee rules bound
// to a table of blows of classes 0 to 2 (the chosen class, a variant delay,
// whether the blow can hit), recording every choice and every hit.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "actor/tests/fake_world.h"
#include "order/order.h"
#include "platform/counted_ref.h"
#include "testsupport/temp_folder.h"

namespace ActorTests {

class eFightFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fighter placed at the point (a human with a scripted chassis).
  eActor& Fighter(const Vec3& at);
  // One quant: the machines (while runMachines is set; else they stay where
  // the test put them), the animations, the order, then the game time.
  int32_t Quant(Order::eOrder& order);
  const eTag& State(const eActor& actor) const;

  // The humans' melee rules: the blow class chosen (-1: none), its
  // variant's delay in seconds, whether it can hit.
  int32_t blowClass = 1;
  float hitDelay = 0.4f;
  float agility = 0.8f;
  bool canHit = true;
  bool runMachines = false;
  // "choose <moving>" for every choice, "hit <class> <ms>" for every hit.
  std::vector<std::string> calls;

  eFakeWorld world;

 private:
  TestSupport::eTempFolder folder_;
  tRef<eActor> prototype_;
  std::vector<tRef<eActor>> fighters_;
  std::vector<tRef<eScriptedChassis>> chassis_;
  // The blows of classes 0 to 2, as the humans would keep them.
  int32_t blows_[3] = {0, 1, 2};
  int32_t variant_ = 0;
};

}  // namespace ActorTests
