// The GUI's picture materials, each the simple material with a pixel stage
// of its own from the effect "gui" ("/shader/gui.fx"):
// - "gui.progress" shows its picture from the left up to the fraction
//   alphaRef / 255 of its width (a new material shows half: 127);
// - "gui.sepia" tones its picture through the ramp
//   "/interface/scene/minimap/sepia" (the minimap's look);
// - "gui.grayscale" shows its picture's luminance.
// Each kind keeps one compiled shader for all its materials, built when the
// device's resources are made and dropped when they go; while it is missing
// (no device, no pixel shaders, no effect file) its materials draw as simple
// ones.
#pragma once

#include "render/material/material.h"
#include "render/material/material_texture.h"

namespace Render {

class eMaterialProgress : public eMaterial {
 public:
  tRef<eResource> New() const override;
  // The base's pass, then the kind's shader and c1 = (0, 0, 0, alphaRef /
  // 255).
  void BeginPass(int pass, const ePrimitive& primitive) override;
  // The base's, then no pixel shader.
  void EndPass(int pass, const ePrimitive& primitive) override;

  // The kind's shader; null while not built.
  static D3D9::ePixelShader9* GetKindShader();
  static void DeviceNotify(bool created);
};

class eMaterialSepia : public eMaterial {
 public:
  // The ramp is loaded into the second holder (format 1, fitted, deferred).
  eMaterialSepia();
  ~eMaterialSepia() override;

  tRef<eResource> New() const override;
  int GetTextureCount() const override { return 2; }
  void RestoreTextures() override;
  void ReleaseTextures() override;
  // The base's pass, then the ramp on stage 1 (filtered, clamped) and the
  // kind's shader.
  void BeginPass(int pass, const ePrimitive& primitive) override;
  // The base's, then no pixel shader and nothing on stage 1.
  void EndPass(int pass, const ePrimitive& primitive) override;

  static D3D9::ePixelShader9* GetKindShader();
  static void DeviceNotify(bool created);

  // The ramp's resource name.
  static constexpr const char* kRampName = "/interface/scene/minimap/sepia";

  eMaterialTexture ramp;  // the second texture
};

class eMaterialGrayscale : public eMaterial {
 public:
  tRef<eResource> New() const override;
  void BeginPass(int pass, const ePrimitive& primitive) override;
  void EndPass(int pass, const ePrimitive& primitive) override;

  static D3D9::ePixelShader9* GetKindShader();
  static void DeviceNotify(bool created);
};

}  // namespace Render
