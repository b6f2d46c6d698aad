// The decal mesh: the index-only GPU mesh that lists the pieces of target
// geometry a decal view draws with its own material. Each part names a mesh
// whose vertices are drawn (a target's mesh, or a transit mesh holding
// clipped geometry), its world matrix, and the triangles to draw, taken
// from the part mesh's own index buffer or from the decal mesh's. One
// texture matrix maps world positions to the decal's texture coordinates;
// the material clamps everything outside the decal.
//
// Parts keep a counted reference to their target view, so that a target
// taken off its bone (view flag 0x4) makes the decal rebuild (IsCurrent).
#pragma once

#include <cstdint>
#include <vector>

#include "math/mat34.h"
#include "math/mat44.h"
#include "platform/counted_ref.h"
#include "render/video_mesh.h"

class eMultiMesh;
class eView;

class eDecalMesh : public eVideoMesh {
 public:
  // Position, normal, colour and one texture set: 36 bytes.
  static constexpr uint32_t VertexFormat = 0x152;
  static constexpr int32_t VertexSize = 36;

  struct DecalPart {
    eMultiMesh* mesh = nullptr;  // its vertex buffer is drawn
    tRef<eView> target;          // null for clipped pieces
    Mat34 world = Mat34::Identity;
    int32_t firstTriangle = 0;
    int32_t triangleCount = 0;
    int32_t subMesh = 0;     // whose vertex format is used
    uint8_t ownIndices = 0;  // 1: the part mesh's index buffer; 0: the decal mesh's
  };

  // The format, no vertices of its own, an identity texture matrix.
  explicit eDecalMesh(bool dynamic);

  tRef<eResource> New() const override;

  // Every part's target let go and the part list emptied.
  void Clear();
  // False when a part's target has been taken off its bone.
  bool IsCurrent() const;
  // The decal: per part its texture and world transforms, its vertex
  // format, index and vertex buffers, and one indexed draw. The texture
  // factor is the primitive's colour.
  void Bind(Render::eContext& context, const Render::ePrimitive& primitive) override;

  std::vector<DecalPart> parts;
  Mat44 textureMatrix = Mat44::Identity;
};
