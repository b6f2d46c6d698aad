/*
 * Draws a surface with an environment reflection over its diffuse texture, the strength taken from
 * a mask texture or from one constant amount. The environment is the scene's own map until the
 * material is given one, and GetEnvironment settles which applies. GetShaderKey writes the kind
 * into the high byte of the key when IsReflecting holds; Begin, BeginPass, End and GetPixelShader
 * read it back and otherwise hand over to eMaterial. Shaders are cached by variant number in two
 * tables shared by all materials of this kind, and DeviceNotify empties them when the device is
 * lost.
 */
#include "render/material/envmap_material.h"

#include <algorithm>

#include "core/error.h"
#include "core/format.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "platform/d3d9/enumerations.h"
#include "render/caps.h"
#include "render/image/bitmap.h"
#include "render/material/shader_variants.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/scene_services.h"
#include "render/surface.h"
#include "render/video_settings.h"

namespace Render {
namespace {

enum : int32_t {
  kEnvmapEnvmap = 1,
  kEnvmapMask = 2,
  kEnvmapAmount = 3,
};

// The entries take this head as they are built, so it has to stand before the list; Read pushes it
// on the reader.
eSDLKeyword* g_envmapKeywords = nullptr;
const eSDLKeyword g_envmapKeywordList[] = {
    {g_envmapKeywords, "Envmap", kEnvmapEnvmap},
    {g_envmapKeywords, "Mask", kEnvmapMask},
    {g_envmapKeywords, "Amount", kEnvmapAmount},
};

constexpr uint32_t kEnvmapFileFlags = eMaterialTexture::LoadFitFrame | eMaterialTexture::LoadDeferred;

// 6 vertex modes x 2048.
constexpr size_t kEnvmapVertexVariants = 12288;

// The sizes follow from the variant numbers: the highest vertex one is 5 x 2048 + 2047 = 12287,
// the highest pixel one 3 x 8 + 7 = 31. A new variant bit needs a larger table.
struct eEnvmapShaders {
  tShaderVariants<D3D9::eVertexShader9, kEnvmapVertexVariants> vertexShaders;
  tShaderVariants<D3D9::ePixelShader9, 32> pixelShaders;
};
// Never destroyed: a primitive of a static context may still name a shader
// while the statics go.
eEnvmapShaders& EnvmapShaders() {
  static auto* shaders = new eEnvmapShaders();
  return *shaders;
}

tRef<eMaterial> MakeEnvmapMaterial() { return tRef<eMaterial>(new eEnvmapMaterial(), kAdoptRef); }

eMaterialKind g_envmapKind{"envmap", &MakeEnvmapMaterial, &eEnvmapMaterial::DeviceNotify};
const eMaterialKindRegistrar g_envmapKindRegistrar(g_envmapKind);

// An enabled flag is defined with an empty value and a disabled one is left undefined, so a shader
// can test it with #ifdef but not by value.
void AddEnvmapFlag(SimpleShaders::eMacroList& macros, const char* name, bool on) {
  if (on) macros.emplace_back(name, "");
}

}  // namespace

// Starts on the scene's environment map; naming an own map in Read or SetTexture clears the flag.
eEnvmapMaterial::eEnvmapMaterial() { flags |= FlagEnvironmentMap; }

eEnvmapMaterial::~eEnvmapMaterial() {
  envTexture.Clear();
  maskTexture.Clear();
}

// Takes at most one of its own keywords per call and leaves anything else to eMaterial. The
// keyword list is popped before the base reads, so the base does not see this kind's words on top
// of its own.
void eEnvmapMaterial::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eMaterial::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_envmapKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eMaterial::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kEnvmapEnvmap:
      if (envTexture.IsFilled()) ERROR_RAISE(eFormat("Environment map was already defined"));
      envTexture.Read(reader, eBitmap::KindMaterial, kEnvmapFileFlags);
      // From here GetEnvironment answers with the material's own map instead of the scene's.
      flags &= ~FlagEnvironmentMap;
      break;
    case kEnvmapMask:
      if (maskTexture.IsFilled()) ERROR_RAISE(eFormat("Mask map was already defined"));
      maskTexture.Read(reader, eBitmap::KindMaterial, kEnvmapFileFlags);
      break;
    default: {  // Amount: a fraction kept in 255ths; outside 0 to 1 it is held at the nearer end
      // 0.5 gives 127.5, stored as 127; 1.0 or more gives 255, and zero, negative values and NaN
      // give 0. The range is tested before the cast because converting an out-of-range float to
      // uint8_t is undefined.
      const float value = reader.GetFloat() * 255.0f;
      amount = value >= 255.0f ? 255 : value > 0.0f ? static_cast<uint8_t>(value) : 0;
      break;
    }
  }
  reader.PopKeywordList();
}

tRef<eResource> eEnvmapMaterial::New() const { return tRef<eResource>(new eEnvmapMaterial(), kAdoptRef); }

eResource* eEnvmapMaterial::CopyFrom(const eResource& source, uint32_t copyFlags) {
  eMaterial::CopyFrom(source, copyFlags);
  // A source of another kind passes on just the eMaterial part; the maps and amount here stay as
  // they were.
  if (const auto* other = dynamic_cast<const eEnvmapMaterial*>(&source)) {
    envTexture.CopyFrom(other->envTexture);
    maskTexture.CopyFrom(other->maskTexture);
    amount = other->amount;
  }
  return this;
}

void eEnvmapMaterial::SetTexture(int slot, const std::string& name) {
  if (slot == 0) {
    eMaterial::SetTexture(slot, name);
  } else if (slot == 1) {
    envTexture.Load(name, eBitmap::KindMaterial, eMaterialTexture::LoadDeferred);
    flags &= ~FlagEnvironmentMap;
  } else if (slot == 2) {
    // The mask is fitted to its frame when the diffuse texture is, so slot 0 has to be set before
    // slot 2 for the two to agree.
    const uint32_t fit = (texture.GetFlags() & eMaterialTexture::FlagFitFrame) ? eMaterialTexture::LoadFitFrame : 0u;
    maskTexture.Load(name, eBitmap::KindMaterial, fit | eMaterialTexture::LoadDeferred);
  }
}

// May return null when the scene supplies no map, so callers test the pointer. The const_cast lets
// const callers share one lookup with those that restore the surface.
eMaterialTexture* eEnvmapMaterial::GetEnvironment() const {
  if (flags & FlagEnvironmentMap) return Services::Scene().getEnvironmentMap();
  return const_cast<eMaterialTexture*>(&envTexture);
}

// Needs the device capability, the video option and a filled map together. If one is lacking, the
// material gets the simple key and counts a single texture.
bool eEnvmapMaterial::IsReflecting() const {
  if (!Caps().environment || !VideoSettings().environmentEnabled) return false;
  const eMaterialTexture* environment = GetEnvironment();
  return environment && environment->IsFilled();
}

uint16_t eEnvmapMaterial::GetShaderKey(uint32_t requestBits) const {
  const uint16_t key = eMaterial::GetShaderKey(requestBits);
  if (!IsReflecting()) return key;
  // Keeps the feature bits of the simple key's low byte and replaces the high byte with this kind.
  // Bit 6 then carries the mask on to the vertex variant.
  uint16_t features = key & 0xFF;
  if (HasMask()) features |= KeyKindBit6;
  return static_cast<uint16_t>((KindEnvmap << 8) | features);
}

eBitmap* eEnvmapMaterial::GetBitmap(int slot) {
  const eMaterialTexture* environment = GetEnvironment();
  const bool present = environment && environment->IsFilled();
  // Without an environment map the mask moves up into slot 1; slot 2 names the mask in either
  // case.
  if (slot == 1) return present ? environment->GetBitmap() : maskTexture.GetBitmap();
  if (slot == 2) return maskTexture.GetBitmap();
  return eMaterial::GetBitmap(slot);
}

eSurface* eEnvmapMaterial::GetSurface(int slot) {
  eMaterialTexture* environment = GetEnvironment();
  const bool present = environment && environment->IsFilled();
  if (slot == 1) return present ? environment->GetRestoredSurface() : maskTexture.GetRestoredSurface();
  if (slot == 2) return maskTexture.GetRestoredSurface();
  return eMaterial::GetSurface(slot);
}

int eEnvmapMaterial::GetTextureCount() const {
  if (!IsReflecting()) return 1;
  return 2 + (HasMask() ? 1 : 0);
}

// Sets the state for samplers 0 (diffuse), 1 (environment) and 2 (mask); the textures themselves
// are bound in BeginPass.
void eEnvmapMaterial::Begin(uint16_t shaderKey) {
  if ((shaderKey >> 8) != KindEnvmap) {
    eMaterial::Begin(shaderKey);
    return;
  }
  eDevice* device = GetDevice();
  if (!device) return;
  const uint32_t address = GetTextureAddress();
  const bool filtered = (flags & FlagFiltered) != 0;
  device->SetSamplerState(0, D3D9::SAMP_ADDRESSU, address);
  device->SetSamplerState(0, D3D9::SAMP_ADDRESSV, address);
  // A cube map is addressed by a direction, so W is clamped along with U and V, whatever
  // addressing the diffuse texture uses.
  for (uint32_t state : {D3D9::SAMP_ADDRESSU, D3D9::SAMP_ADDRESSV, D3D9::SAMP_ADDRESSW}) {
    device->SetSamplerState(1, state, D3D9::TADDRESS_CLAMP);
  }
  for (uint32_t stage = 0; stage < 2; ++stage) {
    device->SetTextureStageState(stage, D3D9::TSS_TEXCOORDINDEX, stage);
    device->SetTextureStageState(stage, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
    SetSamplerFiltering(stage, filtered);
  }
  if (HasMask()) {
    device->SetSamplerState(2, D3D9::SAMP_ADDRESSU, address);
    device->SetSamplerState(2, D3D9::SAMP_ADDRESSV, address);
    device->SetTextureStageState(2, D3D9::TSS_TEXCOORDINDEX, 2);
    device->SetTextureStageState(2, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
    SetSamplerFiltering(2, filtered);
  } else {
    // With no mask, pixel constant 3 carries the amount in all four components: a stored 127
    // arrives as about 0.498.
    const float value = static_cast<float>(amount) / 255.0f;
    const float constant[4] = {value, value, value, value};
    device->SetPixelShaderConstantF(3, constant, 1);
  }
  // The pixel shader does the combining, so the fixed-function stages are switched off.
  device->SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);
  ApplyBlend((shaderKey & KeyFading) != 0);
}

void eEnvmapMaterial::End(uint16_t shaderKey) {
  if ((shaderKey >> 8) != KindEnvmap) {
    eMaterial::End(shaderKey);
    return;
  }
  eDevice* device = GetDevice();
  if (!device) return;
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  // Unbinds the same samplers that BeginPass filled, the third just when there is a mask.
  if (HasMask()) device->SetTexture(2, nullptr);
  device->SetPixelShader(nullptr);
}

void eEnvmapMaterial::BeginPass(int pass, const ePrimitive& primitive) {
  eMaterial::BeginPass(pass, primitive);
  // Reflection belongs to the first pass; later passes keep what the base bound.
  if (pass != 0 || (primitive.shaderKey >> 8) != KindEnvmap) return;
  eMaterialTexture* environment = GetEnvironment();
  BindSurface(1, environment ? environment->GetRestoredSurface() : nullptr);
  if (HasMask()) BindSurface(2, maskTexture.GetRestoredSurface());
}

void eEnvmapMaterial::UpdateTextures() {
  envTexture.Update();
  texture.Update();
}

// Covers the material's own three holders; a map borrowed from the scene is not touched here or in
// ReleaseTextures.
void eEnvmapMaterial::RestoreTextures() {
  texture.Restore();
  envTexture.Restore();
  maskTexture.Restore();
}

void eEnvmapMaterial::ReleaseTextures() {
  texture.Release();
  envTexture.Release();
  maskTexture.Release();
}

// Packs what the first pass's vertex shader depends on into one table index. Vertex colours, two
// lights, shadow level 1 and mode 0 give 0x1 + 0x8 + 0x20 + 0x200 = 0x229. EnvmapVertexMacros
// unpacks the same bits, so the two must change together.
uint16_t eEnvmapMaterial::GetEnvmapVertexVariant(const ePrimitive& primitive, int lightCount) const {
  const uint16_t key = primitive.shaderKey;
  uint32_t variant = 0;
  if (key & KeyVertexColour) variant |= 0x1;
  if (key & KeyKindBit6) variant |= 0x2;
  if (flags & FlagCompressedNormal) variant |= 0x4;
  if (lightCount != 0) variant |= 0x8;
  // Three bits hold the count, so nine lights are treated as seven instead of spilling into bit 7.
  variant |= static_cast<uint32_t>(std::clamp(lightCount, 0, 7)) << 4;
  if (flags & FlagUvFromPosition) variant |= 0x80;
  if (key & KeyBoundaryHaze) variant |= 0x100;
  // The shadow level has two bits here; a value above 3 would run into the vertex mode.
  variant |= GetShadowLevel(0, primitive) << 9;
  const uint32_t mode = GetVertexMode();
  // A mode past VertexDecal falls back to 0, which keeps the index inside the table.
  variant |= (mode <= VertexDecal ? mode : 0u) << 11;
  return static_cast<uint16_t>(variant);
}

// A tinted first pass with a mask at shadow level 2 gives 0x1 + 0x4 + 0x10 = 21.
uint8_t eEnvmapMaterial::GetEnvmapPixelVariant(int pass, const ePrimitive& primitive) const {
  uint32_t variant = (primitive.shaderKey & (KeyColourTint | KeyAlphaTint)) ? 0x1u : 0u;
  if (pass > 0) variant |= 0x2;
  if (HasMask()) variant |= 0x4;
  variant |= GetShadowLevel(pass, primitive) << 3;
  return static_cast<uint8_t>(variant);
}

// Works from the variant number and the device setup alone, since the compiled shader is reused
// for other primitives with the same number. For 0x229 it yields LIGHTS 2 and shadow level 1.
SimpleShaders::eMacroList eEnvmapMaterial::EnvmapVertexMacros(uint16_t variant,
                                                              const SimpleShaders::eShaderSetup& setup) {
  SimpleShaders::eMacroList macros;
  macros.emplace_back("PS_VERSION", std::to_string(setup.psVersion));
  macros.emplace_back("LIGHTS", std::to_string((variant >> 4) & 7));
  macros.emplace_back("UV_FROM_POSITION", (variant & 0x80) ? "1" : "0");
  macros.emplace_back("VS_VERSION", std::to_string(setup.vsVersion));
  // Modes without a macro of their own return null and add nothing.
  if (const char* mode = SimpleShaders::VertexModeMacro((variant >> 11) & 7)) macros.emplace_back(mode, "");
  AddEnvmapFlag(macros, "VCOLOR", variant & 0x1);
  AddEnvmapFlag(macros, "BOUNDARY_HAZE", variant & 0x100);
  AddEnvmapFlag(macros, "REFLECTION_MASK", variant & 0x2);
  AddEnvmapFlag(macros, "COMPRESSED_NORMAL", variant & 0x4);
  AddEnvmapFlag(macros, "PARALLEL_LIGHT", variant & 0x8);
  macros.emplace_back("TEXCOORDS", "1");
  macros.emplace_back("REFLECTION_CUBE", "");
  SimpleShaders::AddShadowMacros(macros, (variant >> 9) & 3, setup);
  return macros;
}

SimpleShaders::eMacroList eEnvmapMaterial::EnvmapPixelMacros(uint8_t variant,
                                                             const SimpleShaders::eShaderSetup& setup) {
  SimpleShaders::eMacroList macros;
  macros.emplace_back("PS_VERSION", std::to_string(setup.psVersion));
  AddEnvmapFlag(macros, "ADDITIVE_PASS", variant & 0x2);
  AddEnvmapFlag(macros, "TFACTOR", variant & 0x1);
  AddEnvmapFlag(macros, "MASK", variant & 0x4);
  SimpleShaders::AddShadowMacros(macros, (variant >> 3) & 3, setup);
  return macros;
}

D3D9::eVertexShader9* eEnvmapMaterial::GetVertexShader(int pass, const ePrimitive& primitive, int lightCount) {
  if (pass > 0) return eMaterial::GetVertexShader(pass, primitive, lightCount);
  const uint16_t variant = GetEnvmapVertexVariant(primitive, lightCount);
  // The lambda captures the number rather than the primitive, so nothing outside the cache key can
  // slip into the shader.
  return EnvmapShaders().vertexShaders.Get(variant, [variant] {
    return CompileVertexVariant("simple_vs", "VS", EnvmapVertexMacros(variant, SimpleShaders::CurrentSetup()));
  });
}

D3D9::ePixelShader9* eEnvmapMaterial::GetPixelShader(int pass, const ePrimitive& primitive) {
  // A simple key goes to the base's pixel shader, in keeping with the single texture
  // GetTextureCount reports then.
  if (pass > 0 || (primitive.shaderKey >> 8) != KindEnvmap) return eMaterial::GetPixelShader(pass, primitive);
  const uint8_t variant = GetEnvmapPixelVariant(pass, primitive);
  return EnvmapShaders().pixelShaders.Get(variant, [variant] {
    return CompilePixelVariant("envmap_ps", "PS", EnvmapPixelMacros(variant, SimpleShaders::CurrentSetup()));
  });
}

void eEnvmapMaterial::DeviceNotify(bool created) {
  // Nothing is built at creation: the tables fill again as variants are asked for. On loss the
  // shaders must go, because they belong to the old device.
  if (created) return;
  EnvmapShaders().vertexShaders.Clear();
  EnvmapShaders().pixelShaders.Clear();
}

}  // namespace Render
