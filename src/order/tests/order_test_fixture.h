// What every test of the order framework shares: the game generator made
// current and seeded, a quant step of 50 ms, and the warnings an order's
// destructor gives counted as failures unless a test expects them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/quant_control.h"
#include "core/random.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"

namespace OrderTests {

class eOrderTest : public testing::Test {
 protected:
  static constexpr int32_t kQuantMs = 50;

  eOrderTest() {
    Core::g_GameRandom = eRandom();
    Core::g_GameRandom.SetSeed(1234);
    Core::g_CurrentRandom = &Core::g_GameRandom;
    Core::GetQuantControl().SetQuantStep(kQuantMs);
  }
  void TearDown() override {
    if (!destructorWarningsExpected_) {
      EXPECT_EQ(warnings_.Count("Destructor called for unfinished order"), 0u);
      EXPECT_EQ(warnings_.Count("Undone child order in destructor"), 0u);
    }
  }

  CoreTests::eRandomState random_;
  CoreTests::eQuantControlState quant_;
  CoreTests::eWarnings warnings_;
  bool destructorWarningsExpected_ = false;
};

}  // namespace OrderTests
