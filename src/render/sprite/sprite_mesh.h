// The shared quad mesh: one dynamic vertex buffer of 4,096 sprite vertices
// and one index buffer of 1,024 quads (quad q is the triangles (4q, 4q+1,
// 4q+2) and (4q+1, 4q+2, 4q+3)). Every sprite draw of a frame appends its
// quad here and queues one primitive over it. The buffer stays mapped while
// the frame is queued; Reset unmaps it and starts over at vertex 0. The
// render step resets it right after the scene begins, before the layers
// draw, as do the device reset and the screens that draw into targets of
// their own.
#pragma once

#include <cstdint>

#include "render/video_mesh.h"

namespace Render {
class eContext;
class ePrimitive;
}  // namespace Render

class eSpriteMesh : public eVideoMesh {
 public:
  static constexpr int32_t kVertices = 4096;
  static constexpr int32_t kIndices = 6144;

  eSpriteMesh() : eVideoMesh(false, true) {}
  ~eSpriteMesh() override;

  // Where n quads may be written; null when they do not fit (at most 1,023
  // quads between two resets).
  void* AllocQuads(int32_t n);
  // Binds the primitive to the n quads just written and moves on; with
  // submit, hands the primitive to the context.
  void SubmitQuads(Render::eContext& context, Render::ePrimitive* primitive, int32_t n, bool submit);
  void Reset();
  // Maps the vertex buffer unless it is mapped; the mapping, or null.
  uint8_t* EnsureVertexBuffer();

  int32_t GetUsed() const { return used_; }

 private:
  int32_t used_ = 0;
  uint8_t* locked_ = nullptr;
};

namespace Render {

// The render start-up makes the common mesh and the shut-down releases it.
void CreateCommonSpriteMesh();
void ReleaseCommonSpriteMesh();

}  // namespace Render
