// The camera clip regions: the first region enclosing the others and the
// common region following it, regions by name and by player, the point
// clamp, the angle law, the camera's limits with and without `cam_clip`,
// the haze fade at the path-finder edge, the regions' property blocks, and
// the callers below that ask through their service entries (the haze
// rectangle read back from the recording device).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/console.h"
#include "dda/server.h"
#include "dda/vector_requests.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "geometry/physics_calls.h"
#include "render/camera.h"
#include "render/haze.h"
#include "render/scene_services.h"
#include "render/tests/render_fixture.h"
#include "scene/actor_services.h"
#include "scene/camera/clip_regions.h"
#include "scene/scene_links.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"
#include "testsupport/math_near.h"
#include "view/services.h"

namespace {

using Scene::eClipper;
using Scene::eClippers;

// The scene view owns `cam_clip`; it is not linked here.
Core::eConsoleVariable s_testCamClip("cam_clip", 1);

Core::eConsoleVariable& Variable(const char* name) { return *Core::FindVariable(name); }

eClipper* AddRegion(eClippers& clippers, const char* name, Box2 world) {
  auto* region = static_cast<eClipper*>(clippers.CreateItem(name));
  region->world = region->pather = region->camera = world;
  clippers.push_back(region);
  return region;
}

// The regions reset before and after each test; player 3 is current and
// the haze is on.
class ClipRegions : public ::testing::Test {
 protected:
  void SetUp() override {
    Scene::Clippers().Reset();
    Scene::Links().currentPlayer = [] { return uint8_t{3}; };
    haze_ = Render::GetHaze();
    Render::GetHaze().enabled = true;
  }
  void TearDown() override {
    Scene::Clippers().Reset();
    Scene::Links() = links_;
    Render::GetHaze() = haze_;
    Scene::EditorBarShown = false;
  }

  Render::eHaze haze_;
  // The links as the program set them (the players' current player among
  // them), for the tests after this one.
  const Scene::eSceneLinks links_ = Scene::Links();
  const CoreTests::eSavedVariable camClip_{s_testCamClip};
  const CoreTests::eSavedVariable angleFree_{Variable("cam_viewAngleFree")};
};

TEST_F(ClipRegions, RecomputeWidensTheFirstRegionAndTheCommonOneFollows) {
  eClippers& clippers = Scene::Clippers();
  clippers.DeleteAll();
  eClipper* a = AddRegion(clippers, "A", Box2({0, 0}, {100, 100}));
  a->distance = {200, 400};
  eClipper* b = AddRegion(clippers, "B", Box2({50, 50}, {300, 200}));
  clippers.Recompute();
  for (const Box2* box : {&a->world, &a->pather, &a->camera, &clippers.Common().world}) {
    EXPECT_TRUE(TestSupport::Near(box->min, Vec2(0, 0)));
    EXPECT_TRUE(TestSupport::Near(box->max, Vec2(300, 200)));
  }
  EXPECT_TRUE(TestSupport::Near(b->world.min, Vec2(50, 50)));
  EXPECT_TRUE(TestSupport::Near(b->world.max, Vec2(300, 200)));
  EXPECT_EQ(clippers.Common().distance.max, 400.0f);
  EXPECT_TRUE(clippers.Common().name.IsEmpty()) << "the common region takes no name";
  EXPECT_EQ(a->GetName(), "a");

  // A name for all players gives each the region; an unknown one the common
  // region without a name.
  clippers.SetForAll(eTag("b"));
  EXPECT_TRUE(TestSupport::Near(clippers.GetParams(17).world.min, Vec2(50, 50)));
  EXPECT_EQ(clippers.GetParams(0).name, eTag("b"));
  clippers.SetForAll(eTag("nowhere"));
  EXPECT_EQ(clippers.GetForAllName(), eTag("nowhere"));
  for (uint8_t player : {0, 9, 17}) {
    EXPECT_TRUE(TestSupport::Near(clippers.GetParams(player).world.max, Vec2(300, 200)));
    EXPECT_TRUE(clippers.GetParams(player).name.IsEmpty());
  }
  // Ids beyond the players, 255 among them, give the common region.
  clippers.SetForPlayer(2, *b);
  EXPECT_EQ(&clippers.GetParams(40), &clippers.Common());
  EXPECT_EQ(&clippers.GetParams(255), &clippers.Common());
  EXPECT_TRUE(TestSupport::Near(Render::Services::Scene().getClipperParams(2).world.min, Vec2(50, 50)));

  // A reset leaves one "[auto]" region and every region as new.
  clippers.Reset();
  ASSERT_EQ(clippers.size(), 1u);
  EXPECT_EQ(clippers.front()->GetName(), "[auto]");
  EXPECT_TRUE(TestSupport::Near(clippers.GetParams(2).world.max, Vec2(0, 0)));
}

TEST_F(ClipRegions, APointIsClampedIntoTheWorldShrunkByTheMargin) {
  eClipper region;
  region.world = Box2({0, 0}, {1000, 1000});
  struct eCase {
    Vec3 in, out;
    bool moved;
  };
  const eCase cases[] = {
      {{-5, 500, 5000}, {10, 500, 4086}, true},
      {{500, 500, 0}, {500, 500, 0}, false},
      {{1200, -40, -2000}, {990, 10, -1014}, true},
      {{990, 10, 4086}, {990, 10, 4086}, false},  // on the bounds
  };
  for (const eCase& c : cases) {
    Vec3 point = c.in;
    EXPECT_EQ(region.ClampPoint(point, 10.0f), c.moved) << c.in.x;
    EXPECT_TRUE(TestSupport::Near(point, c.out, 0.0f)) << c.in.x;
  }

  // The physics clamps a moving entity into its player's region: an actor's,
  // or the common one for anything else.
  eClippers& clippers = Scene::Clippers();
  clippers.Common().world = Box2({0, 0}, {100, 100});
  clippers.GetParams(4).world = Box2({0, 0}, {1000, 1000});
  const tRef<eGameEntity> crate(new eGameEntity(), kAdoptRef);
  Vec3 point(500, 50, 0);
  EXPECT_TRUE(Physics::SceneCalls().clampToClipper(*crate, point, 0.0f));
  EXPECT_EQ(point.x, 100.0f);

  class eSoldier : public eGameEntity {
   public:
    eSoldier() { SetKind(KindGameEntity | KindActor); }
  };
  const tRef<eGameEntity> soldier(new eSoldier(), kAdoptRef);
  Scene::eActorCalls& actors = Scene::ActorCalls();
  actors.fromEntity.Bind([](eEntity* entity) { return reinterpret_cast<eActor*>(entity); });
  actors.getPlayer.Bind([](const eActor*) { return uint8_t{4}; });
  point = Vec3(500, 50, 0);
  EXPECT_FALSE(Physics::SceneCalls().clampToClipper(*soldier, point, 0.0f));
  actors.fromEntity.Unbind();
  actors.getPlayer.Unbind();
}

TEST_F(ClipRegions, TheViewAngleFollowsTheDistanceByTheShareK) {
  eClipper region;
  region.viewAngle = {32, 60};
  region.distance = {750, 1200};
  EXPECT_FLOAT_EQ(region.AngleForDistance(750), 32);
  EXPECT_FLOAT_EQ(region.AngleForDistance(1200), 46);
  EXPECT_FLOAT_EQ(region.AngleForDistance(1650), 60);
  region.distance = {750, 750};
  EXPECT_EQ(region.AngleForDistance(1650), 32) << "no distance range: the minimum";
}

// The scene camera's distance and view angle as the setters leave them.
class CameraLimits : public ClipRegions {
 protected:
  void SetUp() override {
    ClipRegions::SetUp();
    saved_.Assign(eCamera::Perspective());
  }
  void TearDown() override {
    eCamera::Perspective().Assign(saved_);
    ClipRegions::TearDown();
  }
  static float Distance(float value) {
    Scene::SetCameraDistance(value);
    return eCamera::Perspective().GetDistance();
  }
  static float Angle(float value) {
    Scene::SetViewAngle(value);
    return Scene::GetViewAngle();
  }

  eCamera saved_;
};

TEST_F(CameraLimits, TheFreeRangeIsAlwaysAllowedAndARegionOnlyWidensIt) {
  eClipper& region = Scene::Clippers().GetParams(3);
  region.distance = {200, 400};
  EXPECT_EQ(Distance(50), 100);
  EXPECT_EQ(Distance(1000), 660);
  EXPECT_EQ(Distance(300), 300);
  region.distance = {50, 900};
  EXPECT_EQ(Distance(50), 50);
  EXPECT_EQ(Distance(900), 900);

  // The free angle limits hold whatever the region says.
  region.viewAngle = {30, 40};
  EXPECT_NEAR(Angle(2), 5, 1e-4);
  EXPECT_NEAR(Angle(89), 85, 1e-4);
  EXPECT_NEAR(Angle(35), 35, 1e-4);

  // Without `cam_clip` only the sanity limits hold.
  s_testCamClip.SetInt(0);
  EXPECT_EQ(Distance(0.2f), 1.0f);
  EXPECT_EQ(Distance(5000), 5000);
  EXPECT_NEAR(Angle(120), 90, 1e-4);
  EXPECT_NEAR(Angle(-3), 0, 1e-4);

  Scene::SetYawAngle(45);
  EXPECT_NEAR(Scene::GetYawAngle(), 45, 1e-4);
  EXPECT_NEAR(eCamera::Perspective().GetYawAngle(), 0.7853982f, 1e-6);
}

TEST_F(CameraLimits, WithoutTheFreeAngleTheRegionsLawBoundsItAndTheZoomKeepsItsPlace) {
  Variable("cam_viewAngleFree").SetBool(false);
  eClipper& region = Scene::Clippers().GetParams(3);
  region.viewAngle = {32, 60};
  region.distance = {750, 1200};
  Distance(750);
  EXPECT_NEAR(Angle(20), 32, 1e-4) << "below the law's angle at this distance";
  EXPECT_NEAR(Angle(70), 60, 1e-4);
  Angle(48);
  // From 750 (law 32) to 1200 (law 46) the angle scales by 46 / 32.
  Distance(1200);
  EXPECT_NEAR(Scene::GetViewAngle(), 60, 1e-4) << "48 x 46 / 32 = 69, held at the region's maximum";
  Angle(46);
  Distance(750);
  EXPECT_NEAR(Scene::GetViewAngle(), 32, 1e-3);
}

TEST_F(ClipRegions, TheHazeFadesInsideThePatherBoxWidenedByTheBoundary) {
  eClipper& region = Scene::Clippers().GetParams(3);
  region.pather = Box2({0, 0}, {2000, 2000});
  // The widened box runs from -500 to 2500.
  struct eCase {
    Vec3 point;
    float factor;
  };
  const eCase cases[] = {
      {{-250, 1000, 0}, 0.5f},   // 250 inside the widened edge
      {{1000, 1000, 0}, 1.0f},   // far from every edge
      {{-600, 1000, 0}, 0.0f},   // outside the widened box
      {{-250, 2250, 0}, 0.25f},  // near two edges
  };
  for (const eCase& c : cases) EXPECT_FLOAT_EQ(Scene::GetHazeFactor(c.point), c.factor) << c.point.x;
  EXPECT_FLOAT_EQ(View::SceneCalls().getHazeFactor({-250, 1000, 0}), 0.5f);

  // Haze off or an editor bar shown: nothing fades and nothing bounds.
  Scene::EditorBarShown = true;
  EXPECT_EQ(Scene::GetHazeFactor({-600, 1000, 0}), 1.0f);
  EXPECT_EQ(Scene::GetVisibleArea().max.x, Render::Services::kUnboundedExtent);
  Scene::EditorBarShown = false;
  Render::GetHaze().enabled = false;
  EXPECT_EQ(Scene::GetHazeFactor({-600, 1000, 0}), 1.0f);
  Render::GetHaze().enabled = true;

  // A box is outside when its extent leaves the pather box, not the widened
  // one; the views and the entities ask the same.
  EXPECT_FALSE(Scene::IsOutsidePatherArea(Box3({0, 0, -50}, {2000, 10, 50})));
  EXPECT_TRUE(Scene::IsOutsidePatherArea(Box3({-1, 0, 0}, {10, 10, 0})));
  EXPECT_TRUE(View::SceneCalls().isOutsidePatherArea(Box3({10, 10, 0}, {2001, 20, 0})));
  EXPECT_TRUE(Entity::SceneCalls().isOutsidePatherArea(Box3({10, 1990, 0}, {20, 2010, 0})));
}

TEST_F(ClipRegions, TheRegionsReadBackAsWrittenAndSetForAllRunsFromTheEditor) {
  eClippers& clippers = Scene::Clippers();
  clippers.DeleteAll();
  eClipper* north = AddRegion(clippers, "North", Box2({0, 0}, {100, 200}));
  north->pather = Box2({10, 20}, {90, 180});
  north->distance = {300, 900};
  north->viewAngle = {30, 55};
  AddRegion(clippers, "south", Box2({-50, -60}, {70, 80}));
  const std::string written = IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(clippers, writer); });

  clippers.DeleteAll();
  clippers.Common().world = Box2({1, 1}, {2, 2});
  IoTests::eTextReader reader(written);
  DDA::Unpack(clippers, *reader);
  ASSERT_EQ(clippers.size(), 2u);
  const eClipper& read = *clippers.front();
  EXPECT_EQ(read.GetName(), "north");
  EXPECT_TRUE(TestSupport::Near(read.world.max, Vec2(100, 200)));
  EXPECT_TRUE(TestSupport::Near(read.pather.min, Vec2(10, 20)));
  EXPECT_TRUE(TestSupport::Near(read.camera.max, Vec2(100, 200)));
  EXPECT_EQ(read.distance.max, 900.0f);
  EXPECT_EQ(read.viewAngle.min, 30.0f);
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(clippers, writer); }), written);

  // Read regions keep what the file says; one made in the editor starts as
  // the common region.
  auto* made = static_cast<eClipper*>(clippers.CreateItem("East"));
  EXPECT_TRUE(TestSupport::Near(made->world.max, Vec2(2, 2)));
  EXPECT_EQ(made->GetName(), "east");
  delete made;

  EXPECT_TRUE(DDA::RunEditorAction(clippers, DDA::ePath("south"), "Set For All Players"));
  EXPECT_EQ(clippers.GetForAllName(), eTag("south"));
  EXPECT_TRUE(TestSupport::Near(clippers.GetParams(11).world.min, Vec2(-50, -60)));
}

// The haze rectangle on the recording device: the current player's pather
// box widened by the boundary distance in force.
class HazeRectangle : public RenderTests::eRenderTest {
 protected:
  void TearDown() override {
    Scene::Clippers().Reset();
    Scene::Links() = links_;
    Render::GetHaze() = haze_;
    RenderTests::eRenderTest::TearDown();
  }
  std::vector<float> Uploaded() {
    std::vector<float> values;
    for (const D3D9::eCall& call : Log().Find("SetVertexShaderConstantF")) {
      if (call.args[0] != 5) continue;
      values.clear();
      for (size_t i = 2; i < 6; ++i) values.push_back(std::bit_cast<float>(static_cast<uint32_t>(call.args[i])));
    }
    return values;
  }

  Render::eHaze haze_ = Render::GetHaze();
  const Scene::eSceneLinks links_ = Scene::Links();
  const CoreTests::eSavedVariable boundary_{Variable("r_hazeBoundaryDistance")};
};

TEST_F(HazeRectangle, IsThePatherBoxWidenedByTheBoundary) {
  Variable("r_stateOptimize").SetInt(0);
  Scene::Links().currentPlayer = [] { return uint8_t{6}; };
  eClipper& region = Scene::Clippers().GetParams(6);
  region.world = Box2({0, 0}, {4000, 4000});
  region.pather = Box2({100, 200}, {3000, 3500});
  Render::GetHaze().enabled = true;
  Variable("r_hazeBoundaryDistance").SetInt(300);
  Render::GetHaze().UploadRectangle();
  EXPECT_EQ(Uploaded(), (std::vector<float>{-200, -100, 3300, 3800}));
  Render::GetHaze().enabled = false;
  Render::GetHaze().UploadRectangle();
  EXPECT_EQ(Uploaded(), (std::vector<float>{-1000000, -1000000, 1000000, 1000000}));
}

}  // namespace
