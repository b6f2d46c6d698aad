// The materials of the fixed layers. The silhouette layer draws hidden units
// as a flat colour where something nearer covers them; the highlight layer
// redraws units in a flat colour; both keep the alpha test of the material
// they stand in for by borrowing its texture holder, which their layer keeps
// alive until it is cleared. The z-pass material lays down depth only.
// Each is one object for the whole run; only the thread that renders uses
// them.
#pragma once

#include <cstdint>

#include "render/material/material.h"

namespace Render {

class eSilhouetteMaterial : public eMaterial {
 public:
  // Key {texture present ? 1 : 0, 13}.
  uint16_t GetShaderKey(uint32_t requestBits) const override;
  // Alpha blending off; with a texture, alpha test greater than 127 and a
  // filtered, wrapping sampler; stage 0 gives the texture factor's colour
  // and the texture's alpha (or the factor's), stage 1 is off.
  void Begin(uint16_t shaderKey) override;
  // Unbinds stage 0 when there is a texture.
  void End(uint16_t shaderKey) override;
  // The world matrix and the eye position; in pass 0 with a texture, its
  // frames advanced and its surface on stage 0.
  void BeginPass(int pass, const ePrimitive& primitive) override;
  // Nothing: the blend the layer set holds for every pass.
  void EndPass(int, const ePrimitive&) override {}
  void UpdateTextures() override;

  // The borrowed holder, or null.
  eMaterialTexture* GetBorrowedTexture() const { return borrowed_; }
  void SetBorrowedTexture(eMaterialTexture* texture) { borrowed_ = texture; }

 protected:
  void SetUpStages() const;
  void BindTexture() const;

  eMaterialTexture* borrowed_ = nullptr;
};

class eHighlightMaterial : public eSilhouetteMaterial {
 public:
  // Key {texture present ? 1 : 0, 14}.
  uint16_t GetShaderKey(uint32_t requestBits) const override;
  // As the silhouette's, and stage 0 filtered whether or not there is a
  // texture.
  void Begin(uint16_t shaderKey) override;
  // Pass 0 only: the world matrix and the eye position; with a texture its
  // frames advanced, its surface on stage 0 and its texture matrix.
  void BeginPass(int pass, const ePrimitive& primitive) override;
};

class eZPassMaterial : public eMaterial {
 public:
  // Blend mode none.
  eZPassMaterial();
  // Key {0, 10}.
  uint16_t GetShaderKey(uint32_t requestBits) const override;
  // Stage 0's colour and alpha off, texture coordinates 0 untransformed.
  void Begin(uint16_t shaderKey) override;
  void End(uint16_t) override {}
  void BeginPass(int, const ePrimitive&) override {}
  void EndPass(int, const ePrimitive&) override {}
};

eSilhouetteMaterial& GetSilhouetteMaterial();
eHighlightMaterial& GetHighlightMaterial();
eZPassMaterial& GetZPassMaterial();

}  // namespace Render
