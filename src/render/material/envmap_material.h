// The material kind "envmap": a simple material plus, in its first pass, a
// reflection of an environment cube map (glossy vehicles, windows, metal).
// The environment is the sky's (the scene's environment map holder) while
// flag bit 3 is set, else the material's own ("Envmap"); a mask texture
// scales the reflection per texel, else the constant amount does. While
// environment mapping is off (device or video options) or no environment
// is present the key is the simple one and it draws like a simple material;
// its first pass's vertex shader still comes from this kind's table.
//
// The first pass's vertex shader is "simple_vs" with "REFLECTION_CUBE",
// per 16-bit variant: bit 0 vertex colours, bit 1 mask, bit 2 compressed
// normals, bit 3 a parallel light, bits 4-6 the light count, bit 7
// coordinates from the position, bit 8 boundary haze, bits 9-10 the shadow
// level, bits 11-13 the vertex mode. Its pixel shader is "envmap_ps", per
// 5-bit variant: bit 0 tint, bit 1 a later pass (never: only the first
// pass reflects), bit 2 mask, bits 3-4 the shadow level.
#pragma once

#include <cstdint>
#include <string>

#include "render/material/material.h"
#include "render/material/simple_shaders.h"

namespace Render {

class eEnvmapMaterial : public eMaterial {
 public:
  // Reflects the sky's environment map (flag bit 3).
  eEnvmapMaterial();
  ~eEnvmapMaterial() override;

  // "Envmap", "Mask", "Amount".
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // Slot 0 as the base; slot 1 the own environment (format 1, deferred, not
  // fitted; flag bit 3 cleared); slot 2 the mask.
  void SetTexture(int slot, const std::string& name) override;
  // Kind code 7 with bit 6 for a mask while reflecting; else the simple key.
  uint16_t GetShaderKey(uint32_t requestBits) const override;
  // Slot 0 the diffuse texture; slot 1 the environment in use when present,
  // else the mask; slot 2 the mask.
  eBitmap* GetBitmap(int slot) override;
  eSurface* GetSurface(int slot) override;
  // While reflecting 1, plus 1 for the environment, plus 1 for a mask;
  // otherwise 1, so that the simple pixel shaders sample the diffuse
  // texture alone.
  int GetTextureCount() const override;
  void Begin(uint16_t shaderKey) override;
  void End(uint16_t shaderKey) override;
  // The base's; in pass 0 of a reflecting draw the environment on stage 1
  // and the mask on stage 2.
  void BeginPass(int pass, const ePrimitive& primitive) override;
  void UpdateTextures() override;
  void RestoreTextures() override;
  // All three holders; the sky's belongs to the scene.
  void ReleaseTextures() override;
  D3D9::eVertexShader9* GetVertexShader(int pass, const ePrimitive& primitive, int lightCount) override;
  D3D9::ePixelShader9* GetPixelShader(int pass, const ePrimitive& primitive) override;

  // The holder reflected: the sky's with flag bit 3 (null without a sky),
  // else the own one.
  eMaterialTexture* GetEnvironment() const;
  // The environment has a bitmap or a surface, and environment mapping is
  // on.
  bool IsReflecting() const;
  bool HasMask() const { return maskTexture.IsFilled(); }

  uint16_t GetEnvmapVertexVariant(const ePrimitive& primitive, int lightCount) const;
  uint8_t GetEnvmapPixelVariant(int pass, const ePrimitive& primitive) const;
  static SimpleShaders::eMacroList EnvmapVertexMacros(uint16_t variant, const SimpleShaders::eShaderSetup& setup);
  static SimpleShaders::eMacroList EnvmapPixelMacros(uint8_t variant, const SimpleShaders::eShaderSetup& setup);
  // Lost: both tables are emptied.
  static void DeviceNotify(bool created);

  eMaterialTexture envTexture;
  eMaterialTexture maskTexture;
  uint8_t amount = 255;  // the reflection without a mask, in 255ths
};

}  // namespace Render
