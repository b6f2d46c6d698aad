// The fog material: the one material of every draw on the fog-of-war layer.
// It writes alpha only, into the fog map: 1 where a unit sees (the vision
// meshes) or where a marked entity stands, through the pixel shader "PS"
// of the effect "fogmap". Textured, alpha-tested draws (index 0) keep only
// the texels their texture leaves opaque; untextured ones (index 1, the
// macro "OPAQUE") mark everything they cover.
//
// One instance serves every draw: the layer hands it the texture and vertex
// mode of each primitive's own material before the draw. It is registered
// as the material kind "fogofwar", whose device notification compiles and
// drops the two pixel shaders. Render thread only.
#pragma once

#include <cstdint>

#include "render/material/material.h"

namespace Render::Fog {

class eFogMaterial final : public eMaterial {
 public:
  // The shader-key kind code of the fog material.
  static constexpr uint8_t KindFog = 8;

  // Blend mode NONE.
  eFogMaterial();

  tRef<eResource> New() const override;
  // Sampler 0 addressed and filtered for a textured draw, stage 0 left to
  // the pixel shader, the fogmap shader of the blend mode, alpha test on,
  // colour writes alpha only.
  void Begin(uint16_t shaderKey) override;
  // Stage 0's texture (when textured) and the pixel shader unset.
  void End(uint16_t shaderKey) override;
  // The texture and world matrices and the light constants; pass 0 binds
  // the texture when textured.
  void BeginPass(int pass, const ePrimitive& primitive) override;
  // Flag bits 4, 5, 8 and 9 cleared, layer 17, shader key 0x800 | 1 for an
  // untextured draw (0 for a textured one), then the base preparation.
  void PreparePrimitive(ePrimitive& primitive) override;

  // A draw is textured when its material blends (any mode but NONE) and its
  // texture has a surface, restored first when it has only a bitmap.
  static bool IsTextured(eMaterial* material);
  // 0x800 | (textured ? 0 : 1).
  static uint16_t ShaderKey(bool textured) { return static_cast<uint16_t>(KindFog << 8 | (textured ? 0 : 1)); }

  // The kind's device notification: created compiles both fogmap pixel
  // shaders, lost releases them.
  static void DeviceNotify(bool created);
  // The fogmap pixel shader: 0 textured, 1 OPAQUE; null while there is no
  // device or when it did not compile.
  static D3D9::ePixelShader9* GetFogPixelShader(int index);
};

// The one fog material, made on first use and released at exit.
eFogMaterial& FogMaterial();

}  // namespace Render::Fog
