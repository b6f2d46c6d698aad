// The material: how a queued primitive reaches the screen (textures, blend
// and alpha-test states, shaders and their constants, the number of passes).
// `eMaterial` is the base of every material kind and is itself the kind
// "simple": one texture, optional vertex colours, the parallel light of the
// primitive's light slot plus its point lights in batches (one batch per
// pass, the later passes added onto the first), shadow receiving, colour
// tint and boundary haze, drawn by the shaders "simple_vs" and "simple_ps".
//
// Calling order: the producer of a primitive asks its material for the
// shader key (GetShaderKey), stores it and calls PreparePrimitive, which
// counts the passes and picks the first pass's vertex shader. A layer
// begins a material when the pair (shader key, low 16 flag bits) changes
// and ends it before the next one; each pass of a primitive is bracketed by
// BeginPass and EndPass. Every device call goes through the render device's
// state cache.
//
// Shaders do not belong to materials: the simple family keeps one table of
// vertex shaders and one of pixel shaders indexed by variant number
// (simple_shaders.h), filled at the first draw that needs a variant and
// emptied when the device is lost.
//
// Materials come from material files (".mtl") or are made over one bitmap
// by the loader (LoadMaterial). A material file is one block of the text
// data language: the signature "material", the kind's type name, then
// keyword blocks that the kind reads, handing any word it does not know to
// its base:
//
//   {material simple
//     {Diffuse "/texture/units/tank" {Blend Alpha}}
//     {Blend TEST}
//     {Alpharef 100}
//   }
//
// Every kind registers itself (eMaterialKindRegistrar) with its type name,
// its creator and its device notification; the factory (eMaterial::Create)
// walks that list.
#pragma once

#include <cstdint>
#include <string>

#include "io/resource.h"
#include "math/mat34.h"
#include "math/mat44.h"
#include "platform/d3d9/interfaces.h"
#include "render/material/material_texture.h"

class eBitmap;

namespace Bitmap {
struct eFrame;
}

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
  // Vertex modes, bits 10-12 of the flag word; each selects a macro of the
  // vertex shader.
  enum eVertexMode : uint32_t {
    VertexNone = 0,
    VertexSkin = 1,        // "SKIN": two point lights per pass
    VertexWindGlobal = 2,  // "WIND_GLOBAL"
    VertexWind = 3,        // "WIND"
    VertexSprite = 4,      // "SPRITE": clamped addressing
    VertexDecal = 5,       // "DECAL": clamped addressing
  };
  // The flag word.
  static constexpr uint32_t FlagFiltered = 0x1;
  static constexpr uint32_t FlagUvFromPosition = 0x2;
  static constexpr uint32_t FlagSpriteModulation = 0x4;  // SPRITE modulates by 2
  static constexpr uint32_t FlagEnvironmentMap = 0x8;
  static constexpr uint32_t FlagBump = 0x10;
  static constexpr uint32_t FlagAlphaOnly = 0x20;
  static constexpr uint32_t FlagCompressedNormal = 0x40;
  static constexpr uint32_t BlendShift = 7;
  static constexpr uint32_t BlendMask = 0x7u << BlendShift;
  static constexpr uint32_t VertexModeShift = 10;
  static constexpr uint32_t VertexModeMask = 0x7u << VertexModeShift;
  static constexpr uint32_t FlagObjectSpace = 0x10000;          // lights in the object's frame
  static constexpr uint32_t FlagObjectSpaceParallel = 0x20000;  // the parallel light turned by the object
  static constexpr uint32_t SavedBlendShift = 18;
  static constexpr uint32_t SavedBlendMask = 0x7u << SavedBlendShift;
  static constexpr uint32_t FlagBlendSaved = 0x200000;
  static constexpr uint32_t FlagSecondTexture = 0x400000;

  // Feature bits of a shader key (its low byte).
  static constexpr uint16_t KeyFading = 0x01;  // drawn blended, alpha reference 0
  static constexpr uint16_t KeyColourTint = 0x02;
  static constexpr uint16_t KeyAlphaTint = 0x04;
  static constexpr uint16_t KeyVertexColour = 0x08;
  static constexpr uint16_t KeyBoundaryHaze = 0x10;
  static constexpr uint16_t KeyShadowReceiver = 0x20;  // pass 0 draws the sun's shadow

  // Kind codes: the high byte of a shader key.
  static constexpr uint8_t KindSimple = 1;
  static constexpr uint8_t KindVertexColour = 2;
  static constexpr uint8_t KindBump = 3;
  static constexpr uint8_t KindBlend = 4;
  static constexpr uint8_t KindMorph = 5;
  static constexpr uint8_t KindMultiply = 6;
  static constexpr uint8_t KindEnvmap = 7;
  static constexpr uint8_t KindZPass = 10;
  static constexpr uint8_t KindSilhouette = 13;
  static constexpr uint8_t KindHighlight = 14;
  static constexpr uint8_t KindWater = 15;
  // The kind-specific feature bits of a shader key.
  static constexpr uint16_t KeyKindBit6 = 0x40;
  static constexpr uint16_t KeyKindBit7 = 0x80;

  // The first layer of the interface: primitives from there on are drawn
  // unlit in one pass.
  static constexpr int32_t FirstInterfaceLayer = 19;

  // alphaRef 127, flags 0x101 (filtered, blend mode TEST).
  eMaterial() = default;
  ~eMaterial() override;

  // A new material of the first registered kind whose type name equals the
  // given one without regard to case; the fatal error "Unknown material
  // type" when none does.
  static tRef<eMaterial> Create(const std::string& typeName);

  // One keyword block of a material file ("Diffuse", "Blend", "Alpharef",
  // "ZBias", "Tile"); other words go to the resource.
  void Read(int32_t phase, eSDLReader& reader) override;
  // A user gets a private copy when asked, or when the texture animates, so
  // that every user animates its own.
  [[nodiscard]] bool WantsCopy(uint32_t flags) const override;
  // A blank simple material.
  tRef<eResource> New() const override;
  // The resource's copy, then CopySettings.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // A sprite that swaps its material lets the new one take the old one's
  // settings.
  virtual void AdoptSettings(const eMaterial& other) { CopySettings(other); }
  // Slot 0: the named bitmap with creation kind 1, keeping the fit-frame
  // flag, built on first use. Other slots: nothing.
  virtual void SetTexture(int slot, const std::string& name);

  // The 16-bit key a producer stores in its primitive: feature bits low
  // (request bits 0-3 as they are, 5 to 4, 6 to 5), the kind code high.
  virtual uint16_t GetShaderKey(uint32_t requestBits) const;
  // Flag bit 16 := the vertex mode is WIND or WIND_GLOBAL.
  virtual void UpdateModeFlags();
  // The bitmap of a texture slot (slot 0 here), or null.
  virtual eBitmap* GetBitmap(int slot);
  // The current surface of a texture slot (slot 0 here; restored first when
  // it has a bitmap but no surface), or null.
  virtual eSurface* GetSurface(int slot);
  // The number of textures the pixel shader samples.
  virtual int GetTextureCount() const { return 1; }
  // Sampler 0's addressing (clamped for SPRITE and DECAL), stage 0 left to
  // the pixel shader, the alpha-only write mask, the blend states and the
  // filter.
  virtual void Begin(uint16_t shaderKey);
  // The write mask back, stage 0's texture and the pixel shader unset.
  virtual void End(uint16_t shaderKey);
  // Pass 0: textures, matrices, eye and alpha reference. Every lit pass:
  // its parallel light and batch of point lights. Later passes add onto the
  // first; the vertex shader of the pass, the pixel shader and the tint.
  virtual void BeginPass(int pass, const ePrimitive& primitive);
  // After the last of several passes the material's own blend again.
  virtual void EndPass(int pass, const ePrimitive& primitive);
  // Counts the passes by the point lights of the primitive and picks its
  // first pass's vertex shader.
  virtual void PreparePrimitive(ePrimitive& primitive);
  // Advances the animated frames of the texture holders.
  virtual void UpdateTextures();
  // The texture holders' Restore (after a device reset) and Release
  // (before it). A kind with more slots releases every one of them: a holder
  // that kept its surface would keep the old texture alive, and beside it
  // the new one its bitmap builds after the reset for another holder.
  virtual void RestoreTextures();
  virtual void ReleaseTextures();
  // The vertex shader of a pass drawing lightCount lights (the parallel
  // light counts as one), and the pixel shader of a pass; null when its
  // variant does not compile.
  virtual D3D9::eVertexShader9* GetVertexShader(int pass, const ePrimitive& primitive, int lightCount);
  virtual D3D9::ePixelShader9* GetPixelShader(int pass, const ePrimitive& primitive);

  // The variant numbers those two look up (simple_shaders.h).
  uint16_t GetVertexShaderVariant(int pass, const ePrimitive& primitive, int lightCount) const;
  uint8_t GetPixelShaderVariant(int pass, const ePrimitive& primitive) const;

  // Every registered kind's device notification, in list order: after the
  // device is created or reset, and before it is reset or released (the
  // kinds drop the shaders they built).
  static void NotifyDeviceCreated();
  static void NotifyDeviceLost();
  // The simple family's notification: on loss its shader tables are
  // emptied; on creation nothing.
  static void DeviceNotify(bool created);
  // Compile the simple family's shader of a variant (simple_shaders.h);
  // null when it does not compile.
  static tRef<D3D9::eVertexShader9> BuildVertexShader(uint16_t variant);
  static tRef<D3D9::ePixelShader9> BuildPixelShader(uint8_t variant);

  uint32_t GetBlend() const { return (flags & BlendMask) >> BlendShift; }
  // Writes the blend mode; returns the flag word.
  uint32_t SetBlend(uint32_t mode);
  uint32_t GetVertexMode() const { return (flags & VertexModeMask) >> VertexModeShift; }
  void SetVertexMode(uint32_t mode);
  // Keeps the blend mode aside (unless one is kept already) / puts it back
  // (when one is kept).
  void SaveBlend();
  void RestoreBlend();
  // The blend states of the blend mode; fading draws modes 0 to 2 as BLEND.
  // With r_noAlphaTest, TEST and TEST_EQUAL draw as NONE. Mode 7 sets
  // nothing.
  void ApplyBlend(bool fading) const;
  // Copies alphaRef, flag bits 0-17 and the texture holder.
  void CopySettings(const eMaterial& other);
  // Makes the surface slot 0's texture and takes the blend mode from its
  // format flags. For materials whose slot 0 is empty.
  void SetSurface(tRef<eSurface> surface);
  void SetTextureMatrix(const Mat44& matrix) { texture.SetMatrix(matrix); }
  void ClearTextureMatrix() { texture.ClearMatrix(); }
  // Slot 0 loads the named bitmap (eMaterialTexture::Load), then the blend
  // mode follows the bitmap.
  void LoadTexture(const std::string& name, uint32_t format, uint32_t flags);
  // Binds a bitmap, built at once, then the blend mode follows it.
  void SetBitmap(eBitmap* bitmap, uint32_t format);
  // The blend mode of a bitmap's blend code (of slot 0's bitmap when null):
  // None TEST, Light ADD, Shadow SUB, Alpha BLEND; nothing without a bitmap.
  void SetBlendFromBitmap(const eBitmap* bitmap);
  // Frame `index` of slot 0's bitmap (the last one past the end); for a
  // texture animation its texture becomes current. Without a bitmap a frame
  // as large as the current surface.
  const Bitmap::eFrame& GetFrame(size_t index);

  // The shadow level of a pass: in the first pass of a shadow receiver the
  // shadow type minus 1 (at least 0), else 0.
  static uint32_t GetShadowLevel(int pass, const ePrimitive& primitive);
  // The texture addressing of the vertex mode: CLAMP for SPRITE and DECAL,
  // else WRAP.
  uint32_t GetTextureAddress() const;
  // A texture stage's texture: the surface, or none.
  static void BindSurface(uint32_t stage, const eSurface* surface);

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

// The blend mode of a surface's format flags (bits 16-17): ADD, SUB, BLEND,
// else TEST.
uint32_t GetBlendMode(uint32_t surfaceFlags);

// One kind of material: its type name in material files, its creator and
// its device notification (true: the device was created or reset; false: it
// is lost or released; may be null).
struct eMaterialKind {
  const char* typeName;
  tRef<eMaterial> (*create)();
  void (*notify)(bool created);
  eMaterialKind* next = nullptr;
};
// The first registered kind; the list in registration order.
eMaterialKind* GetMaterialKinds();
// Appends a kind from a static initialiser, beside the kind's class.
struct eMaterialKindRegistrar {
  explicit eMaterialKindRegistrar(eMaterialKind& kind);
};

// The material of a name: a material file when the name ends in ".mtl"
// (format unused; unless flags bit 0, no texture matrix), else a new simple
// material over the named bitmap (flags bit 0 fit frame, bit 1 deferred
// upload) whose blend follows the bitmap. Every call makes a new material.
tRef<eMaterial> LoadMaterial(const std::string& name, uint32_t format, uint32_t flags);
// A simple material over the named bitmap, format 1, flags 3.
tRef<eMaterial> CreateSimpleMaterial(const std::string& name);
// The blend mode of a name ("NONE", "TEST_EQUAL", "TEST", "BLEND", "ADD",
// "SUB", "MOD2X"), without regard to case; NONE for any other.
uint32_t FindBlendMode(const std::string& name);

// r_noAlphaTest (int, default 0): alpha-tested materials draw without the
// test, and alpha-tested entity draws go to the opaque layer.
bool IsAlphaTestOff();

}  // namespace Render
