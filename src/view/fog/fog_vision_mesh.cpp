#include "view/fog/fog_vision_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "geometry/bounding_area.h"
#include "platform/d3d9/enumerations.h"
#include "render/material/material.h"
#include "view/services.h"

namespace Render::Fog {

namespace {

struct eVisionCacheEntry {
  tRef<ePolyMesh> mesh;
  // The version the mesh was last laid on the ground for; -1, which no
  // 16-bit counter equals, until it has been laid once.
  int32_t version = -1;
};

// The pointer as a number, so that keys of unrelated objects compare.
using eVisionKey = std::pair<uint32_t, uintptr_t>;

// Never destroyed: nothing of the renderer runs after exit has torn down
// the device and the material kinds, and the meshes stay reachable.
std::map<eVisionKey, eVisionCacheEntry>& VisionCache() {
  static auto* cache = new std::map<eVisionKey, eVisionCacheEntry>;
  return *cache;
}

// The build's lists, reused from one build to the next.
eVisionBuild& VisionScratch() {
  static auto* build = new eVisionBuild;
  return *build;
}

// Lays the entry's mesh on the ground when the sector's version moved on.
tRef<ePolyMesh> DrapeWhenChanged(eVisionCacheEntry& entry, const uint16_t* version, const Mat34& matrix) {
  const int32_t current = version ? *version : 0;
  if (entry.version != current) {
    entry.version = current;
    DrapeMesh(*entry.mesh, matrix);
  }
  return entry.mesh;
}

// The spacing at which every edge of the area fits one mesh: 40, doubled
// while the edges' vertices together would pass the limit.
double FitAreaSpacing(const eBoundingPolygon2& area) {
  double spacing = kVisionSpacing;
  for (;;) {
    int64_t total = 0;
    for (const ePolygon2::Edge& edge : area.outline.Edges()) {
      total += CountEdgeRingVertices(area.outline.centre, edge.start, edge.end, spacing, kMaxVisionVertices);
      if (total > kMaxVisionVertices) break;
    }
    // Each edge then gets what room is left, however little.
    if (total <= kMaxVisionVertices || std::isinf(spacing)) return spacing;
    spacing *= 2.0;
  }
}

}  // namespace

tRef<ePolyMesh> GetSectorMesh(uint32_t keyNumber, const void* keyPointer, const uint16_t* version, const Mat34& matrix,
                              float radius, float angle, float exponent) {
  auto [at, added] = VisionCache().try_emplace(eVisionKey(keyNumber, reinterpret_cast<uintptr_t>(keyPointer)));
  if (added) {
    eVisionBuild& build = VisionScratch();
    BuildRings(build, radius, angle, exponent);
    StitchRings(build, 0);
    at->second.mesh = CreateSectorMesh(build);
    build.Clear();
  }
  return DrapeWhenChanged(at->second, version, matrix);
}

tRef<ePolyMesh> GetAreaMesh(uint32_t keyNumber, const void* keyPointer, const uint16_t* version, const Mat34& matrix,
                            const eBoundingPolygon2& area) {
  auto [at, added] = VisionCache().try_emplace(eVisionKey(keyNumber, reinterpret_cast<uintptr_t>(keyPointer)));
  if (added) {
    eVisionBuild& build = VisionScratch();
    const double spacing = FitAreaSpacing(area);
    for (const ePolygon2::Edge& edge : area.outline.Edges()) {
      const auto base = static_cast<int32_t>(build.vertices.size());
      BuildEdgeRings(build, area.outline.centre, edge.start, edge.end, spacing);
      StitchRings(build, base);
      build.rings.clear();
    }
    at->second.mesh = CreateSectorMesh(build);
    build.Clear();
  }
  return DrapeWhenChanged(at->second, version, matrix);
}

void ClearMeshCache() { VisionCache().clear(); }

size_t GetMeshCacheSize() { return VisionCache().size(); }

tRef<ePolyMesh> CreateSectorMesh(const eVisionBuild& build) {
  tRef<ePolyMesh> mesh(new ePolyMesh(), kAdoptRef);
  const auto vertexCount = static_cast<int32_t>(build.vertices.size());
  const auto indexCount = static_cast<int32_t>(build.indices.size());
  mesh->Create(D3D9::FVF_XYZ, vertexCount, indexCount);
  // Positions only: no colour for the shader key, no normals to fill in,
  // and no mesh group, whose pooled copy would miss the draping.
  mesh->meshFlags = (mesh->meshFlags | eMultiMesh::FlagPrepared | eMultiMesh::FlagNoColour) &
                    ~static_cast<uint32_t>(eMultiMesh::FlagGrouped);

  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  sub.info->format = D3D9::FVF_XYZ;
  sub.info->firstTriangle = 0;
  sub.info->triangleCount = static_cast<uint32_t>(indexCount / 3);
  sub.info->flags = eMultiMesh::SubNoCullBit;
  sub.material = Render::eMaterial::Create("vertex_color");
  mesh->subMeshes.push_back(std::move(sub));

  if (!build.vertices.empty()) {
    mesh->bounds = Box3(build.vertices.front(), build.vertices.front());
    for (const Vec3& v : build.vertices) mesh->bounds.Extend(v);
  }
  static_assert(sizeof(Vec3) == 12, "vertices are copied as three floats");
  if (vertexCount > 0) {
    if (void* vertices = mesh->LockVertices(eVideoMesh::LockWrite, 0, 0)) {
      std::memcpy(vertices, build.vertices.data(), build.vertices.size() * sizeof(Vec3));
      mesh->UnlockVertices();
    }
  }
  if (indexCount > 0) {
    if (void* indices = mesh->LockIndices(eVideoMesh::LockWrite, 0, 0)) {
      std::memcpy(indices, build.indices.data(), build.indices.size() * sizeof(uint16_t));
      mesh->UnlockIndices();
    }
  }
  return mesh;
}

void DrapeMesh(ePolyMesh& mesh, const Mat34& matrix) {
  eVideoMesh::eLock lock;
  lock.Init(mesh, 0);
  bool first = true;
  for (int32_t i = 0; i < lock.GetVertexCount(); ++i) {
    const eVideoMesh::eVertexRef vertex = lock.GetVertex(i);
    uint8_t* position = vertex.GetElement(eVideoMesh::eLock::Position);
    if (!position) break;
    Vec3 local;
    std::memcpy(&local, position, sizeof local);
    Vec3 world;
    TransformPoint(world, local, matrix);
    const float height = View::SceneCalls().getCellHeight(world.x, world.y);
    const Vec3 ground = View::SceneCalls().clampToWater(Vec3(world.x, world.y, height));
    const float z = ground.z + kVisionLift;
    std::memcpy(position + 8, &z, sizeof z);
    mesh.bounds.min.z = first ? z : std::min(mesh.bounds.min.z, z);
    mesh.bounds.max.z = first ? z : std::max(mesh.bounds.max.z, z);
    first = false;
  }
  lock.Release();
}

}  // namespace Render::Fog
