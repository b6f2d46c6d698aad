/*
 * Copies a mesh's format and sizes, but no vertex or index data; a source that is no mesh leaves
 * them unchanged.
 */
#include "render/mesh.h"

eResource* eMesh::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  if (const auto* mesh = dynamic_cast<const eMesh*>(&source)) CopyFormat(*mesh);
  return this;
}

void eMesh::CopyFormat(const eMesh& other) {
  vertexCount = other.vertexCount;
  indexCount = other.indexCount;
  stride = other.stride;
  indicesPerPrimitive = other.indicesPerPrimitive;
  fvf = other.fvf;
}
