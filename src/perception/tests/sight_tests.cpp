// The sight queries on the grid: the view cone's cell test, the sight-line
// walk from the eye with its vertical window, the uncover range of
// screening cells, the clearance query and the plain sight test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "perception/tests/grid_world.h"
#include "perception/view_cone.h"
#include "perception/visibility_heightmap.h"

namespace {

using PerceptionTests::eGridTest;

class Sight : public eGridTest {
 protected:
  // Flat ground at 0 with one bump of 16 in the far corner: base 0, top 256
  // and scale 1, so that a level is a height.
  static void MakeUnitScale() {
    MakeTerrain(40, 40, [](int x, int y) { return x == 39 && y == 39 ? 16 : 0; });
  }
};

struct eSightCase {
  const char* name;
  Vec3 eye;  // grid cell x, y and the eye's height
  Vec3 look;
  float hFov;  // degrees
  float vFov;
  float uncover;
  bool wide;
  Vec3 target;  // grid cell x, y and the target's height
  // A stamped cell (x, y, level; level 0: none) and its kind.
  Vec3 stamp;
  int kind;
  bool visible;
};

TEST_F(Sight, TheConeAndTheWalkDecideWhatTheEyeSees) {
  const std::vector<eSightCase> cases = {
      {"a target in the eye's cell", {20, 20, 30}, {1, 0, 0}, 90, 180, 0, false, {20, 20, 0}, {}, 0, true},
      {"ahead on flat ground", {20, 20, 30}, {1, 0, 0}, 90, 180, 0, false, {28, 20, 0}, {}, 0, true},
      {"outside the field of view", {20, 20, 30}, {1, 0, 0}, 90, 180, 0, false, {20, 28, 0}, {}, 0, false},
      {"a full circle sees sideways", {20, 20, 30}, {1, 0, 0}, 360, 180, 0, false, {20, 28, 0}, {}, 0, true},
      {"a full circle sees just off behind", {20, 20, 30}, {1, 0, 0}, 360, 180, 0, false, {12, 21, 0}, {}, 0, true},
      {"a full circle does not see exactly behind", {20, 20, 30}, {1, 0, 0}, 360, 180, 0, false, {12, 20, 0}, {}, 0,
       false},
      {"beyond the range", {20, 20, 30}, {1, 0, 0}, 90, 180, 0, false, {35, 20, 0}, {}, 0, false},
      {"below the vertical window at the first cell", {20, 20, 30}, {1, 0, 0}, 90, 10, 0, false, {25, 20, 0}, {}, 0,
       false},
      {"a cell at the line's level blocks", {5, 20, 40}, {1, 0, 0}, 90, 180, 0, false, {9, 20, 19}, {7, 20, 30}, 1,
       false},
      {"a cell just below the line's level", {5, 20, 40}, {1, 0, 0}, 90, 180, 0, false, {9, 20, 19}, {7, 20, 29}, 1,
       true},
      {"a screen within the uncover range", {5, 20, 40}, {1, 0, 0}, 90, 180, 20, false, {9, 20, 19}, {7, 20, 100}, 2,
       true},
      {"a screen beyond the uncover range", {5, 20, 40}, {1, 0, 0}, 90, 180, 10, false, {9, 20, 19}, {7, 20, 100}, 2,
       false},
      {"a blocking cell within the uncover range", {5, 20, 40}, {1, 0, 0}, 90, 180, 20, false, {9, 20, 19},
       {7, 20, 100}, 1, false},
      {"a wide cone of 200 degrees sees 80 degrees off", {20, 20, 30}, {1, 0, 0}, 200, 180, 0, true, {21, 26, 0}, {},
       0, true},
      {"a wide cone of 200 degrees sees 97 degrees off", {20, 20, 30}, {1, 0, 0}, 200, 180, 0, true, {19, 28, 0}, {},
       0, true},
      {"a wide cone of 200 degrees does not see behind", {20, 20, 30}, {1, 0, 0}, 200, 180, 0, true, {14, 19, 0}, {},
       0, false},
      {"an eye off the grid", {-20, 20, 30}, {1, 0, 0}, 360, 180, 0, false, {2, 20, 0}, {}, 0, false},
  };
  for (const eSightCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakeUnitScale();
    Visibility::eOccluder stamp = Occluder({{static_cast<int>(c.stamp.x), static_cast<int>(c.stamp.y)}},
                                           static_cast<uint8_t>(c.stamp.z), c.kind);
    if (c.stamp.z > 0) stamp.Apply();
    Visibility::eEye eye =
        Eye(Sample(static_cast<int>(c.eye.x), static_cast<int>(c.eye.y), c.eye.z), c.look, c.hFov, c.vFov, c.uncover);
    eye.wide = c.wide;
    eye.power = 2.0f;
    Visibility::BeginCone(eye, 80.0f, nullptr);
    const Vec3 target = Sample(static_cast<int>(c.target.x), static_cast<int>(c.target.y), c.target.z);
    EXPECT_EQ(Visibility::GetViewCone().TestPoint(target), c.visible);
    // The clearance answers for every point the cone contains.
    const float clearance = Visibility::GetClearance(target);
    if (c.visible) {
      EXPECT_LT(clearance, 1e37f);
    }
    Visibility::EndCone(nullptr);
    stamp.Remove();
  }
}

TEST_F(Sight, TheClearanceIsTheLowestHeightAboveTheGroundThatTheEyeReaches) {
  MakeUnitScale();
  Visibility::BeginCone(Eye(Sample(5, 20, 40), Vec3(1, 0, 0), 90), 80.0f, nullptr);
  // In the eye's cell: the eye's own height above the ground.
  EXPECT_FLOAT_EQ(Visibility::GetClearance(Sample(5, 20, 0)), 40.0f);
  // Over open flat ground the line may come down to the ground itself.
  EXPECT_FLOAT_EQ(Visibility::GetClearance(Sample(9, 20, 0)), 0.0f);
  Visibility::EndCone(nullptr);
  // A wall of level 30 two cells ahead: the line from 40 over 30 at step 2
  // of 4 reaches 20 at the target.
  Visibility::eOccluder wall = Occluder({{7, 20}}, 30, 1);
  wall.Apply();
  Visibility::BeginCone(Eye(Sample(5, 20, 40), Vec3(1, 0, 0), 90), 80.0f, nullptr);
  EXPECT_FLOAT_EQ(Visibility::GetClearance(Sample(9, 20, 0)), 20.0f);
  // Outside the cone and off the grid: 1e38.
  EXPECT_FLOAT_EQ(Visibility::GetClearance(Sample(5, 28, 0)), 1e38f);
  EXPECT_FLOAT_EQ(Visibility::GetClearance(Vec3(-30, 140, 0)), 1e38f);
  Visibility::EndCone(nullptr);
  // An eye off the grid: 1e38 everywhere.
  Visibility::BeginCone(Eye(Vec3(-40, 140, 40), Vec3(1, 0, 0), 360), 80.0f, nullptr);
  EXPECT_FLOAT_EQ(Visibility::GetClearance(Sample(2, 20, 0)), 1e38f);
  Visibility::EndCone(nullptr);
  wall.Remove();
}

TEST_F(Sight, APlainSightLineIsBlockedByTheRidgeAndClearsItFromAbove) {
  // The ridge of 50 in the terrain columns 20 and 21 (x 200 to 219).
  MakeTerrain(40, 40, [](int x, int y) { return SceneTests::RidgeCell(x, y).height; });
  EXPECT_FALSE(Visibility::IsLineClear(Vec3(100, 100, 10), Vec3(300, 100, 10), 0.0f));
  EXPECT_FALSE(Visibility::IsLineClear(Vec3(300, 100, 10), Vec3(100, 100, 10), 0.0f));
  EXPECT_TRUE(Visibility::IsLineClear(Vec3(100, 100, 120), Vec3(250, 100, 120), 0.0f));
  EXPECT_TRUE(Visibility::IsLineClear(Vec3(100, 100, 10), Vec3(180, 100, 10), 0.0f));
  // From off the grid, to off the grid, within one cell: clear.
  EXPECT_TRUE(Visibility::IsLineClear(Vec3(-100, 100, 0), Vec3(300, 100, 0), 0.0f));
  EXPECT_TRUE(Visibility::IsLineClear(Vec3(100, 100, 0), Vec3(100, 9000, 0), 0.0f));
  EXPECT_TRUE(Visibility::IsLineClear(Vec3(205, 100, -40), Vec3(206, 101, -40), 0.0f));
  // A screen over flat ground blocks beyond the uncover range only.
  Visibility::eOccluder screen = Occluder({{20, 2}, {20, 3}, {20, 4}}, 255, 2);
  screen.Apply();
  EXPECT_FALSE(Visibility::IsLineClear(Sample(10, 3, 5), Sample(25, 3, 5), 60.0f));
  EXPECT_TRUE(Visibility::IsLineClear(Sample(10, 3, 5), Sample(25, 3, 5), 80.0f));
  screen.Remove();
}

}  // namespace
