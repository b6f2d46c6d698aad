// The path buffer's edits and measures: joining a path onto the target end,
// dropping repeated points, the point at a distance and the length, with
// the paths that must leave it unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pather/path_buffer.h"
#include "pather/profiles.h"

namespace PathBufferTests {

namespace {

using Pather::ePathBuffer;

// Checks the path buffer's edits and measures against tables of small hand-made paths. Points run
// goal first, and z holds the cost from the start up to that point, so the helper takes the total
// cost from the front point, or 0 for an empty path. Each edit works on a copy of the table's
// path, and the result is compared as one line of text. The measures are read straight from a path
// and also tried on invalid and one-point ones.
ePathBuffer Path(std::vector<Vec3> points, bool valid = true) {
  ePathBuffer path;
  path.points = std::move(points);
  path.valid = valid;
  path.cost = path.points.empty() ? 0.0f : path.points.front().z;
  return path;
}

// Coordinates and cost are cut to whole numbers, so the edit tables keep to whole values. Only an
// invalid path gets a suffix, which makes a changed valid flag show up in the comparison.
std::string Text(const ePathBuffer& path) {
  std::string text;
  for (const Vec3& p : path.points) {
    text += "(" + std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y)) + " " +
            std::to_string(static_cast<int>(p.z)) + ")";
  }
  return text + " cost " + std::to_string(static_cast<int>(path.cost)) + (path.valid ? "" : " invalid");
}

// The leg's last point is the place where the base path ends, so it is dropped and the rest go in
// front with the base cost added: 25 + 10 gives 35 for C. Both sides need to be valid and have at
// least two points, otherwise the base stays as it was.
TEST(PathBuffer, AppendJoinsAValidPathOntoTheTargetEnd) {
  // Goal first: B (10, 0) reached at cost 10 from A (0, 0).
  const ePathBuffer first = Path({Vec3(10, 0, 10), Vec3(0, 0, 0)});
  struct eCase {
    const char* name;
    ePathBuffer base;
    ePathBuffer next;
    const char* joined;
  };
  const eCase cases[] = {
      {"a leg from B to C", first, Path({Vec3(10, 20, 25), Vec3(10, 0, 0)}), "(10 20 35)(10 0 10)(0 0 0) cost 35"},
      {"two legs' points", first, Path({Vec3(30, 0, 8), Vec3(20, 0, 4), Vec3(10, 0, 0)}),
       "(30 0 18)(20 0 14)(10 0 10)(0 0 0) cost 18"},
      {"an invalid leg", first, Path({Vec3(10, 20, 25), Vec3(10, 0, 0)}, false), "(10 0 10)(0 0 0) cost 10"},
      {"a one-point leg", first, Path({Vec3(10, 0, 0)}), "(10 0 10)(0 0 0) cost 10"},
      {"onto an invalid path", Path({Vec3(10, 0, 10), Vec3(0, 0, 0)}, false), Path({Vec3(10, 20, 25), Vec3(10, 0, 0)}),
       "(10 0 10)(0 0 0) cost 10 invalid"},
      {"onto a one-point path", Path({Vec3(0, 0, 0)}), Path({Vec3(10, 20, 25), Vec3(10, 0, 0)}), "(0 0 0) cost 0"},
  };
  for (const eCase& c : cases) {
    ePathBuffer path = c.base;
    path.Append(c.next);
    EXPECT_EQ(Text(path), c.joined) << c.name;
  }
}

// Only x and y decide what a repeat is, and the point nearer the goal survives with its own z: A B
// B keeps B at 3, not 0. Two equal points both stay, so the path never shrinks to one point.
TEST(PathBuffer, RemoveDuplicatesKeepsAPathOfOnePlace) {
  struct eCase {
    const char* name;
    ePathBuffer path;
    const char* kept;
  };
  const eCase cases[] = {
      {"two identical points", Path({Vec3(5, 5, 0), Vec3(5, 5, 0)}), "(5 5 0)(5 5 0) cost 0"},
      {"A A B", Path({Vec3(5, 5, 9), Vec3(5, 5, 7), Vec3(0, 0, 0)}), "(5 5 9)(0 0 0) cost 9"},
      {"A B B", Path({Vec3(5, 5, 9), Vec3(0, 0, 3), Vec3(0, 0, 0)}), "(5 5 9)(0 0 3) cost 9"},
      {"only x differs", Path({Vec3(5, 5, 9), Vec3(4, 5, 0)}), "(5 5 9)(4 5 0) cost 9"},
      {"invalid", Path({Vec3(5, 5, 9), Vec3(5, 5, 7), Vec3(0, 0, 0)}, false), "(5 5 9)(5 5 7)(0 0 0) cost 9 invalid"},
  };
  for (const eCase& c : cases) {
    ePathBuffer path = c.path;
    path.RemoveDuplicates();
    EXPECT_EQ(Text(path), c.kept) << c.name;
  }
}

TEST(PathBuffer, PointsAtDistancesWalkFromTheStartSkippingEmptySegments) {
  // From (0, 0) by (10, 0), twice (10, 0), to (10, 20); the heights of z are
  // costs and never lengthen a segment.
  const ePathBuffer path = Path({Vec3(10, 20, 500), Vec3(10, 0, 300), Vec3(10, 0, 200), Vec3(0, 0, 0)});
  // 10 + 0 + 20: the repeated (10, 0) adds nothing.
  EXPECT_EQ(path.GetLength(), 30.0f);
  struct eCase {
    float distance;
    bool found;
    Vec2 point;
  };
  const eCase cases[] = {
      {0.0f, true, Vec2(0, 0)},   {-4.0f, true, Vec2(0, 0)},  {4.0f, true, Vec2(4, 0)},
      {10.0f, true, Vec2(10, 0)}, {15.0f, true, Vec2(10, 5)}, {29.5f, true, Vec2(10, 19.5f)},
      {30.0f, false, Vec2()},     {31.0f, false, Vec2()},
  };
  for (const eCase& c : cases) {
    // Starts off the path, so a call that returns true without writing the point fails even where
    // (0, 0) is expected.
    Vec2 point(-1, -1);
    EXPECT_EQ(path.GetPointAtDistance(c.distance, point), c.found) << c.distance;
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(point.x, c.point.x) << c.distance;
    EXPECT_FLOAT_EQ(point.y, c.point.y) << c.distance;
  }
  Vec2 point;
  EXPECT_FALSE(Path({Vec3(10, 0, 0), Vec3(0, 0, 0)}, false).GetPointAtDistance(1.0f, point));
  EXPECT_FALSE(Path({Vec3(0, 0, 0)}).GetPointAtDistance(0.0f, point));
  // Two points in one place have no segment with a length, so even distance 0 finds nothing.
  EXPECT_FALSE(Path({Vec3(3, 3, 0), Vec3(3, 3, 0)}).GetPointAtDistance(0.0f, point));
  EXPECT_EQ(Path({Vec3(10, 0, 0), Vec3(0, 0, 0)}, false).GetLength(), 0.0f);
  EXPECT_EQ(Path({Vec3(10, 0, 0)}).GetLength(), 0.0f);
}

// The unit is reset along with the points. Its profile is compared with a fresh lookup of id 0, so
// the test needs no profiles loaded.
TEST(PathBuffer, ClearLeavesAnEmptyPathOfProfileZero) {
  ePathBuffer path = Path({Vec3(10, 0, 10), Vec3(0, 0, 0)});
  path.unit.profileId = 3;
  path.unit.flags = 0x1F;
  path.Clear();
  EXPECT_TRUE(path.points.empty());
  EXPECT_EQ(path.cost, 0.0f);
  EXPECT_FALSE(path.valid);
  EXPECT_EQ(path.unit.profileId, 0);
  EXPECT_EQ(path.unit.flags, 0u);
  EXPECT_EQ(path.unit.actor, nullptr);
  EXPECT_EQ(path.unit.profile, Pather::GetProfile(0));
}

}  // namespace

}  // namespace PathBufferTests
