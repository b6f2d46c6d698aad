// The modifier's searches by place answer what a walk over every item in
// order answers: the corners within one unit of a point, the first triangle
// holding a point (edges counting as inside, either winding) and the
// nearest centroid (the first of equal distances), over fixtures that mix
// lattice triangles with slivers, triangles whose corners are one line or
// one point, huge and far triangles, corners that are no number, and points
// on edges, on the lines of flat triangles, far outside and off the number
// line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "view/big_mesh/big_mesh_search_cells.h"

namespace {

bool SearchSameCorner(const Vec3& a, const Vec3& b) {
  return std::fabs(a.x - b.x) <= 1.0f && std::fabs(a.y - b.y) <= 1.0f;
}

float SearchCross(const Vec3& a, const Vec3& b, const Vec3& p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// The modifier's test of a point in a triangle.
bool SearchHolds(const Vec3 (&t)[3], const Vec3& p) {
  const float d0 = SearchCross(t[0], t[1], p);
  const float d1 = SearchCross(t[1], t[2], p);
  const float d2 = SearchCross(t[2], t[0], p);
  const bool negative = d0 < 0.0f || d1 < 0.0f || d2 < 0.0f;
  const bool positive = d0 > 0.0f || d1 > 0.0f || d2 > 0.0f;
  return !(negative && positive);
}

struct eSearchTriangle {
  Vec3 corner[3];
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A lattice of 44-unit cells cut in two, with the odd ones among them.
std::vector<eSearchTriangle> SearchFixture(std::mt19937& random) {
  std::vector<eSearchTriangle> out;
  for (int v = -6; v < 6; ++v) {
    for (int u = -6; u < 6; ++u) {
      const float x = 44.0f * static_cast<float>(u), y = 44.0f * static_cast<float>(v);
      out.push_back({{Vec3(x, y, 0), Vec3(x + 44, y, 0), Vec3(x + 44, y + 44, 0)}});
      out.push_back({{Vec3(x, y, 0), Vec3(x, y + 44, 0), Vec3(x + 44, y + 44, 0)}});  // the other winding
    }
  }
  std::uniform_real_distribution<float> place(-300.0f, 300.0f);
  for (int i = 0; i < 40; ++i) {
    const Vec3 a(place(random), place(random), 0);
    const Vec3 b(place(random), place(random), 0);
    out.push_back({{a, b, Vec3(a.x + 0.001f * (b.y - a.y), a.y - 0.001f * (b.x - a.x), 0)}});  // sliver
    out.push_back({{a, b, Vec3((a.x + b.x) / 2, (a.y + b.y) / 2, 0)}});                        // one line
  }
  // Lines whose points beyond the corners the test counts as held, as the
  // floats have them exactly on the line.
  out.push_back({{Vec3(0, 7, 0), Vec3(10, 7, 0), Vec3(5, 7, 0)}});
  out.push_back({{Vec3(-20, -20, 0), Vec3(-10, -10, 0), Vec3(-15, -15, 0)}});
  out.push_back({{Vec3(5, 5, 0), Vec3(5, 5, 0), Vec3(5, 5, 0)}});  // one point
  // Small triangles scattered far apart, so that the nearest centroid
  // lies some cells off.
  std::uniform_real_distribution<float> far(-3000.0f, 3000.0f);
  for (int i = 0; i < 200; ++i) {
    const Vec3 a(far(random), far(random), 0);
    out.push_back({{a, Vec3(a.x + 3, a.y, 0), Vec3(a.x, a.y + 3, 0)}});
  }
  out.push_back({{Vec3(5e7f, 5e7f, 0), Vec3(5e7f + 40, 5e7f, 0), Vec3(5e7f, 5e7f + 40, 0)}});  // far
  std::shuffle(out.begin(), out.end(), random);
  // Last, as they hold much of the plane: a huge triangle, and ones with a
  // corner off the number line.
  out.push_back({{Vec3(-1e6f, -1e6f, 0), Vec3(1e6f, -1e6f, 0), Vec3(0, 1e6f, 0)}});
  out.push_back({{Vec3(kNaN, 0, 0), Vec3(10, 0, 0), Vec3(0, 10, 0)}});
  out.push_back({{Vec3(0, 0, 0), Vec3(kInf, 3, 0), Vec3(0, 10, 0)}});
  return out;
}

std::vector<Vec3> SearchPoints(const std::vector<eSearchTriangle>& triangles, std::mt19937& random) {
  std::vector<Vec3> points;
  std::uniform_real_distribution<float> place(-400.0f, 400.0f);
  std::uniform_real_distribution<float> share(0.0f, 1.0f);
  std::uniform_real_distribution<float> far(-3500.0f, 3500.0f);
  for (int i = 0; i < 400; ++i) points.emplace_back(place(random), place(random), 0);
  for (int i = 0; i < 3000; ++i) points.emplace_back(far(random), far(random), 0);
  for (const Vec3& p : {Vec3(100, 7, 0), Vec3(-500, 7, 0), Vec3(200, 200, 0), Vec3(-90, -90, 0)}) points.push_back(p);
  for (const eSearchTriangle& t : triangles) {
    // Corners, points on the edges and their lines beyond.
    for (int c = 0; c < 3; ++c) {
      const Vec3& a = t.corner[c];
      const Vec3& b = t.corner[(c + 1) % 3];
      const float s = share(random) * 3.0f - 1.0f;
      points.push_back(a);
      points.emplace_back(a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), 0);
    }
  }
  for (const Vec3& p : {Vec3(1e9f, -1e9f, 0), Vec3(-3e38f, 0, 0), Vec3(5e7f + 10, 5e7f + 10, 0), Vec3(kNaN, 1, 0),
                        Vec3(0, kInf, 0), Vec3(-0.0f, 0.0f, 0)}) {
    points.push_back(p);
  }
  return points;
}

TEST(BigMeshSearchCells, TheCornersNearAPointAreThoseAWalkFinds) {
  std::mt19937 random(11);
  std::vector<Vec3> items;
  std::uniform_real_distribution<float> place(-20.0f, 20.0f);
  for (int i = 0; i < 600; ++i) items.emplace_back(place(random), place(random), 0);
  // Points on and around the cell borders, a cell of its own far out, and
  // points off the number line.
  for (const Vec3& p :
       {Vec3(0.999f, 1.999f, 0), Vec3(1.999f, 0.999f, 0), Vec3(2.0f, 2.0f, 0), Vec3(-1.0f, -1.0f, 0),
        Vec3(-0.0f, 0.0f, 0), Vec3(3e9f, 3e9f, 0), Vec3(3e9f + 256, 3e9f, 0), Vec3(kNaN, 0, 0), Vec3(kInf, kInf, 0)}) {
    items.push_back(p);
  }
  eBigMeshPointCells cells;
  for (size_t i = 0; i < items.size(); ++i) cells.Add(items[i], static_cast<uint32_t>(i));
  std::vector<Vec3> queries = items;
  for (int i = 0; i < 300; ++i) queries.emplace_back(place(random), place(random), 0);
  for (const Vec3& q : queries) {
    std::vector<uint32_t> found;
    cells.ForNear(q, [&](uint32_t item) {
      if (SearchSameCorner(items[item], q)) found.push_back(item);
    });
    std::sort(found.begin(), found.end());
    std::vector<uint32_t> walked;
    for (size_t i = 0; i < items.size(); ++i) {
      if (SearchSameCorner(items[i], q)) walked.push_back(static_cast<uint32_t>(i));
    }
    EXPECT_EQ(found, walked) << q.x << ", " << q.y;
  }
}

TEST(BigMeshSearchCells, TheFirstHolderAndTheNearestCentroidAreThoseAWalkFinds) {
  for (const unsigned seed : {3u, 17u, 29u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const std::vector<eSearchTriangle> triangles = SearchFixture(random);
    eBigMeshTriangleCells cells;
    cells.Build(triangles.size(), [&](size_t i, Vec3* corners) {
      for (int c = 0; c < 3; ++c) corners[c] = triangles[i].corner[c];
    });
    // The nearest search over the triangles near the middle: one whose
    // centroid is no number cannot be searched by place, and a far one
    // makes every cell as large as the distance.
    std::vector<eSearchTriangle> finite;
    for (const eSearchTriangle& t : triangles) {
      if (std::all_of(std::begin(t.corner), std::end(t.corner),
                      [](const Vec3& p) { return std::fabs(p.x) < 1e4f && std::fabs(p.y) < 1e4f; })) {
        finite.push_back(t);
      }
    }
    eBigMeshTriangleCells finiteCells;
    finiteCells.Build(finite.size(), [&](size_t i, Vec3* corners) {
      for (int c = 0; c < 3; ++c) corners[c] = finite[i].corner[c];
    });
    uint32_t ignored = 0;
    EXPECT_FALSE(cells.Nearest(Vec3(0, 0, 0), ignored)) << "a centroid off the number line cannot be searched by place";

    int held = 0;
    for (const Vec3& p : SearchPoints(triangles, random)) {
      int64_t walked = -1;
      for (size_t i = 0; i < triangles.size() && walked < 0; ++i) {
        if (SearchHolds(triangles[i].corner, p)) walked = static_cast<int64_t>(i);
      }
      int64_t searched = -1;
      const bool byPlace = cells.ForHolding(p, [&](uint32_t i) {
        if (!SearchHolds(triangles[i].corner, p)) return false;
        searched = i;
        return true;
      });
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        EXPECT_FALSE(byPlace);
        continue;
      }
      ASSERT_TRUE(byPlace);
      EXPECT_EQ(searched, walked) << p.x << ", " << p.y;
      held += walked >= 0;

      float best = 0;
      int64_t nearest = -1;
      for (size_t i = 0; i < finite.size(); ++i) {
        const Vec3* t = finite[i].corner;
        const Vec3 c((t[0].x + t[1].x + t[2].x) * 0.33333334f, (t[0].y + t[1].y + t[2].y) * 0.33333334f, 0);
        const float d = (c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y);
        if (nearest < 0 || d < best) {
          best = d;
          nearest = static_cast<int64_t>(i);
        }
      }
      uint32_t found = 0;
      ASSERT_TRUE(finiteCells.Nearest(p, found));
      EXPECT_EQ(found, nearest) << p.x << ", " << p.y;
    }
    EXPECT_GT(held, 100);
  }
}

}  // namespace
