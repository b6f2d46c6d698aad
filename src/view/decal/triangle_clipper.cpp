#include "view/decal/triangle_clipper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "geometry/csg_plane3.h"
#include "geometry/polygon2.h"
#include "geometry/triangle_interpolator.h"
#include "math/math_constants.h"
#include "view/mesh/multi_mesh.h"

namespace {

// Corners this close in x and in y are one output vertex (far from the
// origin a millionth of the clip's largest coordinate, when that is more).
constexpr float kClipWeldTolerance = 0.00001f;
// ...when they also lie this close in height: corners of surfaces stacked
// over each other stay apart.
constexpr float kClipWeldHeightTolerance = 0.01f;
// Polygon edges are shortened by this at both ends, so that a triangle that
// merely touches the line of an edge beyond its ends is not cut.
constexpr float kClipSegmentInset = 0.001f;
// Lines closer to parallel than this (cross product of the unit segment
// direction and the edge) never meet.
constexpr float kClipParallel = 0.00001f;
// A crossing this close to a side's end, relative to the end's magnitude,
// is that end: a few steps of a float.
constexpr float kClipCornerRounding = 1e-6f;
// A source triangle lends its plane only when its normal leans at least this
// much on z.
constexpr float kClipMinNormalZ = 0.001f;

Vec2 ClipperSub(const Vec2& a, const Vec2& b) { return Vec2(a.x - b.x, a.y - b.y); }
float ClipperDistance(const Vec2& a, const Vec2& b) { return std::sqrt(ClipperSub(a, b).LengthSquared()); }

// Whether every corner lies strictly on one side of the line through a
// with direction d.
inline bool ClipperMissesLine(double ax, double ay, double dx, double dy, const Vec2 (&corner)[3]) {
  const double s0 = dx * (corner[0].y - ay) - dy * (corner[0].x - ax);
  const double s1 = dx * (corner[1].y - ay) - dy * (corner[1].x - ax);
  const double s2 = dx * (corner[2].y - ay) - dy * (corner[2].x - ax);
  return (s0 > 0.0 && s1 > 0.0 && s2 > 0.0) || (s0 < 0.0 && s1 < 0.0 && s2 < 0.0);
}

// Which side of the polygon a point lies on: negative inside, positive
// outside, 0 on the outline, as the polygon's distance has it. For a proper
// polygon that is the largest of its edges' line distances, found without
// walking its features.
float ClipperSide(const ePolygon2& polygon, const Vec2& p) {
  if (polygon.Count() < 3 || !std::isfinite(p.x) || !std::isfinite(p.y)) {
    Vec2 closest;
    Vec2 point;
    return ePolygon2::PointDistance(polygon, p, closest, point);
  }
  float largest = -std::numeric_limits<float>::infinity();
  for (const ePolygon2::Edge& edge : polygon.Edges()) {
    largest = std::max(largest, edge.outward.x * p.x + edge.outward.y * p.y + edge.outward.z);
  }
  return largest;
}

// Whether a crossing computed on a side is that side's end: within the weld
// tolerance, or within a few steps of a float at the corner's magnitude (far
// from the origin the tolerance is finer than a float can tell).
bool ClipperAtCorner(const Vec2& crossing, const Vec2& corner) {
  const float scale = std::max(std::fabs(corner.x), std::fabs(corner.y));
  const float tolerance = std::max(kClipWeldTolerance, kClipCornerRounding * scale);
  return std::fabs(crossing.x - corner.x) <= tolerance && std::fabs(crossing.y - corner.y) <= tolerance;
}

float ClipperReadFloat(const uint8_t* at) {
  float value;
  std::memcpy(&value, at, 4);
  return value;
}

void ClipperWriteFloat(uint8_t* at, float value) { std::memcpy(at, &value, 4); }

Vec3 ClipperReadVec3(const uint8_t* at) {
  return Vec3(ClipperReadFloat(at), ClipperReadFloat(at + 4), ClipperReadFloat(at + 8));
}

void ClipperWriteVec3(uint8_t* at, const Vec3& v) {
  ClipperWriteFloat(at, v.x);
  ClipperWriteFloat(at + 4, v.y);
  ClipperWriteFloat(at + 8, v.z);
}

uint32_t ClipperReadWord(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

void ClipperWriteWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

constexpr eVideoMesh::eLock::eComponent kClipTextureSets[] = {
    eVideoMesh::eLock::TexCoord0, eVideoMesh::eLock::TexCoord1, eVideoMesh::eLock::TexCoord2};

}  // namespace

void eTriangleClipper::AddTriangle(const Vec2& a, const Vec2& b, const Vec2& c, int32_t id) {
  eTriangle triangle;
  triangle.corner[0] = a;
  triangle.corner[1] = b;
  triangle.corner[2] = c;
  triangle.id = id;
  triangles_.push_back(triangle);
}

void eTriangleClipper::AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c, int32_t id) {
  eTriangle triangle;
  triangle.corner[0] = Vec2(a.x, a.y);
  triangle.corner[1] = Vec2(b.x, b.y);
  triangle.corner[2] = Vec2(c.x, c.y);
  triangle.id = id;
  triangle.height[0] = a.z;
  triangle.height[1] = b.z;
  triangle.height[2] = c.z;
  triangles_.push_back(triangle);
}

void eTriangleClipper::CutBySegment(const Vec2& a, const Vec2& b) {
  // The segment is kept in double: shortened by 0.001 in float, its ends
  // would move by several steps of a float at the magnitude of a map's
  // coordinates, off the edge's line and out of a triangle it starts in.
  eCutSegment segment;
  segment.dx = double{b.x} - a.x;
  segment.dy = double{b.y} - a.y;
  const double lengthSquared = segment.dx * segment.dx + segment.dy * segment.dy;
  if (lengthSquared > double{GEOM_EPSILON}) {
    const double scale = 1.0 / std::sqrt(lengthSquared);
    segment.dx *= scale;
    segment.dy *= scale;
  } else {
    segment.dx = 1.0;
    segment.dy = 0.0;
  }
  const double inset = kClipSegmentInset;
  segment.ax = a.x + segment.dx * inset;
  segment.ay = a.y + segment.dy * inset;
  segment.bx = b.x - segment.dx * inset;
  segment.by = b.y - segment.dy * inset;
  segment.length = std::hypot(segment.bx - segment.ax, segment.by - segment.ay);
  // Only the triangles present before this cut are offered: the pieces wait
  // in the piece list.
  const size_t count = triangles_.size();
  for (size_t i = 0; i < count; ++i) {
    const eTriangle& triangle = triangles_[i];
    // A line with every corner strictly on one side crosses no side: most
    // triangles are far from any one edge of the polygon.
    if (triangle.id == -1 || ClipperMissesLine(segment.ax, segment.ay, segment.dx, segment.dy, triangle.corner))
      continue;
    if (SplitTriangle(segment, triangle)) triangles_[i].id = -1;
  }
  triangles_.insert(triangles_.end(), pieces_.begin(), pieces_.end());
  pieces_.clear();
}

bool eTriangleClipper::SplitTriangle(const eCutSegment& segment, const eTriangle& triangle) {
  const Vec2* p = triangle.corner;
  // The tests run in double: a float's rounding at the magnitude of the map's
  // coordinates is larger than the distances they tell apart near a corner.
  auto cross = [](double ex, double ey, double wx, double wy) { return ex * wy - ey * wx; };

  // An end counts as outside when it lies strictly left of some edge: for a
  // clockwise triangle, outside it.
  auto outside = [&](double x, double y) {
    for (int i = 0; i < 3; ++i) {
      const Vec2& from = p[i];
      const Vec2& to = p[(i + 1) % 3];
      if (cross(double{to.x} - from.x, double{to.y} - from.y, x - from.x, y - from.y) > 0.0) return true;
    }
    return false;
  };
  const bool endInside = !(outside(segment.ax, segment.ay) && outside(segment.bx, segment.by));

  const float* h = triangle.height;
  bool hit[3] = {false, false, false};
  double s[3] = {0.0, 0.0, 0.0};
  Vec2 crossing[3];
  float crossingHeight[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    // Each side is measured from its lower end (by x, then y): a side two
    // triangles share is crossed at the very same point in both, whichever
    // way each runs along it.
    const int j = (i + 1) % 3;
    const bool forward = p[i].x < p[j].x || (p[i].x == p[j].x && p[i].y <= p[j].y);
    const Vec2& from = forward ? p[i] : p[j];
    const Vec2& to = forward ? p[j] : p[i];
    const float fromHeight = forward ? h[i] : h[j];
    const float toHeight = forward ? h[j] : h[i];
    const double ex = double{to.x} - from.x;
    const double ey = double{to.y} - from.y;
    const double denominator = cross(segment.dx, segment.dy, ex, ey);
    if (std::fabs(denominator) < double{kClipParallel}) continue;
    const double wx = from.x - segment.ax;
    const double wy = from.y - segment.ay;
    s[i] = cross(wx, wy, ex, ey) / denominator;
    const double t = cross(wx, wy, segment.dx, segment.dy) / denominator;
    hit[i] = t >= 0.0 && t <= 1.0;
    // A crossing at a corner, within the rounding of the arithmetic, is that
    // corner, and both sides that meet there are crossed.
    crossing[i] = Vec2(static_cast<float>(from.x + ex * t), static_cast<float>(from.y + ey * t));
    crossingHeight[i] = static_cast<float>(fromHeight + (double{toHeight} - fromHeight) * t);
    if (ClipperAtCorner(crossing[i], from)) {
      crossing[i] = from;
      crossingHeight[i] = fromHeight;
      hit[i] = true;
    } else if (ClipperAtCorner(crossing[i], to)) {
      crossing[i] = to;
      crossingHeight[i] = toHeight;
      hit[i] = true;
    }
  }
  if (!endInside) {
    for (int i = 0; i < 3; ++i) {
      if (hit[i] && (s[i] < 0.0 || s[i] > segment.length)) return false;
    }
  }

  static constexpr int kPairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (const auto& pair : kPairs) {
    const int i = pair[0];
    const int j = pair[1];
    if (!hit[i] || !hit[j]) continue;
    const Vec2& x = crossing[i];
    const Vec2& y = crossing[j];
    // Both crossings at the corner the two sides share: the line passes
    // through that corner, and the pair that splits the triangle is another.
    if (x.x == y.x && x.y == y.y) continue;
    const int k = 3 - i - j;
    // A corner of a piece: its point and its height.
    struct eCorner {
      const Vec2& at;
      float height;
    };
    auto piece = [&](const eCorner& c0, const eCorner& c1, const eCorner& c2) {
      eTriangle out;
      out.corner[0] = c0.at;
      out.corner[1] = c1.at;
      out.corner[2] = c2.at;
      out.id = triangle.id;
      out.height[0] = c0.height;
      out.height[1] = c1.height;
      out.height[2] = c2.height;
      pieces_.push_back(out);
    };
    const eCorner cx{x, crossingHeight[i]};
    const eCorner cy{y, crossingHeight[j]};
    const eCorner pi{p[i], h[i]};
    const eCorner pj{p[j], h[j]};
    const eCorner pk{p[k], h[k]};
    piece(cx, pj, cy);
    // The quadrilateral x, y, pk, pi is split along its shorter diagonal.
    if (ClipperDistance(p[i], y) >= ClipperDistance(p[k], x)) {
      piece(cx, cy, pk);
      piece(pi, cx, pk);
    } else {
      piece(pi, cx, cy);
      piece(pi, cy, pk);
    }
    return true;
  }
  return false;
}

void eTriangleClipper::CutByPolygon(const ePolygon2& polygon) {
  for (const ePolygon2::Edge& edge : polygon.Edges()) CutBySegment(edge.start, edge.end);
}

void eTriangleClipper::Clip(const ePolygon2& polygon, int side) {
  CutByPolygon(polygon);
  // Far from the origin a float's steps outgrow the tolerance: one point
  // reached along two sides may differ by a step and must still weld.
  float magnitude = 0.0f;
  for (const eTriangle& triangle : triangles_) {
    if (triangle.id == -1) continue;
    for (const Vec2& corner : triangle.corner)
      magnitude = std::max({magnitude, std::fabs(corner.x), std::fabs(corner.y)});
  }
  weldTolerance_ =
      std::isfinite(magnitude) ? std::max(kClipWeldTolerance, kClipCornerRounding * magnitude) : kClipWeldTolerance;
  BeginWeld();
  for (const eTriangle& triangle : triangles_) {
    if (triangle.id == -1) continue;
    const Vec2 centroid((triangle.corner[0].x + triangle.corner[1].x + triangle.corner[2].x) / 3.0f,
                        (triangle.corner[0].y + triangle.corner[1].y + triangle.corner[2].y) / 3.0f);
    const float distance = ClipperSide(polygon, centroid);
    if (side == KeepInside && !(distance <= 0.0f)) continue;
    if (side == KeepOutside && !(distance >= 0.0f)) continue;
    eOutputTriangle out;
    for (int c = 0; c < 3; ++c) out.index[c] = Weld(triangle.corner[c], triangle.height[c]);
    out.id = triangle.id;
    if (out.index[0] != out.index[1] && out.index[1] != out.index[2] && out.index[0] != out.index[2]) {
      outTriangles_.push_back(out);
    }
  }
}

namespace {

uint32_t ClipperBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

uint64_t ClipperMix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

size_t ClipperSeenSlot(uint32_t x, uint32_t y, uint32_t height, size_t mask) {
  return static_cast<size_t>(ClipperMix((uint64_t{x} << 32 | y) ^ (uint64_t{height} * 0x9E3779B97F4A7C15ull))) & mask;
}

size_t ClipperCellSlot(int64_t x, int64_t y, size_t mask) {
  return static_cast<size_t>(ClipperMix(static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y))) &
         mask;
}

// The cells of one axis that a corner's tolerance reaches, in cells twice
// the tolerance wide: its own and the neighbour on the nearer side, both
// neighbours near the middle (where rounding could put a vertex within the
// tolerance one cell further).
int ClipperCellsAround(float v, double width, int64_t (&out)[3]) {
  const double q = static_cast<double>(v) / width;
  const double cell = std::floor(q);
  if (!std::isfinite(cell)) {
    out[0] = 0;
    return 1;
  }
  const auto c = static_cast<int64_t>(std::fmax(-4e18, std::fmin(4e18, cell)));
  const double fraction = q - cell;
  constexpr double kMiddle = 0.001;
  int n = 0;
  if (fraction < 0.5 + kMiddle) out[n++] = c - 1;
  out[n++] = c;
  if (fraction >= 0.5 - kMiddle) out[n++] = c + 1;
  return n;
}

int64_t ClipperCellOf(float v, double width) {
  const double c = std::floor(static_cast<double>(v) / width);
  return static_cast<int64_t>(std::isfinite(c) ? std::fmax(-4e18, std::fmin(4e18, c)) : 0);
}

}  // namespace

void eTriangleClipper::BeginWeld() {
  if (++weldStamp_ == 0) {
    // Once in four billion clips every entry is marked empty for real.
    for (eWeldSeen& entry : weldSeen_) entry.stamp = 0;
    for (eWeldCell& entry : weldCells_) entry.stamp = 0;
    weldStamp_ = 1;
  }
  weldSeenCount_ = 0;
  weldCellCount_ = 0;
  if (weldSeen_.empty()) weldSeen_.resize(1024);
  if (weldCells_.empty()) weldCells_.resize(1024);
  weldNext_.clear();
}

uint32_t eTriangleClipper::FindSeen(const Vec2& corner, float height) const {
  const uint32_t x = ClipperBits(corner.x);
  const uint32_t y = ClipperBits(corner.y);
  const uint32_t h = ClipperBits(height);
  const size_t mask = weldSeen_.size() - 1;
  for (size_t slot = ClipperSeenSlot(x, y, h, mask);; slot = (slot + 1) & mask) {
    const eWeldSeen& entry = weldSeen_[slot];
    if (entry.stamp != weldStamp_) return UINT32_MAX;
    if (entry.x == x && entry.y == y && entry.height == h) return entry.vertex;
  }
}

void eTriangleClipper::AddSeen(const Vec2& corner, float height, uint32_t vertex) {
  if (2 * (weldSeenCount_ + 1) > weldSeen_.size()) {
    std::vector<eWeldSeen> old(2 * weldSeen_.size());
    old.swap(weldSeen_);
    weldSeenCount_ = 0;
    const size_t mask = weldSeen_.size() - 1;
    for (const eWeldSeen& entry : old) {
      if (entry.stamp != weldStamp_) continue;
      size_t slot = ClipperSeenSlot(entry.x, entry.y, entry.height, mask);
      while (weldSeen_[slot].stamp == weldStamp_) slot = (slot + 1) & mask;
      weldSeen_[slot] = entry;
      ++weldSeenCount_;
    }
  }
  const uint32_t x = ClipperBits(corner.x);
  const uint32_t y = ClipperBits(corner.y);
  const uint32_t h = ClipperBits(height);
  const size_t mask = weldSeen_.size() - 1;
  size_t slot = ClipperSeenSlot(x, y, h, mask);
  while (weldSeen_[slot].stamp == weldStamp_) slot = (slot + 1) & mask;
  weldSeen_[slot] = {x, y, h, vertex, weldStamp_};
  ++weldSeenCount_;
}

uint32_t eTriangleClipper::CellHead(int64_t x, int64_t y) const {
  const size_t mask = weldCells_.size() - 1;
  for (size_t slot = ClipperCellSlot(x, y, mask);; slot = (slot + 1) & mask) {
    const eWeldCell& entry = weldCells_[slot];
    if (entry.stamp != weldStamp_) return UINT32_MAX;
    if (entry.x == x && entry.y == y) return entry.head;
  }
}

void eTriangleClipper::SetCellHead(int64_t x, int64_t y, uint32_t vertex) {
  if (2 * (weldCellCount_ + 1) > weldCells_.size()) {
    std::vector<eWeldCell> old(2 * weldCells_.size());
    old.swap(weldCells_);
    weldCellCount_ = 0;
    const size_t mask = weldCells_.size() - 1;
    for (const eWeldCell& entry : old) {
      if (entry.stamp != weldStamp_) continue;
      size_t slot = ClipperCellSlot(entry.x, entry.y, mask);
      while (weldCells_[slot].stamp == weldStamp_) slot = (slot + 1) & mask;
      weldCells_[slot] = entry;
      ++weldCellCount_;
    }
  }
  const size_t mask = weldCells_.size() - 1;
  size_t slot = ClipperCellSlot(x, y, mask);
  for (;; slot = (slot + 1) & mask) {
    eWeldCell& entry = weldCells_[slot];
    if (entry.stamp != weldStamp_) {
      entry = {x, y, vertex, weldStamp_};
      ++weldCellCount_;
      return;
    }
    if (entry.x == x && entry.y == y) {
      entry.head = vertex;
      return;
    }
  }
}

uint32_t eTriangleClipper::Weld(const Vec2& corner, float height) {
  // Values that are no numbers never weld, and are never looked up by bits.
  const bool numbers = std::isfinite(corner.x) && std::isfinite(corner.y) && std::isfinite(height);
  if (numbers) {
    const uint32_t seen = FindSeen(corner, height);
    if (seen != UINT32_MAX) return seen;
  }
  const double width = 2.0 * static_cast<double>(weldTolerance_);
  int64_t xs[3];
  int64_t ys[3];
  const int nx = ClipperCellsAround(corner.x, width, xs);
  const int ny = ClipperCellsAround(corner.y, width, ys);
  uint32_t found = UINT32_MAX;
  for (int i = 0; i < nx; ++i) {
    for (int k = 0; k < ny; ++k) {
      for (uint32_t index = CellHead(xs[i], ys[k]); index != UINT32_MAX; index = weldNext_[index]) {
        const Vec2& v = outVertices_[index];
        if (index < found && std::fabs(v.x - corner.x) <= weldTolerance_ &&
            std::fabs(v.y - corner.y) <= weldTolerance_ &&
            std::fabs(outHeights_[index] - height) <= kClipWeldHeightTolerance) {
          found = index;
        }
      }
    }
  }
  if (found == UINT32_MAX) {
    found = static_cast<uint32_t>(outVertices_.size());
    outVertices_.push_back(corner);
    outHeights_.push_back(height);
    const int64_t x = ClipperCellOf(corner.x, width);
    const int64_t y = ClipperCellOf(corner.y, width);
    weldNext_.push_back(CellHead(x, y));
    SetCellHead(x, y, found);
  }
  if (numbers) AddSeen(corner, height, found);
  return found;
}

void eTriangleClipper::Clear() {
  triangles_.clear();
  outVertices_.clear();
  outHeights_.clear();
  outTriangles_.clear();
  pieces_.clear();
  weldNext_.clear();
}

bool eTriangleClipper::BuildVideoMesh(eMultiMesh& target, const eVideoMesh::eLock& source,
                                      std::span<const uint16_t> sourceIndices) {
  if (!OutputFits()) return false;
  const auto firstVertex = static_cast<int32_t>(std::max(target.vertexCount, 0));
  const auto firstIndex = static_cast<int32_t>(std::max(target.indexCount, 0));
  const auto vertices = static_cast<int32_t>(outVertices_.size());
  const auto indices = static_cast<int32_t>(3 * outTriangles_.size());
  if (static_cast<size_t>(firstVertex) + outVertices_.size() > MaxOutputVertices) return false;
  if (vertices == 0 || indices == 0) return false;
  target.GrowVertices(vertices, true);
  target.GrowIndices(indices, true);
  if (!target.subMeshes.empty() && target.subMeshes[0].info) {
    target.subMeshes[0].info->triangleCount = static_cast<uint32_t>(outTriangles_.size());
  }
  // Only the grown ranges are locked and written.
  void* vertexMemory = target.LockVertices(eVideoMesh::LockWrite, firstVertex, vertices);
  if (!vertexMemory) return false;
  auto* indexMemory = static_cast<uint16_t*>(target.LockIndices(eVideoMesh::LockWrite, firstIndex, indices));
  if (!indexMemory) {
    target.UnlockVertices();
    return false;
  }
  eVideoMesh::eLock layout;
  layout.SetFormat(target.stride, target.fvf);
  const eVideoMesh::eLock out(vertexMemory, vertices, layout);
  WriteVertices(out, indexMemory, static_cast<uint32_t>(firstVertex), source, sourceIndices);
  target.UnlockIndices();
  target.UnlockVertices();
  return true;
}

bool eTriangleClipper::FillBuffers(void* vertices, uint16_t* indices, uint32_t fvf, int32_t vertexSize,
                                   const eVideoMesh::eLock& source, std::span<const uint16_t> sourceIndices) {
  if (!OutputFits()) return false;
  eVideoMesh::eLock layout;
  layout.SetFormat(vertexSize, fvf);
  const eVideoMesh::eLock out(vertices, static_cast<int32_t>(outVertices_.size()), layout);
  WriteVertices(out, indices, 0, source, sourceIndices);
  return true;
}

void eTriangleClipper::WriteVertices(const eVideoMesh::eLock& target, uint16_t* indices, uint32_t baseVertex,
                                     const eVideoMesh::eLock& source, std::span<const uint16_t> sourceIndices) const {
  using eLock = eVideoMesh::eLock;
  for (const eOutputTriangle& triangle : outTriangles_) {
    for (const uint32_t index : triangle.index) *indices++ = static_cast<uint16_t>(index + baseVertex);
  }
  const bool sourceColour = source.GetOffset(eLock::Diffuse) != eLock::Absent;
  for (const eOutputTriangle& triangle : outTriangles_) {
    // The source triangle's vertices; a number outside the source lists
    // gives none, and its pieces lie flat at height 0.
    eVideoMesh::eVertexRef corners[3] = {{nullptr, source}, {nullptr, source}, {nullptr, source}};
    const size_t first = 3 * static_cast<size_t>(std::max(triangle.id, 0));
    bool known = triangle.id >= 0 && first + 3 <= sourceIndices.size();
    for (int c = 0; known && c < 3; ++c) {
      corners[c] = source.GetVertex(sourceIndices[first + static_cast<size_t>(c)]);
      known = static_cast<bool>(corners[c]) && corners[c].GetElement(eLock::Position) != nullptr;
    }
    TriangleInterpolator interpolator;
    bool usable = false;
    if (known) {
      interpolator.Init(ClipperReadVec3(corners[0].GetElement(eLock::Position)),
                        ClipperReadVec3(corners[1].GetElement(eLock::Position)),
                        ClipperReadVec3(corners[2].GetElement(eLock::Position)));
      usable = interpolator.IsValid() && std::fabs(interpolator.Plane().normal.z) >= kClipMinNormalZ;
    }
    // Each corner's value of one float component at a byte offset into it.
    auto evaluate = [&](eLock::eComponent component, int offset) {
      Vec3 values;
      values.x = ClipperReadFloat(corners[0].GetElement(component) + offset);
      values.y = ClipperReadFloat(corners[1].GetElement(component) + offset);
      values.z = ClipperReadFloat(corners[2].GetElement(component) + offset);
      return interpolator.Evaluate(values);
    };

    for (const uint32_t index : triangle.index) {
      const eVideoMesh::eVertexRef vertex = target.GetVertex(static_cast<int32_t>(index));
      if (!vertex) continue;
      const Vec2& corner = outVertices_[index];
      uint8_t* position = vertex.GetElement(eLock::Position);
      uint8_t* normal = vertex.GetElement(eLock::Normal);
      uint8_t* colour = vertex.GetElement(eLock::Diffuse);
      if (!known) {
        if (position) ClipperWriteVec3(position, Vec3(corner.x, corner.y, 0.0f));
        if (normal) ClipperWriteVec3(normal, Vec3::UnitZ);
        if (colour) ClipperWriteWord(colour, 0xFFFFFFFF);
        for (const eLock::eComponent set : kClipTextureSets) {
          if (uint8_t* uv = vertex.GetElement(set)) std::memset(uv, 0, 8);
        }
        continue;
      }
      if (!usable) {
        // A source triangle standing on edge gives its first vertex.
        const eVideoMesh::eVertexRef& from = corners[0];
        if (position) ClipperWriteVec3(position, ClipperReadVec3(from.GetElement(eLock::Position)));
        if (normal) {
          const uint8_t* sourceNormal = from.GetElement(eLock::Normal);
          ClipperWriteVec3(normal, sourceNormal ? ClipperReadVec3(sourceNormal) : Vec3::UnitZ);
        }
        if (colour) ClipperWriteWord(colour, 0xFFFFFFFF);
        for (const eLock::eComponent set : kClipTextureSets) {
          uint8_t* uv = vertex.GetElement(set);
          if (!uv) continue;
          const uint8_t* sourceUv = from.GetElement(set);
          if (sourceUv) {
            std::memcpy(uv, sourceUv, 8);
          } else {
            std::memset(uv, 0, 8);
          }
        }
        continue;
      }
      interpolator.SetPoint2(corner);
      if (position) {
        const float height = eCSGPlane3::RayDistance(Vec3(corner.x, corner.y, 0.0f), Vec3::UnitZ, interpolator.Plane());
        ClipperWriteVec3(position, Vec3(corner.x, corner.y, height));
      }
      if (normal) {
        Vec3 n = Vec3::UnitZ;
        if (source.GetOffset(eLock::Normal) != eLock::Absent) {
          const Vec3 value(evaluate(eLock::Normal, 0), evaluate(eLock::Normal, 4), evaluate(eLock::Normal, 8));
          const float lengthSquared = value.LengthSquared();
          if (lengthSquared > GEOM_EPSILON_SQ) {
            const float scale = 1.0f / std::sqrt(lengthSquared);
            n = Vec3(value.x * scale, value.y * scale, value.z * scale);
          }
        }
        ClipperWriteVec3(normal, n);
      }
      if (colour) {
        uint32_t word = 0xFFFFFFFF;
        if (sourceColour) {
          const uint32_t words[3] = {ClipperReadWord(corners[0].GetElement(eLock::Diffuse)),
                                     ClipperReadWord(corners[1].GetElement(eLock::Diffuse)),
                                     ClipperReadWord(corners[2].GetElement(eLock::Diffuse))};
          word = 0;
          for (int shift = 0; shift < 32; shift += 8) {
            auto byte = [&](int c) { return static_cast<float>((words[c] >> shift) & 0xFF); };
            // Truncated toward zero; a corner welded just outside its
            // source triangle may extrapolate past a byte's range.
            const float value = interpolator.Evaluate(Vec3(byte(0), byte(1), byte(2)));
            const float bounded = std::isnan(value) ? 0.0f : std::clamp(std::trunc(value), 0.0f, 255.0f);
            const auto clamped = static_cast<uint32_t>(bounded);
            word |= clamped << shift;
          }
        }
        ClipperWriteWord(colour, word);
      }
      for (const eLock::eComponent set : kClipTextureSets) {
        uint8_t* uv = vertex.GetElement(set);
        if (!uv) continue;
        if (source.GetOffset(set) == eLock::Absent) {
          std::memset(uv, 0, 8);
          continue;
        }
        ClipperWriteFloat(uv, evaluate(set, 0));
        ClipperWriteFloat(uv + 4, evaluate(set, 4));
      }
    }
  }
}
