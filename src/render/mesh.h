// The base of every drawable mesh resource: the vertex format and sizes of a
// mesh, and the one operation that draws a queued primitive's range of it.
// The GPU meshes (video_mesh.h) and everything built on them derive from it.
#pragma once

#include <cstdint>

#include "io/resource.h"

namespace Render {
class eContext;
class ePrimitive;
}  // namespace Render

class eMesh : public eResource {
 public:
  eMesh() = default;

  // Binds the mesh's buffers and draws the primitive's range; the vertex
  // format is set by the caller (the primitive).
  virtual void Bind(Render::eContext& context, const Render::ePrimitive& primitive) = 0;
  // eResource's copy, then the format and sizes.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // The five fields of the other mesh.
  void CopyFormat(const eMesh& other);

  int32_t vertexCount = 0;          // vertex capacity
  int32_t indexCount = 0;           // index capacity
  int32_t stride = 0;               // bytes per vertex
  int32_t indicesPerPrimitive = 0;  // 3 for triangle lists
  uint32_t fvf = 0;                 // the flexible vertex format code
};
