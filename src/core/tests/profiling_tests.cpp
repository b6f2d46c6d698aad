/*
 * Exercises the ring of profile samples and the table of graphs through free functions in Core.
 * The ring and the pro_graphQuantGather variable are shared by the whole program, so the fixture
 * clears the ring around each test and sets the variable to 1 afterwards. Tests post samples and
 * then read back either their kinds, oldest first, or the whole samples.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/console.h"
#include "core/profiling.h"

namespace {

using Core::eProfileSample;

class ProfileRing : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::ClearProfileSamples();
    gather = Core::FindVariable("pro_graphQuantGather");
  }
  void TearDown() override {
    gather->SetInt(1);
    Core::ClearProfileSamples();
  }
  // The game time is what the limit of three goes by; start only labels a sample, so that a test
  // can tell which ones survived.
  static void Post(int32_t kind, int32_t time, int64_t start = 0) {
    Core::PostProfileSample({kind, start, start + 1, time});
  }
  static std::vector<int32_t> Kinds() {
    std::vector<int32_t> kinds;
    for (const eProfileSample& sample : Core::GetProfileSamples()) kinds.push_back(sample.kind);
    return kinds;
  }

  Core::eConsoleVariable* gather = nullptr;
};

TEST_F(ProfileRing, KeepsAtMostThreeSamplesOfAKindBetweenQuantsOfOneGameTime) {
  EXPECT_EQ(gather->GetInt(), 1);
  Post(eProfileSample::Quant, 100);
  // The fourth render sample at time 100 is dropped, so four posts leave three 2s.
  for (int i = 0; i < 4; ++i) Post(eProfileSample::Render, 100);
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{1, 2, 2, 2}));

  Post(3, 100);                       // another kind has its own three
  Post(eProfileSample::Render, 120);  // a new game time starts over
  Post(eProfileSample::Quant, 120);
  Post(eProfileSample::Render, 120);  // after the quant sample
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{1, 2, 2, 2, 3, 2, 1, 2}));

  Core::ClearProfileSamples();
  // With the variable at 0 the limit is off and all four samples stay.
  gather->SetInt(0);
  for (int i = 0; i < 4; ++i) Post(eProfileSample::Render, 100);
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{2, 2, 2, 2}));
}

TEST_F(ProfileRing, KeepsThe1023NewestSamples) {
  gather->SetInt(0);
  for (int i = 0; i < 1023; ++i) Post(eProfileSample::Quant, i, i);
  std::vector<eProfileSample> samples = Core::GetProfileSamples();
  ASSERT_EQ(samples.size(), 1023u);
  EXPECT_EQ(samples.front().start, 0);

  // Seven more samples push out the seven oldest, so the ring now runs from start 7 to 1029.
  for (int i = 1023; i < 1030; ++i) Post(eProfileSample::Quant, i, i);
  samples = Core::GetProfileSamples();
  ASSERT_EQ(samples.size(), 1023u);
  EXPECT_EQ(samples.front().start, 7);
  EXPECT_EQ(samples.back().start, 1029);
  EXPECT_EQ(samples.back().time, 1029);
}

TEST(ProfileGraphs, QuantAndRenderAreRegisteredOpaqueAndNewKindsAreMadeOpaque) {
  const Core::eProfileGraph* quant = Core::FindProfileGraph(eProfileSample::Quant);
  const Core::eProfileGraph* render = Core::FindProfileGraph(eProfileSample::Render);
  ASSERT_NE(quant, nullptr);
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(quant->name, "quant");
  EXPECT_EQ(quant->colour.GetValue(), 0xff00ffffu);
  EXPECT_EQ(render->name, "render");
  EXPECT_EQ(render->colour.GetValue(), 0xffffff00u);
  EXPECT_TRUE(quant->shown && render->shown);

  // The colour is passed with alpha 00 and comes back with alpha ff.
  Core::RegisterProfileGraph(77, "test", eRGBAColor(0x00123456));
  const Core::eProfileGraph* added = Core::FindProfileGraph(77);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->colour.GetValue(), 0xff123456u);
  EXPECT_EQ(Core::FindProfileGraph(78), nullptr);
}

}  // namespace
