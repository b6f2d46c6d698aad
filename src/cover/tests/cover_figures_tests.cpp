// The overlay's cover figures: which pose record each kind of spot is shown
// in, the eight figures used in turn, the fade from game control's stamp and
// the draw state around a figure, recorded by a view on the figure model's
// "body" bone; and nothing drawn without the figure's description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "cover/cover_paint.h"
#include "cover/cover_spot.h"
#include "cover/services.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "io/repository.h"
#include "math/mat34.h"
#include "platform/clock.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "testsupport/io/memory_storage.h"
#include "view/view.h"

namespace {

// What a figure's view saw when it was drawn.
struct eFigureDraw {
  // The pointer only tells figures apart and is not followed; alpha and mode are the global draw
  // state at the moment of the call.
  const void* view;
  uint8_t alpha;
  uint32_t mode;
  Mat34 world;
};

// The views are created by the engine and know nothing of the fixture, so they report to one
// shared list, which tests empty before each draw they look at.
std::vector<eFigureDraw>& FigureDraws() {
  static std::vector<eFigureDraw> draws;
  return draws;
}

class eFigureView : public eView {
 public:
  int GetKind() const override { return KindPoly; }
  // Every copy is a new object, so each figure has a view of its own that can be told from the
  // others by its address.
  tRef<eResource> New() const override { return tRef<eResource>(new eFigureView(), kAdoptRef); }
  void Draw(Render::eContext&, const Mat34& world) override {
    // The state has to be read during the call, since it is reset once the figure is drawn.
    const Render::eDrawState& state = Render::GetDrawState();
    FigureDraws().push_back({this, state.overrideAlpha, state.drawFlags, world});
  }
};

Mat34 Lifted(float z) {
  Mat34 m = Mat34::Identity;
  m.T = Vec3(0.0f, 0.0f, z);
  return m;
}

class CoverFigures : public testing::Test {
 protected:
  // The order counts: the description must be in the repository before the prototype is loaded,
  // and the view must hang on the prototype's bone before figures are made from it. Releasing the
  // figures last makes the next draw build them anew.
  void SetUp() override {
    IO::Repository::Clear();
    IoTests::PutMemoryFile("resource/entity/human_for_cover.def",
                           R"({game_entity {Skeleton {Bone "root" {Bone "body" {Bone "head"}}}}})");
    Entity::Raw::Init();
    eEntity* prototype = Entity::Raw::GetPrototype("human_for_cover");
    ASSERT_NE(prototype, nullptr);
    eBone* body = prototype->GetSkeleton()->FindBone(eTag("body"));
    ASSERT_NE(body, nullptr);
    // The temporary reference ends with this statement; after it the bone keeps the view alive.
    body->AttachView(tRef<eFigureView>(new eFigureView(), kAdoptRef).Get(), 0, true);
    Cover::Paint::Release();
    FigureDraws().clear();
  }
  // The figures go before the descriptions they were made from, and the stamp and the clock are
  // put back because both are global and would carry over into other tests.
  void TearDown() override {
    Cover::Paint::Release();
    Cover::GameControlCalls().fadeStamp.Restore(savedStamp_);
    Platform::SetCounterOverride({});
    Entity::Raw::eDescs::Clear(true);
    IO::Repository::Clear();
    FigureDraws().clear();
  }

  // Each record lifts the body bone by its own height over the model.
  static void DistinctRecords() {
    for (int32_t pose = 0; pose < Cover::Paint::kPoseCount; ++pose) {
      const auto record = static_cast<Cover::Paint::ePose>(pose);
      // The matrices stand for the model, "root", "body" and "head" in that order. Only the third
      // differs between poses, so a body drawn at height 10 + n shows that record n was used.
      Cover::Paint::GetPoseRecord(record) = {Mat34::Identity, Mat34::Identity,
                                             Lifted(10.0f + static_cast<float>(pose)), Lifted(30.0f)};
    }
  }
  static Cover::eSpot SpotOf(int32_t kind, const Vec2& at) {
    Cover::eSpot spot;
    spot.Init(at, kind);
    return spot;
  }
  void Draw(int32_t kind, const Vec2& at = Vec2(0, 0)) {
    Cover::Paint::DrawSpot(context_, SpotOf(kind, at), 1.0f, 0xFFFFFFFFu);
  }

  using eStampFunction = decltype(Cover::GameControlCalls().fadeStamp)::eFunction;
  // Taken when the fixture is constructed, before a test can bind its own stamp.
  const eStampFunction* savedStamp_ = Cover::GameControlCalls().fadeStamp.Current();
  Render::eContext context_;
};

TEST_F(CoverFigures, EachKindIsShownInItsRecordAndTheLooksAreMirrored) {
  Cover::Paint::SetupPoses();
  ASSERT_EQ(Cover::Paint::GetFigures().size(), 8u);
  // The model, "root", "body" and "head".
  ASSERT_EQ(Cover::Paint::GetPoseRecord(Cover::Paint::PoseLie).size(), 4u) << "one matrix per bone";
  // This must follow SetupPoses, which would otherwise leave its own records in place of the
  // test's.
  DistinctRecords();
  struct eRow {
    int32_t kind;
    Cover::Paint::ePose pose;
  };
  // The mirroring shows in the first two rows: a spot that looks left uses the right look's record
  // and the other way round.
  const eRow rows[] = {
      {Cover::KindLookLeft, Cover::Paint::PoseRightLook}, {Cover::KindLookRight, Cover::Paint::PoseLeftLook},
      {Cover::KindNone, Cover::Paint::PoseStand},         {Cover::KindLook2Way, Cover::Paint::PoseStand},
      {Cover::KindSnipeCover, Cover::Paint::PoseSnipe},   {Cover::KindSquatLie, Cover::Paint::PoseSquat},
      {Cover::KindHideStand, Cover::Paint::PoseStand},    {Cover::KindHideSquat, Cover::Paint::PoseSquat},
      {Cover::KindOpenLie, Cover::Paint::PoseLie},        {Cover::KindBushStand, Cover::Paint::PoseStand},
      {Cover::KindBushSquat, Cover::Paint::PoseSquat},    {Cover::KindBushLie, Cover::Paint::PoseLie},
      {Cover::KindTerrainLie, Cover::Paint::PoseLie},
  };
  for (const eRow& row : rows) {
    FigureDraws().clear();
    Draw(row.kind, Vec2(40, 50));
    ASSERT_EQ(FigureDraws().size(), 1u) << row.kind;
    const Mat34& world = FigureDraws()[0].world;
    EXPECT_NEAR(world.T.z, 10.0f + static_cast<float>(row.pose), 1e-4f) << row.kind;
    EXPECT_NEAR(world.T.x, 40.0f, 1e-4f) << row.kind;
    EXPECT_NEAR(world.T.y, 50.0f, 1e-4f) << row.kind;
    // Facing: a quarter turn from the spot's angle (pi/2 without a cover
    // line), left for the lying and sniping kinds, right for the others.
    const bool left = row.kind == Cover::KindOpenLie || row.kind == Cover::KindSquatLie ||
                      row.kind == Cover::KindSnipeCover;
    // Without a cover line the angle is pi/2. A left quarter turn makes it pi, so the x axis
    // points to (-1, 0); a right one makes it 0, so it points to (1, 0).
    const float turn = left ? 3.14159265f : 0.0f;
    EXPECT_NEAR(world.R0.x, std::cos(turn), 1e-4f) << row.kind;
    EXPECT_NEAR(world.R0.y, std::sin(turn), 1e-4f) << row.kind;
  }
}

TEST_F(CoverFigures, TheNinthFigureOfAFrameIsTheFirstAgain) {
  std::vector<const void*> views;
  // Nothing starts a new frame between the draws, so the ninth has to reuse a figure.
  for (int i = 0; i < 9; ++i) {
    FigureDraws().clear();
    Draw(Cover::KindHideStand, Vec2(static_cast<float>(i) * 30.0f, 0.0f));
    ASSERT_EQ(FigureDraws().size(), 1u);
    views.push_back(FigureDraws()[0].view);
  }
  EXPECT_EQ(views[8], views[0]);
  // Sorting works on a copy because unique finds only neighbouring duplicates, while views must
  // keep the order of drawing.
  std::vector<const void*> firstEight(views.begin(), views.begin() + 8);
  std::sort(firstEight.begin(), firstEight.end());
  EXPECT_EQ(std::unique(firstEight.begin(), firstEight.end()), firstEight.end()) << "eight different figures";
}

TEST_F(CoverFigures, FiguresFadeInFromTheStampAndTheDrawStateIsResetAfterwards) {
  const int64_t frequency = Platform::QueryPerformanceFrequency();
  constexpr int64_t kNow = 1000000000;
  // With the clock held still, the time since the stamp is exactly what the row says.
  Platform::SetCounterOverride([] { return kNow; });
  struct eRow {
    bool bound;
    double secondsSinceStamp;
  };
  // The last row puts the stamp one second ahead of the clock; the fade is clamped, so the figure
  // is fully transparent and not wrapped round to some other alpha.
  const eRow rows[] = {{false, 0.0}, {true, 0.0}, {true, 0.15}, {true, 0.2999}, {true, 0.3}, {true, 5.0}, {true, -1.0}};
  for (const eRow& row : rows) {
    if (row.bound) {
      const int64_t stamp = kNow - static_cast<int64_t>(row.secondsSinceStamp * static_cast<double>(frequency));
      Cover::GameControlCalls().fadeStamp.Bind([stamp] { return stamp; });
    } else {
      // Without a bound stamp there is no fade and the figure is drawn at 255.
      Cover::GameControlCalls().fadeStamp.Restore(savedStamp_);
    }
    FigureDraws().clear();
    Draw(Cover::KindBushLie);
    ASSERT_EQ(FigureDraws().size(), 1u);
    const float s = static_cast<float>(row.secondsSinceStamp);
    // The factor is slightly under 1 / 0.3 and the cast cuts off: at 0.3 s the product is about
    // 254.997, so alpha is still 254, and 255 is reached only later.
    const auto expected =
        row.bound ? static_cast<uint8_t>(255.0f * std::clamp(3.3333f * s, 0.0f, 1.0f)) : uint8_t{255};
    EXPECT_EQ(FigureDraws()[0].alpha, expected) << row.bound << " " << row.secondsSinceStamp;
    EXPECT_EQ(FigureDraws()[0].mode, 6u);
    // After the draw both values are back at their defaults, so what is drawn next is not faded as
    // well.
    EXPECT_EQ(Render::GetDrawState().overrideAlpha, 255);
    EXPECT_EQ(Render::GetDrawState().drawFlags, 0u);
  }
  EXPECT_EQ(static_cast<uint8_t>(255.0f * std::clamp(3.3333f * 0.15f, 0.0f, 1.0f)), 127) << "halfway";
}

TEST_F(CoverFigures, WithoutTheFiguresDescriptionNothingIsDrawn) {
  // SetUp has already released the figures, so with the description gone too, the draw has nothing
  // to build them from.
  Entity::Raw::eDescs::Clear(true);
  IO::Repository::Clear();
  Entity::Raw::Init();
  Draw(Cover::KindHideStand);
  EXPECT_TRUE(FigureDraws().empty());
  // The failed attempt leaves no half-made figures behind.
  EXPECT_TRUE(Cover::Paint::GetFigures().empty());
}

}  // namespace
