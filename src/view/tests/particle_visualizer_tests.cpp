/*
 * Checks how a visualizer built from script text gives a particle its sprite, and how a point mesh
 * draws. Most visualizer tests parse a text, put a particle into a stage and call ChooseSprite,
 * then read back the sprite index, flags, lifetime and animation period it left on the particle. A
 * recording batch finder shows which layers were asked for. The random generator is reseeded and
 * the clock set before each visualizer test, so draws can be counted and start times compared
 * exactly. The point mesh tests read the log of device calls instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/quant_control.h"
#include "core/random.h"
#include "platform/d3d9/enumerations.h"
#include "render/context.h"
#include "render/primitive.h"
#include "render/sprite/sprite.h"
#include "render/tests/image_files.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "view/particle/particle.h"
#include "view/particle/particle_sprite_phase.h"
#include "view/particle/particle_visualizer.h"
#include "view/particle/point_mesh.h"
#include "view/tests/particle_test_support.h"

namespace {

using ParticleSystem::eBatchFinder;
using ParticleSystem::eParticle;
using ParticleSystem::eVisualizer;
using ViewTests::PartOf;

// Answers a fixed layer and records each batch asked for.
class eRecordingBatches : public eBatchFinder {
 public:
  explicit eRecordingBatches(int32_t layer) : layer_(layer) {}
  int32_t GetBatchLayer(const eSprite&) override { return layer_; }
  uint32_t FindOrAddBatch(const eSprite&, int32_t layer) override {
    layers.push_back(layer);
    // The fixed answer that the tests expect to find again under the particle's BatchMask.
    return 7;
  }
  std::vector<int32_t> layers;

 private:
  int32_t layer_;
};

// Parses the text as a visualizer only for its failure: the result is dropped and the fatal
// message returned for comparison.
std::string VisualizerError(const std::string& text) {
  return CoreTests::FatalMessage([&text] { PartOf<eVisualizer>(text); });
}

// A particle of the stage whose stage has just changed.
eParticle InStage(uint32_t stage, int32_t spriteIndex, int32_t lifetime = 1000) {
  eParticle particle;
  particle.SetStage(stage);
  particle.spriteIndex = spriteIndex;
  particle.lifetime = lifetime;
  // Or-ed in rather than assigned, so whatever SetStage left in the flags stays.
  particle.flags |= eParticle::KindSprite;
  return particle;
}

// Sprites "a" to "f" are small pictures of a game folder.
class ParticleVisualizer : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    RenderTests::eImageTest::SetUp();
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
      // The 16 bytes of picture data are 2 x 2 pixels of 32 bits.
      Put(std::string("/") + name + ".tga", RenderTests::MakeTga(2, 2, 2, 32, 8, std::string(16, '\x7f')));
    }
    // The tests count draws on g_GameRandom, so it has to be the current generator. Resetting it
    // before seeding gives each test the same sequence, whichever tests ran earlier.
    Core::g_CurrentRandom = &Core::g_GameRandom;
    Core::g_GameRandom = eRandom();
    Core::g_GameRandom.SetSeed(777);
    Core::GetQuantControl().SetTime(5000);
  }
  // As members, these guards are constructed before SetUp touches the generator and the clock, and
  // destroyed after TearDown.
  const CoreTests::eRandomState randomState_;
  const CoreTests::eQuantControlState quantState_;
  eRecordingBatches batches_{4};
};

TEST_F(ParticleVisualizer, StagesCollectTheirSpritesFlagsAndShareOfTheWeights) {
  // The second Stage names no stage and so covers all of them. It comes after Initial's flags and
  // before those of Collided and Dying, and this order decides which flags survive.
  tRef<eVisualizer> visualizer = PartOf<eVisualizer>(
      "{Freq 3} {Stage Initial {Sprite \"/a\"} {Sprite \"/b\"} {Flags Trace MatchSprites RandomSprites}} "
      "{Stage {Sprite \"/c\"} {Flags Ground}} {Stage Collided Dying {Flags KillParticle}}");
  const auto& entries = visualizer->GetEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].stageMask, eVisualizer::MaskInitial);
  EXPECT_EQ(entries[2].stageMask, eVisualizer::MaskAll);
  // Initial holds three entries, the other stages one: "c" is divided by 3,
  // then by 1/3 alone in Collided, then by itself in Dying.
  EXPECT_FLOAT_EQ(entries[0].weight, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(entries[1].weight, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(entries[2].weight, 1.0f);
  // A later "Flags" replaces the byte of its stages; RandomSprites undoes
  // MatchSprites.
  EXPECT_EQ(visualizer->GetStageFlags(eParticle::StageInitial), eVisualizer::FlagGround);
  EXPECT_EQ(visualizer->GetStageFlags(eParticle::StageCollided), eVisualizer::FlagKillParticle);
  EXPECT_EQ(visualizer->GetStageFlags(eParticle::StageDying), eVisualizer::FlagKillParticle);
  for (const auto& entry : entries) {
    // Stops the test here on a missing material, since the next check reads through the pointer.
    ASSERT_NE(entry.sprite->GetMaterial(), nullptr);
    EXPECT_NE(entry.sprite->GetMaterial()->flags & 0x4, 0u);
    EXPECT_NE(entry.sprite->GetFlags() & eSprite::FlagTexelInset, 0u);
  }
}

TEST_F(ParticleVisualizer, RefusesWordsOutOfPlace) {
  // In turn: a flag word among the stage names, a Freq inside a Stage, a stage name inside Flags,
  // and a word that is not known at all.
  EXPECT_EQ(VisualizerError("{Stage Initial Ground {Sprite \"/a\"}}"), "unexpected token");
  EXPECT_EQ(VisualizerError("{Stage Initial {Freq 2}}"), "unexpected token");
  EXPECT_EQ(VisualizerError("{Stage {Flags Initial}}"), "unexpected token");
  EXPECT_EQ(VisualizerError("{Sparkle}"), "unexpected token");
}

TEST_F(ParticleVisualizer, PicksByWeightOrByIndexWithOneDrawEachTime) {
  tRef<eVisualizer> visualizer =
      PartOf<eVisualizer>("{Stage Initial {Sprite \"/a\"} {Sprite \"/b\"}} {Stage Dying {Sprite \"/c\"}}");
  int picked[2] = {0, 0};
  for (int i = 0; i < 4000; ++i) {
    const int32_t index = visualizer->Pick(eParticle::StageInitial, -1);
    // Also protects the counter array, as an index of -1 or 2 would write outside it.
    ASSERT_TRUE(index == 0 || index == 1);
    ++picked[index];
  }
  // Equal weights should give about 2000 picks each. The tolerance allows 1880 to 2120, nearly
  // four standard deviations, and the fixed seed makes the result repeatable.
  EXPECT_NEAR(picked[0] / 4000.0, 0.5, 0.03);
  struct Case {
    uint32_t stage;
    int32_t wanted;
    int32_t picked;
  };
  // A wanted index of -1 asks for a pick by weight. Collided has no entry here, so it yields -1
  // whatever is wanted.
  const Case cases[] = {
      {eParticle::StageInitial, 1, 1},    {eParticle::StageInitial, 2, 1},  // not of the stage: the last of the stage
      {eParticle::StageDying, 0, 2},                                        // likewise
      {eParticle::StageCollided, -1, -1}, {eParticle::StageCollided, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stage << " " << c.wanted);
    // Exactly one draw is expected even where the answer needs none, such as a given index or an
    // empty stage. The random numbers that follow therefore do not depend on which case was taken.
    const uint32_t before = Core::g_GameRandom.GetCount();
    EXPECT_EQ(visualizer->Pick(c.stage, c.wanted), c.picked);
    EXPECT_EQ(Core::g_GameRandom.GetCount(), before + 1);
  }
}

TEST_F(ParticleVisualizer, AStageWithoutASpriteEndsTheParticle) {
  tRef<eVisualizer> visualizer = PartOf<eVisualizer>("{Stage Initial {Sprite \"/a\"}}");
  eParticle born = InStage(eParticle::StageInitial, -1);
  visualizer->ChooseSprite(born, batches_);
  EXPECT_EQ(born.spriteIndex, 0);
  EXPECT_EQ(born.lifetime, 1000);
  for (uint32_t stage : {eParticle::StageCollided, eParticle::StageDying}) {
    // A fresh copy for each stage, still holding sprite 0 and lifetime 1000, so both must be seen
    // to change.
    eParticle particle = born;
    particle.SetStage(stage);
    visualizer->ChooseSprite(particle, batches_);
    EXPECT_EQ(particle.spriteIndex, -1) << stage;
    EXPECT_EQ(particle.lifetime, 0) << stage;
  }
}

TEST_F(ParticleVisualizer, AParticleKeepsAnEntryOfItsNewStageAndDrawsNothing) {
  // One entry serves both stages, so the particle's sprite 0 is still valid after the change to
  // Collided. ChooseSprite then has to leave the flags and seed alone and ask for no batch.
  tRef<eVisualizer> visualizer = PartOf<eVisualizer>("{Stage Initial Collided {Sprite \"/a\"}}");
  eParticle particle = InStage(eParticle::StageCollided, 0);
  const eParticle before = particle;
  const uint32_t draws = Core::g_GameRandom.GetCount();
  visualizer->ChooseSprite(particle, batches_);
  EXPECT_EQ(particle.flags, before.flags);
  EXPECT_EQ(particle.seed, before.seed);
  EXPECT_EQ(Core::g_GameRandom.GetCount(), draws);
  EXPECT_TRUE(batches_.layers.empty());
}

TEST_F(ParticleVisualizer, MatchSpritesLooksForTheIndexInsteadOfDrawingOne) {
  tRef<eVisualizer> visualizer = PartOf<eVisualizer>(
      "{Stage Initial {Sprite \"/a\"} {Sprite \"/b\"}} {Stage Collided {Sprite \"/c\"} {Sprite \"/d\"} {Flags "
      "MatchSprites}} {Stage Dying {Sprite \"/e\"} {Sprite \"/f\"}}");
  // Entries 2 and 3 are Collided's, 4 and 5 Dying's. A Collided particle
  // looks for its old index among them and, not finding it, takes the last;
  // a Dying one draws.
  int collided[6] = {};
  int dying[6] = {};
  for (int i = 0; i < 200; ++i) {
    // The old index is 0 or 1, both entries of Initial alone, so neither stage can simply keep it
    // and a new choice is forced.
    eParticle matched = InStage(eParticle::StageCollided, i % 2);
    visualizer->ChooseSprite(matched, batches_);
    ++collided[matched.spriteIndex];
    eParticle drawn = InStage(eParticle::StageDying, i % 2);
    visualizer->ChooseSprite(drawn, batches_);
    ++dying[drawn.spriteIndex];
  }
  EXPECT_EQ(collided[3], 200);
  // About 100 of the 200 draws should fall on each entry; 50 is a loose lower bound.
  EXPECT_GT(dying[4], 50);
  EXPECT_GT(dying[5], 50);
}

TEST_F(ParticleVisualizer, TheChoiceSetsTraceGroundBatchAndPhase) {
  tRef<eVisualizer> visualizer = PartOf<eVisualizer>(
      "{Stage Initial {Sprite \"/a\" {timer {duration 0.4}}} {Flags Trace}} "
      "{Stage Collided Dying {Sprite \"/b\"}} {Stage Collided {Flags Ground}}");
  eParticle particle = InStage(eParticle::StageInitial, -1);
  // Set beforehand to show that the choice also clears a flag its stage lacks, not just adds those
  // it has.
  particle.flags |= eParticle::FlagGround;
  visualizer->ChooseSprite(particle, batches_);
  EXPECT_TRUE(particle.Has(eParticle::FlagTrace));
  EXPECT_FALSE(particle.Has(eParticle::FlagGround));
  EXPECT_TRUE(particle.Has(eParticle::FlagPhaseChosen));
  EXPECT_EQ(particle.flags & eParticle::BatchMask, 7u);
  EXPECT_EQ(particle.startTime, 5000);
  EXPECT_EQ(particle.animDuration, 400);  // the animator's period

  // Entry "b" lies on the ground in every stage, as its first stage says:
  // its batch goes to the alpha layer unless it is alpha-sorted.
  struct Case {
    // The layer GetBatchLayer answers, against the one FindOrAddBatch should then be given: 4
    // becomes 12, while 13 stays 13.
    int32_t keyLayer;
    int32_t layer;
  };
  for (const Case& c : {Case{4, 12}, Case{13, 13}}) {
    eRecordingBatches batches(c.keyLayer);
    // Dying was given no flags of its own, so the ground flag found below can only come from the
    // entry. Sprite 0 belongs to Initial, which makes ChooseSprite move on to entry 1.
    eParticle dying = InStage(eParticle::StageDying, 0, 250);
    dying.flags |= eParticle::FlagTrace;
    visualizer->ChooseSprite(dying, batches);
    EXPECT_EQ(dying.spriteIndex, 1);
    EXPECT_FALSE(dying.Has(eParticle::FlagTrace));
    EXPECT_TRUE(dying.Has(eParticle::FlagGround));
    EXPECT_EQ(batches.layers, std::vector<int32_t>{c.layer});
    EXPECT_EQ(dying.animDuration, 250);  // no animator: the lifetime
  }
}

TEST_F(ParticleVisualizer, KillParticleStopsItUntilItsAnimationHasPlayed) {
  tRef<eVisualizer> visualizer = PartOf<eVisualizer>(
      "{Stage Initial {Sprite \"/a\"}} {Stage Dying {Sprite \"/b\" {timer {duration 0.6}}} {Flags KillParticle}}");
  // The lifetime is raised to the 600 of the animation but never cut: 0 and -40 both become 600,
  // while 900 stays.
  for (int32_t lifetime : {0, -40, 900}) {
    eParticle particle = InStage(eParticle::StageDying, 0, lifetime);
    visualizer->ChooseSprite(particle, batches_);
    EXPECT_TRUE(particle.Has(eParticle::FlagStopped)) << lifetime;
    EXPECT_EQ(particle.lifetime, std::max(lifetime, 600)) << lifetime;
  }
}

TEST_F(ParticleVisualizer, TheSpritePhaseDrawsItsSeedAndPeriod) {
  eSprite plain;
  eParticle particle;
  particle.lifetime = 321;
  const uint32_t before = Core::g_GameRandom.GetCount();
  ParticleSystem::ChooseSpritePhase(particle, plain);
  EXPECT_EQ(Core::g_GameRandom.GetCount(), before + 1);  // the seed only
  EXPECT_EQ(particle.animDuration, 321);
  // The seed fits in 24 bits; the unsigned cast makes a negative seed fail as well.
  EXPECT_LT(static_cast<uint32_t>(particle.seed), 1u << 24);

  // A spread draws once more; a negative period falls back to the lifetime.
  Sprite::eFXAnimator animator;
  animator.timer.duration = 100;
  animator.timer.spread = 50;
  for (int i = 0; i < 50; ++i) {
    // With a duration of 100 and a spread of 50, the period must lie strictly between 50 and 150.
    const int32_t period = ParticleSystem::DrawAnimatorPeriod(animator);
    ASSERT_GT(period, 50);
    ASSERT_LT(period, 150);
  }
  animator.timer.duration = -10;
  animator.timer.spread = 0;
  // DrawAnimatorPeriod hands the negative value back unchanged and does not itself replace it with
  // a lifetime.
  EXPECT_EQ(ParticleSystem::DrawAnimatorPeriod(animator), -10);
}

class PointMesh : public RenderTests::eRenderTest {};

TEST_F(PointMesh, DrawsThePrimitivesVertexRangeAsPoints) {
  tRef<ParticleSystem::ePointMesh> mesh(new ParticleSystem::ePointMesh(2000), kAdoptRef);
  // Three floats of position and a 32-bit colour make 16 bytes, which matches the format 0x42: XYZ
  // (0x02) with DIFFUSE (0x40).
  EXPECT_EQ(mesh->stride, 16);
  EXPECT_EQ(mesh->fvf, 0x42u);
  EXPECT_EQ(mesh->vertexCount, 2000);
  ASSERT_NE(mesh->GetVertexBuffer(), nullptr);
  EXPECT_EQ(mesh->GetIndexBuffer(), nullptr);
  EXPECT_NE(mesh->GetMeshFlags() & eVideoMesh::Dynamic, 0);

  struct Case {
    int32_t first;
    int32_t count;
    bool drawn;
  };
  // The range must end within the 2000 vertices: 1995 + 5 just fits, 1996 + 5 is one too many. An
  // empty range and a negative start draw nothing either.
  const Case cases[] = {{0, 5, true}, {1995, 5, true}, {1996, 5, false}, {3, 0, false}, {-1, 2, false}};
  Render::eContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.count);
    Render::ePrimitive primitive;
    primitive.minVertex = c.first;
    primitive.vertexCount = c.count;
    // Cleared for each case, so that a draw of the case before is not counted again.
    Log().Clear();
    mesh->Bind(context, primitive);
    const std::vector<D3D9::eCall> draws = Log().Find("DrawPrimitive");
    if (!c.drawn) {
      EXPECT_TRUE(draws.empty());
      continue;
    }
    ASSERT_EQ(draws.size(), 1u);
    // For a point list the primitive count equals the vertex count, so the primitive's range is
    // passed on as it is.
    EXPECT_TRUE(draws[0].Matches("DrawPrimitive",
                                 {D3D9::PT_POINTLIST, static_cast<uint64_t>(c.first), static_cast<uint64_t>(c.count)}))
        << draws[0].Text();
    EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 0u);
    // Checked on the first case alone; later binds are not required to set the vertex format
    // again.
    if (c.first == 0) {
      ASSERT_FALSE(Log().Find("SetFVF").empty());
      EXPECT_TRUE(Log().Find("SetFVF").back().Matches("SetFVF", {0x42}));
    }
  }
}

}  // namespace
