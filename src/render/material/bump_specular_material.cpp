/*
 * Draws surfaces with a normal map, a specular map or both, adding light pass by pass.
 * GetShaderKey decides whether a primitive gets this treatment; with any other key the drawing
 * methods hand over to eMaterial. PreparePrimitive adds one pass per listed light, Begin sets the
 * sampling, BeginPass uploads constants and picks shaders, and End unbinds the textures. Pass 0
 * draws the parallel light and leaves matrices, tint and textures in place for later passes, so
 * passes must run in order from 0. Shaders and the specular lookup texture are shared by all
 * materials of this kind and dropped by DeviceNotify.
 */
#include "render/material/bump_specular_material.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/error.h"
#include "core/format.h"
#include "core/rgba_color.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "platform/d3d9/enumerations.h"
#include "render/caps.h"
#include "render/image/bitmap.h"
#include "render/light_constants.h"
#include "render/light_sources.h"
#include "render/lights.h"
#include "render/material/shader_variants.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/shadow/shadow_map.h"
#include "render/surface.h"
#include "render/video_settings.h"

namespace Render {
namespace {

enum : int32_t {
  kBumpDiffuse = 1,
  kBumpBump = 2,
  kBumpSpecular = 3,
  kBumpColor = 4,
};

eSDLKeyword* g_bumpKeywords = nullptr;
const eSDLKeyword g_bumpKeywordList[] = {
    {g_bumpKeywords, "Diffuse", kBumpDiffuse},
    {g_bumpKeywords, "Bump", kBumpBump},
    {g_bumpKeywords, "Specular", kBumpSpecular},
    {g_bumpKeywords, "Color", kBumpColor},
};

constexpr uint32_t kBumpLoadFlags = eMaterialTexture::LoadFitFrame | eMaterialTexture::LoadDeferred;
constexpr uint32_t kLookupStage = 4;
constexpr int kLookupSize = 256;

// Both tables and the lookup texture; never destroyed, so that a primitive
// of a static context may still name a shader while the statics go.
struct eBumpResources {
  // One slot for each value of the 8-bit variant, so an index cannot run past the table.
  tShaderVariants<D3D9::eVertexShader9, 256> vertexShaders;
  tShaderVariants<D3D9::ePixelShader9, 256> pixelShaders;
  tRef<eSurface> lookup;
};
eBumpResources& BumpResources() {
  static auto* resources = new eBumpResources();
  return *resources;
}

tRef<eMaterial> MakeBumpMaterial() { return tRef<eMaterial>(new eBumpSpecularMaterial(), kAdoptRef); }

eMaterialKind g_bumpKind{"bump", &MakeBumpMaterial, &eBumpSpecularMaterial::DeviceNotify};
const eMaterialKindRegistrar g_bumpKindRegistrar(g_bumpKind);

// Asks the hardware and the player's settings on every call, so a changed setting shows as soon as
// new shader keys are made.
bool IsBumpOn() { return Caps().bump && VideoSettings().bumpEnabled; }
bool IsSpecularOn() { return Caps().specular && VideoSettings().specularEnabled; }
int32_t BumpPixelShaderVersion() { return SimpleShaders::CurrentSetup().psVersion; }

int BumpLightCount(const ePrimitive& primitive) {
  if (!primitive.lights) return 0;
  // Takes the smaller number so that a count larger than the id storage cannot lead to a read past
  // its end.
  return std::min<int>(primitive.lights->count, static_cast<int>(primitive.lights->ids.size()));
}

// The light of a later pass: entry pass - 1 of the light list.
const D3D9::eLight& PassLight(int pass, const ePrimitive& primitive) {
  // Pass 1 takes entry 0, pass 2 entry 1. Pass 0 gives -1 and so the default light.
  const int index = pass - 1;
  if (primitive.lights && index >= 0 && index < BumpLightCount(primitive)) {
    // An id is a position in the active list and may no longer have a light; the pass then draws
    // with the black default light.
    if (const eLightSource* source = GetActiveLight(primitive.lights->ids[static_cast<size_t>(index)])) {
      return source->light;
    }
  }
  return GetDefaultLight();
}

void SetBumpStageSampling(eDevice& device, uint32_t stage, bool filtered) {
  SetSamplerFiltering(stage, filtered);
  device.SetSamplerState(stage, D3D9::SAMP_ADDRESSU, D3D9::TADDRESS_WRAP);
  device.SetSamplerState(stage, D3D9::SAMP_ADDRESSV, D3D9::TADDRESS_WRAP);
}

void SetColourConstant(eDevice& device, uint32_t reg, const D3D9::eColorValue& colour) {
  const float value[4] = {colour.r, colour.g, colour.b, colour.a};
  device.SetPixelShaderConstantF(reg, value, 1);
}

// The direction towards a directional light, in the object's frame (the
// inverse of the world's rotation), at length 1; (0, 0, 1) for none.
Vec3 ObjectDirectionToLight(const D3D9::eLight& light, const Mat34& world) {
  const Vec3 travel = LightVector(light.direction);
  // Normalised again after the transform, so that a scale in the world matrix does not change the
  // brightness.
  return UnitLightVector(Transformed(world, UnitLightVector(Vec3(-travel.x, -travel.y, -travel.z))));
}

// The lookup texture's pixel of a texel value in the surface's own layout.
uint32_t PackLookupTexel(const eSurface& surface, uint8_t value) {
  uint32_t pixel = 0;
  for (size_t channel = 0; channel < 4; ++channel) {
    const uint32_t bits = surface.GetBits()[channel];
    if (bits == 0) continue;
    // Keeps the top bits of the value for narrow channels and puts the same value into every
    // channel present. In a 5-bit channel, 200 is stored as 200 >> 3 = 25.
    pixel |= (static_cast<uint32_t>(value) >> (8 - std::min<uint32_t>(bits, 8))) << surface.GetShifts()[channel];
  }
  return pixel;
}

tRef<eSurface> BuildSpecularLookup() {
  tRef<eSurface> surface(new eSurface({kLookupSize, kLookupSize}, 145, 1), kAdoptRef);
  eSurface::eLock lock;
  // A surface that cannot be locked is returned unfilled; the caller still gets an object.
  if (!lock.Init(surface.Get())) return surface;
  // Each value's pixel bytes, packed once.
  const uint32_t bytes = std::min<uint32_t>(lock.bytesPerPixel, 4);
  std::array<std::array<uint8_t, 4>, 256> packed{};
  for (int value = 0; value < 256; ++value) {
    const uint32_t pixel = PackLookupTexel(*surface, static_cast<uint8_t>(value));
    // Low byte first, the order in which a pixel lies in memory on this platform.
    for (uint32_t byte = 0; byte < bytes; ++byte) packed[value][byte] = static_cast<uint8_t>(pixel >> (8 * byte));
  }
  for (int row = 0; row < kLookupSize; ++row) {
    uint8_t* line = lock.start + static_cast<ptrdiff_t>(row) * lock.pitch;
    // A base below 1 raised to a growing power only falls: once a texel of
    // the row truncates to 0, so do the rest, and the powers (a fifth of a
    // start's work) need not be taken.
    bool restIsZero = false;
    for (int column = 0; column < kLookupSize; ++column) {
      const uint8_t texel = restIsZero ? 0 : eBumpSpecularMaterial::SpecularLookupTexel(row, column);
      // Column 0 is 0 in every row by definition, so it must not set the flag, or the whole table
      // would be black.
      restIsZero = column > 0 && texel == 0;
      // Steps by the surface's real pixel size but copies at most the four bytes that were packed.
      std::memcpy(line + static_cast<size_t>(column) * lock.bytesPerPixel, packed[texel].data(), bytes);
    }
  }
  surface->Unlock();
  return surface;
}

}  // namespace

eBumpSpecularMaterial::eBumpSpecularMaterial(const std::string& diffuse, const std::string& bump,
                                             const std::string& specular, uint32_t colour) {
  LoadTexture(diffuse, eBitmap::KindMaterial, kBumpLoadFlags);
  if (!bump.empty()) {
    bumpTexture.Load(bump, eBitmap::KindMaterial, kBumpLoadFlags);
    // Marks the picture as holding normals rather than colours; each place that loads the bump
    // texture repeats this.
    if (eBitmap* bitmap = bumpTexture.GetBitmap()) bitmap->SetFlags(bitmap->GetFlags() | eBitmap::NormalMap);
  }
  if (!specular.empty()) specularTexture.Load(specular, eBitmap::KindMaterial, kBumpLoadFlags);
  specularColour = colour;
  flags |= FlagObjectSpace;
  if (HasNormalMap()) flags |= FlagBump;
}

eBumpSpecularMaterial::~eBumpSpecularMaterial() {
  bumpTexture.Clear();
  specularTexture.Clear();
}

// Handles one entry of the material block per call. The material's own keywords are in force only
// while it looks at the next token, and the list is popped before eMaterial takes over, so that
// the base class reads with its own keywords.
void eBumpSpecularMaterial::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eMaterial::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_bumpKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eMaterial::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kBumpDiffuse:
      if (texture.GetBitmap()) ERROR_RAISE(eFormat("Diffuse was already defined"));
      // Without bump mapping the pre-lit picture, where there is one.
      texture.Read(reader, eBitmap::KindMaterial, kBumpLoadFlags, IsBumpOn() ? nullptr : "_lit");
      break;
    case kBumpBump:
      // Only the hardware is asked here, not the setting. The map is therefore loaded even while
      // bump mapping is switched off, and GetShaderKey can use it once the setting changes. The
      // skipped block still has to be consumed to keep the reader in step.
      if (!Caps().bump) {
        reader.SkipBlock(true);
        break;
      }
      if (HasNormalMap()) ERROR_RAISE(eFormat("Bump was already defined"));
      bumpTexture.Read(reader, eBitmap::KindMaterial, kBumpLoadFlags);
      if (eBitmap* bitmap = bumpTexture.GetBitmap()) bitmap->SetFlags(bitmap->GetFlags() | eBitmap::NormalMap);
      flags |= FlagBump | FlagObjectSpace;
      break;
    case kBumpSpecular:
      if (!Caps().specular) {
        reader.SkipBlock(true);
        break;
      }
      if (HasSpecularMap()) ERROR_RAISE(eFormat("Specular was already defined"));
      specularTexture.Read(reader, eBitmap::KindMaterial, kBumpLoadFlags);
      flags |= FlagObjectSpace;
      break;
    default: {  // Color
      eRGBAColor colour;
      reader.ReadColor(colour);
      specularColour = colour.GetValue();
      // The exponent code is at least 1.
      if ((specularColour >> 24) == 0) specularColour |= 0x01000000u;
      break;
    }
  }
  reader.PopKeywordList();
}

bool eBumpSpecularMaterial::WantsCopy(uint32_t instanceFlags) const {
  if (eMaterial::WantsCopy(instanceFlags)) return true;
  // The base class answers for the diffuse texture; these two can have several frames of their
  // own, and one such map is enough to ask for a copy.
  for (const eMaterialTexture* holder : {&bumpTexture, &specularTexture}) {
    const eBitmap* bitmap = holder->GetBitmap();
    if (bitmap && bitmap->GetFrames().size() > 1) return true;
  }
  return false;
}

tRef<eResource> eBumpSpecularMaterial::New() const { return tRef<eResource>(new eBumpSpecularMaterial(), kAdoptRef); }

eResource* eBumpSpecularMaterial::CopyFrom(const eResource& source, uint32_t copyFlags) {
  eMaterial::CopyFrom(source, copyFlags);
  // A source of another material kind passes on only what eMaterial copies, and this object's maps
  // and colour stay as they were.
  if (const auto* other = dynamic_cast<const eBumpSpecularMaterial*>(&source)) {
    bumpTexture.CopyFrom(other->bumpTexture);
    specularTexture.CopyFrom(other->specularTexture);
    specularColour = other->specularColour;
  }
  return this;
}

// Slots are numbered without gaps: 1 is the bump map if there is one, else the specular map, and 2
// is the specular map behind a bump map. A material without a normal map therefore cannot gain one
// here, and other slots are ignored.
void eBumpSpecularMaterial::SetTexture(int slot, const std::string& name) {
  if (slot == 0) {
    eMaterial::SetTexture(slot, name);
    return;
  }
  // The new picture is fitted to the frame only if the diffuse texture was.
  const uint32_t fit = (texture.GetFlags() & eMaterialTexture::FlagFitFrame) ? eMaterialTexture::LoadFitFrame : 0u;
  const uint32_t loadFlags = fit | eMaterialTexture::LoadDeferred;
  if (slot == 1) {
    eMaterialTexture& holder = HasNormalMap() ? bumpTexture : specularTexture;
    holder.Load(name, eBitmap::KindMaterial, loadFlags);
    if (eBitmap* bitmap = bumpTexture.GetBitmap()) bitmap->SetFlags(bitmap->GetFlags() | eBitmap::NormalMap);
    // Checked again after loading, because the load may have changed whether there is a normal
    // map.
    if (HasNormalMap()) {
      flags |= FlagBump;
    } else {
      flags &= ~FlagBump;
    }
  } else if (slot == 2 && HasNormalMap()) {
    specularTexture.Load(name, eBitmap::KindMaterial, loadFlags);
  }
}

// Decides how the primitive is drawn. A vertex mode other than VertexNone, or no usable map, keeps
// the base key, and every drawing method then follows eMaterial. Otherwise the low byte keeps the
// base features, the two kind bits say which maps take part, and the high byte names this kind.
uint16_t eBumpSpecularMaterial::GetShaderKey(uint32_t requestBits) const {
  const uint16_t key = eMaterial::GetShaderKey(requestBits);
  const bool bump = HasNormalMap() && IsBumpOn();
  const bool specular = HasSpecularMap() && IsSpecularOn();
  if (GetVertexMode() != VertexNone || !(bump || specular)) return key;
  uint16_t features = key & 0xFF;
  if (bump) features |= KeyKindBit6;
  if (specular) features |= KeyKindBit7;
  return static_cast<uint16_t>((KindBump << 8) | features);
}

eBitmap* eBumpSpecularMaterial::GetBitmap(int slot) {
  if (slot == 1) return HasNormalMap() ? bumpTexture.GetBitmap() : specularTexture.GetBitmap();
  if (slot == 2) return HasNormalMap() ? specularTexture.GetBitmap() : nullptr;
  return eMaterial::GetBitmap(slot);
}

eSurface* eBumpSpecularMaterial::GetSurface(int slot) {
  if (slot == 1) return HasNormalMap() ? bumpTexture.GetRestoredSurface() : specularTexture.GetRestoredSurface();
  if (slot == 2) return HasNormalMap() ? specularTexture.GetRestoredSurface() : nullptr;
  return eMaterial::GetSurface(slot);
}

int eBumpSpecularMaterial::GetTextureCount() const { return 1 + (HasNormalMap() ? 1 : 0) + (HasSpecularMap() ? 1 : 0); }

void eBumpSpecularMaterial::UpdateTextures() {
  texture.Update();
  bumpTexture.Update();
  specularTexture.Update();
}

// Maps that the settings switch off are not brought back here. ReleaseTextures lets go of all
// three regardless, since a map may have been restored before its setting changed.
void eBumpSpecularMaterial::RestoreTextures() {
  texture.Restore();
  if (IsBumpOn()) bumpTexture.Restore();
  if (IsSpecularOn()) specularTexture.Restore();
}

void eBumpSpecularMaterial::ReleaseTextures() {
  texture.Release();
  bumpTexture.Release();
  specularTexture.Release();
}

// Packs everything that needs a different shader into one byte: bits 0 to 3 the features, bits 4
// and 5 the light type, bits 6 and 7 the shadow level. With both maps and no shadow, pass 0 gives
// 0x26, a spot light's pass 0x16 and a point light's 0x06. The features come from the primitive's
// key, not from the current settings, so the shader matches the textures that BeginPass binds.
uint8_t eBumpSpecularMaterial::GetBumpVariant(int pass, const ePrimitive& primitive) const {
  const uint16_t key = primitive.shaderKey;
  uint32_t variant = 0;
  if (key & KeyVertexColour) variant |= 0x1;
  if (key & KeyKindBit6) variant |= 0x2;
  if (key & KeyKindBit7) variant |= 0x4;
  if (key & KeyBoundaryHaze) variant |= 0x8;
  // Pass 0 is the parallel light. A later pass whose light is missing also ends up here, since the
  // default light is directional.
  uint32_t light = 2;
  if (pass > 0) {
    switch (PassLight(pass, primitive).type) {
      case D3D9::LIGHT_SPOT:
        light = 1;
        break;
      case D3D9::LIGHT_DIRECTIONAL:
        light = 2;
        break;
      default:
        light = 0;
        break;
    }
  }
  variant |= light << 4;
  variant |= GetShadowLevel(pass, primitive) << 6;
  return static_cast<uint8_t>(variant);
}

SimpleShaders::eMacroList eBumpSpecularMaterial::BumpMacros(uint8_t variant, const SimpleShaders::eShaderSetup& setup) {
  SimpleShaders::eMacroList macros;
  macros.emplace_back("PS_VERSION", std::to_string(setup.psVersion));
  // Kind 3 always draws vertex mode 0, which has no macro.
  if (variant & 0x2) macros.emplace_back("BUMP", "");
  if (variant & 0x4) macros.emplace_back("SPEC", "");
  if (variant & 0x1) macros.emplace_back("VCOLOR", "");
  if (variant & 0x8) macros.emplace_back("BOUNDARY_HAZE", "");
  // Spot and point lights get the same macros and differ only in the constants uploaded, though
  // each has its own variant number.
  macros.emplace_back("LIGHT_PARALLEL", ((variant >> 4) & 3) == 2 ? "1" : "0");
  SimpleShaders::AddShadowMacros(macros, (variant >> 6) & 3, setup);
  return macros;
}

namespace {

// Builds both shaders of a variant from one macro list, so that the vertex shader's outputs fit
// the pixel shader's inputs. The number says nothing of the shader setup, so shaders made under
// one setup must be cleared, as DeviceNotify does, before another is used.
void BuildBumpVariant(uint8_t variant) {
  eBumpResources& resources = BumpResources();
  const SimpleShaders::eMacroList macros = eBumpSpecularMaterial::BumpMacros(variant, SimpleShaders::CurrentSetup());
  resources.vertexShaders.Get(variant,
                              [&] { return CompileVertexVariant("bump_specular/bump_spec_vs", "VS", macros); });
  resources.pixelShaders.Get(variant, [&] { return CompilePixelVariant("bump_specular/bump_spec_ps", "PS", macros); });
}

}  // namespace

D3D9::eVertexShader9* eBumpSpecularMaterial::GetBumpVertexShader(uint8_t variant) {
  BuildBumpVariant(variant);
  // The variant has just been built, so this second call only fetches it and its builder has
  // nothing to make.
  return BumpResources().vertexShaders.Get(variant, [] { return tRef<D3D9::eVertexShader9>(); });
}

D3D9::ePixelShader9* eBumpSpecularMaterial::GetBumpPixelShader(uint8_t variant) {
  BuildBumpVariant(variant);
  return BumpResources().pixelShaders.Get(variant, [] { return tRef<D3D9::ePixelShader9>(); });
}

void eBumpSpecularMaterial::PreparePrimitive(ePrimitive& primitive) {
  if (!IsOwnKey(primitive.shaderKey)) {
    eMaterial::PreparePrimitive(primitive);
    return;
  }
  primitive.flags |= ePrimitive::ObjectSpace;
  // One pass per listed light on top of the parallel light's.
  primitive.passes = static_cast<uint16_t>(primitive.passes + BumpLightCount(primitive));
  // Only the first pass's vertex shader is set here; BeginPass sets those of later passes.
  primitive.vertexShader = GetBumpVertexShader(GetBumpVariant(0, primitive));
}

void eBumpSpecularMaterial::Begin(uint16_t shaderKey) {
  if (!IsOwnKey(shaderKey)) {
    eMaterial::Begin(shaderKey);
    return;
  }
  eDevice* device = GetDevice();
  if (!device) return;
  const bool filtered = (flags & FlagFiltered) != 0;
  SetBumpStageSampling(*device, 0, filtered);
  if (shaderKey & KeyKindBit6) SetBumpStageSampling(*device, 1, filtered);
  if (shaderKey & KeyKindBit7) SetBumpStageSampling(*device, 2, filtered);
  ApplyBlend((shaderKey & KeyFading) != 0);
  // Shader versions below 20 read the specular power from a texture; newer ones get a ready
  // exponent from BeginPass and leave this stage alone.
  if ((shaderKey & KeyKindBit7) && BumpPixelShaderVersion() < 20) {
    const eSurface* lookup = GetSpecularLookup();
    // The lookup may be missing, and the stage is then left empty.
    device->SetTexture(kLookupStage, lookup ? lookup->GetTexture() : nullptr);
    // Clamped because the table must not wrap: at the edge, filtering would mix the sharpest
    // highlight with column 0, which is black.
    device->SetSamplerState(kLookupStage, D3D9::SAMP_ADDRESSU, D3D9::TADDRESS_CLAMP);
    device->SetSamplerState(kLookupStage, D3D9::SAMP_ADDRESSV, D3D9::TADDRESS_CLAMP);
    device->SetSamplerState(kLookupStage, D3D9::SAMP_MAGFILTER, D3D9::TEXF_LINEAR);
    device->SetSamplerState(kLookupStage, D3D9::SAMP_MINFILTER, D3D9::TEXF_LINEAR);
    device->SetSamplerState(kLookupStage, D3D9::SAMP_MIPFILTER, D3D9::TEXF_NONE);
    device->SetTextureStageState(kLookupStage, D3D9::TSS_TEXCOORDINDEX, kLookupStage);
    device->SetTextureStageState(kLookupStage, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  }
  for (uint32_t stage = 0; stage < 3; ++stage) {
    device->SetTextureStageState(stage, D3D9::TSS_TEXCOORDINDEX, stage);
    // Fixed-function texture transforms are off for these stages; BeginPass uploads the texture
    // matrix itself.
    device->SetTextureStageState(stage, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  }
}

// Needs the same key that Begin got, as the key tells which stages were filled.
void eBumpSpecularMaterial::End(uint16_t shaderKey) {
  if (!IsOwnKey(shaderKey)) {
    eMaterial::End(shaderKey);
    return;
  }
  eDevice* device = GetDevice();
  if (!device) return;
  device->SetPixelShader(nullptr);
  device->SetTexture(0, nullptr);
  if (shaderKey & KeyKindBit6) device->SetTexture(1, nullptr);
  if (shaderKey & KeyKindBit7) {
    device->SetTexture(2, nullptr);
    if (BumpPixelShaderVersion() < 20) device->SetTexture(kLookupStage, nullptr);
  }
  if (shaderKey & KeyShadowReceiver) Shadow::UnbindShadowMap();
}

void eBumpSpecularMaterial::BeginPass(int pass, const ePrimitive& primitive) {
  const uint16_t key = primitive.shaderKey;
  if (!IsOwnKey(key)) {
    eMaterial::BeginPass(pass, primitive);
    return;
  }
  eDevice* device = GetDevice();
  if (!device) return;
  const uint32_t s = specularColour;
  float exponent = static_cast<float>(s >> 24) / 256.0f;
  // The exponent byte 128 gives 0.5. Older shaders use that as a position across the lookup
  // texture, near column 128 with its power of about 50; newer ones get 50 directly. The 100 here
  // and the one in SpecularLookupTexel must therefore change together.
  if (BumpPixelShaderVersion() >= 20) exponent *= 100.0f;
  // The specular colour's bytes scale the light's specular (or diffuse)
  // colour; w carries the exponent.
  const auto specular = [&](const D3D9::eColorValue& light) {
    const float value[4] = {static_cast<float>((s >> 16) & 0xFF) * light.r / 255.0f,
                            static_cast<float>((s >> 8) & 0xFF) * light.g / 255.0f,
                            static_cast<float>(s & 0xFF) * light.b / 255.0f, exponent};
    device->SetPixelShaderConstantF(3, value, 1);
  };
  if (pass > 0) {
    const D3D9::eLight& light = PassLight(pass, primitive);
    // With vertex colours this register is left alone, in pass 0 as well.
    if (!(key & KeyVertexColour)) SetColourConstant(*device, 4, light.diffuse);
    // Point and spot lights make their highlight from the diffuse colour; only the parallel
    // light's pass uses a separate specular colour.
    specular(light.diffuse);
    if (light.type == D3D9::LIGHT_DIRECTIONAL) {
      // Its variant reads the direction where the parallel light's stands
      // (vertex c1, pixel c5) and adds the ambient (pixel c1), which this
      // pass must not add again.
      const Vec3 direction = ObjectDirectionToLight(light, primitive.world);
      const float value[4] = {direction.x, direction.y, direction.z, 1.0f};
      // This survives the upload further down, because later passes do not ask for
      // LIGHTS_PARALLEL, which would write c1 again.
      device->SetVertexShaderConstantF(1, value, 1);
      device->SetPixelShaderConstantF(5, value, 1);
      const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      device->SetPixelShaderConstantF(1, none, 1);
    }
  } else {
    const D3D9::eLight& slot = GetLightSlot(primitive.lightSlot);
    const Mat44* matrix = texture.GetMatrix();
    UploadTextureMatrix(matrix ? *matrix : Mat44::Identity);
    UploadWorldMatrix(primitive.world);
    UploadEyePosition(primitive);
    SetColourConstant(*device, 1, slot.ambient);
    if (!(key & KeyVertexColour)) SetColourConstant(*device, 4, slot.diffuse);
    // Without a normal map the pixel shader gets the light direction in c5 itself.
    if (!(key & KeyKindBit6)) {
      const Vec3 direction = ObjectDirectionToLight(slot, primitive.world);
      const float value[4] = {direction.x, direction.y, direction.z, 1.0f};
      device->SetPixelShaderConstantF(5, value, 1);
    }
    specular(slot.specular);
    uint32_t tint = (key & KeyColourTint) ? primitive.colour : 0xFFFFFFFFu;
    // Colour and alpha are tinted independently, and a part that is not tinted stays white or
    // opaque. With only the alpha tint, a primitive colour of 0x80FF0000 gives 0x80FFFFFF,
    // uploaded as (1, 1, 1, 0.5).
    tint = (tint & 0x00FFFFFFu) | (((key & KeyAlphaTint) ? primitive.colour : 0xFF000000u) & 0xFF000000u);
    const float tintValue[4] = {static_cast<float>((tint >> 16) & 0xFF) / 255.0f,
                                static_cast<float>((tint >> 8) & 0xFF) / 255.0f,
                                static_cast<float>(tint & 0xFF) / 255.0f, static_cast<float>(tint >> 24) / 255.0f};
    device->SetPixelShaderConstantF(2, tintValue, 1);
    if (key & KeyShadowReceiver) Shadow::BindShadowMap();
    // Comes before the binding, so that the surfaces bound are those chosen by the update. Pass 0
    // alone does this, which keeps every pass of the primitive on the same pictures.
    UpdateTextures();
    BindSurface(0, texture.GetRestoredSurface());
    if (key & KeyKindBit6) BindSurface(1, bumpTexture.GetRestoredSurface());
    if (key & KeyKindBit7) BindSurface(2, specularTexture.GetRestoredSurface());
  }
  const uint8_t variant = GetBumpVariant(pass, primitive);
  device->SetPixelShader(GetBumpPixelShader(variant));
  const uint32_t mode =
      (pass == 0 ? LIGHTS_PARALLEL : 0u) | ((flags & FlagObjectSpaceParallel) ? LIGHTS_PARALLEL_OBJECT : 0u);
  // Pass 0 uploads the parallel light and no point light, so its start of -1 is not used. Pass 2
  // uploads one light, starting from entry 1.
  UploadLightConstants(primitive, mode, pass - 1, pass > 0 ? 1 : 0);
  // From here on each pass adds its light to what is already drawn. The states are set once and
  // carry over to passes 2 and up, so pass 1 must not be skipped.
  if (pass == 1) {
    device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3D9::RS_BLENDOP, D3D9::BLENDOP_ADD);
    device->SetRenderState(D3D9::RS_SRCBLEND, D3D9::BLEND_ONE);
    device->SetRenderState(D3D9::RS_DESTBLEND, D3D9::BLEND_ONE);
    // Fog is blended into every pass, so its real colour would be added again for each light.
    // Black fog only dims the added light with distance.
    device->SetRenderState(D3D9::RS_FOGCOLOR, 0xFF000000u);
  }
  // The variant depends on the type of this pass's light, so the vertex shader can change from one
  // pass to the next.
  if (pass > 0) device->SetVertexShader(GetBumpVertexShader(variant));
}

// The row is the base from 0 to 1 and the column the power from 0 to 100. Row 250 and column 51
// give 0.98 to the power 20, about 0.673, stored as 171. Row 255 stays at 255 in each column but
// the first.
uint8_t eBumpSpecularMaterial::SpecularLookupTexel(int row, int column) {
  // Any base to the power 0 would be 1 and light the whole surface; 0 gives no highlight instead.
  if (column <= 0) return 0;
  const double base = static_cast<double>(row) / 255.0;
  const double power = static_cast<double>(column) * 100.0 / 255.0;
  return static_cast<uint8_t>(255.0 * std::min(1.0, std::pow(base, power)));
}

// Null until DeviceNotify(true) has built the texture, and again after the device goes.
eSurface* eBumpSpecularMaterial::GetSpecularLookup() { return BumpResources().lookup.Get(); }

void eBumpSpecularMaterial::DeviceNotify(bool created) {
  eBumpResources& resources = BumpResources();
  if (created) {
    // Built once per device, and a repeated notice keeps the existing texture. Shaders are not
    // made here but at their first use.
    if (Caps().bump && GetDevice() && !resources.lookup) resources.lookup = BuildSpecularLookup();
    return;
  }
  resources.vertexShaders.Clear();
  resources.pixelShaders.Clear();
  resources.lookup.Reset();
}

}  // namespace Render
