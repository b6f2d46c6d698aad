#include "view/decal/mesh_decal_mesh.h"

#include <algorithm>

namespace {

// The first buffers hold this many vertices (three times as many indices).
constexpr int32_t kDecalMeshFirstVertices = 256;

// The capacity that holds `needed` elements: doubled from the current one
// (or the first size), never past the limit.
int32_t DecalMeshCapacity(int32_t capacity, int32_t needed, int32_t first, int32_t limit) {
  int32_t grown = std::max(capacity, first);
  while (grown < needed) grown = grown > limit / 2 ? limit : grown * 2;
  return std::min(std::max(grown, needed), limit);
}

}  // namespace

eMeshDecalMesh::eMeshDecalMesh() : ePolyMesh(false) {
  indicesPerPrimitive = 3;
  fvf = Format;
  stride = Stride;
  // The normals are written by the casts: the first draw must not fill in
  // default ones. Decals change with every cast, so they are never drawn
  // through the mesh groups.
  meshFlags = (meshFlags | FlagPrepared) & ~FlagGrouped;
}

eMeshDecalMesh::eMeshDecalMesh(tRef<Render::eMaterial> material) : eMeshDecalMesh() {
  eSubMesh sub;
  sub.info = tRef<eSMInfo>(new eSMInfo(), kAdoptRef);
  sub.info->format = Format;
  const uint32_t blend = material ? material->GetBlend() : Render::eMaterial::BlendNone;
  if (blend != Render::eMaterial::BlendAdd && blend != Render::eMaterial::BlendMod2x) sub.info->flags |= SubRead;
  sub.material = std::move(material);
  subMeshes.push_back(std::move(sub));
}

tRef<eResource> eMeshDecalMesh::New() const { return tRef<eResource>(new eMeshDecalMesh(), kAdoptRef); }

eResource* eMeshDecalMesh::CopyFrom(const eResource& source, uint32_t flags) {
  ePolyMesh::CopyFrom(source, flags | CopyVertices | CopyIndices);
  const auto* other = dynamic_cast<const eMeshDecalMesh*>(&source);
  if (!other) return this;
  for (size_t i = 0; i < subMeshes.size() && i < other->subMeshes.size(); ++i) {
    const eSMInfo& info = *other->subMeshes[i].info;
    tRef<eSMInfo> copy = info.PrivateCopy();
    subMeshes[i].info = copy;
    subMeshes[i].material = other->subMeshes[i].material;
  }
  verticesUsed = other->verticesUsed;
  indicesUsed = other->indicesUsed;
  return this;
}

void* eMeshDecalMesh::AppendVertices(int32_t count) {
  if (count <= 0 || verticesUsed + count > MaxVertices) return nullptr;
  if (verticesUsed + count > vertexCount) {
    const int32_t capacity = DecalMeshCapacity(vertexCount, verticesUsed + count, kDecalMeshFirstVertices, MaxVertices);
    GrowVertices(capacity - vertexCount, false);
  }
  void* memory = LockVertices(LockWrite, verticesUsed, count);
  if (memory) verticesUsed += count;
  return memory;
}

uint16_t* eMeshDecalMesh::AppendIndices(int32_t count) {
  if (count <= 0 || indicesUsed + count > MaxIndices) return nullptr;
  if (indicesUsed + count > indexCount) {
    const int32_t capacity =
        DecalMeshCapacity(indexCount, indicesUsed + count, 3 * kDecalMeshFirstVertices, MaxIndices);
    GrowIndices(capacity - indexCount, false);
  }
  auto* memory = static_cast<uint16_t*>(LockIndices(LockWrite, indicesUsed, count));
  if (memory) indicesUsed += count;
  return memory;
}
