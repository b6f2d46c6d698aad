// A render primitive: one draw of a mesh range with a material, the
// operation that almost everything drawn becomes. Producers (views, sprites,
// shapes, layers that duplicate draws) make a new one every frame, fill it
// and submit it; it lives until its layer is cleared after the frame.
//
// Primitives never come from the general heap: their operator new and
// delete go to the primitive pool (primitive_pool.h), whose pages hand out
// fixed slots and reuse freed ones last in, first out, so a steady frame
// allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/referenced.h"
#include "math/mat34.h"
#include "platform/counted_ref.h"
#include "platform/d3d9/interfaces.h"
#include "render/material/material.h"
#include "render/mesh.h"
#include "render/operation.h"

namespace Render {

// The point lights of a draw, held by its view: a count and that many ids
// of active lights (light_sources.h). The id storage only grows, so a view
// that chooses its lights every frame allocates only when it meets more.
struct eLightList {
  uint16_t count = 0;
  std::vector<uint16_t> ids;  // at least `count` long
};

class ePrimitive final : public eOperation {
 public:
  // Flag bits read by the primitive and the layers; the others belong to
  // materials, shadows and views.
  static constexpr uint16_t CullCCW = 0x0001;  // wins when both cull bits are set
  static constexpr uint16_t CullCW = 0x0002;
  static constexpr uint16_t TextureFactor = 0x0010;  // the layer sets the texture factor to `colour`
  static constexpr uint16_t Lit = 0x0020;            // the producer asks for lights
  static constexpr uint16_t ObjectSpace = 0x0040;    // shaders work in the object space of `world`
  static constexpr uint16_t UsesDeclaration = 0x0800;
  static constexpr uint16_t NoHaze = 0x2000;  // drawn clear of the distance haze

  // The pool's allocator and release; the size is always one slot.
  static void* operator new(size_t size);
  static void operator delete(void* memory);

  ePrimitive() = default;
  // All fields, with references of its own to the same mesh and material.
  ePrimitive(const ePrimitive& other) = default;
  // Releases the material, then the mesh.
  ~ePrimitive() override;

  int GetKind() const override { return KindPrimitive; }
  // The vertex format and shader, then each pass: the material's BeginPass,
  // the mesh's draw of the range and the material's EndPass.
  void Execute(eContext& context) override;

  // Takes a reference to the new material and releases the old one.
  void SetMaterial(eMaterial* newMaterial);
  // Sets UsesDeclaration and, for kinds 1 to 5, the shader module's vertex
  // declaration of that kind.
  void SetVertexDeclarationKind(int kind);
  void ApplyVertexFormat() const;
  void ApplyVertexShader() const;

  Mat34 world = Mat34::Identity;  // x, y and z axis rows, then the translation
  const eLightList* lights = nullptr;
  uint32_t lightTag = 0;  // travels with the light list
  uint32_t colour = 0;    // ARGB: the texture factor and the materials' colour constant
  int32_t baseVertex = 0;
  int32_t firstPrimitive = 0;  // times the mesh's indices per primitive: the first index
  int32_t primitiveCount = 0;
  int32_t minVertex = 0;
  int32_t vertexCount = 0;  // 0: the mesh's whole vertex count
  int32_t lightSlot = 2;
  uint16_t shaderKey = 0;  // variant byte low, material kind high
  uint16_t passes = 1;
  uint16_t materialParam = 0;
  uint16_t flags = 0;
  uint16_t depthKey = 0xFFFF;                        // 0 nearest, 65535 farthest
  uint32_t vertexFormat = 0;                         // an FVF code, unless UsesDeclaration
  D3D9::eVertexDeclaration9* declaration = nullptr;  // with UsesDeclaration; owned by the shader module
  D3D9::eVertexShader9* vertexShader = nullptr;      // null: the fixed pipeline
  tRef<eMesh> mesh;
  tRef<eMaterial> material;
  // The producer's own record of the draw, read back by its mesh's Bind (a
  // multi-mesh's sub-mesh record); kept alive by `mesh`.
  const void* user = nullptr;
};

}  // namespace Render
