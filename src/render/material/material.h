// The material: how a queued primitive reaches the screen (textures, blend
// and alpha-test states, shaders and their constants, the number of passes).
// A layer begins a material when the pair (shader key, low 16 flag bits)
// changes and ends it before the next one; each pass of a primitive is
// bracketed by BeginPass and EndPass.
//
// What is here so far is the base that the layers and primitives call and
// that the layers' own materials derive from: the flag word and its blend
// mode, the texture holder of slot 0, the shader key and the matrix uploads.
// The simple material's own drawing (shaders, lights, shadow receiving) and
// the material files come with the material kinds; until then the base's
// Begin, End, BeginPass and EndPass set nothing, said once in the log.
#pragma once

#include <cstdint>

#include "io/resource.h"
#include "math/mat34.h"
#include "math/mat44.h"
#include "render/material/material_texture.h"

namespace Render {

class ePrimitive;
class eSurface;

class eMaterial : public eResource {
 public:
  // Blend modes, bits 7-9 of the flag word.
  enum eBlend : uint32_t {
    BlendNone = 0,
    BlendTestEqual = 1,
    BlendTest = 2,
    BlendBlend = 3,
    BlendAdd = 4,
    BlendSub = 5,
    BlendMod2x = 6,
    BlendKeep = 7,  // the blend states are left as they are
  };
  static constexpr uint32_t FlagFiltered = 0x1;
  static constexpr uint32_t BlendShift = 7;
  static constexpr uint32_t BlendMask = 0x7u << BlendShift;

  // Kind codes: the high byte of a shader key.
  static constexpr uint8_t KindSimple = 1;
  static constexpr uint8_t KindZPass = 10;
  static constexpr uint8_t KindSilhouette = 13;
  static constexpr uint8_t KindHighlight = 14;

  // alphaRef 127, flags 0x101 (filtered, blend mode TEST).
  eMaterial() = default;
  ~eMaterial() override;

  // The 16-bit key a producer stores in its primitive: feature bits low
  // (request bits 0-3 as they are, 5 to 4, 6 to 5), the kind code high.
  virtual uint16_t GetShaderKey(uint32_t requestBits) const;
  // The current surface of a texture slot (slot 0 only here), or null.
  virtual eSurface* GetSurface(int slot);
  virtual void Begin(uint16_t shaderKey);
  virtual void End(uint16_t shaderKey);
  virtual void BeginPass(int pass, const ePrimitive& primitive);
  virtual void EndPass(int pass, const ePrimitive& primitive);
  // Advances the animated frames of the texture holders.
  virtual void UpdateTextures();

  // Every material kind's device notification, in list order: after the
  // device is created or reset, and before it is reset or released (the
  // kinds drop the shaders they built).
  static void NotifyDeviceCreated();
  static void NotifyDeviceLost();

  uint32_t GetBlend() const { return (flags & BlendMask) >> BlendShift; }
  // Writes the blend mode; returns the flag word.
  uint32_t SetBlend(uint32_t mode);

  // Vertex shader constants c13 to c15: the world matrix transposed, so that
  // register c13 + j holds (R0[j], R1[j], R2[j], T[j]).
  static void UploadWorldMatrix(const Mat34& world);
  // Vertex shader constants c7 and c8: the first two columns of the texture
  // matrix.
  static void UploadTextureMatrix(const Mat44& matrix);

  eMaterialTexture texture;  // slot 0
  int32_t alphaRef = 127;
  uint32_t flags = 0x101;
};

// r_noAlphaTest (int, default 0): alpha-tested materials draw without the
// test, and alpha-tested entity draws go to the opaque layer.
bool IsAlphaTestOff();

}  // namespace Render
