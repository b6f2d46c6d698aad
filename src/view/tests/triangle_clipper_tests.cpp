#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "clip_reference.h"
#include "geometry/polygon2.h"
#include "mesh_test_support.h"
#include "view/decal/triangle_clipper.h"
#include "view/mesh/multi_mesh.h"

namespace TriangleClipperTests {

namespace {

using namespace ViewTests;

ePolygon2 ClipRect(float x0, float y0, float x1, float y1) {
  const Vec2 points[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};  // counter-clockwise
  ePolygon2 polygon;
  polygon.Init(points, Vec2((x0 + x1) / 2, (y0 + y1) / 2));
  return polygon;
}

// The unit square as two clockwise triangles, ids 0 and 1.
void AddUnitSquare(eTriangleClipper& clipper) {
  clipper.AddTriangle({0, 0}, {0, 1}, {1, 1}, 0);
  clipper.AddTriangle({0, 0}, {1, 1}, {1, 0}, 1);
}

// Signed area of an output triangle (negative: clockwise).
float SignedArea(const eTriangleClipper& clipper, const eTriangleClipper::eOutputTriangle& t) {
  const auto v = clipper.OutputVertices();
  const Vec2& a = v[t.index[0]];
  const Vec2& b = v[t.index[1]];
  const Vec2& c = v[t.index[2]];
  return 0.5f * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

float OutputArea(const eTriangleClipper& clipper) {
  float area = 0;
  for (const auto& t : clipper.OutputTriangles()) area += std::fabs(SignedArea(clipper, t));
  return area;
}

TEST(TriangleClipper, ATwoTriangleSquareInsideALargerPolygonIsKeptWhole) {
  eTriangleClipper clipper;
  AddUnitSquare(clipper);
  clipper.Clip(ClipRect(-2, -2, 3, 3), eTriangleClipper::KeepInside);
  ASSERT_EQ(clipper.OutputVertices().size(), 4u);
  ASSERT_EQ(clipper.OutputTriangles().size(), 2u);
  // Vertices in order of first use, triangles in corner order.
  EXPECT_EQ(clipper.OutputVertices()[2].x, 1.0f);
  EXPECT_EQ(clipper.OutputVertices()[2].y, 1.0f);
  const auto& second = clipper.OutputTriangles()[1];
  EXPECT_EQ(second.index[0], 0u);
  EXPECT_EQ(second.index[1], 2u);
  EXPECT_EQ(second.index[2], 3u);
  EXPECT_EQ(second.id, 1);
}

TEST(TriangleClipper, EachSideKeepsItsShareOfTheAreaAndSideTwoKeepsEveryPiece) {
  struct Case {
    int side;
    float area;
  };
  size_t pieces[3] = {0, 0, 0};
  for (const Case c : {Case{0, 0.25f}, Case{1, 0.75f}, Case{2, 1.0f}}) {
    eTriangleClipper clipper;
    AddUnitSquare(clipper);
    clipper.Clip(ClipRect(0.25f, 0.25f, 0.75f, 0.75f), c.side);
    EXPECT_NEAR(OutputArea(clipper), c.area, 1e-5f) << "side " << c.side;
    for (const auto& t : clipper.OutputTriangles()) {
      EXPECT_LT(SignedArea(clipper, t), 0.0f) << "pieces keep the clockwise winding";
      EXPECT_TRUE(t.id == 0 || t.id == 1);
    }
    pieces[c.side] = clipper.OutputTriangles().size();
  }
  EXPECT_EQ(pieces[2], pieces[0] + pieces[1]);
}

TEST(TriangleClipper, CornersWithinTheToleranceWeldAndATriangleLeftWithTwoCornersIsDropped) {
  eTriangleClipper clipper;
  clipper.AddTriangle({0, 0}, {0, 1}, {1, 1}, 0);
  clipper.AddTriangle({0.000005f, 0.000005f}, {1.000005f, 0.999995f}, {1, 0}, 1);
  // Two corners 0.000005 apart: the triangle welds to a segment.
  clipper.AddTriangle({5, 5}, {5.000005f, 5.000005f}, {6, 5}, 2);
  // A corner within the tolerance of two earlier vertices takes the first.
  clipper.AddTriangle({0.000018f, 0}, {0.000009f, 0}, {0.5f, -1}, 3);
  clipper.Clip(ClipRect(-10, -10, 10, 10), eTriangleClipper::KeepInside);
  ASSERT_EQ(clipper.OutputTriangles().size(), 3u);
  const auto& second = clipper.OutputTriangles()[1];
  EXPECT_EQ(second.index[0], 0u);
  EXPECT_EQ(second.index[1], 2u);
  EXPECT_EQ(clipper.OutputTriangles()[2].id, 3);
  EXPECT_EQ(clipper.OutputTriangles()[2].index[1], 0u);
}

TEST(TriangleClipper, AnEdgeSplitsATriangleByItsEndsAndItsWinding) {
  struct Case {
    const char* what;
    Vec2 a, b, c;
    Vec2 from, to;
    bool split;
  };
  const Case cases[] = {
      {"outside, clockwise", {0, 0}, {0, 1}, {1, 0}, {2, 0.5f}, {3, 0.5f}, false},
      {"outside, counter-clockwise", {0, 0}, {1, 0}, {0, 1}, {2, 0.5f}, {3, 0.5f}, false},
      {"through both, counter-clockwise", {0, 0}, {1, 0}, {0, 1}, {-2, 0.2f}, {3, 0.2f}, true},
      // An end inside a clockwise triangle cuts along the whole line.
      {"end inside, clockwise", {0, 0}, {0, 1}, {1, 0}, {0.2f, 0.2f}, {5, 0.2f}, true},
      // A counter-clockwise one is cut only within the shortened segment.
      {"end inside, counter-clockwise", {0, 0}, {1, 0}, {0, 1}, {0.2f, 0.2f}, {5, 0.2f}, false},
  };
  for (const Case& c : cases) {
    eTriangleClipper clipper;
    clipper.AddTriangle(c.a, c.b, c.c, 7);
    clipper.CutBySegment(c.from, c.to);
    const auto triangles = clipper.Triangles();
    ASSERT_EQ(triangles.size(), c.split ? 4u : 1u) << c.what;
    if (!c.split) continue;
    EXPECT_EQ(triangles[0].id, -1) << c.what;
    // The first piece has the crossing of the line y = 0.2 with the edge
    // x = 0 as a corner.
    bool onLine = false;
    for (size_t i = 1; i < triangles.size(); ++i) {
      EXPECT_EQ(triangles[i].id, 7);
      for (const Vec2& corner : triangles[i].corner) {
        onLine |= std::fabs(corner.x) < 1e-6f && std::fabs(corner.y - 0.2f) < 1e-6f;
      }
    }
    EXPECT_TRUE(onLine) << c.what;
  }
}

// A random clip on a lattice: a grid of squares, each split along a random
// diagonal into two clockwise triangles, a few stray triangles on the same
// lattice (flat ones among them), and a convex polygon whose corners are
// lattice points, so that its edges run through mesh vertices and along
// mesh edges. Lattice units are `step` long from `origin`.
struct eLatticeClip {
  std::vector<std::array<Vec2, 3>> triangles;  // clockwise, or flat
  size_t gridTriangles = 0;                    // the grid's, first; the stray ones follow
  ePolygon2 polygon;
};

eLatticeClip RandomLatticeClip(std::mt19937& random, float step, Vec2 origin) {
  constexpr int kSquares = 4;
  eLatticeClip clip;
  auto at = [&](int x, int y) { return Vec2(origin.x + x * step, origin.y + y * step); };
  std::uniform_int_distribution<int> coin(0, 1);
  for (int y = 0; y < kSquares; ++y) {
    for (int x = 0; x < kSquares; ++x) {
      if (coin(random)) {
        clip.triangles.push_back({at(x, y), at(x, y + 1), at(x + 1, y + 1)});
        clip.triangles.push_back({at(x, y), at(x + 1, y + 1), at(x + 1, y)});
      } else {
        clip.triangles.push_back({at(x, y), at(x, y + 1), at(x + 1, y)});
        clip.triangles.push_back({at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)});
      }
    }
  }
  clip.gridTriangles = clip.triangles.size();
  std::uniform_int_distribution<int> lattice(-1, kSquares + 1);
  for (int stray = std::uniform_int_distribution<int>(0, 3)(random); stray > 0; --stray) {
    int p[3][2];
    for (auto& corner : p) corner[0] = lattice(random), corner[1] = lattice(random);
    const int cross = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
    if (cross > 0) std::swap(p[1], p[2]);
    clip.triangles.push_back({at(p[0][0], p[0][1]), at(p[1][0], p[1][1]), at(p[2][0], p[2][1])});
  }
  // The polygon: the convex hull of a few lattice points (monotone chain in
  // integers, corners on a side left out), counter-clockwise.
  std::vector<std::array<int, 2>> hull;
  while (hull.size() < 3) {
    std::vector<std::array<int, 2>> points(static_cast<size_t>(std::uniform_int_distribution<int>(3, 6)(random)));
    for (auto& point : points) point = {lattice(random), lattice(random)};
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    auto turn = [](const std::array<int, 2>& o, const std::array<int, 2>& a, const std::array<int, 2>& b) {
      return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    };
    hull.clear();
    for (int pass = 0; pass < 2; ++pass) {
      const size_t start = hull.size();
      for (const auto& point : points) {
        while (hull.size() >= start + 2 && turn(hull[hull.size() - 2], hull.back(), point) <= 0) hull.pop_back();
        hull.push_back(point);
      }
      hull.pop_back();
      std::reverse(points.begin(), points.end());
    }
  }
  std::vector<Vec2> corners;
  Vec2 centre(0, 0);
  for (const auto& point : hull) {
    corners.push_back(at(point[0], point[1]));
    centre = Vec2(centre.x + corners.back().x / static_cast<float>(hull.size()),
                  centre.y + corners.back().y / static_cast<float>(hull.size()));
  }
  clip.polygon.Init(corners, centre);
  return clip;
}

// What the clipper kept of each source triangle, and the largest part of a
// kept piece that lies on the side it should not (a piece left uncut).
struct eKeptAreas {
  std::map<int32_t, double> byId;
  double worstStraddle = 0;
};

eKeptAreas KeptAreas(const eTriangleClipper& clipper, const ePolygon2& polygon, int side) {
  eKeptAreas kept;
  const auto v = clipper.OutputVertices();
  for (const auto& t : clipper.OutputTriangles()) {
    const Vec2 &a = v[t.index[0]], &b = v[t.index[1]], &c = v[t.index[2]];
    const double area = ExactTriangleArea(a, b, c);
    const double inside = ExactAreaInside(a, b, c, polygon);
    kept.byId[t.id] += area;
    kept.worstStraddle = std::max(kept.worstStraddle, side == eTriangleClipper::KeepInside ? area - inside : inside);
  }
  return kept;
}

TEST(TriangleClipper, APolygonEdgeThroughTheCornerOfTheFirstCrossedSidesCutsTheTriangle) {
  // The clockwise triangle (0, 0), (0, 1), (1, 0): a line through its
  // corner (0, 1) crosses sides 0 and 1 there, the first pair looked at, and
  // side 2 beyond. Polygons with an edge that starts there, passes through
  // or ends there, the rest of each polygon far to the edge's left.
  struct eCase {
    const char* what;
    Vec2 from, to;
  };
  const eCase cases[] = {
      {"starts at the corner", {0, 1}, {1, -3}},
      {"passes through the corner", {1, -1}, {-1, 3}},
      {"ends at the corner", {2, -3}, {0, 1}},
  };
  for (const eCase& c : cases) {
    const Vec2 left(-(c.to.y - c.from.y) * 8, (c.to.x - c.from.x) * 8);
    const std::vector<Vec2> points = {c.from, c.to, Vec2(c.to.x + left.x, c.to.y + left.y),
                                      Vec2(c.from.x + left.x, c.from.y + left.y)};
    ePolygon2 polygon;
    polygon.Init(points, Vec2((c.from.x + c.to.x + left.x) / 2, (c.from.y + c.to.y + left.y) / 2));
    const double inside = ExactAreaInside({0, 0}, {0, 1}, {1, 0}, polygon);
    ASSERT_GT(inside, 0.01) << c.what;
    ASSERT_LT(inside, 0.49) << c.what;
    for (const int side : {int{eTriangleClipper::KeepInside}, int{eTriangleClipper::KeepOutside}}) {
      eTriangleClipper clipper;
      clipper.AddTriangle({0, 0}, {0, 1}, {1, 0}, 0);
      clipper.Clip(polygon, side);
      eKeptAreas kept = KeptAreas(clipper, polygon, side);
      EXPECT_NEAR(kept.byId[0], side == eTriangleClipper::KeepInside ? inside : 0.5 - inside, 1e-5)
          << c.what << ", side " << side;
      EXPECT_LT(kept.worstStraddle, 1e-5) << c.what << ", side " << side;
    }
  }
}

TEST(TriangleClipper, RandomClipsKeepWhatAnExactClipKeeps) {
  // Lattices near the origin and far from it (where a float's steps are
  // coarser than the weld's tolerance).
  struct eScale {
    float step;
    Vec2 origin;
  };
  std::mt19937 random(49);
  for (const eScale scale : {eScale{1, {0, 0}}, eScale{0.25f, {-3, 2}}, eScale{100, {2000, 1500}}}) {
    const double tolerance = 1e-4 * scale.step * scale.step;
    for (int n = 0; n < 300; ++n) {
      const eLatticeClip clip = RandomLatticeClip(random, scale.step, scale.origin);
      for (const int side : {int{eTriangleClipper::KeepInside}, int{eTriangleClipper::KeepOutside}}) {
        eTriangleClipper clipper;
        for (size_t t = 0; t < clip.triangles.size(); ++t) {
          const auto& p = clip.triangles[t];
          clipper.AddTriangle(p[0], p[1], p[2], static_cast<int32_t>(t));
        }
        clipper.Clip(clip.polygon, side);
        eKeptAreas kept = KeptAreas(clipper, clip.polygon, side);
        EXPECT_LT(kept.worstStraddle, tolerance) << "step " << scale.step << ", case " << n << ", side " << side;
        for (size_t t = 0; t < clip.triangles.size(); ++t) {
          const auto& p = clip.triangles[t];
          const double inside = ExactAreaInside(p[0], p[1], p[2], clip.polygon);
          const double expected =
              side == eTriangleClipper::KeepInside ? inside : ExactTriangleArea(p[0], p[1], p[2]) - inside;
          EXPECT_NEAR(kept.byId[static_cast<int32_t>(t)], expected, tolerance)
              << "step " << scale.step << ", case " << n << ", side " << side << ", triangle " << t;
        }
      }
    }
  }
}

// The weld as it was first written (a node-based hash map of tolerance-sized
// cells, rebuilt for every clip), kept here to hold the clipper's own weld
// to it: corners within the tolerance in x and y and within 0.01 in height
// of an earlier vertex take the first such vertex; the tolerance grows with
// the clip's largest coordinate.
class eReferenceWeld {
 public:
  explicit eReferenceWeld(std::span<const eTriangleClipper::eTriangle> live) {
    float magnitude = 0.0f;
    for (const auto& triangle : live) {
      for (const Vec2& corner : triangle.corner) {
        magnitude = std::max({magnitude, std::fabs(corner.x), std::fabs(corner.y)});
      }
    }
    tolerance_ = std::isfinite(magnitude) ? std::max(0.00001f, 1e-6f * magnitude) : 0.00001f;
    for (const auto& triangle : live) {
      eTriangleClipper::eOutputTriangle out;
      for (int c = 0; c < 3; ++c) out.index[c] = Weld(triangle.corner[c], triangle.height[c]);
      out.id = triangle.id;
      if (out.index[0] != out.index[1] && out.index[1] != out.index[2] && out.index[0] != out.index[2]) {
        triangles.push_back(out);
      }
    }
  }

  std::vector<Vec2> vertices;
  std::vector<eTriangleClipper::eOutputTriangle> triangles;

 private:
  int64_t CellOf(float v) const {
    const double c = std::floor(static_cast<double>(v) / static_cast<double>(tolerance_));
    return static_cast<int64_t>(std::isfinite(c) ? std::fmax(-4e18, std::fmin(4e18, c)) : 0);
  }

  uint32_t Weld(const Vec2& corner, float height) {
    const std::pair<int64_t, int64_t> cell{CellOf(corner.x), CellOf(corner.y)};
    uint32_t found = UINT32_MAX;
    for (int64_t dx = -1; dx <= 1; ++dx) {
      for (int64_t dy = -1; dy <= 1; ++dy) {
        const auto it = cells_.find({cell.first + dx, cell.second + dy});
        if (it == cells_.end()) continue;
        for (const uint32_t index : it->second) {
          const Vec2& v = vertices[index];
          if (index < found && std::fabs(v.x - corner.x) <= tolerance_ && std::fabs(v.y - corner.y) <= tolerance_ &&
              std::fabs(heights_[index] - height) <= 0.01f) {
            found = index;
          }
        }
      }
    }
    if (found != UINT32_MAX) return found;
    const auto index = static_cast<uint32_t>(vertices.size());
    vertices.push_back(corner);
    heights_.push_back(height);
    cells_[cell].push_back(index);
    return index;
  }

  float tolerance_ = 0.00001f;
  std::vector<float> heights_;
  std::map<std::pair<int64_t, int64_t>, std::vector<uint32_t>> cells_;
};

TEST(TriangleClipper, TheWeldMatchesTheWeldFirstWrittenBitForBit) {
  // Random soups whose corners crowd around a few points, a fraction of the
  // tolerance apart and a fraction of the height tolerance above each
  // other, near the origin and far from it; clipped keeping every piece, so
  // that what the weld sees is every live piece in order.
  std::mt19937 random(5050);
  for (const float origin : {0.0f, 3000.0f}) {
    const float tolerance = std::max(0.00001f, 1e-6f * (origin + 8));
    std::uniform_int_distribution<int> point(0, 5);
    std::uniform_int_distribution<int> nudge(-3, 3);
    std::uniform_int_distribution<int> level(0, 4);
    const float heights[] = {0.0f, 0.004f, 0.009f, 0.02f, 1.0f};
    for (int n = 0; n < 100; ++n) {
      Vec2 base[6];
      for (Vec2& b : base) {
        b = Vec2(origin + static_cast<float>(point(random)), origin + static_cast<float>(point(random)));
      }
      eTriangleClipper ours;
      eTriangleClipper cut;
      for (int32_t t = 0; t < 60; ++t) {
        Vec3 corner[3];
        for (Vec3& c : corner) {
          const Vec2& b = base[point(random)];
          c = Vec3(b.x + nudge(random) * tolerance * 0.45f, b.y + nudge(random) * tolerance * 0.45f,
                   heights[level(random)]);
        }
        ours.AddTriangle(corner[0], corner[1], corner[2], t);
        cut.AddTriangle(corner[0], corner[1], corner[2], t);
      }
      const eLatticeClip clip = RandomLatticeClip(random, 1, {origin, origin});
      ours.Clip(clip.polygon, eTriangleClipper::KeepAll);
      cut.CutByPolygon(clip.polygon);
      std::vector<eTriangleClipper::eTriangle> live;
      for (const auto& triangle : cut.Triangles()) {
        if (triangle.id != -1) live.push_back(triangle);
      }
      const eReferenceWeld reference(live);

      ASSERT_EQ(ours.OutputVertices().size(), reference.vertices.size()) << "case " << n;
      for (size_t v = 0; v < reference.vertices.size(); ++v) {
        EXPECT_EQ(std::memcmp(&ours.OutputVertices()[v], &reference.vertices[v], sizeof(Vec2)), 0)
            << "case " << n << ", vertex " << v;
      }
      ASSERT_EQ(ours.OutputTriangles().size(), reference.triangles.size()) << "case " << n;
      for (size_t t = 0; t < reference.triangles.size(); ++t) {
        const auto& a = ours.OutputTriangles()[t];
        const auto& b = reference.triangles[t];
        EXPECT_TRUE(a.index[0] == b.index[0] && a.index[1] == b.index[1] && a.index[2] == b.index[2] && a.id == b.id)
            << "case " << n << ", triangle " << t;
      }
    }
  }
}

// Source vertices in the decal format (position, normal, colour, one
// texture set) on the plane z = x + 2y.
struct eClipSourceVertex {
  Vec3 position;
  Vec3 normal;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(eClipSourceVertex) == 36);

eClipSourceVertex SlopeVertex(float x, float y, uint32_t colour) {
  return {{x, y, x + 2 * y}, {0, 0, 2}, colour, x, y};
}

TEST(TriangleClipper, StackedSurfacesKeepTheirOwnHeightsAndEachSurfaceStaysWelded) {
  // Random lattice clips, every triangle laid twice: on a rolling surface
  // (a height per lattice point, so neighbours lie in different planes) and
  // stacked 10 above it on a slope. The stray triangles lie apart, 20 below.
  std::mt19937 random(50);
  std::uniform_int_distribution<int> rise(0, 3);
  for (int n = 0; n < 200; ++n) {
    const eLatticeClip clip = RandomLatticeClip(random, 1, {0, 0});
    std::map<std::pair<float, float>, float> ground;
    auto groundAt = [&](const Vec2& p) {
      const auto [at, added] = ground.try_emplace({p.x, p.y}, 0.0f);
      if (added) at->second = static_cast<float>(rise(random)) * 0.5f;
      return at->second;
    };
    std::vector<eClipSourceVertex> source;
    auto addSource = [&](const std::array<Vec2, 3>& p, auto height) {
      for (const Vec2& corner : p) source.push_back({{corner.x, corner.y, height(corner)}, {0, 0, 1}, 0, 0, 0});
    };
    const size_t lattice = clip.gridTriangles;
    for (size_t t = 0; t < clip.triangles.size(); ++t) {
      if (t < lattice) {
        addSource(clip.triangles[t], groundAt);
      } else {
        addSource(clip.triangles[t], [](const Vec2& p) { return -20 + p.x; });
      }
    }
    for (size_t t = 0; t < lattice; ++t) {
      addSource(clip.triangles[t], [](const Vec2& p) { return 10 + 0.5f * p.x - 0.25f * p.y; });
    }
    std::vector<uint16_t> indices(source.size());
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint16_t>(i);

    eTriangleClipper clipper;
    for (size_t t = 0; t < source.size() / 3; ++t) {
      clipper.AddTriangle(source[3 * t].position, source[3 * t + 1].position, source[3 * t + 2].position,
                          static_cast<int32_t>(t));
    }
    clipper.Clip(clip.polygon, eTriangleClipper::KeepInside);
    eVideoMesh::eLock layout;
    layout.SetFormat(36, 0x152);
    const eVideoMesh::eLock lock(source.data(), static_cast<int32_t>(source.size()), layout);
    std::vector<eClipSourceVertex> out(clipper.OutputVertices().size());
    std::vector<uint16_t> outIndices(3 * clipper.OutputTriangles().size());
    ASSERT_TRUE(clipper.FillBuffers(out.data(), outIndices.data(), 0x152, 36, lock, indices));

    // Every corner of a piece lies on its own source triangle's plane.
    std::vector<bool> lifted(out.size(), false);
    for (const auto& piece : clipper.OutputTriangles()) {
      const Vec3& a = source[3 * static_cast<size_t>(piece.id)].position;
      const Vec3& b = source[3 * static_cast<size_t>(piece.id) + 1].position;
      const Vec3& c = source[3 * static_cast<size_t>(piece.id) + 2].position;
      const float nz = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      if (std::fabs(nz) < 1e-3f) continue;  // flat in x-y: lifted onto its first vertex
      const float nx = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);
      const float ny = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
      for (const uint32_t index : piece.index) {
        lifted[index] = true;
        const Vec3& p = out[index].position;
        const float onPlane = a.z - (nx * (p.x - a.x) + ny * (p.y - a.y)) / nz;
        EXPECT_NEAR(p.z, onPlane, 1e-3f) << "case " << n << ", source " << piece.id;
      }
    }
    // ...and no two vertices lifted so lie at one point: each surface is
    // still welded across its triangles.
    for (size_t i = 0; i < out.size(); ++i) {
      for (size_t k = i + 1; k < out.size() && lifted[i]; ++k) {
        if (!lifted[k]) continue;
        const Vec3 d(out[i].position.x - out[k].position.x, out[i].position.y - out[k].position.y,
                     out[i].position.z - out[k].position.z);
        EXPECT_FALSE(std::fabs(d.x) < 1e-4f && std::fabs(d.y) < 1e-4f && std::fabs(d.z) < 1e-4f)
            << "case " << n << ": vertices " << i << " and " << k;
      }
    }
  }
}

TEST(TriangleClipper, PiecesAreLiftedOntoTheirSourceTriangleAndTakeItsAttributes) {
  std::vector<eClipSourceVertex> source = {SlopeVertex(0, 0, 0x00000000), SlopeVertex(0, 1, 0x00FF0000),
                                           SlopeVertex(1, 1, 0x80FFFF00), SlopeVertex(1, 0, 0x8000FF00)};
  const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
  eVideoMesh::eLock layout;
  layout.SetFormat(36, 0x152);
  const eVideoMesh::eLock lock(source.data(), 4, layout);

  eTriangleClipper clipper;
  AddUnitSquare(clipper);
  clipper.Clip(ClipRect(0.25f, 0.25f, 0.75f, 0.75f), eTriangleClipper::KeepInside);
  const size_t n = clipper.OutputVertices().size();
  std::vector<eClipSourceVertex> out(n);
  std::vector<uint16_t> outIndices(3 * clipper.OutputTriangles().size());
  ASSERT_TRUE(clipper.FillBuffers(out.data(), outIndices.data(), 0x152, 36, lock, indices));
  EXPECT_EQ(outIndices[0], clipper.OutputTriangles()[0].index[0]);
  for (size_t i = 0; i < n; ++i) {
    const eClipSourceVertex& v = out[i];
    const Vec2& corner = clipper.OutputVertices()[i];
    EXPECT_FLOAT_EQ(v.position.x, corner.x);
    EXPECT_NEAR(v.position.z, corner.x + 2 * corner.y, 1e-5f);
    EXPECT_NEAR(v.normal.z, 1.0f, 1e-6f) << "normalised";
    EXPECT_NEAR(v.u, corner.x, 1e-5f);
    EXPECT_NEAR(v.v, corner.y, 1e-5f);
    // Red follows y, green x (on both source triangles), alpha x / 2;
    // bytes are truncated.
    EXPECT_EQ((v.colour >> 16) & 0xFF, static_cast<uint32_t>(255 * corner.y + 1e-3f)) << i;
    EXPECT_EQ((v.colour >> 8) & 0xFF, static_cast<uint32_t>(255 * corner.x + 1e-3f)) << i;
    EXPECT_EQ(v.colour >> 24, static_cast<uint32_t>(128 * corner.x + 1e-3f)) << i;
  }

  // A source triangle standing nearly on edge lends its first vertex.
  std::vector<eClipSourceVertex> wall = {{{0, 0, 0}, {0, -1, 0}, 0x11223344, 0.5f, 0.25f},
                                         {{1, 0, 0}, {0, -1, 0}, 0, 1, 1},
                                         {{0, 0.0005f, 1}, {0, -1, 0}, 0, 1, 1}};
  const std::vector<uint16_t> wallIndices = {0, 1, 2};
  const eVideoMesh::eLock wallLock(wall.data(), 3, layout);
  eTriangleClipper standing;
  standing.AddTriangle({0, 0}, {0, 0.0005f}, {1, 0}, 0);
  standing.Clip(ClipRect(-1, -1, 2, 2), eTriangleClipper::KeepAll);
  ASSERT_EQ(standing.OutputTriangles().size(), 1u);
  std::vector<eClipSourceVertex> copied(3);
  std::vector<uint16_t> copiedIndices(3);
  ASSERT_TRUE(standing.FillBuffers(copied.data(), copiedIndices.data(), 0x152, 36, wallLock, wallIndices));
  for (const eClipSourceVertex& v : copied) {
    EXPECT_EQ(v.position.x, 0.0f);
    EXPECT_EQ(v.normal.y, -1.0f);
    EXPECT_EQ(v.colour, 0xFFFFFFFFu);
    EXPECT_EQ(v.u, 0.5f);
    EXPECT_EQ(v.v, 0.25f);
  }
}

TEST(TriangleClipper, AnOutputPastSixteenBitIndicesIsNotWritten) {
  eTriangleClipper clipper;
  for (int i = 0; i < 21846; ++i) {
    const float x = static_cast<float>(i % 200) * 3;
    const float y = static_cast<float>(i / 200) * 3;
    clipper.AddTriangle({x, y}, {x, y + 1}, {x + 1, y}, i);
  }
  clipper.Clip(ClipRect(-1, -1, 1000, 1000), eTriangleClipper::KeepInside);
  ASSERT_EQ(clipper.OutputVertices().size(), 65538u);
  EXPECT_FALSE(clipper.OutputFits());
  uint16_t index = 0;
  eVideoMesh::eLock layout;
  layout.SetFormat(36, 0x152);
  const eVideoMesh::eLock none(nullptr, 0, layout);
  EXPECT_FALSE(clipper.FillBuffers(nullptr, &index, 0x152, 36, none, {}));
}

class eTriangleClipperMeshTest : public RenderTests::eImageTest {};

TEST_F(eTriangleClipperMeshTest, BuildingAVideoMeshLocksAndWritesOnlyTheGrownRanges) {
  std::vector<eClipSourceVertex> source = {SlopeVertex(0, 0, 0), SlopeVertex(0, 1, 0), SlopeVertex(1, 1, 0),
                                           SlopeVertex(1, 0, 0)};
  const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
  eVideoMesh::eLock layout;
  layout.SetFormat(36, 0x152);
  const eVideoMesh::eLock lock(source.data(), 4, layout);

  tRef<eMultiMesh> target(new eMultiMesh(), kAdoptRef);
  target->Create(0x152, 0, 0);
  target->subMeshes.push_back({});
  target->subMeshes[0].info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);

  eTriangleClipper clipper;
  AddUnitSquare(clipper);
  clipper.Clip(ClipRect(-1, -1, 2, 2), eTriangleClipper::KeepInside);
  Log().Clear();
  ASSERT_TRUE(clipper.BuildVideoMesh(*target, lock, indices));
  EXPECT_EQ(target->vertexCount, 4);
  EXPECT_EQ(target->indexCount, 6);
  EXPECT_EQ(target->subMeshes[0].info->triangleCount, 2u);
  const auto locks = Log().Find("Lock");
  ASSERT_EQ(locks.size(), 2u) << Log().Text();
  EXPECT_EQ(locks[0].args[1], 0u);
  EXPECT_EQ(locks[0].args[2], 4u * 36);
  EXPECT_EQ(locks[1].args[2], 12u);

  const std::vector<uint8_t> bytes = VertexBytes(*target);
  for (size_t i = 0; i < 4; ++i) {
    const Vec2& corner = clipper.OutputVertices()[i];
    EXPECT_FLOAT_EQ(FloatAt(bytes, 36 * i + 8), corner.x + 2 * corner.y);
    EXPECT_EQ(WordAt(bytes, 36 * i + 24), 0u) << "the source colours interpolated";
  }
}

}  // namespace

}  // namespace TriangleClipperTests
