// The material kind "vertex_color": no texture, the vertex colour is the
// colour. Lines, debug shapes and colour-only sprites draw with it. It
// keeps the simple family's shader tables, with the variants that sample no
// texture and read the vertex colours.
#pragma once

#include <cstdint>

#include "render/material/material.h"

namespace Render {

class eMaterialVertexColor : public eMaterial {
 public:
  // Blend mode NONE.
  eMaterialVertexColor();

  tRef<eResource> New() const override;
  // The simple key with the vertex colours on; kind code 2.
  uint16_t GetShaderKey(uint32_t requestBits) const override;
  int GetTextureCount() const override { return 0; }
  // Stage 0 unbound and left to the pixel shader. The blending modes (BLEND
  // and above) set their states; the others draw with neither blending nor
  // alpha test (fading included).
  void Begin(uint16_t shaderKey) override;
  // The pixel shader unset.
  void End(uint16_t shaderKey) override;
  // The simple variants without texture coordinates, with vertex colours.
  D3D9::eVertexShader9* GetVertexShader(int pass, const ePrimitive& primitive, int lightCount) override;
  D3D9::ePixelShader9* GetPixelShader(int pass, const ePrimitive& primitive) override;
};

}  // namespace Render
