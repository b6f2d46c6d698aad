/*
 * Makes views from short texts, draws them into the fixture's context and judges them by what
 * lands on a layer: whether a primitive is queued, and with which matrix. Scene queries such as
 * ground height and line traces are answered by functions a test binds itself, and the halo test
 * also sets the time, so its fades and trace intervals come out exact. Primitives stay queued from
 * draw to draw, so the layers have to be cleared before a new draw can be told from an earlier
 * one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/quant_control.h"
#include "render/layer_registry.h"
#include "render/occlusion.h"
#include "render/pass_state.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/math_near.h"
#include "view/services.h"
#include "view/sprite_view.h"
#include "view/tests/sprite_view_test_support.h"

namespace {

using SpriteView = ViewTests::eSpriteViewTest;

TEST_F(SpriteView, ReadingSettlesOrientationAndLayerFromGroundBlendAndHalo) {
  struct Case {
    const char* text;
    uint32_t orientation;
    int32_t layer;
    bool billboard;
    uint8_t halo;  // 0xFF: none
  };
  // The layer follows the sprite's blend, alpha-tested for glow.tga and blended for soft.mtl,
  // unless Ground, a halo or a Layer word overrides it. Halo flags add up: UseDirection alone
  // gives 0x2, together with ConstantSize 0x3.
  const Case cases[] = {
      {R"(SpriteView {Sprite "/fx/glow.tga"})", eSpriteView::OrientationBillboard, Render::LAYER_ENTITY_ALPHATEST, true,
       0xFF},
      {R"(SpriteView {Sprite "/fx/soft.mtl"})", eSpriteView::OrientationBillboard, Render::LAYER_ALPHA, true, 0xFF},
      {R"(SpriteView {Ground} {Sprite "/fx/soft.mtl"})", eSpriteView::OrientationNormal, Render::LAYER_GROUND, false,
       0xFF},
      {R"(SpriteView {Orientation NormalXZ} {Sprite "/fx/glow.tga"} {Shadow} {Light})",
       eSpriteView::OrientationNormalXZ, Render::LAYER_ENTITY_ALPHATEST, false, 0xFF},
      // A halo forces Billboard over what came before, and its layer holds
      // unless a later "Layer" changes it.
      {R"(SpriteView {Orientation Trace} {Sprite "/fx/glow.tga"} {Halo {ConstantSize} {UseDirection}})",
       eSpriteView::OrientationBillboard, Render::LAYER_HALO, true, 0x3},
      {R"(SpriteView {Sprite "/fx/glow.tga"} {Halo} {Layer alpha})", eSpriteView::OrientationBillboard,
       Render::LAYER_ALPHA, true, 0x0},
      // Without a sprite nothing is settled.
      {R"(SpriteView {Halo {UseDirection}})", eSpriteView::OrientationBillboard, Render::LAYER_HALO, false, 0x2},
      {"SpriteView {Visible 0}", eSpriteView::OrientationNone, -1, false, 0xFF},
  };
  for (const Case& c : cases) {
    const tRef<eSpriteView> view = ViewOf(c.text);
    EXPECT_EQ(view->GetOrientation(), c.orientation) << c.text;
    EXPECT_EQ(view->GetLayer(), c.layer) << c.text;
    if (eSprite* sprite = view->GetSprite()) {
      EXPECT_EQ((sprite->GetFlags() & eSprite::FlagBillboard) != 0, c.billboard) << c.text;
      EXPECT_NE(sprite->GetFlags() & eSprite::FlagModulate, 0u) << c.text;
    }
    EXPECT_EQ(view->GetHalo() ? view->GetHalo()->flags : 0xFF, c.halo) << c.text;
    EXPECT_EQ(view->GetKind(), eView::KindSprite);
    EXPECT_TRUE(view->HasFlag(eView::FlagKind));
  }
  const tRef<eSpriteView> view = ViewOf("SpriteView {Offset 1 2 3.5} {UseDirection} {AutoVisible}");
  EXPECT_TRUE(TestSupport::Near(view->GetOffset(), Vec3(1, 2, 3.5f)));
  EXPECT_EQ(view->GetMode(), eSpriteView::ModeUseDirection);
  EXPECT_TRUE(view->HasFlag(eView::FlagAutoVisible));
}

TEST_F(SpriteView, ASecondSpriteAndWordsOutOfPlaceAreFatal) {
  const auto error = [](const std::string& text) { return CoreTests::FatalMessage([&text] { ViewOf(text); }); };
  EXPECT_EQ(error(R"(SpriteView {Sprite "/fx/glow.tga"} {Sprite "/fx/soft.mtl"})"), "Sprite was already defined");
  // None is what GetOrientation returns while nothing is settled, but it is not a word the text
  // may use.
  EXPECT_EQ(error("SpriteView {Orientation None}"), "unexpected token");
  EXPECT_EQ(error("SpriteView {Orientation Sideways}"), "unexpected token");
  EXPECT_EQ(error("SpriteView {Halo {Normal}}"), "unexpected token");
  EXPECT_EQ(error("SpriteView {Halo {Bright}}"), "unexpected token");
}

TEST_F(SpriteView, AnAutoVisibleViewShowsOnlyWhileItsTimersRun) {
  const tRef<eSpriteView> view =
      ViewOf(R"(SpriteView {AutoVisible} {Sprite "/fx/glow.tga" {timer {mode loop} {duration 1}}})");
  Box3 box;
  view->Draw(context_, Mat34::Identity);
  EXPECT_TRUE(Drawn(Render::LAYER_ENTITY_ALPHATEST).empty());
  EXPECT_EQ(view->GetBounds(box, Mat34::Identity), eView::BoundsNone);

  view->SetActive(eView::CommandActivate | eView::CommandRestartTimers);
  view->Draw(context_, Mat34::Identity);
  EXPECT_EQ(Drawn(Render::LAYER_ENTITY_ALPHATEST).size(), 1u);
  Mat34 world = Mat34::Identity;
  world.T = Vec3(100, 0, 0);
  ASSERT_EQ(view->GetBounds(box, world), eView::BoundsWorld);
  EXPECT_LE(box.min.x, 98.0f);  // pushed out by 2 around the quad
  EXPECT_GE(box.max.x, 102.0f);

  view->SetActive(eView::CommandDeactivate);
  // The primitive of the earlier draw is still queued and would hide that the next draw adds none.
  context_.ClearLayers();
  view->Draw(context_, Mat34::Identity);
  EXPECT_TRUE(Drawn(Render::LAYER_ENTITY_ALPHATEST).empty());
  EXPECT_EQ(view->GetBounds(box, Mat34::Identity), eView::BoundsNone);

  // The normal pass only.
  view->SetActive(eView::CommandActivate);
  // SetPassMask returns the mask it replaces. The mask outlives this view, so it is put back right
  // after the draw and later draws find it as it was.
  const uint32_t previous = Render::SetPassMask(Render::PASS_SHADOW);
  view->Draw(context_, Mat34::Identity);
  Render::SetPassMask(previous);
  EXPECT_TRUE(Drawn(Render::LAYER_ENTITY_ALPHATEST).empty());
}

TEST_F(SpriteView, ATurnWithinAThousandthOfADegreeKeepsTheQuad) {
  const tRef<eSpriteView> view = ViewOf(R"(SpriteView {Orientation NormalXY} {Sprite "/fx/glow.tga"})");
  eSprite& sprite = *view->GetSprite();
  const auto corner = [&sprite] {
    eSpriteVertex quad[4];
    sprite.GetVertices(quad, nullptr);
    return quad[3].position;
  };
  // Turn takes the angle itself in radians, not a step to add, while GetTurnAngle gives degrees:
  // 0.5 x 180 / pi = 28.64789.
  view->Turn(0.5f);
  EXPECT_NEAR(view->GetTurnAngle(), 28.647890f, 1e-4f);
  // Scaling the cached corners shows whether the next turn rebuilds them.
  sprite.ApplyBlockParam(Sprite::ChannelScale, 2.0f);
  const Vec3 scaled = corner();
  view->Turn(0.5f + 0.000015f);  // 0.00086 degree
  EXPECT_TRUE(TestSupport::Near(corner(), scaled, 0.0f));
  // This is more than 0.001 degree from both 0.5 and 0.500015, so the quad is rebuilt whether or
  // not the skipped turn was remembered.
  view->Turn(0.5f + 0.0001f);  // 0.0057 degree: rebuilt, unscaled
  EXPECT_NEAR(corner().x * 2.0f, scaled.x, 0.01f);
  EXPECT_NEAR(corner().y * 2.0f, scaled.y, 0.01f);
}

TEST_F(SpriteView, AnOccludedHaloFadesOutOverAboutThreeFramesAndTracesAtMostEvery66Ms) {
  ASSERT_FALSE(Render::Occlusion::IsSupported());  // the line trace decides
  std::vector<float> hits;
  int traces = 0;
  // Captures hits and traces by reference, so the test changes the answer by assigning hits. The
  // binding must not be called once these locals are gone; TearDown unbinds it before its other
  // work.
  View::SceneCalls().traceLine.Bind([&](const Vec3&, const Vec3&, uint32_t flags, uint32_t filter0, uint32_t filter1) {
    EXPECT_EQ(flags, 0x600Fu);
    EXPECT_EQ(filter0, 0u);
    EXPECT_EQ(filter1, 0xFFFFFFFFu);
    ++traces;
    return hits;
  });
  const tRef<eSpriteView> view = ViewOf(R"(SpriteView {Sprite "/fx/glow.tga"} {Halo})");
  int32_t now = 1000;
  // The factor of each frame (0: not drawn), 100 ms apart.
  const auto frame = [&] {
    // Frames 100 ms apart lie beyond the 66 ms period, so each one traces anew. The world matrix
    // passed in is the identity, which leaves the halo's factor alone in R0.x of the queued
    // primitive.
    Core::GetQuantControl().SetTime(now);
    now += 100;
    context_.ClearLayers();
    view->Draw(context_, Mat34::Identity);
    const auto drawn = Drawn(Render::LAYER_HALO);
    return drawn.empty() ? 0.0f : drawn[0]->world.R0.x;
  };
  hits = {0.001f};  // the lamp's own glass does not hide it
  // The factor climbs from 0 by 0.3 a frame and stops at 1, where a fourth full step would reach
  // 1.2.
  for (float expected : {0.3f, 0.6f, 0.9f, 1.0f}) EXPECT_NEAR(frame(), expected, 1e-5f);
  EXPECT_EQ(traces, 4);

  hits = {0.001f, 0.5f};
  // On the way down 0.1 - 0.3 stops at 0, and a halo at 0 queues nothing, which frame() reports as
  // 0.
  for (float expected : {0.7f, 0.4f, 0.1f, 0.0f, 0.0f}) EXPECT_NEAR(frame(), expected, 1e-5f);

  // Within the period the last answer stands.
  traces = 0;
  hits.clear();
  // Undoes the advance made by the last frame(): that frame ran at 1800, so the next draw comes at
  // 1810, well within 66 ms of it.
  now -= 100;
  Core::GetQuantControl().SetTime(now + 10);
  view->Draw(context_, Mat34::Identity);
  EXPECT_EQ(traces, 0);
}

TEST_F(SpriteView, GroundSpritesSitOnTheTerrainOrTheWaterAndRowsFollowTheOrientation) {
  View::SceneCalls().getGroundHeight.Bind([](float, float) { return 5.0f; });
  View::SceneCalls().getTerrainKind.Bind([](float x, float) { return x > 0.0f ? 4 : 0; });
  View::SceneCalls().getWaterLevel.Bind([] { return 9.0f; });
  // The rows are the axes moved round by one, so a row kept from the world can be told from one
  // the orientation replaced.
  Mat34 world = Mat34::Identity;
  world.R0 = Vec3(0, 1, 0);
  world.R1 = Vec3(0, 0, 1);
  world.R2 = Vec3(1, 0, 0);
  world.T = Vec3(-10, 0, 50);
  struct Case {
    const char* text;
    float x;
    Vec3 t;
    Vec3 r0;
    Vec3 r2;
  };
  // A ground view drops the world's z of 50: it sits at 5 + 3 = 8 on the terrain and at 9 + 3 = 12
  // where the kind is 4. The offset is added along the world's axes and not turned by the rows:
  // (-10, 0, 50) + (1, 2, 3) = (-9, 2, 53).
  const Case cases[] = {
      {"{Ground} {Offset 1 2 3}", -10, Vec3(-9, 2, 8), Vec3(0, 1, 0), Vec3(0, 0, 1)},
      {"{Ground} {Offset 1 2 3}", 10, Vec3(11, 2, 12), Vec3(0, 1, 0), Vec3(0, 0, 1)},  // over water
      {"{Offset 1 2 3} {Orientation Normal}", -10, Vec3(-9, 2, 53), Vec3(0, 1, 0), Vec3(1, 0, 0)},
      {"{Orientation NormalXZ}", -10, Vec3(-10, 0, 50), Vec3(0, 1, 0), Vec3(0, 0, 1)},
      {"{Orientation NormalYZ}", -10, Vec3(-10, 0, 50), Vec3(1, 0, 0), Vec3(0, 1, 0)},
      {"{Orientation Billboard}", -10, Vec3(-10, 0, 50), Vec3(1, 0, 0), Vec3(0, 0, 1)},
  };
  for (const Case& c : cases) {
    // Each case names the alpha layer, so the primitive is found in one place whatever layer
    // Ground or the blend would have settled on.
    const tRef<eSpriteView> view = ViewOf(std::string(R"(SpriteView {Sprite "/fx/glow.tga"} {Layer alpha} )") + c.text);
    world.T.x = c.x;
    context_.ClearLayers();
    view->Draw(context_, world);
    const auto drawn = Drawn(Render::LAYER_ALPHA);
    ASSERT_EQ(drawn.size(), 1u) << c.text;
    EXPECT_TRUE(TestSupport::Near(drawn[0]->world.T, c.t)) << c.text;
    EXPECT_NEAR(drawn[0]->world.R0.x, c.r0.x, 1e-5f) << c.text;
    EXPECT_NEAR(drawn[0]->world.R0.y, c.r0.y, 1e-5f) << c.text;
    EXPECT_NEAR(drawn[0]->world.R0.z, c.r0.z, 1e-5f) << c.text;
    EXPECT_NEAR(drawn[0]->world.R2.x, c.r2.x, 1e-5f) << c.text;
    EXPECT_NEAR(drawn[0]->world.R2.y, c.r2.y, 1e-5f) << c.text;
    EXPECT_NEAR(drawn[0]->world.R2.z, c.r2.z, 1e-5f) << c.text;
  }
}

TEST_F(SpriteView, ACopyHasItsOwnSpriteAndAFreshHalo) {
  const tRef<eSpriteView> view = ViewOf(
      R"(SpriteView {Sprite "/fx/glow.tga" {timer {mode loop} {duration 1}}} {Offset 0 0 4} {Halo {ConstantSize}})");
  // The factor and the turn are moved away from 0 on the source, so the zeros expected of the copy
  // show that neither was carried over.
  view->GetHalo()->factor = 0.5f;
  view->Turn(1.0f);
  const tRef<eResource> copy = view->Instance(eResource::CopyFlag);
  const auto* copied = dynamic_cast<const eSpriteView*>(copy.Get());
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copied->GetSprite(), nullptr);
  EXPECT_NE(copied->GetSprite(), view->GetSprite());
  EXPECT_TRUE(TestSupport::Near(copied->GetOffset(), Vec3(0, 0, 4)));
  EXPECT_EQ(copied->GetMode(), view->GetMode());
  EXPECT_EQ(copied->GetLayer(), Render::LAYER_HALO);
  ASSERT_NE(copied->GetHalo(), nullptr);
  // The flags come from the text and are copied; the factor is the momentary state of the fade and
  // starts again at 0.
  EXPECT_EQ(copied->GetHalo()->flags, eSpriteView::HaloState::ConstantSize);
  EXPECT_EQ(copied->GetHalo()->factor, 0.0f);
  EXPECT_EQ(copied->GetTurnAngle(), 0.0f);
}

}  // namespace
