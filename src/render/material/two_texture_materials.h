// The two-texture material kinds, which share the pixel shader "twotex_ps"
// (compiled with different macros) and keep the simple vertex shaders:
// - "blend": two textures mixed by the vertex colours' alpha (terrain-like
//   surfaces), always opaque while it has its second texture;
// - "morph": a cross-fade from the first texture to the second by a
//   per-draw weight that the drawing entity supplies (a damaged look);
// - "multiply": the first texture times a second one read through the
//   mesh's second coordinate set (a light map), optionally doubled.
// Blend and morph keep flag bit 22 (second texture present) in step with
// slot 1, so the vertex shader copies the first coordinate set into the
// second; multiply never sets it. Each kind's pixel shaders sit in a table
// of its own, emptied by its device notification.
#pragma once

#include <cstdint>
#include <string>

#include "render/material/material.h"
#include "render/material/simple_shaders.h"

namespace Render {

// What the three kinds share: slot 1 with its reading, loading and device
// cycle.
class eTwoTextureMaterial : public eMaterial {
 public:
  ~eTwoTextureMaterial() override;

  // Slot 0 as the base; slot 1 loads the named bitmap (format 1, slot 0's
  // fit-frame flag, deferred), then the second-texture flag follows.
  void SetTexture(int slot, const std::string& name) override;
  eBitmap* GetBitmap(int slot) override;
  eSurface* GetSurface(int slot) override;
  int GetTextureCount() const override { return 2; }
  // "Diffuse1" in the block; every other word the base's.
  void Read(int32_t phase, eSDLReader& reader) override;
  // The base's copy, then slot 1.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  void UpdateTextures() override;
  void RestoreTextures() override;
  void ReleaseTextures() override;

  // Slot 1 has a bitmap or a surface.
  bool HasSecondTexture() const { return texture1.IsFilled(); }

  eMaterialTexture texture1;  // slot 1

 protected:
  // "Diffuse1" (once; "Diffuse1 was already defined"); false for any other
  // word.
  bool ReadSecondTexture(eSDLReader& reader);
  // Flag bit 22 := slot 1 is filled (blend and morph).
  virtual void UpdateSecondTextureFlag();
  void CopySecondTexture(const eTwoTextureMaterial& other);
  // Both slots loaded with format 1 and flags 3 (the programmatic
  // constructors).
  void LoadBoth(const std::string& first, const std::string& second);
};

class eTwoTextureBlendMaterial : public eTwoTextureMaterial {
 public:
  // Blend mode NONE.
  eTwoTextureBlendMaterial();
  // Both bitmaps; blend mode BLEND when the second name is empty, else
  // NONE. Used by the mesh loader and the terrain texture tool.
  eTwoTextureBlendMaterial(const std::string& first, const std::string& second);

  tRef<eResource> New() const override;
  // Kind code 4; feature bit 6 while slot 1 is filled.
  uint16_t GetShaderKey(uint32_t requestBits) const override;
  void Begin(uint16_t shaderKey) override;
  void End(uint16_t shaderKey) override;
  // The terrain's ambient (the main light's, halved) and slot 1's texture.
  void BeginPass(int pass, const ePrimitive& primitive) override;
  D3D9::ePixelShader9* GetPixelShader(int pass, const ePrimitive& primitive) override;
  // Bit 0 slot 1 filled, bit 1 a later pass, bits 2-3 the shadow level.
  uint8_t GetBlendPixelVariant(int pass, const ePrimitive& primitive) const;

  static void DeviceNotify(bool created);
};

class eTwoTextureMorphMaterial : public eTwoTextureMaterial {
 public:
  eTwoTextureMorphMaterial() = default;
  // Both bitmaps; the blend mode stays. Used by polygon views.
  eTwoTextureMorphMaterial(const std::string& first, const std::string& second);

  tRef<eResource> New() const override;
  // Kind code 5 while slot 1 is filled, else the simple key.
  uint16_t GetShaderKey(uint32_t requestBits) const override;
  void Begin(uint16_t shaderKey) override;
  void End(uint16_t shaderKey) override;
  // The weights of both textures (c3, c4) from the primitive's material
  // parameter, and slot 1's texture; also without slot 1.
  void BeginPass(int pass, const ePrimitive& primitive) override;
  // The base's, then the material parameter := 255 minus the morph weight.
  void PreparePrimitive(ePrimitive& primitive) override;
  D3D9::ePixelShader9* GetPixelShader(int pass, const ePrimitive& primitive) override;
  // Bit 0 tint, bit 1 a later pass, bits 2-3 the shadow level.
  uint8_t GetMorphPixelVariant(int pass, const ePrimitive& primitive) const;

  static void DeviceNotify(bool created);
};

class eTwoTextureMultiplyMaterial : public eTwoTextureMaterial {
 public:
  // The light map is required: an empty name is the fatal error "Bitmap
  // should NOT be empty".
  void SetTexture(int slot, const std::string& name) override;
  // 2; with r_noLightmapMtl 1, so that the simple pixel shaders sample no
  // light map.
  int GetTextureCount() const override;
  // "Diffuse1", "Modulate2x"; at the end of the file a missing slot 1 is the
  // fatal error "Diffuse1 MUST be defined".
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // Kind code 6, feature bit 6 with modulate2x; with r_noLightmapMtl every
  // operation below is the simple material's.
  uint16_t GetShaderKey(uint32_t requestBits) const override;
  void Begin(uint16_t shaderKey) override;
  void End(uint16_t shaderKey) override;
  void BeginPass(int pass, const ePrimitive& primitive) override;
  D3D9::ePixelShader9* GetPixelShader(int pass, const ePrimitive& primitive) override;
  // Bit 0 tint, bit 1 modulate2x, bit 2 a later pass, bits 3-4 the shadow
  // level.
  uint8_t GetMultiplyPixelVariant(int pass, const ePrimitive& primitive) const;

  static void DeviceNotify(bool created);

  uint8_t modulate2x = 0;

 protected:
  void UpdateSecondTextureFlag() override {}
};

// Whether the material is of the morph kind: views supply the morph weight
// only to those.
bool IsMorphMaterial(const eMaterial* material);

// The morph weight (0 to 255): a game entity sets it to its own value while
// its views draw and puts it back to 0 afterwards.
uint8_t& MorphWeight();

// r_noLightmapMtl (int, default 0): multiply materials draw exactly like
// simple ones.
bool IsLightmapOff();

// The macros of each kind's pixel shader variants, in compile order
// ("PS_VERSION" first, the shadow macros last).
SimpleShaders::eMacroList BlendPixelMacros(uint8_t variant, const SimpleShaders::eShaderSetup& setup);
SimpleShaders::eMacroList MorphPixelMacros(uint8_t variant, const SimpleShaders::eShaderSetup& setup);
SimpleShaders::eMacroList MultiplyPixelMacros(uint8_t variant, const SimpleShaders::eShaderSetup& setup);

}  // namespace Render
