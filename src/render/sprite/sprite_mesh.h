// The shared quad mesh: one dynamic vertex buffer of 4,096 sprite vertices
// and one index buffer of 1,024 quads (quad q is the triangles (4q, 4q+1,
// 4q+2) and (4q+1, 4q+2, 4q+3)). Every sprite draw of a frame appends its
// quad here and queues one primitive over it. The buffer stays mapped while
// the frame is queued; Reset unmaps it and starts over at vertex 0. The
// render step resets it right after the scene begins, before the layers
// draw, as do the device reset and the screens that draw into targets of
// their own.
//
// One mesh holds 1,023 quads between resets. A frame that draws more (a
// window full of labels: one sprite each) goes on in overflow meshes of the
// same size that the first one chains and keeps for later frames. The
// queued primitives hold their own mesh, so no quad is overwritten before it
// is drawn; up to kChainLength meshes are chained, and the sprites past them
// are dropped, which the mesh says once in the log.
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

  static constexpr int32_t kChainLength = 64;

  // Where n quads may be written; null when they do not fit (at most 1,023
  // quads between two resets).
  void* AllocQuads(int32_t n);
  // Where n quads may be written in this mesh or, once it is full, in its
  // overflow meshes (made when first needed); `mesh` becomes the one that
  // takes them, whose SubmitQuads binds them. Null (and `mesh` null) when
  // the whole chain is full or n quads never fit in one mesh.
  void* AllocChainedQuads(int32_t n, eSpriteMesh*& mesh);
  // Binds the primitive to the n quads just written and moves on; with
  // submit, hands the primitive to the context.
  void SubmitQuads(Render::eContext& context, Render::ePrimitive* primitive, int32_t n, bool submit);
  // Resets the overflow meshes too.
  void Reset();
  // Maps the vertex buffer unless it is mapped; the mapping, or null.
  uint8_t* EnsureVertexBuffer();

  int32_t GetUsed() const { return used_; }

 private:
  int32_t used_ = 0;
  uint8_t* locked_ = nullptr;
  tRef<eSpriteMesh> overflow_;   // the next mesh of the chain, once one was needed
  eSpriteMesh* filling_ = this;  // the first mesh of the chain that may have room
  int32_t fillingDepth_ = 0;     // its place in the chain, this one 0
  bool warned_ = false;          // the full chain was reported
};

namespace Render {

// The render start-up makes the common mesh and the shut-down releases it.
void CreateCommonSpriteMesh();
void ReleaseCommonSpriteMesh();

}  // namespace Render
