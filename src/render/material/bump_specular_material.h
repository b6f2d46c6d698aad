// The material kind "bump": a surface lit per pixel from a normal map
// ("Bump") and a specular map ("Specular"). The first pass draws the
// parallel light (with its shadow); each point, spot or directional light
// of the primitive's light list adds one pass on top (ONE, ONE). Its
// shaders are "bump_specular/bump_spec_vs" and "bump_specular/bump_spec_ps",
// both built per 8-bit variant on the first miss:
//
//   bit 0 vertex colours ("VCOLOR"), bit 1 normal map ("BUMP"), bit 2
//   specular map ("SPEC"), bit 3 boundary haze, bits 4-5 the light kind (2
//   parallel, which "LIGHT_PARALLEL" 1 selects; 0 point, 1 spot), bits 6-7
//   the shadow level.
//
// Without a device that can bump-map, with bump mapping and specular
// lighting switched off in the video options, or on a mesh with a vertex
// mode (skinned, wind, sprite, decal), the key is the simple one and the
// material draws like a simple material, its diffuse texture the pre-lit
// "_lit" variant where one exists. Pixel shaders below 2.0 read the
// specular power from a 256 x 256 lookup texture (row N.H, column the
// exponent code / 256) that exists while the device does.
#pragma once

#include <cstdint>
#include <string>

#include "render/material/material.h"
#include "render/material/simple_shaders.h"

namespace Render {

class eBumpSpecularMaterial : public eMaterial {
 public:
  eBumpSpecularMaterial() = default;
  // The mesh loader's: the diffuse texture (blend from its bitmap), the
  // non-empty extra maps, the specular colour; lit in the object's frame.
  eBumpSpecularMaterial(const std::string& diffuse, const std::string& bump, const std::string& specular,
                        uint32_t colour);
  ~eBumpSpecularMaterial() override;

  // "Diffuse", "Bump", "Specular", "Color".
  void Read(int32_t phase, eSDLReader& reader) override;
  // Also when a normal or specular map animates.
  [[nodiscard]] bool WantsCopy(uint32_t flags) const override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // Slot 0 the diffuse texture; slot 1 the normal map when there is one,
  // else the specular map; slot 2 the specular map behind a normal map.
  void SetTexture(int slot, const std::string& name) override;
  // Kind code 3 (bit 6 normal map, bit 7 specular map, each while the video
  // options allow it) for vertex mode 0 with an enabled map; else the
  // simple key.
  uint16_t GetShaderKey(uint32_t requestBits) const override;
  void UpdateModeFlags() override {}
  eBitmap* GetBitmap(int slot) override;
  eSurface* GetSurface(int slot) override;
  // With its own technique 1 plus one per map; drawing as a simple material
  // 1, so that the simple pixel shaders sample the diffuse texture alone.
  int GetTextureCount() const override;
  void Begin(uint16_t shaderKey) override;
  void End(uint16_t shaderKey) override;
  void BeginPass(int pass, const ePrimitive& primitive) override;
  // Kind 3: lit in the object's frame, one more pass per listed light, the
  // first pass's vertex shader from this kind's table.
  void PreparePrimitive(ePrimitive& primitive) override;
  void UpdateTextures() override;
  // The normal and specular maps only while the video options use them.
  void RestoreTextures() override;
  // All three holders, whatever the options: a map built while they used it
  // goes too.
  void ReleaseTextures() override;

  // The variant number of a pass (see the header's comment).
  uint8_t GetBumpVariant(int pass, const ePrimitive& primitive) const;
  // The shaders of a variant, both built on the first miss of either.
  static D3D9::eVertexShader9* GetBumpVertexShader(uint8_t variant);
  static D3D9::ePixelShader9* GetBumpPixelShader(uint8_t variant);
  // The macros both shaders of a variant are compiled with.
  static SimpleShaders::eMacroList BumpMacros(uint8_t variant, const SimpleShaders::eShaderSetup& setup);

  // The lookup texel of row i (N.H x 255) and column j (the exponent code):
  // 0 in column 0, else 255 x min(1, (i / 255) ^ (j x 100 / 255)),
  // truncated.
  static uint8_t SpecularLookupTexel(int row, int column);
  // The lookup texture, or null while there is none.
  static eSurface* GetSpecularLookup();
  // Created (when the device can bump-map): the lookup texture. Lost: both
  // shader tables and the lookup texture go.
  static void DeviceNotify(bool created);

  bool HasNormalMap() const { return bumpTexture.IsFilled(); }
  bool HasSpecularMap() const { return specularTexture.IsFilled(); }

  eMaterialTexture bumpTexture;
  eMaterialTexture specularTexture;
  // Red, green and blue scale the specular light; alpha is the exponent
  // code (1 to 255).
  uint32_t specularColour = 0;

 private:
  bool IsOwnKey(uint16_t shaderKey) const { return (shaderKey >> 8) == KindBump; }
};

}  // namespace Render
