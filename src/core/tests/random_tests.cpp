#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "core/quant_control.h"
#include "core/random.h"
#include "core/random_run.h"
#include "testsupport/core/state_guards.h"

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

TEST_F(RandomDraws, ARunOfSignedDrawsIsTheSameDrawsOneByOne) {
  // The extremes' seeds among them: the run converts as the single draw.
  for (const uint32_t seed : {12345u, 2598319430u, 833441862u}) {
    eRandom single(seed, 7u);
    generator = eRandom(seed, 7u);
    float run[70];
    Core::RandomSignedRun(run, 70);
    Core::g_CurrentRandom = &single;
    for (int i = 0; i < 70; ++i) ASSERT_EQ(run[i], Core::RandomSigned()) << seed << " " << i;
    Core::g_CurrentRandom = &generator;
    EXPECT_EQ(generator.GetSeed(), single.GetSeed());
    EXPECT_EQ(generator.GetCount(), 77u);
  }
  Core::RandomSignedRun(nullptr, 0);
  EXPECT_EQ(generator.GetCount(), 77u);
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

TEST(Random, DrawRule) {
  eRandom r;
  r.SetSeed(1);
  EXPECT_EQ(r.Next(), (1u * 2147001325u + 715136305u) >> 8);
  EXPECT_EQ(r.GetSeed(), 1u * 2147001325u + 715136305u);
  EXPECT_EQ(r.GetCount(), 1u);
  r.SetSeed(0xFFFFFFFFu);
  EXPECT_EQ(r.Next(), static_cast<uint32_t>(0xFFFFFFFFull * 2147001325ull + 715136305ull) >> 8);
  EXPECT_EQ(r.GetCount(), 2u);  // SetSeed keeps the count
}

TEST(Random, ProgramGeneratorsAreSeparate) {
  const eRandom savedGame = Core::g_GameRandom;
  const eRandom savedInterface = Core::g_InterfaceRandom;
  Core::g_GameRandom.SetSeed(7);
  Core::g_InterfaceRandom.SetSeed(7);
  Core::g_GameRandom.Next();
  EXPECT_EQ(Core::g_InterfaceRandom.GetSeed(), 7u);
  EXPECT_NE(Core::g_GameRandom.GetSeed(), 7u);
  Core::g_GameRandom = savedGame;
  Core::g_InterfaceRandom = savedInterface;
}

}  // namespace
