// Terrain cuts: the clipper carves a polygonal hole into the big mesh. The
// faces around the polygon go in as triangles numbered by face; after Clip
// (keeping what lies outside) each kept piece is written back as a new face
// in place of the face it came from. Pieces of a face that was not cut at
// all are left out and the face stays as it is.
//
// The clipper cuts a triangle along the whole line of a polygon edge that
// ends inside it only when the triangle runs clockwise in x-y: a
// counter-clockwise face goes in reversed, and its pieces are turned back
// when they are written, so every face keeps its winding.
//
// A cut leaves new vertices on sides that other faces share: a neighbour the
// cut line stopped short of, a piece of the same face cut by a later edge, a
// face the clipper never loaded. Every face around the cut with a new vertex
// inside one of its sides is split there (towards its opposite corner, again
// until no side holds one), so the terrain stays closed: no side of one face
// runs past a corner of the next.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "geometry/csg_plane3.h"
#include "geometry/polygon2.h"
#include "geometry/triangle_interpolator.h"
#include "math/math_constants.h"
#include "view/big_mesh/big_mesh.h"
#include "view/decal/triangle_clipper.h"

namespace {

// A piece's corner is its face's vertex when this close in x and in y.
constexpr float kTerrainCutSameVertex = 0.00001f;
// The reach around the polygon's first point within which faces are loaded
// is at least this.
constexpr float kTerrainCutMinReach = 200.0f;
// A face lends its plane to new vertices only when its normal leans at
// least this much on z.
constexpr float kTerrainCutMinNormalZ = 0.001f;
// A new vertex lies inside a face's side when it is this close to the side's
// line (plus a few steps of a float at the side's magnitude) and at least as
// far from both its ends.
constexpr double kTerrainCutOnSide = 0.001;
constexpr double kTerrainCutOnSideRounding = 1e-6;
// A face is split at most this often: a bound, never reached by a sound cut,
// against a loop on a damaged mesh.
constexpr int kTerrainCutMaxSplits = 4096;

constexpr eVideoMesh::eLock::eComponent kTerrainCutTextureSets[] = {
    eVideoMesh::eLock::TexCoord0, eVideoMesh::eLock::TexCoord1, eVideoMesh::eLock::TexCoord2};

float TerrainCutReadFloat(const uint8_t* at) {
  float value;
  std::memcpy(&value, at, 4);
  return value;
}

void TerrainCutWriteFloat(uint8_t* at, float value) { std::memcpy(at, &value, 4); }

// The grid needs a word per face before faces are found by cell or added.
void TerrainCutEnsureGrid(eBigMesh& mesh) {
  if (mesh.grid.faceWords.size() == mesh.GetFaceCount()) return;
  mesh.grid.Clear();
  mesh.BuildGrid();
}

void TerrainCutExtend(Box2& box, float x, float y) {
  box.min = Vec2(std::min(box.min.x, x), std::min(box.min.y, y));
  box.max = Vec2(std::max(box.max.x, x), std::max(box.max.y, y));
}

// Whether a face runs counter-clockwise in x-y (and so goes into the
// clipper reversed).
bool TerrainCutCounterClockwise(const Vec3 (&corner)[3]) {
  return (corner[1].x - corner[0].x) * (corner[2].y - corner[0].y) -
             (corner[1].y - corner[0].y) * (corner[2].x - corner[0].x) >
         0.0f;
}

// Where x lies inside the side p..q: its place along the side (0 at p, 1 at
// q), or a negative value when it does not.
double TerrainCutOnSide(const Vec2& p, const Vec2& q, const Vec2& x) {
  const double dx = double{q.x} - p.x;
  const double dy = double{q.y} - p.y;
  const double length = std::hypot(dx, dy);
  if (length == 0.0) return -1.0;
  const double wx = double{x.x} - p.x;
  const double wy = double{x.y} - p.y;
  const double scale = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(q.x), std::fabs(q.y)});
  const double tolerance = kTerrainCutOnSide + kTerrainCutOnSideRounding * scale;
  if (std::fabs(dx * wy - dy * wx) / length > tolerance) return -1.0;
  const double along = (dx * wx + dy * wy) / length;
  if (along <= tolerance || along >= length - tolerance) return -1.0;
  return along / length;
}

}  // namespace

void eTriangleClipper::CollectBigMeshFaces(eBigMesh& mesh, std::vector<uint32_t>& faces, const ePolygon2& polygon) {
  if (polygon.Count() == 0) return;
  TerrainCutEnsureGrid(mesh);
  const Vec2 first = polygon.Vertex(0);
  Box2 area(first, first);
  float reach = 0.0f;
  for (int i = 0; i < polygon.Count(); ++i) {
    const Vec2& p = polygon.Vertex(i);
    TerrainCutExtend(area, p.x, p.y);
    reach = std::max(reach, std::sqrt((p.x - first.x) * (p.x - first.x) + (p.y - first.y) * (p.y - first.y)));
  }
  reach = std::max(reach, kTerrainCutMinReach);
  const float reachSquared = reach * reach;

  eBigMesh::eFaceMask mask;
  mask.AddCells(eBigMesh::eCellRange(mesh, area));
  Vec3 corner[3];
  for (int face = mask.bits.FindNext(-1); face >= 0; face = mask.bits.FindNext(face)) {
    mesh.GetTriangle(static_cast<uint32_t>(face), corner);
    const bool near = std::any_of(std::begin(corner), std::end(corner), [&](const Vec3& p) {
      return (p.x - first.x) * (p.x - first.x) + (p.y - first.y) * (p.y - first.y) <= reachSquared;
    });
    if (!near) continue;
    if (TerrainCutCounterClockwise(corner)) {
      AddTriangle(corner[0], corner[2], corner[1], face);
    } else {
      AddTriangle(corner[0], corner[1], corner[2], face);
    }
    const Vec2 centroid((corner[0].x + corner[1].x + corner[2].x) / 3.0f,
                        (corner[0].y + corner[1].y + corner[2].y) / 3.0f);
    Vec2 closest;
    Vec2 point;
    if (ePolygon2::PointDistance(polygon, centroid, closest, point) < 0.0f)
      faces.push_back(static_cast<uint32_t>(face));
  }
}

void eTriangleClipper::ApplyToBigMesh(eBigMesh& mesh, const std::vector<uint32_t>& faces) const {
  // The output's vertex numbers are written nowhere narrower than 32 bits
  // here, but the cut stays within the clipper's own limits.
  if (!OutputFits()) return;
  TerrainCutEnsureGrid(mesh);
  const uint32_t faceCount = mesh.GetFaceCount();
  auto liveFace = [&](int32_t id) {
    return id >= 0 && static_cast<uint32_t>(id) < faceCount &&
           !(mesh.grid.faceWords[static_cast<size_t>(id)] & eBigMesh::FaceRemoved);
  };

  // Which corners of each piece are its face's vertices (-1: a new corner).
  std::vector<int64_t> cornerVertex(3 * outTriangles_.size(), -1);
  std::map<uint32_t, std::set<uint32_t>> removals;  // by sub-mesh
  std::vector<uint8_t> written(outTriangles_.size(), 0);
  for (size_t t = 0; t < outTriangles_.size(); ++t) {
    const eOutputTriangle& piece = outTriangles_[t];
    if (!liveFace(piece.id)) continue;
    const auto face = static_cast<uint32_t>(piece.id);
    bool anyNew = false;
    for (size_t c = 0; c < 3; ++c) {
      const Vec2& corner = outVertices_[piece.index[c]];
      for (size_t k = 0; k < 3; ++k) {
        const uint32_t vertex = mesh.indexList[3 * size_t{face} + k];
        const Vec3 p = mesh.GetPosition(vertex);
        if (std::fabs(p.x - corner.x) <= kTerrainCutSameVertex && std::fabs(p.y - corner.y) <= kTerrainCutSameVertex) {
          cornerVertex[3 * t + c] = vertex;
          break;
        }
      }
      anyNew = anyNew || cornerVertex[3 * t + c] < 0;
    }
    if (anyNew) removals[mesh.grid.faceWords[face] & eBigMesh::FaceSubMesh].insert(face);
  }
  // A piece whose corners are all its face's goes in too when that face
  // goes: otherwise the face's other pieces would leave a hole where it was.
  for (size_t t = 0; t < outTriangles_.size(); ++t) {
    const int32_t id = outTriangles_[t].id;
    if (!liveFace(id)) continue;
    const uint32_t subMesh = mesh.grid.faceWords[static_cast<size_t>(id)] & eBigMesh::FaceSubMesh;
    const auto found = removals.find(subMesh);
    written[t] = found != removals.end() && found->second.count(static_cast<uint32_t>(id)) ? 1 : 0;
  }

  // New vertices, shared per sub-mesh by output vertex; each remembers the
  // first face that made it.
  struct eNewVertex {
    uint32_t face;
    uint32_t output;
  };
  std::vector<eNewVertex> created;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> createdOf;
  const auto firstNew = static_cast<uint32_t>(mesh.vertexCount);
  auto newVertex = [&](uint32_t subMesh, uint32_t output, uint32_t face) {
    const auto [at, added] = createdOf.try_emplace({subMesh, output}, firstNew + static_cast<uint32_t>(created.size()));
    if (added) created.push_back({face, output});
    return at->second;
  };
  // The faces to write by sub-mesh: their vertex numbers, and the face each
  // replaces.
  struct eNewFace {
    uint32_t vertex[3];
    uint32_t face;
  };
  std::map<uint32_t, std::vector<eNewFace>> pieceLists;
  Vec3 corners[3];
  for (size_t t = 0; t < outTriangles_.size(); ++t) {
    if (!written[t]) continue;
    const eOutputTriangle& piece = outTriangles_[t];
    const auto face = static_cast<uint32_t>(piece.id);
    const uint32_t subMesh = mesh.grid.faceWords[face] & eBigMesh::FaceSubMesh;
    // The pieces of a face that went in reversed are turned back.
    mesh.GetTriangle(face, corners);
    const bool turned = TerrainCutCounterClockwise(corners);
    eNewFace out{{0, 0, 0}, face};
    for (size_t c = 0; c < 3; ++c) {
      const size_t from = turned && c > 0 ? 3 - c : c;
      const int64_t vertex = cornerVertex[3 * t + from];
      out.vertex[c] = vertex >= 0 ? static_cast<uint32_t>(vertex) : newVertex(subMesh, piece.index[from], face);
    }
    pieceLists[subMesh].push_back(out);
  }

  // Closing the cut: the new vertices' points, and every face around them
  // that holds one inside a side split there.
  std::vector<uint32_t> rim;
  for (const eNewVertex& vertex : created) rim.push_back(vertex.output);
  std::sort(rim.begin(), rim.end());
  rim.erase(std::unique(rim.begin(), rim.end()), rim.end());
  auto position = [&](uint32_t vertex) {
    if (vertex >= firstNew) return outVertices_[created[vertex - firstNew].output];
    const Vec3 p = mesh.GetPosition(vertex);
    return Vec2(p.x, p.y);
  };
  // Splits the face at the new vertices inside its sides, into `out`; false
  // when none lies there (and nothing is added).
  auto close = [&](const eNewFace& whole, uint32_t subMesh, std::vector<eNewFace>& out) {
    std::vector<eNewFace> open = {whole};
    int splits = 0;
    while (!open.empty()) {
      const eNewFace f = open.back();
      open.pop_back();
      int side = -1;
      uint32_t at = 0;
      double first = 2.0;
      for (int k = 0; k < 3 && side < 0 && splits < kTerrainCutMaxSplits; ++k) {
        const Vec2 p = position(f.vertex[k]);
        const Vec2 q = position(f.vertex[(k + 1) % 3]);
        for (const uint32_t output : rim) {
          const double along = TerrainCutOnSide(p, q, outVertices_[output]);
          if (along >= 0.0 && along < first) {
            side = k;
            at = output;
            first = along;
          }
        }
      }
      if (side < 0) {
        out.push_back(f);
        continue;
      }
      ++splits;
      // Towards the opposite corner: both halves keep the face's winding.
      const uint32_t middle = newVertex(subMesh, at, f.face);
      const uint32_t a = f.vertex[side];
      const uint32_t b = f.vertex[(side + 1) % 3];
      const uint32_t c = f.vertex[(side + 2) % 3];
      open.push_back({{middle, b, c}, f.face});
      open.push_back({{a, middle, c}, f.face});
    }
    return splits > 0;
  };
  if (!rim.empty()) {
    for (auto& [subMesh, list] : pieceLists) {
      std::vector<eNewFace> closed;
      for (const eNewFace& piece : list) close(piece, subMesh, closed);
      list.swap(closed);
    }
    // The faces that stay, near the new vertices.
    Box2 around(outVertices_[rim[0]], outVertices_[rim[0]]);
    for (const uint32_t output : rim) TerrainCutExtend(around, outVertices_[output].x, outVertices_[output].y);
    std::set<uint32_t> going(faces.begin(), faces.end());
    for (const auto& [subMesh, list] : removals) going.insert(list.begin(), list.end());
    eBigMesh::eFaceMask near;
    near.AddCells(eBigMesh::eCellRange(mesh, around));
    std::vector<eNewFace> split;
    for (int face = near.bits.FindNext(-1); face >= 0; face = near.bits.FindNext(face)) {
      const auto f = static_cast<uint32_t>(face);
      if (!liveFace(face) || going.count(f)) continue;
      const uint32_t subMesh = mesh.grid.faceWords[f] & eBigMesh::FaceSubMesh;
      const eNewFace whole{
          {mesh.indexList[3 * size_t{f}], mesh.indexList[3 * size_t{f} + 1], mesh.indexList[3 * size_t{f} + 2]}, f};
      split.clear();
      if (!close(whole, subMesh, split)) continue;
      removals[subMesh].insert(f);
      std::vector<eNewFace>& list = pieceLists[subMesh];
      list.insert(list.end(), split.begin(), split.end());
    }
  }

  if (!created.empty()) {
    mesh.AddVertices(static_cast<int32_t>(created.size()));
    eVideoMesh::eLock lock;
    lock.Init(mesh, 0);
    using eLock = eVideoMesh::eLock;
    for (size_t n = 0; n < created.size(); ++n) {
      const eVideoMesh::eVertexRef vertex = lock.GetVertex(static_cast<int32_t>(firstNew + n));
      const Vec2& at = outVertices_[created[n].output];
      eVideoMesh::eVertexRef from[3] = {{nullptr, lock}, {nullptr, lock}, {nullptr, lock}};
      Vec3 c[3];
      for (size_t k = 0; k < 3; ++k) {
        const uint32_t source = mesh.indexList[3 * size_t{created[n].face} + k];
        from[k] = lock.GetVertex(static_cast<int32_t>(source));
        c[k] = mesh.GetPosition(source);
      }
      // Components the cut does not interpolate come from the face's first
      // vertex.
      std::memcpy(vertex.GetAddress(), from[0].GetAddress(), static_cast<size_t>(lock.GetStride()));
      TriangleInterpolator interpolator;
      interpolator.Init(c[2], c[1], c[0]);
      const bool usable = interpolator.IsValid() && std::fabs(interpolator.Plane().normal.z) >= kTerrainCutMinNormalZ;
      uint8_t* position = vertex.GetElement(eLock::Position);
      if (!usable) {
        // A face standing on edge has no height over the corner: it keeps
        // its first vertex's.
        TerrainCutWriteFloat(position, at.x);
        TerrainCutWriteFloat(position + 4, at.y);
        continue;
      }
      interpolator.SetPoint2(at);
      const float height = eCSGPlane3::RayDistance(Vec3(at.x, at.y, 0.0f), Vec3::UnitZ, interpolator.Plane());
      TerrainCutWriteFloat(position, at.x);
      TerrainCutWriteFloat(position + 4, at.y);
      TerrainCutWriteFloat(position + 8, height);
      if (uint8_t* normal = vertex.GetElement(eLock::Normal)) {
        const Vec3 n = CrossProduct(Vec3(c[1].x - c[2].x, c[1].y - c[2].y, c[1].z - c[2].z),
                                    Vec3(c[0].x - c[2].x, c[0].y - c[2].y, c[0].z - c[2].z));
        const float lengthSquared = n.LengthSquared();
        const Vec3 unit =
            lengthSquared > GEOM_EPSILON_SQ
                ? Vec3(n.x / std::sqrt(lengthSquared), n.y / std::sqrt(lengthSquared), n.z / std::sqrt(lengthSquared))
                : Vec3::UnitZ;
        TerrainCutWriteFloat(normal, unit.x);
        TerrainCutWriteFloat(normal + 4, unit.y);
        TerrainCutWriteFloat(normal + 8, unit.z);
      }
      if (uint8_t* colour = vertex.GetElement(eLock::Diffuse)) {
        uint32_t words[3];
        for (size_t k = 0; k < 3; ++k) std::memcpy(&words[k], from[k].GetElement(eLock::Diffuse), 4);
        uint32_t word = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          auto byte = [&](size_t k) { return static_cast<float>((words[k] >> shift) & 0xFF); };
          const float value = interpolator.Evaluate(Vec3(byte(2), byte(1), byte(0)));
          const float bounded = std::isnan(value) ? 0.0f : std::clamp(std::trunc(value), 0.0f, 255.0f);
          word |= static_cast<uint32_t>(bounded) << shift;
        }
        std::memcpy(colour, &word, 4);
      }
      for (const eLock::eComponent set : kTerrainCutTextureSets) {
        uint8_t* uv = vertex.GetElement(set);
        if (!uv) continue;
        for (int half = 0; half < 2; ++half) {
          const float value = interpolator.Evaluate(Vec3(TerrainCutReadFloat(from[2].GetElement(set) + 4 * half),
                                                         TerrainCutReadFloat(from[1].GetElement(set) + 4 * half),
                                                         TerrainCutReadFloat(from[0].GetElement(set) + 4 * half)));
          TerrainCutWriteFloat(uv + 4 * half, value);
        }
      }
    }
    lock.Release();
  }

  // The pieces, sub-mesh by sub-mesh, after the old end of the index list;
  // the grid first covers them all (a piece's centroid may lie in a cell
  // its face's did not).
  size_t pieceCount = 0;
  Box2 touched(Vec2(1e38f, 1e38f), Vec2(-1e38f, -1e38f));
  for (const auto& [subMesh, list] : pieceLists) {
    pieceCount += list.size();
    for (const eNewFace& piece : list) {
      for (const uint32_t vertex : piece.vertex) {
        const Vec3 p = mesh.GetPosition(vertex);
        TerrainCutExtend(touched, p.x, p.y);
        mesh.bounds.Extend(p);
      }
    }
  }
  if (pieceCount > 0) mesh.grid.Cover(touched);
  const size_t firstIndex = mesh.indexList.size();
  mesh.AddIndices(static_cast<int32_t>(3 * pieceCount));
  size_t next = firstIndex;
  Vec3 triangle[3];
  for (const auto& [subMesh, list] : pieceLists) {
    for (const eNewFace& piece : list) {
      for (size_t c = 0; c < 3; ++c) {
        mesh.indexList[next++] = piece.vertex[c];
        triangle[c] = mesh.GetPosition(piece.vertex[c]);
      }
      mesh.grid.AppendFace(triangle, subMesh);
    }
  }

  for (const uint32_t face : faces) {
    if (liveFace(static_cast<int32_t>(face))) removals[mesh.grid.faceWords[face] & eBigMesh::FaceSubMesh].insert(face);
  }
  int32_t removed = 0;
  for (const auto& [subMesh, list] : removals) {
    for (const uint32_t face : list) {
      mesh.GetTriangle(face, triangle);
      for (const Vec3& p : triangle) TerrainCutExtend(touched, p.x, p.y);
      mesh.grid.RemoveFace(triangle, face);
      ++removed;
    }
  }

  if (pieceCount > 0 || removed > 0) mesh.UpdateCellBoxes(&touched);
  mesh.changes.addedFaces += static_cast<int32_t>(pieceCount);
  mesh.changes.removedFaces += removed;
  mesh.changes.refresh = true;
}
