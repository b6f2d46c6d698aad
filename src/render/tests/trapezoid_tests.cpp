// The shadow map's fit to the scene camera: the clipping of the view
// volume's edges to the height slab, the fall-backs to the uniform fit, and
// random views whose clipped volume must land inside the map.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "math/mat44.h"
#include "render/camera.h"
#include "render/scene_services.h"
#include "render/shadow/shadow_map.h"
#include "render/shadow/trapezoid.h"
#include "testsupport/core/state_guards.h"

namespace {

using Render::Shadow::ClipEdgeToHeights;

// The return value says how many entries of out were written. Points come in the order from a to
// b, so an edge falling through the slab gives 50 and then 0, and a rising one 0 and then 50.
TEST(eTrapezoidTest, AnEdgeClipsToNoneOneOrTwoPointsInItsOwnOrder) {
  struct eCase {
    const char* what;
    Vec3 a;
    Vec3 b;
    int count;
    float firstZ;
    float secondZ;
  };
  // The level edge counts as one point, its second end: z is 10.0005, and the tolerance of 0.0001
  // tells that from the 10 of the first end. An end already inside the slab is kept as it is, so
  // the last case starts at 20 and is cut at 50.
  const eCase cases[] = {
      {"above the slab", {0, 0, 60}, {5, 0, 80}, 0, 0, 0},
      {"below it", {0, 0, -9}, {5, 0, -1}, 0, 0, 0},
      {"level inside", {0, 0, 10}, {5, 0, 10.0005f}, 1, 10.0005f, 0},
      {"falling through", {0, 0, 100}, {0, 10, -100}, 2, 50, 0},
      {"rising through", {0, 0, -100}, {0, 10, 100}, 2, 0, 50},
      {"starting inside", {0, 0, 20}, {0, 10, 120}, 2, 20, 50},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    Vec3 out[2];
    ASSERT_EQ(ClipEdgeToHeights(c.a, c.b, 0.0f, 50.0f, out), c.count);
    // Entries past the count are not compared; the zeros in the table only fill the row.
    if (c.count > 0) {
      EXPECT_NEAR(out[0].z, c.firstZ, 1e-4f);
    }
    if (c.count > 1) {
      EXPECT_NEAR(out[1].z, c.secondZ, 1e-4f);
    }
  }
  // The edge drops 200 while y goes from 0 to 10, or 20 for each unit of y, so it meets height 50
  // at y 2.5 and height 0 at y 5.
  Vec3 out[2];
  ASSERT_EQ(ClipEdgeToHeights({0, 0, 100}, {0, 10, -100}, 0.0f, 50.0f, out), 2);
  EXPECT_NEAR(out[0].y, 2.5f, 1e-4f);  // the point on a's side first
  EXPECT_NEAR(out[1].y, 5.0f, 1e-4f);
}

// The main and shadow-map cameras, the world's heights and the type, put
// back afterwards.
class eTrapezoidFitTest : public testing::Test {
 protected:
  // Fixed terrain heights of 0 to 40 take the place of a loaded world.
  void SetUp() override {
    Render::Services::Scene().getTerrainHeights.Bind([](float& low, float& high) {
      low = 0.0f;
      high = 40.0f;
      return true;
    });
    Render::Shadow::SetType(3);
  }
  void TearDown() override {
    Render::Services::Scene().getTerrainHeights.Unbind();
    Render::Shadow::SetType(savedType_);
    // No earlier value was saved for this one, so it goes back to identity.
    Render::Shadow::SetLightViewProjection(Mat44::Identity);
    eCamera::Perspective().Assign(savedMain_);
    eCamera::ShadowMap().Assign(savedLight_);
  }

  // The main camera over the origin, and the light looking at its target
  // along the direction.
  void Aim(float viewAngle, float yaw, float distance, float fov, const Vec3& lightDirection) {
    eCamera& main = eCamera::Perspective();
    main.SetViewport(Vec2(800, 600));
    main.SetPosition(Vec3(0, 0, 0));
    main.SetFieldOfView(fov);
    main.SetDistance(distance);
    main.SetViewAngle(viewAngle);
    main.SetYawAngle(yaw);
    // The light is placed from this camera's target below, so the camera is brought up to date
    // first.
    main.Update();
    eCamera& light = eCamera::ShadowMap();
    light.SetViewport(Vec2(1024, 1024));
    // The light stands 1000 units back from the target against its direction; a direction of (0,
    // 0, -1) puts it straight above.
    const Vec3& target = main.GetTarget();
    light.SetLookAt(Vec3(target.x - 1000 * lightDirection.x, target.y - 1000 * lightDirection.y,
                         target.z - 1000 * lightDirection.z),
                    target, 0.0f, false);
  }

  // The view volume's edges clipped to the fit's slab, in world space.
  std::vector<Vec3> ClippedVolume() {
    const Mat44& inverse = eCamera::Perspective().GetInverseViewProjection();
    // Corners of the projected volume, with depth from 0 to 1. Corner i and corner i + 4 differ in
    // depth alone, which the edges {0, 4} to {3, 7} rely on.
    const float corners[8][3] = {{1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0},
                                 {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}};
    const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                              {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
    Vec3 world[8];
    for (int i = 0; i < 8; ++i) ProjectPoint(world[i], Vec3(corners[i][0], corners[i][1], corners[i][2]), inverse);
    std::vector<Vec3> points;
    const Render::Shadow::eFitOutputs& fit = Render::Shadow::FitOutputs();
    // A corner inside the slab can come up once for each of its three edges. The repeats do no
    // harm, as callers only test for emptiness or check each point.
    for (const auto& edge : edges) {
      Vec3 out[2];
      const int count = ClipEdgeToHeights(world[edge[0]], world[edge[1]], fit.low, fit.high, out);
      for (int i = 0; i < count; ++i) points.push_back(out[i]);
    }
    return points;
  }

  // Replaces the current texture matrix, so a caller has to copy the fitted one before calling
  // this.
  Mat44 UniformFit() {
    const Render::Shadow::eFitOutputs& fit = Render::Shadow::FitOutputs();
    Render::Shadow::FitUniform(fit.low, fit.high);
    return Render::Shadow::GetTextureMatrix();
  }

  // Set when the fixture object is built, before SetUp changes the type and Aim moves the cameras,
  // so they hold the values from before the test.
  const int32_t savedType_ = Render::Shadow::GetType();
  const eCamera savedMain_ = eCamera::Perspective();
  const eCamera savedLight_ = eCamera::ShadowMap();
};

TEST_F(eTrapezoidFitTest, ASteepViewAndAViewAboveTheSlabUseTheUniformFit) {
  const Vec3 light(0.3f, 0.2f, -0.93f);
  for (const float viewAngle : {89.0f, 60.0f}) {
    SCOPED_TRACE(viewAngle);
    Aim(viewAngle * 3.14159265f / 180.0f, 0.4f, 300.0f, 1.0f, light);
    if (viewAngle < 80.0f) {
      // The whole view volume above the slab: the camera and the world it
      // fits its planes to far above the ground.
      eCamera::Perspective().SetPosition(Vec3(0, 0, 5000));
      eCamera::Perspective().SetHeightRange(4000.0f, 6000.0f);
      eCamera::Perspective().Update();
      // Makes sure this round falls back because nothing is left to fit, and not because of its
      // angle, which is well below that of the steep round.
      ASSERT_TRUE(ClippedVolume().empty());
    }
    Render::Shadow::SetupTrapezoid();
    const Mat44 fitted = Render::Shadow::GetTextureMatrix();
    const Mat44 uniform = UniformFit();
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(fitted.m[i], uniform.m[i]) << i;
  }
}

TEST_F(eTrapezoidFitTest, AFittedTrapezoidHoldsTheClippedViewVolumeOfRandomViews) {
  // A fixed seed repeats the same views on each run, so the round number in a failure can be found
  // again.
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int trapezoids = 0;
  for (int round = 0; round < 200; ++round) {
    const float viewAngle = 0.35f + unit(random) * 1.1f;  // 20 to 83 degrees
    const float yaw = unit(random) * 6.2831853f;
    const float distance = 100.0f + unit(random) * 600.0f;
    const float fov = 0.5f + unit(random) * 1.0f;
    // Before scaling, z lies between -0.6 and -1.6 and x and y within 0.5 of zero, so the light
    // always shines downwards.
    Vec3 light(unit(random) - 0.5f, unit(random) - 0.5f, -0.6f - unit(random));
    light.ScaleToLength(1.0f);
    Aim(viewAngle, yaw, distance, fov, light);
    Render::Shadow::SetupTrapezoid();
    const Mat44 fitted = Render::Shadow::GetTextureMatrix();
    const std::vector<Vec3> volume = ClippedVolume();
    // A view that misses the slab has no points to check and does not count as a trapezoid.
    if (volume.empty()) continue;
    const Mat44 uniform = UniformFit();
    bool same = true;
    // The comparison is exact: one differing element is enough to count the round as a trapezoid.
    for (int i = 0; i < 16; ++i) same = same && fitted.m[i] == uniform.m[i];
    trapezoids += same ? 0 : 1;
    for (const Vec3& point : volume) {
      Vec3 mapped;
      ProjectPoint(mapped, point, fitted);
      // The map spans -1 to 1 on both axes; the extra 0.001 allows for rounding.
      EXPECT_LE(std::fabs(mapped.x), 1.001f) << "round " << round;
      EXPECT_LE(std::fabs(mapped.y), 1.001f) << "round " << round;
    }
  }
  // Without this the test would also pass if every view fell back to the uniform fit.
  EXPECT_GT(trapezoids, 100);  // most views are fitted by a trapezoid
}

}  // namespace
