/*
 * Rebuilds part of a big mesh on a lattice laid by the mesh's basis. The grid's constructor
 * settles the basis, works out the range of cells and sorts the mesh's faces into one list per
 * cell; later steps read and rewrite these lists. Refining goes over the whole range first,
 * swapping triangles and collecting the cells whose edges may no longer match, and only then
 * stitches and commits. List changes made while refining and stitching are paired with calls on
 * the modifier, so the two must be kept in step. Bisecting cuts the edge from corner 0 to corner
 * 2, hence the normalizing before each cut.
 */
#include "editor/land/lattice_grid.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/log_message.h"
#include "geometry/bounding_area.h"
#include "geometry/planar_tests.h"
#include "view/big_mesh/big_mesh_modifier.h"

namespace SceneEditor {

namespace {

// Two points are one within this in x and in y; a point is on an edge
// closer than this.
constexpr float kLatticeSame = 1.0f;
// A basis spanning less area than this has no lattice.
constexpr float kLatticeMinDeterminant = 1e-6f;
// Lattice coordinates beyond this are no map's.
constexpr float kLatticeMaxCoordinate = 1e7f;

// Each axis is compared by itself, so points up to about 1.41 apart on a slant still match. The
// relation does not chain: a may match b and b match c while a and c differ.
bool LatticeSamePoint(const Vec3& a, const Vec3& b) {
  return std::fabs(a.x - b.x) <= kLatticeSame && std::fabs(a.y - b.y) <= kLatticeSame;
}

float LatticeLengthXY(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

float LatticeHeronArea(float a, float b, float c) {
  const float s = (a + b + c) * 0.5f;
  const float q = s * (s - a) * (s - b) * (s - c);
  // Rounding can push the product slightly below zero for a nearly flat triangle; that counts as
  // no area instead of giving a NaN.
  return q > 0.0f ? std::sqrt(q) : 0.0f;
}

// The distance from the point to the segment (its projection clamped).
float LatticeSegmentDistance(const Vec3& a, const Vec3& b, const Vec3& p) {
  const float ex = b.x - a.x;
  const float ey = b.y - a.y;
  const float len2 = ex * ex + ey * ey;
  // An edge of no length keeps t at 0, so the result is the plain distance to a and nothing is
  // divided by zero.
  float t = len2 > 0.0f ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(a.x + t * ex - p.x, a.y + t * ey - p.y);
}

bool LatticeOnSegment(const Vec3& a, const Vec3& b, const Vec3& p) {
  return LatticeSegmentDistance(a, b, p) < kLatticeSame;
}

// Twice the signed area of the triangle the two edges span. The sign tells which way the second
// edge turns from the first, so callers that test for size take the absolute value.
float LatticeDeterminant(const eBigMesh::eBasis& basis) {
  return basis.edge1.x * basis.edge2.y - basis.edge2.x * basis.edge1.y;
}

Vec3 LatticeMidpoint(const Vec3& a, const Vec3& b) {
  return Vec3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
}

// The two halves of a triangle split at the midpoint of corners 0 and 2.
void LatticeBisect(const eLatticeTriangle& t, eLatticeTriangle (&halves)[2]) {
  // Only the edge between corners 0 and 2 is cut, so the triangle must be normalized first or a
  // shorter edge is halved and the pieces grow thin.
  const Vec3 m = LatticeMidpoint(t.corner[0], t.corner[2]);
  halves[0] = eLatticeTriangle();
  halves[1] = eLatticeTriangle();
  // Both halves get the midpoint as corner 1 and keep the winding of the whole. They start from a
  // fresh triangle, so the face, remove and covered values of the parent are not carried over.
  halves[0].corner[0] = t.corner[1];
  halves[0].corner[1] = m;
  halves[0].corner[2] = t.corner[0];
  halves[1].corner[0] = t.corner[2];
  halves[1].corner[1] = m;
  halves[1].corner[2] = t.corner[1];
}

// A point set with the one-unit tolerance.
bool LatticeAddPoint(std::vector<Vec3>& set, const Vec3& p) {
  for (const Vec3& q : set) {
    if (LatticeSamePoint(q, p)) return false;
  }
  set.push_back(p);
  return true;
}

// The ends of one border as offsets from the cell's lattice point, and the step to the cell on its
// other side.
struct eLatticeBorder {
  float u0, v0, u1, v1;
  int dx, dy;
};
// The four borders of a cell in lattice units, each with the neighbour
// across it.
constexpr eLatticeBorder kLatticeBorders[4] = {
    {0, 0, 1, 0, 0, -1}, {0, 0, 0, 1, -1, 0}, {1, 1, 1, 0, 1, 0}, {1, 1, 0, 1, 0, 1}};

// The flag belongs to the caller and is a static there, so a message appears once per run of the
// program, not once per grid.
void LatticeLogOnce(bool& said, const char* text) {
  if (said) return;
  said = true;
  Core::eLogMessage(Core::eLogMessage::Warning) << text;
}

}  // namespace

// A list of cells to visit that remembers where each cell was listed last,
// so that asking whether a cell is listed from a place on costs one look-up
// rather than a walk over a list that grows with the area.
class eLatticeCellList {
 public:
  explicit eLatticeCellList(std::vector<tPoint2<int>>& list) : list_(list) {
    last_.reserve(list.size());
    // A cell listed twice keeps its later index, because later entries overwrite earlier ones.
    for (size_t i = 0; i < list.size(); ++i) last_[Key(list[i])] = i;
  }
  // A cell listed from `from` on is not added again.
  bool Add(const tPoint2<int>& cell, size_t from = 0) {
    // The index offered is the one the cell will have once it is pushed below. With the cell last
    // listed at 2, a call with from = 5 lists it again; had it been at 7, the call would return
    // false.
    const auto [at, added] = last_.try_emplace(Key(cell), list_.size());
    if (!added) {
      if (at->second >= from) return false;
      at->second = list_.size();
    }
    list_.push_back(cell);
    return true;
  }

 private:
  static uint64_t Key(const tPoint2<int>& cell) {
    // Going through 32 unsigned bits keeps a negative y from spreading its sign over the half that
    // holds x; without that, cells with different x would share a key.
    return (static_cast<uint64_t>(static_cast<uint32_t>(cell.x)) << 32) | static_cast<uint32_t>(cell.y);
  }
  // The caller's list, not a copy. A cell pushed to it directly is unknown to the index, so
  // additions must go through Add while this object is in use.
  std::vector<tPoint2<int>>& list_;
  std::unordered_map<uint64_t, size_t> last_;
};

// --- eLatticeTriangle ------------------------------------------------------------------------------

float eLatticeTriangle::Area() const {
  return LatticeHeronArea(LatticeLengthXY(corner[0], corner[1]), LatticeLengthXY(corner[1], corner[2]),
                          LatticeLengthXY(corner[2], corner[0]));
}

Vec3 eLatticeTriangle::Centroid() const {
  return Vec3((corner[0].x + corner[1].x + corner[2].x) / 3.0f, (corner[0].y + corner[1].y + corner[2].y) / 3.0f,
              (corner[0].z + corner[1].z + corner[2].z) / 3.0f);
}

int32_t eLatticeTriangle::GetLevel(float referenceArea) const {
  // With a reference of 5000 and an area of 1250, r starts at 500 and t is 125; 500, 250, 125
  // takes two halvings, so the level is 2. The loop ends for a triangle of no area too, since t is
  // never below 0 and r comes down to 0.
  auto r = static_cast<int64_t>(std::floor((referenceArea + 5.0f) * 0.1f));
  const auto t = static_cast<int64_t>(std::floor((Area() + 5.0f) * 0.1f));
  int32_t level = 0;
  while (r > t) {
    r /= 2;
    ++level;
  }
  return level;
}

void eLatticeTriangle::Normalize(const Vec2& diagonal) {
  // Lengths are compared in whole units, so that edges differing only by rounding count as equal
  // and the choice of the longest does not flicker.
  const auto rounded = [](float length) { return std::floor(length + 0.5f); };
  const float e12 = rounded(LatticeLengthXY(corner[1], corner[2]));
  const float e02 = rounded(LatticeLengthXY(corner[0], corner[2]));
  const float e01 = rounded(LatticeLengthXY(corner[0], corner[1]));
  if (e02 > e12 && e02 > e01) return;
  int apex = -1;
  if (e12 == e02 && e02 == e01) {
    for (int i = 0; i < 3 && apex < 0; ++i) {
      const Vec3 m = LatticeMidpoint(corner[(i + 1) % 3], corner[(i + 2) % 3]);
      Vec2 d(m.x - corner[i].x, m.y - corner[i].y);
      const float len = std::sqrt(d.LengthSquared());
      if (len <= 0.0f) continue;
      d = Vec2(d.x / len, d.y / len);
      // A median may run either way along the diagonal, so both directions are accepted, each
      // within 0.001 per component.
      const bool along = std::fabs(d.x - diagonal.x) <= 0.001f && std::fabs(d.y - diagonal.y) <= 0.001f;
      const bool against = std::fabs(d.x + diagonal.x) <= 0.001f && std::fabs(d.y + diagonal.y) <= 0.001f;
      if (along || against) apex = i;
    }
    // No median follows the diagonal: the order stays.
    if (apex < 0) return;
  } else {
    const float longest = std::max({e12, e02, e01});
    // The apex is the corner opposite the longest edge. When two edges tie for longest, the order
    // of these tests decides.
    apex = e12 == longest ? 0 : (e02 == longest ? 1 : 2);
  }
  if (apex == 1) return;
  const Vec3 old[3] = {corner[0], corner[1], corner[2]};
  // A rotation that brings the apex to corner 1: apex 0 gives the order 2, 0, 1 and apex 2 gives
  // 1, 2, 0. Swapping two corners instead would turn the winding round.
  for (int k = 0; k < 3; ++k) corner[k] = old[(apex + k + 2) % 3];
}

bool eLatticeTriangle::ContainsXY(const Vec3& point) const {
  const Vec2 p(point.x, point.y);
  const float cross = (corner[1].x - corner[0].x) * (corner[2].y - corner[0].y) -
                      (corner[1].y - corner[0].y) * (corner[2].x - corner[0].x);
  // The planar tests take clockwise corners.
  if (cross > 0.0f) return Triangle::ContainsPointXY(corner[0], corner[2], corner[1], p);
  return Triangle::ContainsPointXY(corner[0], corner[1], corner[2], p);
}

bool eLatticeTriangle::Intersects(const eBoundingArea& area) const {
  if (area.GetType() == eBoundingObject::kCircle2) {
    const auto& circle = static_cast<const eBoundingCircle2&>(area);
    const float cross = (corner[1].x - corner[0].x) * (corner[2].y - corner[0].y) -
                        (corner[1].y - corner[0].y) * (corner[2].x - corner[0].x);
    if (cross > 0.0f)
      return Triangle::IntersectsCircleXY(corner[0], corner[2], corner[1], circle.centre, circle.radius);
    return Triangle::IntersectsCircleXY(corner[0], corner[1], corner[2], circle.centre, circle.radius);
  }
  // The box is looser than the triangle, so an area that reaches only an empty corner of the box
  // still counts as met.
  eBoundingBox2 box(
      Vec2(std::min({corner[0].x, corner[1].x, corner[2].x}), std::min({corner[0].y, corner[1].y, corner[2].y})),
      Vec2(std::max({corner[0].x, corner[1].x, corner[2].x}), std::max({corner[0].y, corner[1].y, corner[2].y})));
  return eBoundingArea::Intersects(eBoundingObject::kBox2, box, area.GetType(), area);
}

bool eLatticeTriangle::Overlaps(const eLatticeTriangle& other) const {
  // Testing both ways finds a small triangle inside a large one whichever of the two is asked,
  // even when the large one's centroid lies outside the small one.
  return ContainsXY(other.Centroid()) || other.ContainsXY(Centroid());
}

bool eLatticeTriangle::HasCorner(const Vec3& point) const {
  return LatticeSamePoint(corner[0], point) || LatticeSamePoint(corner[1], point) || LatticeSamePoint(corner[2], point);
}

// --- eLatticeGrid ----------------------------------------------------------------------------------

eLatticeGrid::eLatticeGrid(eBigMeshModifier& modifier, const eBoundingArea& area) : modifier_(modifier) {
  eBigMesh* mesh = modifier_.GetMesh();
  if (!mesh) return;
  basis_ = mesh->basis;
  if (!basis_.HasEdges() || std::fabs(LatticeDeterminant(basis_)) < kLatticeMinDeterminant) {
    Core::eLogMessage(Core::eLogMessage::Warning)
        << "LandEditor: the mesh basis spans no lattice; made again from the mesh\n";
    // Only the grid's own copy of the basis is made again; the mesh keeps the one it had.
    basis_.Create(*mesh);
    basis_.Check();
    if (!basis_.HasEdges() || std::fabs(LatticeDeterminant(basis_)) < kLatticeMinDeterminant) {
      Core::eLogMessage(Core::eLogMessage::Error)
          << "LandEditor: no lattice over a degenerate mesh basis; nothing refined\n";
      return;
    }
  }
  // The range is found with the lattice coordinates, so the basis must be settled before this
  // call.
  if (!GetCellRange(area, first_, last_)) return;
  valid_ = true;
  cells_.resize(static_cast<size_t>(last_.x - first_.x) * static_cast<size_t>(last_.y - first_.y));

  // The mesh's faces under the area, each in the cell of its centroid.
  eBoundingBox2 rect;
  area.GetBoundingRect(rect);
  // When the face words do not match the face count, no faces are taken in, but the grid stays
  // valid with empty lists.
  if (mesh->GetFaceCount() > 0 && mesh->grid.faceWords.size() == mesh->GetFaceCount()) {
    eBigMesh::eFaceMask faces;
    faces.AddCells(eBigMesh::eCellRange(*mesh, Box2(rect.min, rect.max)));
    for (int f = faces.bits.FindNext(-1); f >= 0; f = faces.bits.FindNext(f)) {
      eLatticeTriangle t;
      mesh->GetTriangle(static_cast<uint32_t>(f), t.corner);
      t.face = f;
      const Vec3 c = t.Centroid();
      const Vec2 l = ToLattice(Vec2(c.x, c.y));
      // Floor rather than a plain cast, which rounds towards zero: -0.3 belongs to cell -1, not to
      // cell 0.
      const tPoint2<int> cell(static_cast<int>(std::floor(l.x)), static_cast<int>(std::floor(l.y)));
      if (InRange(cell)) CellTriangles(cell).push_back(t);
    }
  }

  // The operation constants.
  const Vec3 o(0, 0, 0);
  const Vec3 a(basis_.edge1.x, basis_.edge1.y, 0);
  const Vec3 b(basis_.edge2.x, basis_.edge2.y, 0);
  // Half of a cell, measured flat. Edges of (100, 0) and (0, 100) give 5000, the area that
  // GetLevel takes as level 0.
  referenceArea_ = LatticeHeronArea(LatticeLengthXY(o, a), LatticeLengthXY(a, b), LatticeLengthXY(b, o));
  Vec2 d(a.x + b.x, a.y + b.y);
  const float len = std::sqrt(d.LengthSquared());
  diagonal_ = len > 0.0f ? Vec2(d.x / len, d.y / len) : Vec2(0.0f, 0.0f);
}

Vec2 eLatticeGrid::ToLattice(const Vec2& p) const {
  const float dx = p.x - basis_.origin.x;
  const float dy = p.y - basis_.origin.y;
  const float det = LatticeDeterminant(basis_);
  // Cramer's rule; the determinant must not be zero, which the constructor has checked. With the
  // origin at (0, 0) and edges (100, 0) and (0, 100), the point (250, -30) gives (2.5, -0.3),
  // which lies in cell (2, -1).
  return Vec2((dx * basis_.edge2.y - basis_.edge2.x * dy) / det, (basis_.edge1.x * dy - dx * basis_.edge1.y) / det);
}

Vec3 eLatticeGrid::LatticePoint(float u, float v) const {
  return Vec3(basis_.origin.x + u * basis_.edge1.x + v * basis_.edge2.x,
              basis_.origin.y + u * basis_.edge1.y + v * basis_.edge2.y, 0.0f);
}

bool eLatticeGrid::GetCellRange(const eBoundingArea& area, tPoint2<int>& first, tPoint2<int>& last) const {
  eBoundingBox2 rect;
  area.GetBoundingRect(rect);
  float lowU = kLatticeMaxCoordinate, lowV = kLatticeMaxCoordinate, highU = -kLatticeMaxCoordinate,
        highV = -kLatticeMaxCoordinate;
  // On a slanted basis the lowest and highest lattice coordinates may fall on different corners of
  // the box, so all four are tried.
  for (const Vec2& corner : {rect.min, Vec2(rect.max.x, rect.min.y), Vec2(rect.min.x, rect.max.y), rect.max}) {
    const Vec2 l = ToLattice(corner);
    // Checked before the casts to int below, which are undefined for a NaN or a value that does
    // not fit. Within this limit a float can still hold each whole number.
    if (!std::isfinite(l.x) || !std::isfinite(l.y) || std::fabs(l.x) > kLatticeMaxCoordinate ||
        std::fabs(l.y) > kLatticeMaxCoordinate) {
      Core::eLogMessage(Core::eLogMessage::Error) << "LandEditor: the area lies beyond the lattice; nothing refined\n";
      return false;
    }
    lowU = std::min(lowU, std::floor(l.x));
    lowV = std::min(lowV, std::floor(l.y));
    highU = std::max(highU, std::floor(l.x));
    highV = std::max(highV, std::floor(l.y));
  }
  // Both ends are still inclusive here: a difference of 4095 means 4096 cells and passes, 4096
  // means one too many.
  if (highU - lowU >= kMaxCells || highV - lowV >= kMaxCells) {
    Core::eLogMessage(Core::eLogMessage::Error)
        << "LandEditor: the area spans too many lattice cells; nothing refined\n";
    return false;
  }
  first = tPoint2<int>(static_cast<int>(lowU), static_cast<int>(lowV));
  last = tPoint2<int>(static_cast<int>(highU) + 1, static_cast<int>(highV) + 1);
  return true;
}

void eLatticeGrid::GenerateCell(const tPoint2<int>& cell, int32_t level, std::vector<eLatticeTriangle>& out) const {
  level = std::clamp(level, 0, kMaxLevel);
  // Sub-cells along one side: 1 for levels 0 and 1, 2 for levels 2 and 3, 4 for levels 4 and 5.
  // The odd level of each pair adds the centres.
  const int n = 1 << (level / 2);
  const float step = 1.0f / static_cast<float>(n);
  // j counts along the first axis and i along the second; s and t place the point within the
  // sub-cell.
  const auto at = [&](int j, int i, float s, float t) {
    return LatticePoint(static_cast<float>(cell.x) + (static_cast<float>(j) + s) * step,
                        static_cast<float>(cell.y) + (static_cast<float>(i) + t) * step);
  };
  const auto add = [&](const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    eLatticeTriangle t;
    t.corner[0] = p0;
    t.corner[1] = p1;
    t.corner[2] = p2;
    out.push_back(t);
  };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const Vec3 p00 = at(j, i, 0, 0), p01 = at(j, i, 0, 1), p11 = at(j, i, 1, 1), p10 = at(j, i, 1, 0);
      if (level % 2 == 1) {
        const Vec3 c = at(j, i, 0.5f, 0.5f);
        add(p00, c, p01);
        // The centre is corner 1 in these four, which leaves the sub-cell's side as the edge from
        // corner 0 to corner 2.
        add(p01, c, p11);
        add(p11, c, p10);
        add(p10, c, p00);
      } else if ((n == 1 ? 1 : (j + i) % 2) == 0) {
        // The diagonals alternate so that the levels nest. At level 2, sub-cell (0, 0) is cut from
        // (0, 0) to (0.5, 0.5), which is one of the lines from the centre at level 1; sub-cell (1,
        // 0) is cut the other way and again follows such a line.
        add(p11, p01, p00);
        add(p00, p10, p11);
      } else {
        // Level 0 comes here too. Its cut joins the ends of the two basis edges, the same half
        // that the reference area measures.
        add(p01, p00, p10);
        add(p10, p11, p01);
      }
    }
  }
}

void eLatticeGrid::AddToModifier(const eLatticeTriangle& t) {
  // The land's faces turn counter-clockwise seen from above (the renderer
  // culls the others and the heightmaps take no height from them); the
  // lattice's own order runs the other way for a basis whose second axis
  // points below the first.
  const float cross = (t.corner[1].x - t.corner[0].x) * (t.corner[2].y - t.corner[0].y) -
                      (t.corner[1].y - t.corner[0].y) * (t.corner[2].x - t.corner[0].x);
  if (cross < 0.0f) {
    modifier_.AddTriangle({t.corner[0], t.corner[2], t.corner[1]});
  } else {
    modifier_.AddTriangle({t.corner[0], t.corner[1], t.corner[2]});
  }
}

void eLatticeGrid::WithdrawFromModifier(const eLatticeTriangle& t) {
  modifier_.CutTriangle({t.corner[0], t.corner[1], t.corner[2]}, true);
}

size_t eLatticeGrid::Fill(const eLatticeTriangle& triangle, int32_t level, std::vector<eLatticeTriangle>& list,
                          int32_t depth) {
  static bool said = false;
  const size_t first = list.size();
  eLatticeTriangle halves[2];
  LatticeBisect(triangle, halves);
  for (eLatticeTriangle& half : halves) {
    // The list is asked again for each half, so pieces added for the first half or by deeper calls
    // count as cover for the second.
    const bool overlaps =
        std::any_of(list.begin(), list.end(), [&](const eLatticeTriangle& t) { return t.Overlaps(half); });
    // An uncovered half goes in whole, at its own coarser size.
    if (!overlaps) {
      half.Normalize(diagonal_);
      // A covered half is cut further only while it is no finer than the level. When filling a
      // level 0 triangle at level 2, covered pieces of levels 1 and 2 are cut again, and a covered
      // piece of level 3 is dropped as taken.
      list.push_back(half);
    } else if (level >= half.GetLevel(referenceArea_)) {
      if (half.GetLevel(referenceArea_) > kMaxBisectLevel || depth >= kMaxBisectLevel) {
        LatticeLogOnce(said, "LandEditor: filling stopped below the finest level; the triangle is left open\n");
        continue;
      }
      half.Normalize(diagonal_);
      Fill(half, level, list, depth + 1);
    }
  }
  // An index stays good while the list grows, where a pointer or iterator would not. It also takes
  // in the pieces of the deeper calls, so their results can be ignored.
  return first;
}

size_t eLatticeGrid::Split(const eLatticeTriangle& triangle, const std::vector<Vec3>& points,
                           std::vector<eLatticeTriangle>& list, int32_t depth) {
  static bool said = false;
  const size_t first = list.size();
  eLatticeTriangle halves[2];
  // The first cut is made without looking at the points, so call this only for a triangle that
  // needs splitting. Both halves always end up in the list, whole or in pieces, so the triangle
  // stays covered.
  LatticeBisect(triangle, halves);
  for (eLatticeTriangle& half : halves) {
    const bool onEdge = std::any_of(points.begin(), points.end(), [&](const Vec3& p) {
      // A point that is already a corner of the half makes no crack and must not count, or the
      // cutting would go on to the limit.
      return !half.HasCorner(p) && (LatticeOnSegment(half.corner[0], half.corner[1], p) ||
                                    LatticeOnSegment(half.corner[1], half.corner[2], p) ||
                                    LatticeOnSegment(half.corner[2], half.corner[0], p));
    });
    half.Normalize(diagonal_);
    if (onEdge && depth < kMaxBisectLevel && half.GetLevel(referenceArea_) < kMaxBisectLevel) {
      Split(half, points, list, depth + 1);
    } else {
      if (onEdge) LatticeLogOnce(said, "LandEditor: splitting stopped below the finest level; a crack is left\n");
      list.push_back(half);
    }
  }
  return first;
}

void eLatticeGrid::RefineCell(const tPoint2<int>& cell, const eBoundingArea& area, int32_t level,
                              eLatticeCellList& border) {
  std::vector<eLatticeTriangle>& old = CellTriangles(cell);
  const Vec3 corners[4] = {LatticePoint(static_cast<float>(cell.x), static_cast<float>(cell.y)),
                           LatticePoint(static_cast<float>(cell.x + 1), static_cast<float>(cell.y)),
                           LatticePoint(static_cast<float>(cell.x), static_cast<float>(cell.y + 1)),
                           LatticePoint(static_cast<float>(cell.x + 1), static_cast<float>(cell.y + 1))};
  // A cell is a parallelogram, so the test against the area uses the upright box round its four
  // corners.
  eBoundingBox2 box(Vec2(corners[0].x, corners[0].y), Vec2(corners[0].x, corners[0].y));
  for (const Vec3& c : corners) {
    box.min = Vec2(std::min(box.min.x, c.x), std::min(box.min.y, c.y));
    box.max = Vec2(std::max(box.max.x, c.x), std::max(box.max.y, c.y));
  }
  if (!eBoundingArea::Intersects(eBoundingObject::kBox2, box, area.GetType(), area)) return;
  const bool inside = area.Contains2(box.min) && area.Contains2(box.max) &&
                      area.Contains2(Vec2(box.min.x, box.max.y)) && area.Contains2(Vec2(box.max.x, box.min.y));
  // A cell that the area covers only in part may keep old triangles beside new ones, so it needs
  // stitching within itself.
  if (!old.empty() && !inside) border.Add(cell);

  std::vector<eLatticeTriangle> made;
  GenerateCell(cell, level, made);
  std::vector<eLatticeTriangle> kept;
  for (eLatticeTriangle& t : made) {
    if (!t.Intersects(area)) continue;
    const Vec3 c = t.Centroid();
    // A triangle with this centroid is already there, so it is neither queued nor kept a second
    // time.
    if (std::any_of(old.begin(), old.end(),
                    [&](const eLatticeTriangle& o) { return LatticeSamePoint(o.Centroid(), c); }))
      continue;
    const float tArea = t.Area();
    const float lowX = std::min({t.corner[0].x, t.corner[1].x, t.corner[2].x});
    const float lowY = std::min({t.corner[0].y, t.corner[1].y, t.corner[2].y});
    const float highX = std::max({t.corner[0].x, t.corner[1].x, t.corner[2].x});
    const float highY = std::max({t.corner[0].y, t.corner[1].y, t.corner[2].y});
    for (eLatticeTriangle& o : old) {
      const float oLowX = std::min({o.corner[0].x, o.corner[1].x, o.corner[2].x});
      const float oLowY = std::min({o.corner[0].y, o.corner[1].y, o.corner[2].y});
      const float oHighX = std::max({o.corner[0].x, o.corner[1].x, o.corner[2].x});
      const float oHighY = std::max({o.corner[0].y, o.corner[1].y, o.corner[2].y});
      // A cheap test of the boxes, which spares the centroid tests for pairs that lie apart.
      if (oHighX < lowX || oLowX > highX || oHighY < lowY || oLowY > highY) continue;
      if (!o.Overlaps(t) || o.GetLevel(referenceArea_) == level) continue;
      o.remove = 1;
      // Adds up the new area laid over the old triangle. An old one of 5000 under three new ones
      // of 1250 reaches 3750 and needs a fill; under four it reaches 5000 and does not.
      o.covered += tArea;
    }
    AddToModifier(t);
    t.Normalize(diagonal_);
    kept.push_back(t);
  }

  bool changed = false;
  // This waits until all new triangles are known, since the fill treats what is missing from the
  // kept list as open ground.
  for (eLatticeTriangle& o : old) {
    if (!o.remove) continue;
    // The half unit takes up rounding in the sums, so that a fully covered triangle is not filled.
    if (o.Area() - 0.5f > o.covered) {
      eLatticeTriangle whole = o;
      whole.Normalize(diagonal_);
      // Filling into the kept list lets the next old triangle see these pieces as cover.
      const size_t from = Fill(whole, level, kept);
      for (size_t i = from; i < kept.size(); ++i) AddToModifier(kept[i]);
      changed = true;
    }
    // A triangle from the mesh is deleted by its face index; one made here has no index and is
    // withdrawn by its corners.
    if (o.face >= 0) {
      modifier_.DeleteFace(o.face);
    } else {
      WithdrawFromModifier(o);
    }
  }
  // New triangles put corners on the cell's borders (the midpoints of finer
  // levels) whether or not a fill was needed: the neighbours must be
  // stitched to them even when the area does not reach their boxes.
  if (changed || !kept.empty()) {
    // These may lie outside the range; Stitch skips such cells.
    border.Add(tPoint2<int>(cell.x + 1, cell.y));
    border.Add(tPoint2<int>(cell.x - 1, cell.y));
    border.Add(tPoint2<int>(cell.x, cell.y + 1));
    border.Add(tPoint2<int>(cell.x, cell.y - 1));
  }
  std::erase_if(old, [](const eLatticeTriangle& o) { return o.remove != 0; });
  for (eLatticeTriangle& t : kept) {
    t.face = -1;
    old.push_back(t);
  }
}

void eLatticeGrid::Refine(const eBoundingArea& area, int32_t level) {
  if (!valid_) return;
  level = std::clamp(level, 0, kMaxLevel);
  std::vector<tPoint2<int>> border;
  eLatticeCellList borderList(border);
  // All cells are refined before any stitching, because stitching reads the neighbours' corners,
  // which must be final for this step.
  for (int v = first_.y; v < last_.y; ++v) {
    for (int u = first_.x; u < last_.x; ++u) RefineCell(tPoint2<int>(u, v), area, level, borderList);
  }
  Stitch(border);
  eBoundingBox2 rect;
  area.GetBoundingRect(rect);
  modifier_.CommitBox(Box3(Vec3(rect.min.x, rect.min.y, 0.0f), Vec3(rect.max.x, rect.max.y, 0.0f)));
}

bool eLatticeGrid::StitchPass(const tPoint2<int>& cell, const std::vector<Vec3>& borderPoints, eLatticeCellList& cells,
                              size_t position) {
  std::vector<eLatticeTriangle>& own = CellTriangles(cell);
  // The cell's own corners join those of the neighbours, since triangles of different sizes may
  // also meet inside the cell. They are gathered anew on each pass because the last pass may have
  // added midpoints.
  std::vector<Vec3> points = borderPoints;
  for (const eLatticeTriangle& t : own) {
    for (const Vec3& p : t.corner) LatticeAddPoint(points, p);
  }
  struct eSplitRecord {
    eLatticeTriangle triangle;
    std::vector<Vec3> points;
  };
  // Splitting appends to the cell's list and may move its storage, so the triangles to split are
  // copied out first and handled after this loop.
  std::vector<eSplitRecord> records;
  for (eLatticeTriangle& t : own) {
    const float lowX = std::min({t.corner[0].x, t.corner[1].x, t.corner[2].x}) - 0.5f;
    const float lowY = std::min({t.corner[0].y, t.corner[1].y, t.corner[2].y}) - 0.5f;
    const float highX = std::max({t.corner[0].x, t.corner[1].x, t.corner[2].x}) + 0.5f;
    const float highY = std::max({t.corner[0].y, t.corner[1].y, t.corner[2].y}) + 0.5f;
    std::vector<Vec3> onEdges;
    for (const Vec3& p : points) {
      if (p.x < lowX || p.x > highX || p.y < lowY || p.y > highY || t.HasCorner(p)) continue;
      if (LatticeOnSegment(t.corner[0], t.corner[1], p) || LatticeOnSegment(t.corner[1], t.corner[2], p) ||
          LatticeOnSegment(t.corner[2], t.corner[0], p))
        onEdges.push_back(p);
    }
    if (onEdges.empty()) continue;
    // The copy in the record carries this mark too, but its pieces are built fresh and so survive
    // the erase at the end.
    t.remove = 1;
    WithdrawFromModifier(t);
    records.push_back({t, std::move(onEdges)});
  }
  if (records.empty()) return false;

  // The cell's borders in world points, for the neighbours the pieces reach.
  for (eSplitRecord& record : records) {
    record.triangle.Normalize(diagonal_);
    const size_t from = Split(record.triangle, record.points, own);
    for (size_t i = from; i < own.size(); ++i) {
      AddToModifier(own[i]);
      for (const eLatticeBorder& b : kLatticeBorders) {
        const Vec3 e0 = LatticePoint(static_cast<float>(cell.x) + b.u0, static_cast<float>(cell.y) + b.v0);
        const Vec3 e1 = LatticePoint(static_cast<float>(cell.x) + b.u1, static_cast<float>(cell.y) + b.v1);
        const bool touches = std::any_of(std::begin(own[i].corner), std::end(own[i].corner), [&](const Vec3& p) {
          // The ends of the border are left out: a corner there meets a corner of the neighbour
          // and leaves nothing to split.
          return !LatticeSamePoint(p, e0) && !LatticeSamePoint(p, e1) && LatticeOnSegment(e0, e1, p);
        });
        // A neighbour visited earlier is listed again, while one still waiting from this position
        // on is not listed twice.
        if (touches) cells.Add(tPoint2<int>(cell.x + b.dx, cell.y + b.dy), position);
      }
    }
  }
  // Erased only after the last split, since the indices of the new pieces count on nothing moving
  // before them.
  std::erase_if(own, [](const eLatticeTriangle& t) { return t.remove != 0; });
  return true;
}

void eLatticeGrid::Stitch(std::vector<tPoint2<int>>& cells) {
  if (!valid_) return;
  static bool saidPasses = false;
  static bool saidCells = false;
  // Every cell of the range may be visited again as its neighbours split;
  // past this many visits the mesh is off the lattice.
  const size_t maxVisits = cells_.size() * kMaxStitchPasses + cells.size();
  eLatticeCellList listed(cells);
  // The list grows during the loop, so its size is read on each turn and the cells are reached by
  // index.
  for (size_t k = 0; k < cells.size(); ++k) {
    if (k >= maxVisits) {
      LatticeLogOnce(saidCells, "LandEditor: stitching stopped after too many cells; cracks may be left\n");
      break;
    }
    // A copy, because adding a neighbour may move the list's storage while this cell is being
    // worked on.
    const tPoint2<int> cell = cells[k];
    if (!InRange(cell)) continue;
    // Gathered once per visit: the passes below change only this cell's triangles, so the
    // neighbours' corners stay the same.
    std::vector<Vec3> borderPoints;
    for (const eLatticeBorder& b : kLatticeBorders) {
      const tPoint2<int> next(cell.x + b.dx, cell.y + b.dy);
      if (!InRange(next)) continue;
      const Vec3 e0 = LatticePoint(static_cast<float>(cell.x) + b.u0, static_cast<float>(cell.y) + b.v0);
      const Vec3 e1 = LatticePoint(static_cast<float>(cell.x) + b.u1, static_cast<float>(cell.y) + b.v1);
      for (const eLatticeTriangle& t : CellTriangles(next)) {
        for (const Vec3& p : t.corner) {
          if (!LatticeSamePoint(p, e0) && !LatticeSamePoint(p, e1) && LatticeOnSegment(e0, e1, p))
            LatticeAddPoint(borderPoints, p);
        }
      }
    }
    int32_t pass = 0;
    // A pass that split something may have put new midpoints on other edges of the cell, so it is
    // looked at again until a pass finds nothing.
    while (StitchPass(cell, borderPoints, listed, k)) {
      if (++pass >= kMaxStitchPasses) {
        LatticeLogOnce(saidPasses, "LandEditor: stitching a cell stopped after 64 passes; cracks may be left\n");
        break;
      }
    }
  }
}

}  // namespace SceneEditor
