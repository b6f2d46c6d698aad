// Thunder: when the claps come for an interval, how long a flash lasts and
// how it flickers, what it does to the sun and that it leaves the shared
// random generator alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "render/lights.h"
#include "scene/environment/thunder.h"
#include "testsupport/core/state_guards.h"

namespace {

using Scene::Environment::eThunder;

constexpr int32_t kQuant = 100;

class ThunderTest : public testing::Test {
 protected:
  void SetUp() override {
    Render::InitLights();
    Render::SetLightAmbient(0xFF404040);
    Render::SetLightDiffuse(0xFF808080);
    Core::GetQuantControl().SetTime(0);
    thunder_.SetPlayer([this](const std::string& sound) {
      claps_.push_back(Core::GetTime());
      sounds_.push_back(sound);
    });
  }
  void TearDown() override {
    thunder_.Stop();
    Render::InitLights();
  }

  // Quants of 100 ms until the game time reaches `until`.
  void RunUntil(int32_t until) {
    while (Core::GetTime() < until) {
      Core::GetQuantControl().SetTime(Core::GetTime() + kQuant);
      eEvent quant;
      quant.id = 1023;
      eEvent::Send(quant, &thunder_);
    }
  }

  const CoreTests::eQuantControlState time_;
  const CoreTests::eRandomState random_;
  eThunder thunder_;
  std::vector<int32_t> claps_;
  std::vector<std::string> sounds_;
};

TEST_F(ThunderTest, AnIntervalWithoutSpreadClapsEveryMeanPause) {
  thunder_.Apply(true, Vec2(10, 0), 0xFFFFFFFF, "weather/thunder");
  RunUntil(35000);
  EXPECT_EQ(claps_, (std::vector<int32_t>{10000, 20000, 30000}));
  EXPECT_EQ(sounds_.front(), "weather/thunder");
}

TEST_F(ThunderTest, ASpreadMovesEachClapWithinThePauseGivenOrTaken) {
  thunder_.Apply(true, Vec2(10, 5), 0xFFFFFFFF, "weather/thunder");
  RunUntil(400000);
  ASSERT_GE(claps_.size(), 20u);
  std::vector<int32_t> gaps;
  int32_t last = 0;
  for (const int32_t clap : claps_) {
    gaps.push_back(clap - last);
    last = clap;
  }
  for (const int32_t gap : gaps) {
    EXPECT_GE(gap, 5000);
    EXPECT_LE(gap, 15000 + kQuant);  // due between two quants: heard at the next
  }
  const auto [shortest, longest] = std::minmax_element(gaps.begin(), gaps.end());
  EXPECT_LT(*shortest, 8000);
  EXPECT_GT(*longest, 12000);

  // A spread larger than the pause may make the clap due at once: heard at
  // the very next quant.
  claps_.clear();
  bool atOnce = false;
  for (int attempt = 0; attempt < 50 && !atOnce; ++attempt) {
    const int32_t now = Core::GetTime();
    thunder_.Apply(true, Vec2(2, 5), 0xFFFFFFFF, "weather/thunder");
    RunUntil(now + kQuant);
    atOnce = !claps_.empty();
  }
  EXPECT_TRUE(atOnce);
}

TEST_F(ThunderTest, AFlashLightsTheSunFlickersAndGivesItsColoursBack) {
  thunder_.Apply(true, Vec2(10, 0), 0xFF686C73, "weather/thunder");
  RunUntil(10000);
  ASSERT_EQ(claps_.size(), 1u);
  const Scene::Environment::eThunderFlash* flash = thunder_.GetFlash();
  ASSERT_NE(flash, nullptr);
  EXPECT_TRUE(Scene::Environment::ThunderFlashActive);
  EXPECT_GE(flash->GetEndTime() - 10000, 900);
  EXPECT_LE(flash->GetEndTime() - 10000, 1400);
  // Lit by the flash (unless its first flicker already switched it off).
  if (flash->IsOn()) {
    EXPECT_EQ(Render::GetMainLightAmbient(), 0xFF686C73u);
    EXPECT_EQ(Render::GetMainLightDiffuse(), 0xFFFFFFFFu);
  }
  const int32_t end = flash->GetEndTime();
  RunUntil(end - kQuant);  // the last quant before the end
  EXPECT_NE(thunder_.GetFlash(), nullptr);
  RunUntil(end + kQuant);
  EXPECT_EQ(thunder_.GetFlash(), nullptr);
  EXPECT_FALSE(Scene::Environment::ThunderFlashActive);
  EXPECT_EQ(Render::GetMainLightAmbient(), 0xFF404040u);
  EXPECT_EQ(Render::GetMainLightDiffuse(), 0xFF808080u);

  // About three updates in ten switch the light over.
  Scene::Environment::eThunderFlash long_lasting(0xFF686C73, 0);
  bool on = long_lasting.IsOn();
  int switches = 0;
  const Scene::Environment::eThunderRandom own(thunder_.Generator());
  for (int i = 0; i < 2000; ++i) {
    long_lasting.Update(0);
    switches += long_lasting.IsOn() != on;
    on = long_lasting.IsOn();
  }
  EXPECT_GT(switches, 500);
  EXPECT_LT(switches, 700);
}

TEST_F(ThunderTest, WithoutASoundOrSwitchedOffItNeverClaps) {
  thunder_.Apply(true, Vec2(1, 0), 0xFFFFFFFF, "");
  RunUntil(5000);
  thunder_.Apply(false, Vec2(1, 0), 0xFFFFFFFF, "weather/thunder");
  RunUntil(10000);
  EXPECT_TRUE(claps_.empty());
  EXPECT_EQ(thunder_.GetFlash(), nullptr);
  EXPECT_EQ(thunder_.GetNextTime(), 0);
}

TEST_F(ThunderTest, ApplyingAgainEndsTheFlashAndRestartsThePause) {
  thunder_.Apply(true, Vec2(10, 0), 0xFF686C73, "weather/thunder");
  RunUntil(10000);
  ASSERT_NE(thunder_.GetFlash(), nullptr);
  thunder_.Apply(true, Vec2(10, 0), 0xFF686C73, "weather/thunder");
  EXPECT_EQ(thunder_.GetFlash(), nullptr);
  EXPECT_FALSE(Scene::Environment::ThunderFlashActive);
  EXPECT_EQ(Render::GetMainLightAmbient(), 0xFF404040u);
  EXPECT_EQ(Render::GetMainLightDiffuse(), 0xFF808080u);
  EXPECT_EQ(thunder_.GetNextTime(), 20000);
}

// A preset applies its light before its thunder: a flash that ends then,
// or flickers, must not put back the colours the sun had before the preset.
TEST_F(ThunderTest, ASunSetWhileAFlashLivesIsKeptWhenTheFlashGoes) {
  constexpr uint32_t kNewAmbient = 0xFF202020;
  constexpr uint32_t kNewDiffuse = 0xFF909090;
  for (const bool endedByApply : {true, false}) {
    SCOPED_TRACE(endedByApply ? "the next preset's thunder set" : "the flash's own end");
    Render::SetLightAmbient(0xFF404040);
    Render::SetLightDiffuse(0xFF808080);
    thunder_.Apply(true, Vec2(10, 0), 0xFF686C73, "weather/thunder");
    const int32_t start = Core::GetTime();
    RunUntil(start + 10000);
    while (thunder_.GetFlash() && !thunder_.GetFlash()->IsOn()) RunUntil(Core::GetTime() + kQuant);
    ASSERT_NE(thunder_.GetFlash(), nullptr);
    Render::SetLightAmbient(kNewAmbient);
    Render::SetLightDiffuse(kNewDiffuse);
    if (endedByApply) {
      thunder_.Apply(false, Vec2(0, 0), 0xFF686C73, "");
    } else {
      RunUntil(thunder_.GetFlash()->GetEndTime() + kQuant);
      ASSERT_EQ(thunder_.GetFlash(), nullptr);
    }
    EXPECT_EQ(Render::GetMainLightAmbient(), kNewAmbient);
    EXPECT_EQ(Render::GetMainLightDiffuse(), kNewDiffuse);
    thunder_.Stop();
  }

  // A sun set while the flash is switched off is what it gives back after
  // lighting up again.
  Render::SetLightAmbient(0xFF404040);
  Render::SetLightDiffuse(0xFF808080);
  {
    const Scene::Environment::eThunderRandom own(thunder_.Generator());
    Scene::Environment::eThunderFlash flash(0xFF686C73, 0);
    while (flash.IsOn()) flash.Update(0);
    Render::SetLightAmbient(kNewAmbient);
    Render::SetLightDiffuse(kNewDiffuse);
    while (!flash.IsOn()) flash.Update(0);
    EXPECT_EQ(Render::GetMainLightAmbient(), 0xFF686C73u);
  }
  EXPECT_EQ(Render::GetMainLightAmbient(), kNewAmbient);
  EXPECT_EQ(Render::GetMainLightDiffuse(), kNewDiffuse);
}

// A preset's interval may be longer than the game clock holds (or far
// negative): the clap is scheduled on the clock's circle, not past its end.
TEST_F(ThunderTest, IntervalsBeyondTheClockNeitherOverflowNorClapEveryQuant) {
  Core::GetQuantControl().SetTime(1000);
  thunder_.Apply(true, Vec2(1e10f, 0), 0xFFFFFFFF, "weather/thunder");
  RunUntil(3000);
  EXPECT_TRUE(claps_.empty());
  thunder_.Apply(true, Vec2(-1e10f, 0), 0xFFFFFFFF, "weather/thunder");
  RunUntil(3000 + kQuant);
  EXPECT_EQ(claps_.size(), 1u);
}

TEST_F(ThunderTest, TheSimulationsRandomSequenceIsLeftAlone) {
  Core::g_GameRandom.SetSeed(0x1234);
  Core::g_CurrentRandom = &Core::g_GameRandom;
  const eRandom before = Core::g_GameRandom;
  thunder_.Apply(true, Vec2(1, 0.5f), 0xFFFFFFFF, "weather/thunder");
  RunUntil(20000);
  ASSERT_GT(claps_.size(), 5u);
  EXPECT_EQ(Core::g_CurrentRandom, &Core::g_GameRandom);
  EXPECT_EQ(Core::g_GameRandom.GetSeed(), before.GetSeed());
  EXPECT_EQ(Core::g_GameRandom.GetCount(), before.GetCount());
}

}  // namespace
