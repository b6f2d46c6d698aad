/*
 * Turns a material's flag word, a primitive's shader key and its lights into Direct3D 9 states,
 * shader variants and constants. PreparePrimitive fixes the pass count and the first pass's vertex
 * shader ahead of drawing; Begin sets the states a run of primitives shares, and BeginPass uploads
 * what differs by primitive and pass. PreparePrimitive and BeginPass each split the point lights
 * on their own, so they must agree on the batch size and on the extra pass of a shadow receiver.
 * Blend mode, vertex mode and the saved blend are bit fields of the one flag word, changed by
 * masking so that the neighbouring bits survive.
 */
#include "render/material/material.h"

#include <algorithm>

#include "core/console.h"
#include "platform/d3d9/enumerations.h"
#include "render/caps.h"
#include "render/image/bitmap.h"
#include "render/light_constants.h"
#include "render/lights.h"
#include "render/material/simple_shaders.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/shadow/shadow_map.h"
#include "render/surface.h"
#include "render/video_settings.h"

namespace Render {
namespace {

Core::eConsoleVariable r_noAlphaTest("r_noAlphaTest", 0);

constexpr uint32_t kColourWriteAll = 15;
constexpr uint32_t kColourWriteAlpha = 8;

int PointLightCount(const ePrimitive& primitive) {
  if (!primitive.lights) return 0;
  // Limited to the capacity of the id array, so that a larger count cannot lead to reads past its
  // end.
  return std::min<int>(primitive.lights->count, static_cast<int>(primitive.lights->ids.size()));
}

// Point lights per pass: one below vertex shader 2.0, else two for skinned
// meshes (their bones take the registers) and four for the others.
int LightBatchSize(const eMaterial& material) {
  if (Caps().vsVersion < 20) return 1;
  return material.GetVertexMode() == eMaterial::VertexSkin ? 2 : 4;
}

bool IsShadowReceiver(const ePrimitive& primitive) { return (primitive.shaderKey & eMaterial::KeyShadowReceiver) != 0; }

// The shadow level of a pass: the shadow type minus 1 in the first pass of
// a receiver, else 0.
uint32_t ShadowLevel(int pass, const ePrimitive& primitive) {
  if (pass != 0 || !IsShadowReceiver(primitive)) return 0;
  // Types 0 and 1 both give level 0, and type 3 gives 2. The mask keeps the level within the two
  // bits that the variant numbers reserve for it.
  return static_cast<uint32_t>(std::max(0, Shadow::GetType() - 1)) & 3;
}

}  // namespace

bool IsAlphaTestOff() { return r_noAlphaTest.GetInt() != 0; }

uint32_t GetBlendMode(uint32_t surfaceFlags) {
  switch (surfaceFlags & SURFACE_BLEND_MASK) {
    case 0x10000:
      return eMaterial::BlendAdd;
    case 0x20000:
      return eMaterial::BlendSub;
    case 0x30000:
      return eMaterial::BlendBlend;
    default:
      return eMaterial::BlendTest;
  }
}

eMaterial::~eMaterial() { texture.Clear(); }

uint32_t eMaterial::GetShadowLevel(int pass, const ePrimitive& primitive) { return ShadowLevel(pass, primitive); }

uint32_t eMaterial::GetTextureAddress() const {
  const uint32_t mode = GetVertexMode();
  return mode == VertexSprite || mode == VertexDecal ? D3D9::TADDRESS_CLAMP : D3D9::TADDRESS_WRAP;
}

void eMaterial::BindSurface(uint32_t stage, const eSurface* surface) {
  if (eDevice* device = GetDevice()) device->SetTexture(stage, surface ? surface->GetTexture() : nullptr);
}

uint16_t eMaterial::GetShaderKey(uint32_t requestBits) const {
  // Request bit 4 is dropped and the two bits above it move down. Request 0x61 becomes 0x01 | 0x10
  // | 0x20 = 0x31, and with the kind code the key is 0x0131.
  const uint32_t features = (requestBits & 0x0F) | ((requestBits & 0x20) >> 1) | ((requestBits & 0x40) >> 1);
  return static_cast<uint16_t>((KindSimple << 8) | features);
}

// SetVertexMode does not touch this flag, so a change of vertex mode needs this call afterwards.
void eMaterial::UpdateModeFlags() {
  const uint32_t mode = GetVertexMode();
  if (mode == VertexWind || mode == VertexWindGlobal) {
    flags |= FlagObjectSpace;
  } else {
    flags &= ~FlagObjectSpace;
  }
}

eBitmap* eMaterial::GetBitmap(int slot) { return slot == 0 ? texture.GetBitmap() : nullptr; }

eSurface* eMaterial::GetSurface(int slot) {
  if (slot != 0) return nullptr;
  if (!texture.GetSurface() && texture.GetBitmap()) texture.Restore();
  return texture.GetSurface();
}

void eMaterial::SetTexture(int slot, const std::string& name) {
  if (slot != 0) return;
  // Load gets a fresh set of flags, so the fit-frame choice has to be carried over by hand. Unlike
  // LoadTexture, this leaves the blend mode as it was.
  const uint32_t fit = (texture.GetFlags() & eMaterialTexture::FlagFitFrame) ? eMaterialTexture::LoadFitFrame : 0u;
  texture.Load(name, eBitmap::KindMaterial, fit | eMaterialTexture::LoadDeferred);
}

bool eMaterial::WantsCopy(uint32_t instanceFlags) const {
  if (instanceFlags & CopyFlag) return true;
  const eBitmap* bitmap = texture.GetBitmap();
  return bitmap && bitmap->GetFrames().size() > 1;
}

tRef<eResource> eMaterial::New() const { return tRef<eResource>(new eMaterial(), kAdoptRef); }

eResource* eMaterial::CopyFrom(const eResource& source, uint32_t copyFlags) {
  eResource::CopyFrom(source, copyFlags);
  // A source that is not a material passes on its resource part only; the settings here then stay
  // unchanged.
  if (const auto* other = dynamic_cast<const eMaterial*>(&source)) CopySettings(*other);
  return this;
}

void eMaterial::RestoreTextures() { texture.Restore(); }

void eMaterial::ReleaseTextures() { texture.Release(); }

void eMaterial::LoadTexture(const std::string& name, uint32_t format, uint32_t loadFlags) {
  texture.Load(name, format, loadFlags);
  SetBlendFromBitmap(nullptr);
}

void eMaterial::SetBitmap(eBitmap* bitmap, uint32_t format) {
  texture.SetBitmap(bitmap, format, 0);
  SetBlendFromBitmap(nullptr);
}

void eMaterial::SetBlendFromBitmap(const eBitmap* bitmap) {
  if (!bitmap) bitmap = texture.GetBitmap();
  if (!bitmap) return;
  static constexpr uint32_t kModes[] = {BlendTest, BlendAdd, BlendSub, BlendBlend};
  // The table is indexed by the bitmap's blend code, and the mask keeps the index inside its four
  // entries: code 3 picks BlendBlend.
  SetBlend(kModes[bitmap->GetBlend() & 3]);
}

// Without frames the result is one static object shared by all materials, so a caller has to use
// it before the next such call.
const Bitmap::eFrame& eMaterial::GetFrame(size_t index) {
  eBitmap* bitmap = texture.GetBitmap();
  if (!bitmap || bitmap->GetFrames().empty()) {
    // Rebuilt on every call: the surface may have changed since.
    static Bitmap::eFrame whole;
    const eSurface* surface = texture.GetSurface();
    whole = {};
    if (surface) whole.rect = Rect(0, 0, surface->GetSize().x, surface->GetSize().y);
    return whole;
  }
  // The empty list has been dealt with above, so size() - 1 cannot wrap round. With three frames,
  // index 7 becomes 2.
  index = std::min(index, bitmap->GetFrames().size() - 1);
  if (bitmap->GetFlags() & eBitmap::TextureAnimation) {
    texture.SetSurface(tRef<eSurface>(bitmap->GetFrameTexture(index)));
  }
  return bitmap->GetFrames()[index];
}

void eMaterial::Begin(uint16_t shaderKey) {
  eDevice* device = GetDevice();
  if (!device) return;
  const uint32_t address = GetTextureAddress();
  device->SetSamplerState(0, D3D9::SAMP_ADDRESSU, address);
  device->SetSamplerState(0, D3D9::SAMP_ADDRESSV, address);
  device->SetTextureStageState(0, D3D9::TSS_TEXCOORDINDEX, 0);
  device->SetTextureStageState(0, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);
  // End restores the full mask only if the flag is still set, so the flag must not change between
  // Begin and End.
  if (flags & FlagAlphaOnly) device->SetRenderState(D3D9::RS_COLORWRITEENABLE, kColourWriteAlpha);
  ApplyBlend((shaderKey & KeyFading) != 0);
  SetSamplerFiltering(0, (flags & FlagFiltered) != 0);
}

void eMaterial::End(uint16_t) {
  eDevice* device = GetDevice();
  if (!device) return;
  if (flags & FlagAlphaOnly) device->SetRenderState(D3D9::RS_COLORWRITEENABLE, kColourWriteAll);
  device->SetTexture(0, nullptr);
  device->SetPixelShader(nullptr);
}

// Adds to the pass count already in the primitive, so preparing the same primitive twice would
// count its extra passes twice.
void eMaterial::PreparePrimitive(ePrimitive& primitive) {
  if (primitive.layer >= FirstInterfaceLayer) {
    if (flags & FlagObjectSpace) primitive.flags |= ePrimitive::ObjectSpace;
    primitive.vertexShader = GetVertexShader(0, primitive, 0);
    return;
  }
  const bool lit = (primitive.flags & ePrimitive::Lit) != 0;
  const int n = PointLightCount(primitive);
  int firstCount = lit ? 1 : 0;
  if (lit && n > 0) {
    const int b = LightBatchSize(*this);
    if (n > b) {
      // The lights beyond the first batch, divided by b and rounded up. With n = 7 and b = 4 this
      // is (3 + 3) / 4 = 1 extra pass, for the remaining three lights.
      primitive.passes = static_cast<uint16_t>(primitive.passes + (n - b + b - 1) / b);
      firstCount = b + 1;
    } else {
      firstCount = n + 1;
    }
    if (IsShadowReceiver(primitive)) {
      // A receiver's first pass draws the parallel light alone, so all point lights move one pass
      // later. With n = 7 and b = 4 two passes are added in total: lights 0-3 in pass 1 and 4-6 in
      // pass 2.
      primitive.passes = static_cast<uint16_t>(primitive.passes + 1);
      firstCount = 1;
    }
  }
  primitive.vertexShader = GetVertexShader(0, primitive, firstCount);
}

void eMaterial::BeginPass(int pass, const ePrimitive& primitive) {
  eDevice* device = GetDevice();
  if (!device) return;
  const bool receiver = IsShadowReceiver(primitive);
  if (pass == 0) {
    // Comes before the matrix and surface are read, so that this draw uses the current animation
    // frame.
    UpdateTextures();
    const Mat44* matrix = texture.GetMatrix();
    // Identity is uploaded when there is no matrix, or the previous primitive's matrix would still
    // apply.
    UploadTextureMatrix(matrix ? *matrix : Mat44::Identity);
    UploadWorldMatrix(primitive.world);
    UploadEyePosition(primitive);
    eSurface* surface = GetSurface(0);
    device->SetTexture(0, surface ? surface->GetTexture() : nullptr);
    const uint32_t blend = GetBlend();
    // ApplyBlend leaves the reference alone for the test modes, so it is set here per primitive. A
    // fading primitive draws these modes as BLEND and needs 0, or its faint pixels would be cut
    // away.
    if (blend == BlendTestEqual || blend == BlendTest) {
      device->SetRenderState(D3D9::RS_ALPHAREF,
                             (primitive.shaderKey & KeyFading) ? 0u : static_cast<uint32_t>(alphaRef));
    }
  }
  int count = 0;
  if (primitive.flags & ePrimitive::Lit) {
    // The parallel light's place is counted in later passes too, although only pass 0 asks for
    // that light below; the point lights are therefore count - 1.
    count = 1;
    int firstLight = 0;
    const int n = PointLightCount(primitive);
    if (n > 0 && !(receiver && pass == 0)) {
      const int b = LightBatchSize(*this);
      // For a receiver with n = 7 and b = 4, pass 2 starts at light (2 - 1) * 4 = 4 and takes
      // min(4, 3) = 3 lights, so count is 4. This must match the split in PreparePrimitive.
      firstLight = (pass - (receiver ? 1 : 0)) * b;
      if (n > firstLight) count += std::min(b, n - firstLight);
    }
    const uint32_t mode =
        (pass == 0 ? LIGHTS_PARALLEL : 0u) | ((flags & FlagObjectSpaceParallel) ? LIGHTS_PARALLEL_OBJECT : 0u);
    UploadLightConstants(primitive, mode, firstLight, count - 1);
  }
  // Done once, at pass 1: further passes inherit these states until EndPass applies the material's
  // own blend after the last one.
  if (pass == 1) {
    // The later passes add their light onto the first; their haze fades to
    // black so that far away they add nothing.
    device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3D9::RS_BLENDOP, D3D9::BLENDOP_ADD);
    device->SetRenderState(D3D9::RS_SRCBLEND, D3D9::BLEND_ONE);
    device->SetRenderState(D3D9::RS_DESTBLEND, D3D9::BLEND_INVSRCCOLOR);
    device->SetRenderState(D3D9::RS_FOGCOLOR, 0xFF000000u);
  }
  // Pass 0 uses the shader that PreparePrimitive stored in the primitive.
  if (pass > 0) device->SetVertexShader(GetVertexShader(pass, primitive, count));
  if (pass == 0 && receiver) {
    Shadow::BindShadowMap();
    const D3D9::eColorValue& ambient = GetLightSlot(primitive.lightSlot).ambient;
    const float constant[4] = {ambient.r, ambient.g, ambient.b, ambient.a};
    device->SetPixelShaderConstantF(1, constant, 1);
  }
  device->SetPixelShader(GetPixelShader(pass, primitive));
  if (primitive.shaderKey & (KeyColourTint | KeyAlphaTint)) {
    const uint32_t c = primitive.colour;
    // The colour is packed as ARGB while the constant is in RGBA order: 0x80FF0000 becomes (1, 0,
    // 0, 0.502).
    const float tint[4] = {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                           static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
    device->SetPixelShaderConstantF(2, tint, 1);
  }
}

void eMaterial::EndPass(int pass, const ePrimitive& primitive) {
  // A primitive with a single pass never switched to additive blending, so it has nothing to put
  // back.
  if (pass > 0 && pass == primitive.passes - 1) ApplyBlend((primitive.shaderKey & KeyFading) != 0);
  // Same condition as the bind in BeginPass, so the map is gone before the point light passes
  // start.
  if (pass == 0 && IsShadowReceiver(primitive)) Shadow::UnbindShadowMap();
}

void eMaterial::UpdateTextures() { texture.Update(); }

// Packs the choices into bit fields. A lit first pass with three point lights (lightCount 4), one
// coordinate set and no other feature gives 0x8 | 4 << 4 | 1 << 7 = 0xC8.
uint16_t eMaterial::GetVertexShaderVariant(int pass, const ePrimitive& primitive, int lightCount) const {
  uint32_t variant = 0;
  if (flags & FlagSecondTexture) variant |= 0x1;
  if (primitive.shaderKey & KeyVertexColour) variant |= 0x2;
  if (flags & FlagCompressedNormal) variant |= 0x4;
  if (pass == 0 && lightCount != 0) variant |= 0x8;
  variant |= (static_cast<uint32_t>(std::clamp(lightCount, 0, 7))) << 4;
  // Vertices with a declaration have no format code to read the number of coordinate sets from, so
  // they count as one set.
  const uint32_t texCoords =
      (primitive.flags & ePrimitive::UsesDeclaration) ? 1u : (primitive.vertexFormat >> D3D9::FVF_TEXCOUNT_SHIFT) & 3;
  variant |= texCoords << 7;
  if (flags & FlagUvFromPosition) variant |= 0x200;
  if (primitive.shaderKey & KeyBoundaryHaze) variant |= 0x400;
  variant |= ShadowLevel(pass, primitive) << 11;
  // Modes 6 and 7 have no shader of their own: they draw as mode 0.
  const uint32_t mode = GetVertexMode();
  variant |= (mode <= VertexDecal ? mode : 0u) << 13;
  return static_cast<uint16_t>(variant);
}

uint8_t eMaterial::GetPixelShaderVariant(int pass, const ePrimitive& primitive) const {
  uint32_t variant = 0;
  if (primitive.shaderKey & (KeyColourTint | KeyAlphaTint)) variant |= 0x1;
  // BlendMod2x already doubles in the frame buffer blend, so it takes the modulation code 1
  // instead of 2. A default material has 2 << 1 and one texture, 1 << 3, which makes variant 0x0C
  // in pass 0 and 0x2C later.
  const bool single = (GetVertexMode() == VertexSprite && !(flags & FlagSpriteModulation)) || GetBlend() == BlendMod2x;
  variant |= (single ? 1u : 2u) << 1;
  variant |= (static_cast<uint32_t>(GetTextureCount()) & 3) << 3;
  if (pass > 0) variant |= 0x20;
  variant |= ShadowLevel(pass, primitive) << 6;
  return static_cast<uint8_t>(variant);
}

D3D9::eVertexShader9* eMaterial::GetVertexShader(int pass, const ePrimitive& primitive, int lightCount) {
  return SimpleShaders::GetVertexShader(GetVertexShaderVariant(pass, primitive, lightCount));
}

D3D9::ePixelShader9* eMaterial::GetPixelShader(int pass, const ePrimitive& primitive) {
  return SimpleShaders::GetPixelShader(GetPixelShaderVariant(pass, primitive));
}

uint32_t eMaterial::SetBlend(uint32_t mode) {
  // Setting BlendBlend on the default flags 0x101 gives 0x181: the field becomes 3 << 7 = 0x180
  // and bit 0 is kept.
  flags = (flags & ~BlendMask) | ((mode << BlendShift) & BlendMask);
  return flags;
}

void eMaterial::SetVertexMode(uint32_t mode) {
  flags = (flags & ~VertexModeMask) | ((mode << VertexModeShift) & VertexModeMask);
}

void eMaterial::SaveBlend() {
  // A nested save must not replace the mode kept first with a temporary one.
  if (flags & FlagBlendSaved) return;
  flags = (flags & ~SavedBlendMask) | (GetBlend() << SavedBlendShift) | FlagBlendSaved;
}

void eMaterial::RestoreBlend() {
  if (!(flags & FlagBlendSaved)) return;
  SetBlend((flags & SavedBlendMask) >> SavedBlendShift);
  flags &= ~FlagBlendSaved;
}

void eMaterial::ApplyBlend(bool fading) const {
  eDevice* device = GetDevice();
  if (!device) return;
  uint32_t mode = GetBlend();
  // Relies on the enum's order: NONE, TEST_EQUAL and TEST are the values up to BlendTest. This
  // precedes the r_noAlphaTest check, so a fading tested material stays blended instead of turning
  // opaque.
  if (fading && mode <= BlendTest) mode = BlendBlend;
  if (IsAlphaTestOff() && (mode == BlendTest || mode == BlendTestEqual)) mode = BlendNone;
  switch (mode) {
    case BlendNone:
      device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 0);
      device->SetRenderState(D3D9::RS_ALPHATESTENABLE, 0);
      return;
    case BlendTestEqual:
    case BlendTest:
      device->SetRenderState(D3D9::RS_ALPHAFUNC, mode == BlendTest ? D3D9::CMP_GREATER : D3D9::CMP_EQUAL);
      device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 0);
      device->SetRenderState(D3D9::RS_ALPHATESTENABLE, 1);
      return;
    case BlendKeep:
      return;
    default:
      break;
  }
  // With reference 0 this rejects just the pixels of alpha 0, so in ADD and SUB a fully
  // transparent pixel contributes nothing, whatever its colour.
  device->SetRenderState(D3D9::RS_ALPHAFUNC, D3D9::CMP_GREATER);
  device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3D9::RS_ALPHATESTENABLE, mode == BlendMod2x ? 0 : 1);
  device->SetRenderState(D3D9::RS_ALPHAREF, 0);
  // Set for all blended modes, because an earlier SUB material may have left the reversed
  // subtraction in place.
  device->SetRenderState(D3D9::RS_BLENDOP, D3D9::BLENDOP_ADD);
  switch (mode) {
    case BlendBlend:
      device->SetRenderState(D3D9::RS_SRCBLEND, D3D9::BLEND_SRCALPHA);
      device->SetRenderState(D3D9::RS_DESTBLEND, D3D9::BLEND_INVSRCALPHA);
      break;
    case BlendAdd:
      // Source plus destination times (1 - source) nears white without clipping: 0.5 over 0.5
      // gives 0.75.
      device->SetRenderState(D3D9::RS_SRCBLEND, D3D9::BLEND_ONE);
      device->SetRenderState(D3D9::RS_DESTBLEND, D3D9::BLEND_INVSRCCOLOR);
      break;
    case BlendSub:
      // Destination minus source: 0.25 drawn over 0.75 leaves 0.5.
      device->SetRenderState(D3D9::RS_BLENDOP, D3D9::BLENDOP_REVSUBTRACT);
      device->SetRenderState(D3D9::RS_SRCBLEND, D3D9::BLEND_ONE);
      device->SetRenderState(D3D9::RS_DESTBLEND, D3D9::BLEND_ONE);
      break;
    default:  // MOD2X
      // The sum source * destination + destination * source is twice the product, so a source of
      // 0.5 leaves the picture unchanged.
      device->SetRenderState(D3D9::RS_SRCBLEND, D3D9::BLEND_DESTCOLOR);
      device->SetRenderState(D3D9::RS_DESTBLEND, D3D9::BLEND_SRCCOLOR);
      break;
  }
}

void eMaterial::CopySettings(const eMaterial& other) {
  alphaRef = other.alphaRef;
  constexpr uint32_t kCopied = 0x3FFFF;  // bits 0-17; the saved blend and the second texture stay
  // A blend saved on this material survives the copy, so a later RestoreBlend brings back its own
  // former mode and not the source's.
  flags = (flags & ~kCopied) | (other.flags & kCopied);
  texture.CopyFrom(other.texture);
}

void eMaterial::SetSurface(tRef<eSurface> surface) {
  // Read before the move below empties the pointer. A null surface counts as flags 0, which gives
  // TEST.
  const uint32_t surfaceFlags = surface ? surface->GetFlags() : 0;
  texture.SetSurface(std::move(surface));
  SetBlend(GetBlendMode(surfaceFlags));
}

void eMaterial::UploadWorldMatrix(const Mat34& world) {
  eDevice* device = GetDevice();
  if (!device) return;
  // One register per world coordinate: the dot product of c13 with (x, y, z, 1) is the world x,
  // translation included.
  const float constants[12] = {world.R0.x, world.R1.x, world.R2.x, world.T.x,  //
                               world.R0.y, world.R1.y, world.R2.y, world.T.y,  //
                               world.R0.z, world.R1.z, world.R2.z, world.T.z};
  device->SetVertexShaderConstantF(13, constants, 3);
}

void eMaterial::UploadTextureMatrix(const Mat44& matrix) {
  eDevice* device = GetDevice();
  if (!device) return;
  const float* m = matrix.m;
  // Only the two output coordinates are needed, hence two registers. The translation lands in the
  // fourth component: m[12] = 0.25 shifts the first coordinate by 0.25 when the input's fourth
  // component is 1.
  const float constants[8] = {m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13]};
  device->SetVertexShaderConstantF(7, constants, 2);
}

}  // namespace Render
