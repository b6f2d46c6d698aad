// The material kind "water": water surfaces drawn as bump-environment-mapped
// reflections in one pass without point lights. An animated bump map
// ("BumpVolume") perturbs the lookup into either the environment cube map
// (fake reflection, the effect "bump_specular/bem") or the water
// reflection's render target that the reflection layer draws each frame
// (real reflection, "bump_specular/bem_refl"). The environment is the
// sky's while flag bit 3 is set, else the material's own ("Environment").
//
// Active: the environment in use has a bitmap or a surface and the water
// reflection setting is not 0. Real reflection: active, not
// "FakeReflection", the sky's environment and the setting 2. Bumped: the
// water bump switch is on and there is a bump map. While not active the
// material draws like a simple one with its "Simple" texture.
//
// Vertex shader variants (3 bits): bit 0 boundary haze, bit 1 bumped, bit 2
// not real reflection; pixel shader variants (2 bits): bit 0 bumped, bit 1
// not real reflection.
//
// Constants: vertex c1 (the direction towards the light, the wave phase:
// game seconds / period, its fraction), c16-c18 (world x E, E mapping the
// object's axes into the cube map's: a turn by -90 degrees about x with x
// negated); pixel c3 (the reflection amount), c4 (the primitive's colour),
// c5 (the water colour), c6-c9 (the camera's view-projection, for the real
// reflection's screen lookup). Samplers: 0 the bump map, 3 the reflection.
#pragma once

#include <cstdint>
#include <string>

#include "render/material/material.h"
#include "render/material/simple_shaders.h"

namespace Render {

class eWaterMaterial : public eMaterial {
 public:
  // Reflects the sky's environment map (flag bit 3).
  eWaterMaterial();
  ~eWaterMaterial() override;

  // "Simple", "BumpVolume", "Environment", "EnvAmount", "HeightScale",
  // "Heightmap", "Color", "Period", "FakeReflection"; at the end flag bits 4
  // and 16.
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // While active: slot 0 the own environment (flag bit 3 cleared), slot 1
  // the bump map; otherwise the base's.
  void SetTexture(int slot, const std::string& name) override;
  // Kind code 15 while active; else the simple key.
  uint16_t GetShaderKey(uint32_t requestBits) const override;
  void UpdateModeFlags() override {}
  // While active slot 0 is the environment in use and slot 1 the bump map;
  // otherwise slot 0 is the "Simple" texture.
  eBitmap* GetBitmap(int slot) override;
  eSurface* GetSurface(int slot) override;
  int GetTextureCount() const override;
  void Begin(uint16_t shaderKey) override;
  void End(uint16_t shaderKey) override;
  void BeginPass(int pass, const ePrimitive& primitive) override;
  // While active: in the object's frame, one pass, this kind's vertex
  // shader.
  void PreparePrimitive(ePrimitive& primitive) override;
  void UpdateTextures() override;
  void RestoreTextures() override;
  // All three holders, whatever the options: one may have been built while
  // they drew it.
  void ReleaseTextures() override;
  D3D9::eVertexShader9* GetVertexShader(int pass, const ePrimitive& primitive, int lightCount) override;
  D3D9::ePixelShader9* GetPixelShader(int pass, const ePrimitive& primitive) override;

  eMaterialTexture* GetEnvironment() const;
  bool IsActive() const;
  bool IsRealReflection() const;
  bool IsBumped() const;
  uint8_t GetWaterVertexVariant(uint16_t shaderKey) const;
  uint8_t GetWaterPixelVariant() const;
  // The wave phase at a game time in milliseconds: the fraction of seconds
  // / period (0 for a period that is not positive).
  float GetWavePhase(int32_t gameTime) const;
  static SimpleShaders::eMacroList WaterVertexMacros(uint8_t variant, const SimpleShaders::eShaderSetup& setup);
  static SimpleShaders::eMacroList WaterPixelMacros(uint8_t variant, const SimpleShaders::eShaderSetup& setup);
  // Lost: both tables are emptied.
  static void DeviceNotify(bool created);

  eMaterialTexture bumpTexture;
  eMaterialTexture envTexture;
  float envAmount = 1.0f;
  uint32_t colour = 0xFF007F00u;
  float period = 2.0f;  // seconds per wave cycle
  uint8_t fakeReflection = 0;
};

}  // namespace Render
