// What the shadow map module keeps while it runs, for the caster pass and
// the receivers: the target (a colour texture, with a depth surface of its
// own unless a depth texture takes the depth), the depth textures and the
// caster shaders, built on first use (2 pixel shaders by the opaque flag, 32 vertex shaders by
// 8 x deformation + 4 x opaque + 2 x smooth + compressed normal).
#pragma once

#include <array>
#include <cstdint>

#include "platform/counted_ref.h"
#include "platform/d3d9/interfaces.h"
#include "render/surface.h"

namespace Render::Shadow {

struct eShadowResources {
  static constexpr int kVertexShaders = 32;

  int32_t size = 0;
  tRef<eSurface> target;
  tRef<eSurface> targetDepth;
  tRef<D3D9::eTexture9> depthTexture;
  tRef<eSurface> depthSurface;  // level 0 of the depth texture
  // Filled by no path yet; the pass and the receivers treat it as the first.
  tRef<D3D9::eTexture9> secondDepthTexture;
  std::array<tRef<D3D9::ePixelShader9>, 2> pixelShaders;
  std::array<tRef<D3D9::eVertexShader9>, kVertexShaders> vertexShaders;
  std::array<bool, 2> pixelTried{};
  std::array<bool, kVertexShaders> vertexTried{};
};

eShadowResources& Resources();
// The caster shaders, compiled on first use; null when one does not
// compile (its casters then draw through the fixed pipeline).
D3D9::eVertexShader9* GetCasterVertexShader(int index);
D3D9::ePixelShader9* GetCasterPixelShader(bool opaque);
// The texture matrix receivers get: the light view-projection x the move
// from clip space to texture space, transposed.
void UpdateShadowTextureMatrix();
void SetShadowStrength(float strength);

}  // namespace Render::Shadow
