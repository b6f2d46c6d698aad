// An independent check of a land's triangulation, for the lattice and
// polygon tool tests: every live face counter-clockwise seen from above
// (the land's front) and of some area, no vertex
// inside another face's edge (no crack), every edge used at most once in
// each direction (no overlap, no flipped face) and, where the test gives the
// land's outline box, every edge used once only lying on that outline (no
// hole). The covered area is the sum of the faces' areas.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "math/box2.h"
#include "view/big_mesh/big_mesh.h"

namespace LandTests {

struct eMeshReport {
  std::string fault;  // empty: sound
  double area = 0.0;
  uint32_t faces = 0;
};

inline eMeshReport CheckLatticeMesh(const eBigMesh& mesh, const Box2* outline = nullptr) {
  eMeshReport report;
  std::vector<std::array<Vec3, 3>> faces;
  for (uint32_t f = 0; f < mesh.GetFaceCount(); ++f) {
    if (f < mesh.grid.faceWords.size() && (mesh.grid.faceWords[f] & eBigMesh::FaceRemoved)) continue;
    Vec3 t[3];
    mesh.GetTriangle(f, t);
    faces.push_back({t[0], t[1], t[2]});
  }
  report.faces = static_cast<uint32_t>(faces.size());
  // Positions to whole units: the lattice's points are welded within one.
  const auto key = [](const Vec3& p) {
    return std::make_pair(static_cast<int64_t>(std::lround(p.x)), static_cast<int64_t>(std::lround(p.y)));
  };
  std::map<std::tuple<int64_t, int64_t, int64_t, int64_t>, int> directed;
  std::map<std::pair<int64_t, int64_t>, Vec3> points;
  for (const auto& t : faces) {
    const double cross = (static_cast<double>(t[1].x) - t[0].x) * (static_cast<double>(t[2].y) - t[0].y) -
                         (static_cast<double>(t[1].y) - t[0].y) * (static_cast<double>(t[2].x) - t[0].x);
    if (!(cross > 1.0)) return {"a face is clockwise or has no area", 0, report.faces};
    report.area += cross / 2.0;
    for (int i = 0; i < 3; ++i) {
      const auto a = key(t[i]);
      const auto b = key(t[(i + 1) % 3]);
      if (++directed[{a.first, a.second, b.first, b.second}] > 1)
        return {"an edge is used twice in one direction", 0, report.faces};
      points.emplace(a, t[i]);
    }
  }
  for (const auto& [edge, count] : directed) {
    (void)count;
    const auto [ax, ay, bx, by] = edge;
    if (directed.count({bx, by, ax, ay}) > 0) continue;
    // Used once: only on the outline.
    if (!outline) continue;
    const bool onX = (ax == bx) && (std::abs(ax - std::lround(outline->min.x)) <= 1 ||
                                    std::abs(ax - std::lround(outline->max.x)) <= 1);
    const bool onY = (ay == by) && (std::abs(ay - std::lround(outline->min.y)) <= 1 ||
                                    std::abs(ay - std::lround(outline->max.y)) <= 1);
    if (!onX && !onY) return {"an inner edge has one face (a hole or a crack)", 0, report.faces};
  }
  for (const auto& t : faces) {
    for (int i = 0; i < 3; ++i) {
      const Vec3& a = t[i];
      const Vec3& b = t[(i + 1) % 3];
      const double ex = b.x - a.x, ey = b.y - a.y;
      const double len2 = ex * ex + ey * ey;
      for (const auto& [k, p] : points) {
        (void)k;
        const double s = ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2;
        if (s <= 0.01 || s >= 0.99) continue;
        const double d = std::fabs((p.x - a.x) * ey - (p.y - a.y) * ex) / std::sqrt(len2);
        if (d < 0.5) return {"a vertex lies inside another face's edge", 0, report.faces};
      }
    }
  }
  return report;
}

}  // namespace LandTests
