// The small core services of the simulation: draws from the current random
// generator, the per-quant registries, the checksum, the unit constants,
// deadlines and quant timers, the speed steps and object identifiers.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/checksum.h"
#include "core/crc32.h"
#include "core/game_time.h"
#include "core/object_id.h"
#include "core/quant_control.h"
#include "core/quant_timer.h"
#include "core/quantable.h"
#include "core/random.h"
#include "core/tests/event_probe.h"
#include "testsupport/core/state_guards.h"
#include "core/unit_constants.h"

namespace {

// A private generator made current for the test; the program's generators
// and the current one are put back afterwards.
class RandomDraws : public ::testing::Test {
 protected:
  void SetUp() override { Core::g_CurrentRandom = &generator; }

  CoreTests::eRandomState saved;
  eRandom generator;
};

TEST_F(RandomDraws, DrawsFollowTheSequenceOfTheCurrentGenerator) {
  generator.SetSeed(12345);
  const uint32_t expected[] = {4700428, 16548286, 1300493, 11441517};
  for (uint32_t k : expected) EXPECT_EQ(Core::Random(), k);
  EXPECT_EQ(generator.GetCount(), 4u);
  EXPECT_EQ(generator.GetSeed(), 0xAE956D95u);

  // The program's generators are untouched.
  for (auto [program, before] : {std::pair{&Core::g_GameRandom, &saved.SavedGame()},
                                 std::pair{&Core::g_InterfaceRandom, &saved.SavedInterface()}}) {
    EXPECT_EQ(program->GetCount(), before->GetCount());
    EXPECT_EQ(program->GetSeed(), before->GetSeed());
  }
}

TEST_F(RandomDraws, UnitAndSignedDrawsScaleOneDrawEach) {
  generator.SetSeed(12345);
  EXPECT_FLOAT_EQ(Core::RandomUnit(), 4700428.0f / 16777216.0f);
  EXPECT_FLOAT_EQ(Core::RandomSigned(), (16548286.0f - 8388608.0f + 0.5f) / 8388608.0f);
  EXPECT_EQ(generator.GetCount(), 2u);

  // The extremes of the 24-bit value stay inside the ranges: the seeds below
  // are followed by the seeds 0x000000FF (value 0) and 0xFFFFFFFF (value
  // 2^24 - 1).
  struct Case {
    uint32_t seed;
    float unit, signedDraw;
  };
  const Case cases[] = {{2598319430u, 0.0f, -1.0f + 0x1p-24f}, {833441862u, 1.0f - 0x1p-24f, 1.0f - 0x1p-24f}};
  for (const Case& c : cases) {
    generator.SetSeed(c.seed);
    EXPECT_EQ(Core::RandomUnit(), c.unit) << c.seed;
    generator.SetSeed(c.seed);
    EXPECT_EQ(Core::RandomSigned(), c.signedDraw) << c.seed;
  }
}

TEST_F(RandomDraws, RankIsGeometricFromOneDraw) {
  // Unit draws from seed 12345: 0.2802, 0.9864, 0.0775, 0.6820.
  struct Case {
    float p;
    int32_t ranks[4];
  };
  const Case cases[] = {
      {0.5f, {0, 6, 0, 1}}, {0.25f, {1, 14, 0, 3}}, {0.1f, {3, 40, 0, 10}}, {0.9f, {0, 1, 0, 0}}, {1.0f, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    generator.SetSeed(12345);
    const uint32_t count = generator.GetCount();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Core::RandomRank(c.p), c.ranks[i]) << "p " << c.p << " draw " << i;
    EXPECT_EQ(generator.GetCount(), count + 4);
  }

  // A p that can never be reached ends with the largest rank after one draw.
  for (float p : {0.0f, -0.5f, 1e-30f}) {
    generator.SetSeed(12345);
    const uint32_t count = generator.GetCount();
    EXPECT_EQ(Core::RandomRank(p), INT32_MAX) << p;
    EXPECT_EQ(generator.GetCount(), count + 1);
  }
}

TEST_F(RandomDraws, QuantControlStateChoosesTheGeneratorThatDrawsUse) {
  Core::g_CurrentRandom = saved.SavedCurrent();  // the quant control switches the pointer itself
  eQuantControl control;
  const uint32_t gameCount = Core::g_GameRandom.GetCount();
  control.PushState(1);
  Core::Random();
  control.PopState();
  EXPECT_EQ(Core::g_GameRandom.GetCount(), gameCount + 1);
  EXPECT_EQ(Core::g_CurrentRandom, &Core::g_InterfaceRandom);
}

// Per-quant registries. Each test uses its own class, so each has a fresh
// registry.
template <int N>
class Hook : public eQuantable<Hook<N>> {
 public:
  explicit Hook(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void Update() override {
    log_->push_back(name_);
    if (onUpdate) onUpdate();
  }
  std::function<void()> onUpdate;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(Quantable, ToggleMovesBetweenOffWaitingAndASlot) {
  using H = Hook<1>;
  std::vector<std::string> log;
  H a("a", &log), b("b", &log), c("c", &log);
  EXPECT_EQ(a.GetIndex(), -1);

  a.Toggle();
  EXPECT_EQ(a.GetIndex(), -2);
  a.Toggle();  // back off before it was registered
  EXPECT_EQ(a.GetIndex(), -1);
  EXPECT_EQ(H::GetWaitingCount(), 0u);

  b.Toggle();
  a.Toggle();
  c.Toggle();
  H::Flush();  // slots in the order they began waiting
  EXPECT_EQ(b.GetIndex(), 0);
  EXPECT_EQ(a.GetIndex(), 1);
  EXPECT_EQ(c.GetIndex(), 2);
  EXPECT_EQ(H::GetWaitingCount(), 0u);
  H::Run();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "c"}));

  // Freed slots are reused, the most recently freed first.
  a.Toggle();
  b.Toggle();
  EXPECT_EQ(a.GetIndex(), -1);
  EXPECT_EQ(b.GetIndex(), -1);
  a.Toggle();
  b.Toggle();
  H::Flush();
  EXPECT_EQ(a.GetIndex(), 0);
  EXPECT_EQ(b.GetIndex(), 1);
  EXPECT_EQ(H::GetSlotCount(), 3u);

  // A copy starts off and leaves the original's slot alone.
  H copy(a);
  EXPECT_EQ(copy.GetIndex(), -1);
  EXPECT_EQ(a.GetIndex(), 0);
}

TEST(Quantable, DestroyedObjectsLeaveTheRegistryFromAnyState) {
  using H = Hook<2>;
  std::vector<std::string> log;
  H keep("keep", &log);
  keep.Toggle();
  {
    H registered("registered", &log), waiting("waiting", &log);
    registered.Toggle();
    H::Flush();
    waiting.Toggle();
  }
  EXPECT_EQ(H::GetWaitingCount(), 0u);
  H::Flush();
  H::Run();
  EXPECT_EQ(log, (std::vector<std::string>{"keep"}));

  // The slot freed by the destroyed object is taken by the next one.
  H next("next", &log);
  next.Toggle();
  H::Flush();
  EXPECT_EQ(next.GetIndex(), 1);
}

TEST(Quantable, UpdatesMaySwitchObjectsOffAndOnDuringARun) {
  using H = Hook<3>;
  std::vector<std::string> log;
  H first("first", &log), second("second", &log), late("late", &log);
  auto* doomed = new H("doomed", &log);
  first.Toggle();
  doomed->Toggle();
  second.Toggle();
  H::Flush();
  // first switches second off and late on, and destroys doomed.
  first.onUpdate = [&] {
    second.Toggle();
    late.Toggle();
    delete doomed;
  };
  H::Run();
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
  EXPECT_EQ(late.GetIndex(), -2);
  first.onUpdate = nullptr;
  H::Flush();  // late takes the most recently freed slot (doomed's)
  EXPECT_EQ(late.GetIndex(), 1);
  log.clear();
  H::Run();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
}

TEST(Checksum, IsTheRunningCrc32OfTheBytesAdded) {
  eChecksum checksum;
  EXPECT_EQ(checksum.GetValue(), 0xFFFFFFFFu);
  checksum.Add("1234", 4);
  checksum.Add("56789", 5);
  EXPECT_EQ(checksum.GetValue(), 0x340BC6D9u);
  EXPECT_EQ(checksum.GetValue(), Core::Crc32Update("123456789", 0xFFFFFFFFu));
  checksum.Add(nullptr, 0);
  EXPECT_EQ(checksum.GetValue(), 0x340BC6D9u);
}

TEST(UnitConstants, AreDerivedFromTheBaseUnits) {
  EXPECT_EQ(Core::QuantLength, 20);
  EXPECT_EQ(Core::UnitsPerMetre, 20.0f);
  EXPECT_EQ(Core::SecondsPerMs, 0.001f);
  EXPECT_EQ(Core::WorldUnit, 0.05f);
  EXPECT_FLOAT_EQ(Core::Gravity, 0.0001962f);

  // Recomputation restores them; MsToSeconds follows its factor.
  Core::SecondsPerMs = 0.0f;
  Core::WorldUnit = 0.0f;
  Core::Gravity = 0.0f;
  EXPECT_EQ(Core::MsToSeconds(1500), 0.0f);
  Core::UpdateUnitConstants();
  EXPECT_EQ(Core::SecondsPerMs, 0.001f);
  EXPECT_EQ(Core::WorldUnit, 0.05f);
  EXPECT_FLOAT_EQ(Core::Gravity, 0.0001962f);
  EXPECT_FLOAT_EQ(Core::MsToSeconds(1500), 1.5f);
}

// Deadlines against the program's game time.
class Deadlines : public ::testing::Test {
 protected:
  void SetUp() override { saved = Core::GetTime(); }
  void TearDown() override { SetNow(saved); }
  static void SetNow(int32_t ms) { Core::GetQuantControl().SetTime(ms); }

  int32_t saved = 0;
};

TEST_F(Deadlines, ADeadlinePassesOnceWhenReachedAndIsCleared) {
  struct Case {
    int32_t deadline, now;
    bool passed;
    int32_t after;
  };
  const Case cases[] = {
      {0, 5000, false, 0},              // unset
      {2000, 1999, false, 2000},        // not yet
      {2000, 2000, true, 0},            // reached
      {2000, 2600, true, 0},            // late
      {-1000, 0, true, 0},              // set before the scene's start
      {INT32_MAX, INT32_MIN, true, 0},  // across the wrap of the game time
      {INT32_MIN, INT32_MAX, false, INT32_MIN},
  };
  for (const Case& c : cases) {
    SetNow(c.now);
    int32_t deadline = c.deadline;
    EXPECT_EQ(Core::DeadlinePassed(&deadline), c.passed) << c.deadline << " at " << c.now;
    EXPECT_EQ(deadline, c.after);
  }
}

TEST_F(Deadlines, AQuantTimerRunsUntilItsDueTimePasses) {
  SetNow(1000);
  eQuantTimer timer;
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_FALSE(timer.Passed());
  timer.Start(0.3f);
  EXPECT_EQ(timer.Due(), 1300);
  EXPECT_TRUE(timer.IsRunning());
  SetNow(1299);
  EXPECT_FALSE(timer.Passed());
  SetNow(1300);
  EXPECT_TRUE(timer.Passed());
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_FALSE(timer.Passed());

  timer.Start(1.0f);
  timer.Stop();
  SetNow(5000);
  EXPECT_FALSE(timer.Passed());
}

TEST(SpeedSteps, LevelsAreSteppedFoundAndBracketed) {
  const float factors[] = {3.6f, 1.8f, 1.0f, 0.5f, 0.3f};
  for (int level = 0; level < 5; ++level) {
    const Core::eGameSpeedLevel* step = eQuantControl::GetSpeedStep(level);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->level, level);
    EXPECT_EQ(step->factor, factors[level]);
    EXPECT_EQ(eQuantControl::FindSpeedStep(factors[level]), step);
    EXPECT_EQ(eQuantControl::GetSpeedFactor(static_cast<eQuantSpeedInfo::eId>(level)), factors[level]);
  }
  EXPECT_EQ(eQuantControl::GetSpeedStep(5), nullptr);
  EXPECT_EQ(eQuantControl::GetSpeedStep(-1), nullptr);
  EXPECT_EQ(eQuantControl::FindSpeedStep(0.9f), nullptr);
  EXPECT_EQ(eQuantControl::GetSpeedFactor(eQuantSpeedInfo::VerySlow), 3.6f);
  EXPECT_EQ(eQuantControl::GetSpeedFactor(eQuantSpeedInfo::VeryFast), 0.3f);
  EXPECT_EQ(eQuantControl::GetSpeedFactor(static_cast<eQuantSpeedInfo::eId>(7)), 1.0f);

  struct Case {
    float factor;
    int slower, faster;  // levels, -1 for none
  };
  const Case cases[] = {{1.8f, 1, 1}, {2.7f, 0, 1},   {1.2f, 1, 2}, {0.4f, 3, 4},
                        {0.3f, 4, 4}, {10.0f, 0, -1}, {0.1f, 0, -1}};
  for (const Case& c : cases) {
    const eQuantControl::eSpeedBracket bracket = eQuantControl::BracketSpeed(c.factor);
    ASSERT_NE(bracket.slower, nullptr) << c.factor;
    EXPECT_EQ(bracket.slower->level, c.slower) << c.factor;
    EXPECT_EQ(bracket.faster ? bracket.faster->level : -1, c.faster) << c.factor;
  }
}

TEST(QuantControlPauses, ResetPausesRunsTheGameAgainWithOneEvent) {
  TestSupport::eEventLog log;
  TestSupport::eEventProbe probe("q", &log);
  probe.Subscribe(eQuantControl::kEventPauseChanged);
  probe.onEvent = [&](eEvent& event) { log.back() += "=" + std::to_string(event.data); };
  eQuantControl control;

  control.ResetPauses();  // nothing to reset
  EXPECT_TRUE(log.empty());

  control.BeginPause(1);
  control.BeginPause(2);
  log.clear();
  control.ResetPauses();
  EXPECT_FALSE(control.IsPaused());
  EXPECT_EQ(log, (TestSupport::eEventLog{"q:1047=0"}));
  control.EndPause(1);  // already gone
  EXPECT_EQ(log.size(), 1u);
}

TEST(ObjectId, OneBasedNumbersUse255AsNone) {
  using ePlayerId = eObjectId<unsigned char, 255, 0>;
  ePlayerId id;
  EXPECT_TRUE(id.IsNone());
  EXPECT_EQ(id.Get(), 255);
  EXPECT_EQ(id.GetOneBased(), 0);

  struct Case {
    int32_t number;
    unsigned char stored;
    int32_t back;
  };
  const Case cases[] = {{1, 0, 1},     {5, 4, 5},    {255, 254, 255}, {0, 255, 0},
                        {256, 255, 0}, {-3, 255, 0}, {100000, 255, 0}};
  for (const Case& c : cases) {
    id.SetOneBased(c.number);
    EXPECT_EQ(id.Get(), c.stored) << c.number;
    EXPECT_EQ(id.GetOneBased(), c.back) << c.number;
  }
  EXPECT_EQ(ePlayerId(3), ePlayerId(3));
  EXPECT_FALSE(ePlayerId(3) == ePlayerId());

  // Wider identifiers count from their base.
  eObjectId<unsigned short, 65535, 1> entity;
  entity.SetOneBased(1);
  EXPECT_EQ(entity.Get(), 1);
  entity.SetOneBased(65535);
  EXPECT_TRUE(entity.IsNone());
  entity.Set(40000);
  EXPECT_EQ(entity.GetOneBased(), 40000);
}

}  // namespace
