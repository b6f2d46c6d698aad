#include "view/decal/triangle_clipper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/csg_plane3.h"
#include "geometry/polygon2.h"
#include "geometry/triangle_interpolator.h"
#include "math/math_constants.h"
#include "view/mesh/multi_mesh.h"

namespace {

// Corners this close in x and in y are one output vertex; the weld grid's
// cells are as large.
constexpr float kClipWeldTolerance = 0.00001f;
// Polygon edges are shortened by this at both ends, so that a triangle that
// merely touches the line of an edge beyond its ends is not cut.
constexpr float kClipSegmentInset = 0.001f;
// Lines closer to parallel than this (cross product of the unit segment
// direction and the edge) never meet.
constexpr float kClipParallel = 0.00001f;
// A source triangle lends its plane only when its normal leans at least this
// much on z.
constexpr float kClipMinNormalZ = 0.001f;

Vec2 ClipperSub(const Vec2& a, const Vec2& b) { return Vec2(a.x - b.x, a.y - b.y); }
Vec2 ClipperMad(const Vec2& a, const Vec2& d, float s) { return Vec2(a.x + d.x * s, a.y + d.y * s); }
float ClipperCross(const Vec2& e, const Vec2& w) { return e.x * w.y - e.y * w.x; }
float ClipperDistance(const Vec2& a, const Vec2& b) { return std::sqrt(ClipperSub(a, b).LengthSquared()); }

int64_t ClipperCellOf(float v) {
  const double c = std::floor(static_cast<double>(v) / static_cast<double>(kClipWeldTolerance));
  // Far-off or non-finite values share the outermost cells; they still
  // compare by position.
  return static_cast<int64_t>(std::isfinite(c) ? std::fmax(-4e18, std::fmin(4e18, c)) : 0);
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

void eTriangleClipper::CutBySegment(const Vec2& a, const Vec2& b) {
  Vec2 d = ClipperSub(b, a);
  if (d.LengthSquared() > GEOM_EPSILON) {
    d.SetLength(d, 1.0f);
  } else {
    d = Vec2::UnitX;
  }
  const Vec2 start = ClipperMad(a, d, kClipSegmentInset);
  const Vec2 end = ClipperMad(b, d, -kClipSegmentInset);
  const float length = ClipperDistance(end, start);
  // Only the triangles present before this cut are offered: the pieces wait
  // in the piece list.
  const size_t count = triangles_.size();
  for (size_t i = 0; i < count; ++i) {
    if (triangles_[i].id == -1) continue;
    if (SplitTriangle(start, end, d, length, triangles_[i])) triangles_[i].id = -1;
  }
  triangles_.insert(triangles_.end(), pieces_.begin(), pieces_.end());
  pieces_.clear();
}

bool eTriangleClipper::SplitTriangle(const Vec2& a, const Vec2& b, const Vec2& d, float length,
                                     const eTriangle& triangle) {
  const Vec2* p = triangle.corner;
  const Vec2 edges[3] = {ClipperSub(p[1], p[0]), ClipperSub(p[2], p[1]), ClipperSub(p[0], p[2])};

  // An end counts as outside when it lies strictly left of some edge: for a
  // clockwise triangle, outside it.
  auto outside = [&](const Vec2& x) {
    for (int i = 0; i < 3; ++i) {
      if (ClipperCross(edges[i], ClipperSub(x, p[i])) > 0.0f) return true;
    }
    return false;
  };
  const bool endInside = !(outside(a) && outside(b));

  bool hit[3] = {false, false, false};
  float s[3] = {0.0f, 0.0f, 0.0f};
  float t[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    const float denominator = ClipperCross(d, edges[i]);
    if (std::fabs(denominator) < kClipParallel) continue;
    const Vec2 w = ClipperSub(p[i], a);
    s[i] = ClipperCross(w, edges[i]) / denominator;
    t[i] = ClipperCross(w, d) / denominator;
    hit[i] = t[i] >= 0.0f && t[i] <= 1.0f;
  }
  if (!endInside) {
    for (int i = 0; i < 3; ++i) {
      if (hit[i] && (s[i] < 0.0f || s[i] > length)) return false;
    }
  }

  static constexpr int kPairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (const auto& pair : kPairs) {
    const int i = pair[0];
    const int j = pair[1];
    if (!hit[i] || !hit[j]) continue;
    const int k = 3 - i - j;
    const Vec2 x = ClipperMad(p[i], edges[i], t[i]);
    const Vec2 y = ClipperMad(p[j], edges[j], t[j]);
    auto piece = [&](const Vec2& c0, const Vec2& c1, const Vec2& c2) {
      eTriangle out;
      out.corner[0] = c0;
      out.corner[1] = c1;
      out.corner[2] = c2;
      out.id = triangle.id;
      pieces_.push_back(out);
    };
    const Vec2 pi = p[i];
    const Vec2 pj = p[j];
    const Vec2 pk = p[k];
    piece(x, pj, y);
    // The quadrilateral x, y, pk, pi is split along its shorter diagonal.
    if (ClipperDistance(pi, y) >= ClipperDistance(pk, x)) {
      piece(x, y, pk);
      piece(pi, x, pk);
    } else {
      piece(pi, x, y);
      piece(pi, y, pk);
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
  for (const eTriangle& triangle : triangles_) {
    if (triangle.id == -1) continue;
    const Vec2 centroid((triangle.corner[0].x + triangle.corner[1].x + triangle.corner[2].x) / 3.0f,
                        (triangle.corner[0].y + triangle.corner[1].y + triangle.corner[2].y) / 3.0f);
    Vec2 closest;
    Vec2 point;
    const float distance = ePolygon2::PointDistance(polygon, centroid, closest, point);
    if (side == KeepInside && !(distance <= 0.0f)) continue;
    if (side == KeepOutside && !(distance >= 0.0f)) continue;
    eOutputTriangle out;
    for (int c = 0; c < 3; ++c) out.index[c] = Weld(triangle.corner[c]);
    out.id = triangle.id;
    if (out.index[0] != out.index[1] && out.index[1] != out.index[2] && out.index[0] != out.index[2]) {
      outTriangles_.push_back(out);
    }
  }
  weldCells_.clear();
}

uint32_t eTriangleClipper::Weld(const Vec2& corner) {
  const eWeldCell cell{ClipperCellOf(corner.x), ClipperCellOf(corner.y)};
  uint32_t found = UINT32_MAX;
  for (int64_t dx = -1; dx <= 1; ++dx) {
    for (int64_t dy = -1; dy <= 1; ++dy) {
      const auto it = weldCells_.find({cell.x + dx, cell.y + dy});
      if (it == weldCells_.end()) continue;
      for (const uint32_t index : it->second) {
        const Vec2& v = outVertices_[index];
        if (index < found && std::fabs(v.x - corner.x) <= kClipWeldTolerance &&
            std::fabs(v.y - corner.y) <= kClipWeldTolerance) {
          found = index;
        }
      }
    }
  }
  if (found != UINT32_MAX) return found;
  const auto index = static_cast<uint32_t>(outVertices_.size());
  outVertices_.push_back(corner);
  weldCells_[cell].push_back(index);
  return index;
}

void eTriangleClipper::Clear() {
  triangles_.clear();
  outVertices_.clear();
  outTriangles_.clear();
  pieces_.clear();
  weldCells_.clear();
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
