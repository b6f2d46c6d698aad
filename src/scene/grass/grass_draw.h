// What the grass draws with: its vertex, the model templates every cluster
// copies from, the cluster record, the GPU mesh of a cluster and the grass
// material.
//
// A grass vertex is 32 bytes in the vertex format 0x242 (position, diffuse
// colour, two texture-coordinate pairs): the second pair carries the height
// weight (0 at the model's foot, 1 at the top of its box) and the sway phase
// of its cell, which the vertex shader reads with the sway vector of
// register c16 to bend the blades with the wind.
#pragma once

#include <cstdint>
#include <vector>

#include "math/box3.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "render/material/material.h"
#include "render/video_mesh.h"
#include "scene/grass/grass.h"

namespace Scene::Grass {

constexpr uint32_t kVertexFormat = 0x242;
constexpr int32_t kVertexStride = 32;
// What 16-bit indices address.
constexpr int32_t kMaxMeshVertices = 65535;

struct eVertex {
  Vec3 position;
  uint32_t colour = 0xFFFFFFFF;
  float u = 0.0f;
  float v = 0.0f;
  float heightWeight = 0.0f;
  float phase = 0.0f;
};
static_assert(sizeof(eVertex) == kVertexStride, "the grass vertex is the 32 bytes of format 0x242");

// A grass model flattened into one list of vertices (model space) and
// indices over them, with the model's box.
struct eModelTemplate {
  tRef<eResource> model;  // the model's skeleton (shared, or a private copy for a texture modifier)
  Box3 bounds;
  int32_t triangleCount = 0;
  std::vector<eVertex> vertices;
  std::vector<uint16_t> indices;
};

// The GPU mesh of a cluster: vertices written once per build, indices
// rewritten whenever the visible cells change.
class eGrassMesh : public eVideoMesh {
 public:
  eGrassMesh();
};

// One mesh of a cluster: its cells' vertices and their indices, cell after
// cell. A cluster needs more than one when its cells need more vertices than
// 16-bit indices reach.
struct eClusterPart {
  tRef<eGrassMesh> mesh;
  std::vector<uint16_t> indices;
  int32_t vertexCount = 0;
  int32_t triangleCount = 0;  // to draw
};

// A cell of a cluster as its build laid it out: where its indices lie in
// which mesh.
struct eClusterCell {
  int32_t x = 0;
  int32_t y = 0;
  int32_t part = 0;
  int32_t firstIndex = 0;
  int32_t indexCount = 0;
};

struct eCluster {
  bool valid = false;
  Box3 bounds;
  eCellRect cells;
  std::vector<eClusterPart> parts;
  std::vector<eClusterCell> built;  // the cells with grass, in build order
  Vec3 centre;
  // The cells last uploaded, in draw order (x, y).
  std::vector<std::pair<int32_t, int32_t>> drawOrder;
};

class eGrassMaterial : public Render::eMaterial {
 public:
  // Vertex mode WIND_GLOBAL (so the vertices sway in the object's frame),
  // the common texture's surface as slot 0.
  eGrassMaterial();

  // Kind 11 over the base's feature bits.
  uint16_t GetShaderKey(uint32_t requestBits) const override;
  // The base's, then linear filtering at every distance.
  void BeginPass(int pass, const Render::ePrimitive& primitive) override;

  // The sway vector of register c16: the wind's amplitude along (0.4, 0.91),
  // and the phase of a four-second cycle.
  static void UploadSway(float amplitude, int32_t gameMilliseconds);
};

constexpr uint8_t kGrassKind = 11;

// The pattern list as the drawing changes it (model templates made and
// dropped).
std::vector<ePattern>& EditPatterns();

// Clears the alpha of every texel of the texture's mip levels from `first`
// down to the smallest (A8R8G8B8, the 16-bit alpha formats, DXT3 and DXT5;
// other formats have no alpha to clear). The number of levels changed.
int32_t ClearAlphaFromLevel(D3D9::eBaseTexture9* texture, int32_t first);

}  // namespace Scene::Grass
