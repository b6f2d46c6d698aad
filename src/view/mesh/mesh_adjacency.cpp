// Triangle adjacency. Corner positions are welded into ids first: a hash
// grid of cells as large as the tolerance (0.00001), where a position looks
// through its own and the 26 neighbouring cells for an earlier position
// within the tolerance on every axis and takes the id of the first one
// inserted. Edges are then keyed by their two ids, so points that differ by
// less than the tolerance pair whatever order they come in, and no ordered
// map with a tolerance (which is no strict order) is needed.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "view/mesh/multi_mesh.h"

namespace {

constexpr float kWeldTolerance = 0.00001f;

struct eCell {
  int64_t x, y, z;
  bool operator==(const eCell&) const = default;
};

struct eCellHash {
  size_t operator()(const eCell& c) const {
    return static_cast<size_t>(static_cast<uint64_t>(c.x) * 73856093u ^ static_cast<uint64_t>(c.y) * 19349663u ^
                               static_cast<uint64_t>(c.z) * 83492791u);
  }
};

class ePositionWelder {
 public:
  uint32_t Weld(const Vec3& p) {
    const eCell cell = CellOf(p);
    uint32_t found = UINT32_MAX;
    for (int64_t dx = -1; dx <= 1; ++dx) {
      for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const auto it = cells_.find({cell.x + dx, cell.y + dy, cell.z + dz});
          if (it == cells_.end()) continue;
          for (const uint32_t id : it->second) {
            if (id < found && Near(positions_[id], p)) found = id;
          }
        }
      }
    }
    if (found != UINT32_MAX) return found;
    const auto id = static_cast<uint32_t>(positions_.size());
    positions_.push_back(p);
    cells_[cell].push_back(id);
    return id;
  }

 private:
  static eCell CellOf(const Vec3& p) {
    auto axis = [](float v) {
      const double c = std::floor(static_cast<double>(v) / kWeldTolerance);
      // Far-off or non-finite values share the outermost cells; they still
      // compare by position.
      return static_cast<int64_t>(std::isfinite(c) ? std::fmax(-4e18, std::fmin(4e18, c)) : 0);
    };
    return {axis(p.x), axis(p.y), axis(p.z)};
  }
  static bool Near(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) <= kWeldTolerance && std::fabs(a.y - b.y) <= kWeldTolerance &&
           std::fabs(a.z - b.z) <= kWeldTolerance;
  }

  std::vector<Vec3> positions_;
  std::unordered_map<eCell, std::vector<uint32_t>, eCellHash> cells_;
};

// At most two triangles per edge; a third and later are not recorded.
struct eEdgeTriangles {
  std::array<uint32_t, 2> triangles{};
  int count = 0;
};

uint64_t EdgeKey(uint32_t a, uint32_t b) {
  const uint32_t low = a < b ? a : b;
  const uint32_t high = a < b ? b : a;
  return (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace

eMultiMesh::eAdjacency& eMultiMesh::GetAdjacency() {
  if (adjacency) return *adjacency;
  adjacency = tRef<eAdjacency>(new eAdjacency(), kAdoptRef);

  std::vector<uint16_t> indices;
  ReadIndexList(indices);
  // The welded id of every vertex, from the positions at the start of each
  // vertex (every format here begins with its position).
  std::vector<uint32_t> ids(static_cast<size_t>(std::max(vertexCount, 0)), UINT32_MAX);
  if (const auto* vertices = static_cast<const uint8_t*>(
          GetVertexBuffer() && vertexCount > 0 && stride >= 12 ? LockVertices(LockRead, 0, 0) : nullptr)) {
    ePositionWelder welder;
    for (size_t v = 0; v < ids.size(); ++v) {
      float xyz[3];
      std::memcpy(xyz, vertices + v * static_cast<size_t>(stride), sizeof xyz);
      ids[v] = welder.Weld(Vec3(xyz[0], xyz[1], xyz[2]));
    }
    UnlockVertices();
  }
  // The id of corner c of triangle t, UINT32_MAX when it has none.
  auto corner = [&](size_t t, size_t c) -> uint32_t {
    const size_t i = 3 * t + c;
    if (i >= indices.size() || indices[i] >= ids.size()) return UINT32_MAX;
    return ids[indices[i]];
  };

  std::unordered_map<uint64_t, eEdgeTriangles> edges;
  size_t n = 0;
  // Only triangles the index list holds exist: a mesh without indices (a
  // body written back) has none, whatever its sub-meshes claim.
  const size_t listed = indices.size() / 3;
  for (const eSubMesh& sub : subMeshes) {
    const eSMInfo& info = *sub.info;
    n += info.triangleCount;
    const size_t first = std::min<size_t>(info.firstTriangle, listed);
    const size_t end = std::min<size_t>(first + info.triangleCount, listed);
    for (size_t t = first; t < end; ++t) {
      for (size_t e = 0; e < 3; ++e) {
        const uint32_t a = corner(t, e);
        const uint32_t b = corner(t, (e + 1) % 3);
        if (a == UINT32_MAX || b == UINT32_MAX) continue;
        eEdgeTriangles& list = edges[EdgeKey(a, b)];
        if (list.count < 2) list.triangles[static_cast<size_t>(list.count++)] = static_cast<uint32_t>(t);
      }
    }
  }

  n = std::min(n, listed);
  eAdjacency& table = *adjacency;
  table.triangleCount = static_cast<int32_t>(n);
  table.neighbours.assign(3 * n, eAdjacency::None);
  for (size_t t = 0; t < n; ++t) {
    for (size_t e = 0; e < 3; ++e) {
      const uint32_t a = corner(t, e);
      const uint32_t b = corner(t, (e + 1) % 3);
      if (a == UINT32_MAX || b == UINT32_MAX) continue;
      const auto found = edges.find(EdgeKey(a, b));
      if (found == edges.end()) continue;
      const eEdgeTriangles& list = found->second;
      bool paired = false;
      // The neighbour runs the edge the other way; the later one wins.
      for (int k = list.count - 1; k >= 0 && !paired; --k) {
        const uint32_t m = list.triangles[static_cast<size_t>(k)];
        if (m == t || m >= eAdjacency::None) continue;
        for (size_t j = 0; j < 3 && !paired; ++j) {
          if (corner(m, j) == b && corner(m, (j + 1) % 3) == a) {
            table.neighbours[3 * t + e] = static_cast<uint16_t>(m);
            paired = true;
          }
        }
      }
    }
  }
  return table;
}
