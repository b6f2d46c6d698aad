// The sky material: the material kind "sky" that the sky dome's mesh names
// in its material file. It is unlit and draws in one pass with the effect
// "sky" (vertex entry "VS", pixel entry "PS"), and it shows the global
// environment texture (flag bit 3) rather than its own whenever the sky
// has one: the dome and the reflections then show the same sky. A cube map
// there is sampled along the direction from the dome's centre; a flat
// picture by the mesh's texture coordinates.
//
// Per pass it sets, after the simple material's constants, vertex register
// c6 to (camera x, camera y, water level, 1), the dome's centre, and c16 and
// c17 to the horizontal axes turned to the sun's azimuth φ: (cos φ, sin φ,
// 0, 0) and (sin φ, -cos φ, 0, 0). The kind's device notification compiles
// its shaders when the device is made and drops them when it goes. Render
// thread only.
#pragma once

#include <cstdint>

#include "render/material/material.h"

namespace Render {

class eMaterialSky final : public eMaterial {
 public:
  // The shader-key kind code of the sky.
  static constexpr uint8_t KindSky = 16;

  // Flag bit 3 set: the global environment texture is shown.
  eMaterialSky();

  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  uint16_t GetShaderKey(uint32_t requestBits) const override;
  // Slot 0: the global environment texture while bit 3 is set and the sky
  // has one, else the material's own.
  eBitmap* GetBitmap(int slot) override;
  eSurface* GetSurface(int slot) override;
  void BeginPass(int pass, const ePrimitive& primitive) override;
  // One pass, drawn with the sky's vertex shader.
  void PreparePrimitive(ePrimitive& primitive) override;
  D3D9::eVertexShader9* GetVertexShader(int pass, const ePrimitive& primitive, int lightCount) override;
  // The cube-map variant while slot 0 holds a cube texture.
  D3D9::ePixelShader9* GetPixelShader(int pass, const ePrimitive& primitive) override;

  // The kind's device notification.
  static void DeviceNotify(bool created);
  // The compiled shaders (null while there is no device or they did not
  // compile): the vertex shader, the pixel shader of flat pictures and that
  // of cube maps.
  static D3D9::eVertexShader9* GetSkyVertexShader();
  static D3D9::ePixelShader9* GetSkyPixelShader(bool cube);

 private:
  // The holder slot 0 shows.
  eMaterialTexture* ShownTexture();
};

}  // namespace Render
