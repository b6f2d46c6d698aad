/*
 * Stamps decals onto the meshes hanging on one bone and keeps all the pieces in a single decal
 * mesh, drawn in one submission. A cast takes each mesh into decal space, clips the facing
 * triangles around the decal's centre to the picture's outline, gathers the pieces in a shared
 * scratch and appends them as one record. Records lie in the mesh's buffers in casting order and
 * without gaps, and compaction and appending both depend on that. Removing a decal only zeroes its
 * record's key; the space is won back by the next draw, or by a cast that would pass the buffer
 * limits, which also drops the oldest decals.
 */
#include "view/decal/mesh_decal_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "geometry/polygon2.h"
#include "render/sprite/sprite.h"
#include "view/decal/triangle_clipper.h"
#include "view/services.h"

namespace {

// A triangle takes the decal only when its normal's z in decal space is
// above this.
Core::eConsoleVariable r_meshDecalNormalThreshold("r_meshDecalNormalThreshold", 0.0001f);
// Decal vertices fade out as their normal's z in decal space drops towards
// this; 0 or less turns fading off.
Core::eConsoleVariable r_meshDecalFadeThreshold("r_meshDecalFadeThreshold", 0.01f);

// The one scratch and clipper every cast reuses.
eMeshDecalView::eScratch& MeshDecalScratch() {
  // Shared by all views and kept between casts so that its buffers stay allocated. Only one cast
  // may run at a time, and each must reset it first.
  static eMeshDecalView::eScratch scratch;
  return scratch;
}

eTriangleClipper& MeshDecalClipper() {
  static eTriangleClipper clipper;
  return clipper;
}

Vec3 MeshDecalNormalised(const Vec3& v) {
  const float lengthSquared = v.LengthSquared();
  // Written as a negated test so that a NaN length also ends up as the zero vector.
  if (!(lengthSquared > 0.0f)) return Vec3::Zero;
  const float scale = 1.0f / std::sqrt(lengthSquared);
  return Vec3(v.x * scale, v.y * scale, v.z * scale);
}

// The unit normal of the triangle a, b, c (zero when it has none).
Vec3 MeshDecalFaceNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
  // The edges are normalised before the cross product, so its length depends on the angle between
  // them and not on the triangle's size. Collinear or coinciding corners give zero, which the
  // facing test rejects at its default threshold.
  return MeshDecalNormalised(
      CrossProduct(MeshDecalNormalised(Difference(b, a)), MeshDecalNormalised(Difference(c, a))));
}

}  // namespace

eMeshDecalView::eMeshDecalView() = default;

eMeshDecalView::eMeshDecalView(tRef<Render::eMaterial> material, int32_t order) : order_(order) {
  SetMesh(tRef<eMultiMesh>(new eMeshDecalMesh(std::move(material)), kAdoptRef));
}

tRef<eResource> eMeshDecalView::New() const { return tRef<eResource>(new eMeshDecalView(), kAdoptRef); }

eResource* eMeshDecalView::CopyFrom(const eResource& source, uint32_t flags) {
  ePolyView::CopyFrom(source, flags);
  const auto* view = dynamic_cast<const eMeshDecalView*>(&source);
  if (!view) return this;
  // The records are ranges in the decal mesh's buffers, so they are only meaningful together with
  // a mesh holding the same contents.
  records_ = view->records_;
  extra_ = view->extra_;
  // Without its order value a copied pool would no longer find the view.
  order_ = view->order_;
  // Copied records may include removed ones with key 0; the flag makes the copy's next draw clear
  // them out.
  compactionPending_ = view->compactionPending_;
  return this;
}

Render::eMaterial* eMeshDecalView::GetMaterial() const {
  const eMultiMesh* mesh = GetMesh();
  return mesh && !mesh->subMeshes.empty() ? mesh->subMeshes[0].material.Get() : nullptr;
}

void eMeshDecalView::Draw(Render::eContext& context, const Mat34& world) {
  // Compaction comes first because it may leave no records at all. Removals are put off until
  // here, so many of them between two draws cost one pass over the buffers.
  if (compactionPending_) Compact();
  eMeshDecalMesh* mesh = GetDecalMesh();
  if (records_.empty() || !mesh) return;
  mesh->Submit(context, world, false, DecalLayer, 0);
}

void eMeshDecalView::Remove(uint32_t key) {
  if (key == 0) return;  // no decal has it; removed ones carry it
  // Only the first record with the key, the oldest, is removed. Its triangles stay in the buffers
  // until Compact runs.
  for (eRecord& record : records_) {
    if (record.key == key) {
      record.key = 0;
      compactionPending_ = true;
      return;
    }
  }
}

// Returns the key when the decal was stored and 0 when nothing was. The key should not be 0
// itself, since that marks a record as removed and the next compaction would discard it.
uint32_t eMeshDecalView::Cast(uint32_t key, eSprite& sprite, const Mat34& decal) {
  eScratch& scratch = MeshDecalScratch();
  scratch.Reset();
  eBone* bone = GetOwner();
  Mat34 decalInverse;
  if (!InvertMat34(decalInverse, decal)) {
    ERROR_WARNING_FMT(eFormat("Invalid mesh decal matrix, casting on bone '%1%'")
                      << (bone ? View::BoneCalls().getName(bone) : std::string()));
    return 0;
  }
  const Mat34 boneWorld = bone ? View::BoneCalls().getWorldMatrix(bone) : Mat34::Identity;
  // Mesh space goes through the bone's world matrix and then the inverse of the decal's, which
  // leads straight into decal space.
  Mat34 meshToDecal;
  MultiplyMat34(meshToDecal, boneWorld, decalInverse);
  const Rect& frame = sprite.GetFrame().rect;
  // Moves the decal's origin to the middle of the picture: with a frame of 64 by 32, a point at
  // the origin lands on (32, 16).
  meshToDecal.T.x += static_cast<float>(frame.right - frame.left) * 0.5f;
  meshToDecal.T.y += static_cast<float>(frame.bottom - frame.top) * 0.5f;

  if (bone) {
    for (const ViewEntry& entry : View::BoneCalls().getViews(bone)) {
      // Only poly views at detail level 0 take the decal, so a bone with several levels is not
      // stamped once per level. The pieces of all accepted views gather in the same scratch and
      // become one record.
      if (!entry.view || entry.view->GetKind() != KindPoly || entry.lodLevel != 0 ||
          entry.view->HasFlag(FlagCommonMesh)) {
        continue;
      }
      auto* poly = dynamic_cast<ePolyView*>(entry.view.Get());
      if (poly && poly->GetMesh()) ClipMesh(scratch, *poly->GetMesh(), sprite, meshToDecal);
    }
  }
  if (scratch.vertexCount == 0 || scratch.indexCount == 0) return 0;
  // A cast that alone passes the limits could never fit, and its indices
  // would not fit 16 bits.
  if (scratch.vertexCount > eMeshDecalMesh::MaxVertices || scratch.indexCount > eMeshDecalMesh::MaxIndices) return 0;

  eMeshDecalMesh* mesh = GetDecalMesh();
  if (!mesh || mesh->subMeshes.empty()) return 0;
  // This must come before the record is filled in: compaction lowers verticesUsed and indicesUsed,
  // and the new record starts at those counts.
  EnforceLimits(scratch);
  eRecord record;
  record.key = key;
  record.vertexCount = scratch.vertexCount;
  record.firstVertex = mesh->verticesUsed;
  record.indexCount = scratch.indexCount;
  record.firstIndex = mesh->indicesUsed;

  void* vertices = mesh->AppendVertices(record.vertexCount);
  if (!vertices) return 0;
  std::memcpy(vertices, scratch.vertices.data(), static_cast<size_t>(record.vertexCount) * eMeshDecalMesh::Stride);
  mesh->UnlockVertices();
  uint16_t* indices = mesh->AppendIndices(record.indexCount);
  if (!indices) {
    // The vertices were already counted as used. Taking them back keeps the records free of gaps,
    // and the next cast overwrites them.
    mesh->verticesUsed -= record.vertexCount;
    return 0;
  }
  for (int32_t i = 0; i < record.indexCount; ++i) {
    // Scratch indices count from the cast's own first vertex, so they are shifted to the record's
    // place. With at most 0x10000 vertices in the mesh, the highest result is 0xFFFF.
    indices[i] =
        static_cast<uint16_t>(scratch.indices[static_cast<size_t>(i)] + static_cast<uint32_t>(record.firstVertex));
  }
  mesh->UnlockIndices();
  mesh->subMeshes[0].info->triangleCount += static_cast<uint32_t>(record.indexCount / 3);

  // The bounds place the mesh in the depth order of the frame.
  for (int32_t i = 0; i < record.vertexCount; ++i) {
    Vec3 p;
    std::memcpy(&p, scratch.vertices.data() + static_cast<size_t>(i) * eMeshDecalMesh::Stride, sizeof p);
    // With no records left the box starts afresh at the first point; otherwise it only grows, as
    // compaction does not shrink it. The test needs the new record to be pushed after this loop.
    if (records_.empty() && i == 0) {
      mesh->bounds = Box3(p, p);
    } else {
      mesh->bounds.Extend(p);
    }
  }
  records_.push_back(record);
  return key;
}

// Appends the pieces of one mesh to the scratch, in that mesh's own space. Each early return
// leaves the scratch's counts untouched, so a mesh that fails does not spoil the pieces of those
// before it.
void eMeshDecalView::ClipMesh(eScratch& scratch, eMultiMesh& mesh, eSprite& sprite, const Mat34& meshToDecal) {
  eMultiMesh::eAdjacency& adjacency = mesh.GetAdjacency();
  Mat34 decalToMesh;
  if (!InvertMat34(decalToMesh, meshToDecal)) return;

  // The picture's outline: quad vertices 0 and 3 are opposite corners.
  eSpriteVertex quad[4];
  sprite.GetVertices(quad, nullptr);
  const float sx = quad[3].position.x - quad[0].position.x;
  const float sy = quad[3].position.y - quad[0].position.y;
  if (sx == 0.0f || sy == 0.0f) return;
  const float du = quad[3].u - quad[0].u;
  const float dv = quad[3].v - quad[0].v;
  const Vec2 centre((quad[0].position.x + quad[3].position.x) * 0.5f, (quad[0].position.y + quad[3].position.y) * 0.5f);
  // The order 0, 2, 3, 1 walks around the quad's edge; 0, 1, 2, 3 would cross over itself.
  const Vec2 outline[4] = {{quad[0].position.x, quad[0].position.y},
                           {quad[2].position.x, quad[2].position.y},
                           {quad[3].position.x, quad[3].position.y},
                           {quad[1].position.x, quad[1].position.y}};
  ePolygon2 polygon;
  polygon.Init(outline, centre);

  // A copy of the vertices in decal space, and the indices.
  if (mesh.vertexCount <= 0 || mesh.stride < 12 || mesh.indexCount <= 0) return;
  const size_t stride = static_cast<size_t>(mesh.stride);
  std::vector<uint8_t> copy(static_cast<size_t>(mesh.vertexCount) * stride);
  const void* vertexMemory = mesh.LockVertices(eVideoMesh::LockRead, 0, 0);
  if (!vertexMemory) return;
  std::memcpy(copy.data(), vertexMemory, copy.size());
  mesh.UnlockVertices();
  std::vector<uint16_t> indices(static_cast<size_t>(mesh.indexCount));
  const void* indexMemory = mesh.LockIndices(eVideoMesh::LockRead, 0, 0);
  if (!indexMemory) return;
  std::memcpy(indices.data(), indexMemory, indices.size() * 2);
  mesh.UnlockIndices();
  const auto vertexTotal = static_cast<size_t>(mesh.vertexCount);
  // Only the positions, at the start of each vertex, move to decal space. Normals stay in mesh
  // space, which is why the fade below has to rotate them.
  for (size_t v = 0; v < vertexTotal; ++v) {
    Vec3 p;
    std::memcpy(&p, copy.data() + v * stride, sizeof p);
    TransformPoint(p, p, meshToDecal);
    std::memcpy(copy.data() + v * stride, &p, sizeof p);
  }
  auto corner = [&](size_t t, size_t c, Vec3& out) {
    const uint16_t index = indices[3 * t + c];
    // An index past the vertex buffer makes the whole triangle count as not facing instead of
    // reading outside the copy.
    if (index >= vertexTotal) return false;
    std::memcpy(&out, copy.data() + index * stride, sizeof out);
    return true;
  };

  size_t n = 0;
  // The end of the furthest sub-mesh range, then cut to the whole triangles in the index buffer.
  // Ranges starting at 0 with 10 triangles and at 10 with 6 give 16.
  for (const eMultiMesh::eSubMesh& sub : mesh.subMeshes) {
    n = std::max<size_t>(n, static_cast<size_t>(sub.info->firstTriangle) + sub.info->triangleCount);
  }
  n = std::min(n, indices.size() / 3);
  const float threshold = r_meshDecalNormalThreshold.GetFloat();
  // Whether triangle t faces the decal, with its corners.
  auto facing = [&](size_t t, Vec3(&c)[3]) {
    if (!corner(t, 0, c[0]) || !corner(t, 1, c[1]) || !corner(t, 2, c[2])) return false;
    return MeshDecalFaceNormal(c[0], c[1], c[2]).z > threshold;
  };

  // The seed: the highest facing triangle under the decal's centre.
  size_t seed = SIZE_MAX;
  float best = -1e38f;
  for (size_t t = 0; t < n; ++t) {
    Vec3 c[3];
    if (!facing(t, c)) continue;
    bool under = true;
    for (int e = 0; e < 3 && under; ++e) {
      const Vec3& a = c[e];
      const Vec3& b = c[(e + 1) % 3];
      // The centre must lie on the left of all three edges, which suits facing triangles as they
      // run counter-clockwise in x and y. For a = (0, 0), b = (4, 0) and centre (1, 1) the value
      // is 4 * 1 - 0 * 1 = 4, so it passes; a centre exactly on an edge counts as under.
      under = (b.x - a.x) * (centre.y - a.y) - (b.y - a.y) * (centre.x - a.x) >= 0.0f;
    }
    const float height = (c[0].z + c[1].z + c[2].z) * 0.33333334f;
    if (under && height > best) {
      best = height;
      seed = t;
    }
  }
  // Without a facing triangle under the centre this mesh gets nothing, even if the outline's
  // border touches it.
  if (seed == SIZE_MAX) return;

  // The connected facing region, depth first in adjacency order, with an
  // explicit stack of (triangle, next edge).
  eTriangleClipper& clipper = MeshDecalClipper();
  clipper.Clear();
  auto add = [&](size_t t, const Vec3(&c)[3]) { clipper.AddTriangle(c[0], c[2], c[1], static_cast<int32_t>(t)); };
  // The adjacency may cover fewer triangles than the sub-meshes do. A seed beyond it is still
  // stamped, but the region does not spread from it.
  const size_t walkable = std::min(n, static_cast<size_t>(std::max(adjacency.triangleCount, 0)));
  std::vector<bool> visited(std::max(n, walkable), false);
  {
    Vec3 c[3];
    // Called again only to fetch the seed's corners, which the search did not keep.
    facing(seed, c);
    add(seed, c);
  }
  visited[seed] = true;
  std::vector<std::pair<size_t, int>> stack;
  if (seed < walkable) stack.emplace_back(seed, 0);
  while (!stack.empty()) {
    auto& [t, edge] = stack.back();
    if (edge >= 3) {
      stack.pop_back();
      continue;
    }
    const uint16_t m = adjacency.neighbours[3 * t + static_cast<size_t>(edge)];
    // The edge must advance before the push below: t and edge refer into the stack, and growing it
    // may move its elements.
    ++edge;
    if (m == eMultiMesh::eAdjacency::None || m >= walkable || visited[m]) continue;
    // Marked before the facing test, so a triangle turned away is tested once however many
    // neighbours lead to it. It also ends the walk there, so facing triangles behind it are
    // reached only by another way round.
    visited[m] = true;
    Vec3 c[3];
    if (!facing(m, c)) continue;
    add(m, c);
    stack.emplace_back(m, 0);
  }

  clipper.Clip(polygon, eTriangleClipper::KeepInside);
  const size_t outVertices = clipper.OutputVertices().size();
  const size_t outTriangles = clipper.OutputTriangles().size();
  if (outTriangles == 0 || !clipper.OutputFits()) {
    clipper.Clear();
    return;
  }

  // The pieces in the decal format, lifted from the decal-space copy.
  const auto firstVertex = static_cast<size_t>(scratch.vertexCount);
  const auto firstIndex = static_cast<size_t>(scratch.indexCount);
  // The vector's size is capacity and vertexCount is what is used. At least doubling it keeps
  // repeated growth cheap, and resizing preserves the pieces of earlier meshes.
  if (scratch.vertices.size() < (firstVertex + outVertices) * eMeshDecalMesh::Stride) {
    scratch.vertices.resize(
        std::max((firstVertex + outVertices) * eMeshDecalMesh::Stride, 2 * scratch.vertices.size()));
  }
  if (scratch.indices.size() < firstIndex + 3 * outTriangles) {
    scratch.indices.resize(std::max(firstIndex + 3 * outTriangles, 2 * scratch.indices.size()));
  }
  eVideoMesh::eLock layout;
  layout.SetFormat(mesh.stride, mesh.fvf);
  const eVideoMesh::eLock source(copy.data(), mesh.vertexCount, layout);
  std::vector<uint16_t> pieceIndices(3 * outTriangles);
  uint8_t* out = scratch.vertices.data() + firstVertex * eMeshDecalMesh::Stride;
  if (!clipper.FillBuffers(out, pieceIndices.data(), eMeshDecalMesh::Format, eMeshDecalMesh::Stride, source, indices)) {
    clipper.Clear();
    return;
  }

  const float fade = r_meshDecalFadeThreshold.GetFloat();
  for (size_t v = 0; v < outVertices; ++v) {
    eSpriteVertex vertex;
    static_assert(sizeof vertex == eMeshDecalMesh::Stride);
    uint8_t* at = out + v * eMeshDecalMesh::Stride;
    std::memcpy(&vertex, at, sizeof vertex);
    // The position inside the picture, as a share of its size, picks the texture coordinate: with
    // sx = 64, du = 1 and quad[0].u = 0, x = 16 gives 0.25. This has to happen while the position
    // is still in decal space.
    vertex.u = quad[0].u + vertex.position.x / sx * du;
    vertex.v = quad[0].v + vertex.position.y / sy * dv;
    vertex.colour = 0xFFFFFFFF;
    if (fade > 0.0f) {
      Vec3 normal;
      RotateVector(normal, vertex.normal, meshToDecal);
      const float lengthSquared = normal.LengthSquared();
      // A normal too short to have a direction counts as facing the decal squarely, so the vertex
      // does not fade.
      const float nz = lengthSquared > 1e-10f ? normal.z / std::sqrt(lengthSquared) : 1.0f;
      float factor = 0.0f;
      if (nz > fade) {
        // Squared ramp from the threshold up to 1. With fade = 0.01 and nz = 0.505 the ramp is
        // 0.495 / 0.99 = 0.5, the factor 0.25 and the alpha 63 of 255.
        const float ramp = (nz - fade) / (1.0f - fade);
        factor = std::clamp(ramp * ramp, 0.0f, 1.0f);
      }
      const auto alpha = static_cast<uint32_t>(factor * static_cast<float>(vertex.colour >> 24));
      vertex.colour = (vertex.colour & 0x00FFFFFF) | (alpha << 24);
    }
    TransformPoint(vertex.position, vertex.position, decalToMesh);
    std::memcpy(at, &vertex, sizeof vertex);
  }
  // Back to the mesh's winding: the clipper was fed (a, c, b).
  for (size_t t = 0; t < outTriangles; ++t) {
    scratch.indices[firstIndex + 3 * t] = pieceIndices[3 * t] + static_cast<uint32_t>(firstVertex);
    scratch.indices[firstIndex + 3 * t + 1] = pieceIndices[3 * t + 2] + static_cast<uint32_t>(firstVertex);
    scratch.indices[firstIndex + 3 * t + 2] = pieceIndices[3 * t + 1] + static_cast<uint32_t>(firstVertex);
  }
  // The counts advance last, once the vertices and indices are complete; the next mesh appends
  // after them.
  scratch.vertexCount += static_cast<int32_t>(outVertices);
  scratch.indexCount += static_cast<int32_t>(3 * outTriangles);
  clipper.Clear();
}

// Makes room for the scratch by giving up the oldest live decals. Cast has already refused a
// scratch larger than the limits, so dropping enough records can always suffice.
void eMeshDecalView::EnforceLimits(const eScratch& scratch) {
  const eMeshDecalMesh* mesh = GetDecalMesh();
  if (!mesh) return;
  int64_t over = int64_t{mesh->verticesUsed} + scratch.vertexCount - eMeshDecalMesh::MaxVertices;
  int64_t overIndices = int64_t{mesh->indicesUsed} + scratch.indexCount - eMeshDecalMesh::MaxIndices;
  if (over <= 0 && overIndices <= 0) return;
  // Decals already removed but not yet compacted will free their space anyway, so they are
  // credited before any live one is dropped. With 65000 vertices used and 1000 to add, over is
  // 464; 100 removed ones leave 364, and dropping an oldest decal of 400 ends the search.
  for (const eRecord& record : records_) {
    if (record.key != 0) continue;
    over -= record.vertexCount;
    overIndices -= record.indexCount;
  }
  for (eRecord& record : records_) {
    if (over <= 0 && overIndices <= 0) break;
    if (record.key == 0) continue;
    record.key = 0;
    over -= record.vertexCount;
    overIndices -= record.indexCount;
  }
  Compact();
}

// Closes the gaps left by removed decals by sliding the later ones down, oldest first, and then
// erases the removed records.
void eMeshDecalView::Compact() {
  compactionPending_ = false;
  eMeshDecalMesh* mesh = GetDecalMesh();
  const auto removed = std::find_if(records_.begin(), records_.end(), [](const eRecord& r) { return r.key == 0; });
  if (removed == records_.end()) return;
  if (!mesh || mesh->subMeshes.empty()) {
    records_.erase(std::remove_if(records_.begin(), records_.end(), [](const eRecord& r) { return r.key == 0; }),
                   records_.end());
    return;
  }
  // Only what lies from the first removed decal to the end of the last live
  // one after it is rewritten, and only that is locked.
  const int32_t vertexStart = removed->firstVertex;
  const int32_t indexStart = removed->firstIndex;
  int32_t vertexEnd = vertexStart;
  int32_t indexEnd = indexStart;
  for (auto it = removed; it != records_.end(); ++it) {
    if (it->key == 0) continue;
    vertexEnd = it->firstVertex + it->vertexCount;
    indexEnd = it->firstIndex + it->indexCount;
  }
  uint8_t* vertices = nullptr;
  uint16_t* indices = nullptr;
  // When no live decal follows the first removed one, nothing has to move: the counts simply drop
  // and no buffer is locked.
  if (vertexEnd > vertexStart) {
    vertices = static_cast<uint8_t*>(mesh->LockVertices(eVideoMesh::LockWrite, vertexStart, vertexEnd - vertexStart));
    indices = vertices
                  ? static_cast<uint16_t*>(mesh->LockIndices(eVideoMesh::LockWrite, indexStart, indexEnd - indexStart))
                  : nullptr;
    if (!indices) {
      // Nothing can move: the removed decals stay until a later try.
      if (vertices) mesh->UnlockVertices();
      compactionPending_ = true;
      return;
    }
  }
  eMultiMesh::eSMInfo& info = *mesh->subMeshes[0].info;
  // The cursors start at 0 because the records fill the buffers from the start. Live decals ahead
  // of the first gap already match them and are skipped, so the locked range is never addressed
  // below its start.
  int32_t vertexCursor = 0;
  int32_t indexCursor = 0;
  for (eRecord& record : records_) {
    if (record.key == 0) {
      mesh->verticesUsed -= record.vertexCount;
      mesh->indicesUsed -= record.indexCount;
      info.triangleCount -= static_cast<uint32_t>(record.indexCount / 3);
      continue;
    }
    if (record.firstIndex != indexCursor || record.firstVertex != vertexCursor) {
      // Source and target overlap when a decal is longer than the gap before it, hence memmove.
      // Going in buffer order, a move can only overwrite removed decals or ones already moved.
      std::memmove(vertices + static_cast<size_t>(vertexCursor - vertexStart) * eMeshDecalMesh::Stride,
                   vertices + static_cast<size_t>(record.firstVertex - vertexStart) * eMeshDecalMesh::Stride,
                   static_cast<size_t>(record.vertexCount) * eMeshDecalMesh::Stride);
      uint16_t* to = indices + (indexCursor - indexStart);
      const uint16_t* from = indices + (record.firstIndex - indexStart);
      for (int32_t i = 0; i < record.indexCount; ++i) {
        // Indices are absolute in the vertex buffer, so they shift with their vertices. If a decal
        // at vertex 7 slides to 4, its index 9 becomes 9 - 7 + 4 = 6. Copying upwards is sound
        // because the target never lies after the source.
        to[i] = static_cast<uint16_t>(from[i] - record.firstVertex + vertexCursor);
      }
      record.firstVertex = vertexCursor;
      record.firstIndex = indexCursor;
    }
    vertexCursor += record.vertexCount;
    indexCursor += record.indexCount;
  }
  records_.erase(std::remove_if(records_.begin(), records_.end(), [](const eRecord& r) { return r.key == 0; }),
                 records_.end());
  if (vertices) {
    mesh->UnlockIndices();
    mesh->UnlockVertices();
  }
}
