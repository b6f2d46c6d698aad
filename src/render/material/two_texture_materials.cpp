/*
 * Builds three kinds of material that draw with two textures, each on top of the single-texture
 * base material. A material file or a setter fills slot 1, and the flag for a second texture
 * follows it, except in the multiply kind. When drawing, the shader key names the kind, Begin sets
 * the device states, BeginPass sends constants and binds slot 1, GetPixelShader picks a compiled
 * variant, and End unbinds the textures. The variant number is packed by one function per kind and
 * unpacked by the matching macro function, so the two must change together. Morph and multiply
 * fall back to the base's drawing when their second texture is absent or switched off.
 */
#include "render/material/two_texture_materials.h"

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "platform/d3d9/enumerations.h"
#include "render/image/bitmap.h"
#include "render/lights.h"
#include "render/material/shader_variants.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/video_settings.h"

namespace Render {
namespace {

// The multiply kind asks for this value separately in its key, Begin, BeginPass, GetPixelShader
// and End, so these agree for a primitive only while the value stays the same between them.
Core::eConsoleVariable r_noLightmapMtl("r_noLightmapMtl", 0);

enum : int32_t {
  kTwoTextureDiffuse1 = 1,
  kTwoTextureModulate2x = 2,
};

// Null from static initialisation, so the head is already valid when the keyword objects below are
// constructed with it. Moving it after them, or giving it a run-time initialiser, would put that
// order at risk.
eSDLKeyword* g_twoTextureKeywords = nullptr;
const eSDLKeyword g_twoTextureKeywordList[] = {
    {g_twoTextureKeywords, "Diffuse1", kTwoTextureDiffuse1},
    {g_twoTextureKeywords, "Modulate2x", kTwoTextureModulate2x},
};

// Texture slots of material files: format 1, fitted to the first frame,
// built on first use.
constexpr uint32_t kTwoTextureFileFlags = eMaterialTexture::LoadFitFrame | eMaterialTexture::LoadDeferred;

using ePixelTable16 = tShaderVariants<D3D9::ePixelShader9, 16>;
using ePixelTable32 = tShaderVariants<D3D9::ePixelShader9, 32>;

// Never destroyed: a primitive of a static context may still name a shader
// while the statics go at exit.
ePixelTable16& BlendPixelShaders() {
  // Sixteen entries cover the four bits of a blend variant: the highest is 3 | (3 << 2) = 15,
  // which holds only while the shadow level is 3 or less.
  static auto* table = new ePixelTable16();
  return *table;
}
ePixelTable16& MorphPixelShaders() {
  static auto* table = new ePixelTable16();
  return *table;
}
ePixelTable32& MultiplyPixelShaders() {
  // Thirty-two entries, because a multiply variant has a fifth bit: the highest is 7 | (3 << 3) =
  // 31.
  static auto* table = new ePixelTable32();
  return *table;
}

// The new object's first reference is handed to the tRef by kAdoptRef instead of being counted a
// second time.
tRef<eMaterial> MakeBlendMaterial() { return tRef<eMaterial>(new eTwoTextureBlendMaterial(), kAdoptRef); }
tRef<eMaterial> MakeMorphMaterial() { return tRef<eMaterial>(new eTwoTextureMorphMaterial(), kAdoptRef); }
tRef<eMaterial> MakeMultiplyMaterial() { return tRef<eMaterial>(new eTwoTextureMultiplyMaterial(), kAdoptRef); }

// Each kind object stands before its registrar, since objects of one source file are initialised
// in the order of their definition and the registrar is given the finished kind.
eMaterialKind g_blendKind{"blend", &MakeBlendMaterial, &eTwoTextureBlendMaterial::DeviceNotify};
const eMaterialKindRegistrar g_blendKindRegistrar(g_blendKind);
eMaterialKind g_morphKind{"morph", &MakeMorphMaterial, &eTwoTextureMorphMaterial::DeviceNotify};
const eMaterialKindRegistrar g_morphKindRegistrar(g_morphKind);
eMaterialKind g_multiplyKind{"multiply", &MakeMultiplyMaterial, &eTwoTextureMultiplyMaterial::DeviceNotify};
const eMaterialKindRegistrar g_multiplyKindRegistrar(g_multiplyKind);

// Callers pass a masked bit such as variant & 0x2; the conversion to bool makes any nonzero result
// true, so no shift is needed. A clear bit leaves the macro out altogether, because a macro with
// an empty value still counts as defined.
void AddTwoTextureFlag(SimpleShaders::eMacroList& macros, const char* name, bool on) {
  if (on) macros.emplace_back(name, "");
}

// Stages 0 and 1 read coordinate sets 0 and 1 untransformed; stage 0 is
// left to the pixel shader.
void SetTwoTextureStages(eDevice& device) {
  for (uint32_t stage = 0; stage < 2; ++stage) {
    device.SetTextureStageState(stage, D3D9::TSS_TEXCOORDINDEX, stage);
    device.SetTextureStageState(stage, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  }
  // In Direct3D 9 a disabled colour operation ends the fixed-function chain at that stage, so
  // stage 1 needs no operations of its own.
  device.SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device.SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);
}

void SetTwoTextureAddressing(eDevice& device, uint32_t address) {
  for (uint32_t stage = 0; stage < 2; ++stage) {
    device.SetSamplerState(stage, D3D9::SAMP_ADDRESSU, address);
    device.SetSamplerState(stage, D3D9::SAMP_ADDRESSV, address);
  }
}

}  // namespace

// One weight is shared by all morph materials. PreparePrimitive copies it into the primitive, so
// the value that counts is the one set at that time, not the one at the draw.
uint8_t& MorphWeight() {
  static uint8_t weight = 0;
  return weight;
}

bool IsLightmapOff() { return r_noLightmapMtl.GetInt() != 0; }

// False for a null pointer, as dynamic_cast gives null for it.
bool IsMorphMaterial(const eMaterial* material) {
  return dynamic_cast<const eTwoTextureMorphMaterial*>(material) != nullptr;
}

// --- Shared ------------------------------------------------------------------

eTwoTextureMaterial::~eTwoTextureMaterial() { texture1.Clear(); }

void eTwoTextureMaterial::SetTexture(int slot, const std::string& name) {
  if (slot == 0) {
    eMaterial::SetTexture(slot, name);
    return;
  }
  if (slot != 1) return;
  // Slot 0's flag is read at this moment only. When both slots are to be fitted alike, slot 0 has
  // to be loaded first; a later change to it does not reach slot 1.
  const uint32_t fit = (texture.GetFlags() & eMaterialTexture::FlagFitFrame) ? eMaterialTexture::LoadFitFrame : 0u;
  texture1.Load(name, eBitmap::KindMaterial, fit | eMaterialTexture::LoadDeferred);
  UpdateSecondTextureFlag();
}

eBitmap* eTwoTextureMaterial::GetBitmap(int slot) {
  if (slot == 1) return texture1.GetBitmap();
  return eMaterial::GetBitmap(slot);
}

eSurface* eTwoTextureMaterial::GetSurface(int slot) {
  if (slot == 1) return texture1.GetRestoredSurface();
  return eMaterial::GetSurface(slot);
}

void eTwoTextureMaterial::UpdateTextures() {
  eMaterial::UpdateTextures();
  texture1.Update();
}

void eTwoTextureMaterial::RestoreTextures() {
  eMaterial::RestoreTextures();
  texture1.Restore();
}

void eTwoTextureMaterial::ReleaseTextures() {
  eMaterial::ReleaseTextures();
  texture1.Release();
}

// The caller must have pushed the two-texture keyword list. When the next word is a different one
// nothing is consumed, so the caller can go on to try it as something else.
bool eTwoTextureMaterial::ReadSecondTexture(eSDLReader& reader) {
  if (!reader.Peek(eSDLToken::Keyword, kTwoTextureDiffuse1)) return false;
  reader.Next();
  // A bitmap already in slot 1 is the sign of an earlier Diffuse1, so a repeated word is an error
  // instead of a silent replacement.
  if (texture1.GetBitmap()) ERROR_RAISE(eFormat("Diffuse1 was already defined"));
  texture1.Read(reader, eBitmap::KindMaterial, kTwoTextureFileFlags);
  UpdateSecondTextureFlag();
  return true;
}

// Everything that fills slot 1 here ends with this call. It is virtual so that the multiply kind
// can share those paths and still leave the flag alone.
void eTwoTextureMaterial::UpdateSecondTextureFlag() {
  if (HasSecondTexture()) {
    flags |= FlagSecondTexture;
  } else {
    flags &= ~FlagSecondTexture;
  }
}

void eTwoTextureMaterial::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBlock) {
    reader.PushKeywordList(g_twoTextureKeywords);
    const bool read = ReadSecondTexture(reader);
    // Popped before either way out, so the base reads its words with the keyword list that was in
    // force on entry.
    reader.PopKeywordList();
    if (read) return;
  }
  eMaterial::Read(phase, reader);
}

eResource* eTwoTextureMaterial::CopyFrom(const eResource& source, uint32_t copyFlags) {
  eMaterial::CopyFrom(source, copyFlags);
  // The cast is to the shared class, so a blend or morph material also takes slot 1 from a source
  // of another two-texture kind. A source with one texture leaves slot 1 untouched.
  if (const auto* other = dynamic_cast<const eTwoTextureMaterial*>(&source)) CopySecondTexture(*other);
  return this;
}

void eTwoTextureMaterial::CopySecondTexture(const eTwoTextureMaterial& other) {
  texture1.CopyFrom(other.texture1);
  // Worked out from the slot instead of taken from the source's flags, because a multiply source
  // has a filled slot 1 without the flag.
  UpdateSecondTextureFlag();
}

void eTwoTextureMaterial::LoadBoth(const std::string& first, const std::string& second) {
  constexpr uint32_t kLoadFlags = eMaterialTexture::LoadFitFrame | eMaterialTexture::LoadDeferred;
  texture.Load(first, eBitmap::KindMaterial, kLoadFlags);
  texture1.Load(second, eBitmap::KindMaterial, kLoadFlags);
  UpdateSecondTextureFlag();
}

// --- blend -------------------------------------------------------------------

eTwoTextureBlendMaterial::eTwoTextureBlendMaterial() { SetBlend(BlendNone); }

eTwoTextureBlendMaterial::eTwoTextureBlendMaterial(const std::string& first, const std::string& second) {
  LoadBoth(first, second);
  // Decided by the name alone. The BLEND mode matters for a single texture, where Begin applies
  // it; with a filled slot 1 Begin turns blending off whatever the mode.
  SetBlend(second.empty() ? BlendBlend : BlendNone);
}

// Gives an empty material of the same kind; the contents have to come from a CopyFrom.
tRef<eResource> eTwoTextureBlendMaterial::New() const {
  return tRef<eResource>(new eTwoTextureBlendMaterial(), kAdoptRef);
}

// The low byte keeps the base's features and the high byte is replaced by the kind. With slot 1
// filled and no other feature the key is 0x0440, without slot 1 it is 0x0400: unlike morph, blend
// keeps its kind with one texture.
uint16_t eTwoTextureBlendMaterial::GetShaderKey(uint32_t requestBits) const {
  uint16_t features = eMaterial::GetShaderKey(requestBits) & 0xFF;
  if (HasSecondTexture()) features |= KeyKindBit6;
  return static_cast<uint16_t>((KindBlend << 8) | features);
}

void eTwoTextureBlendMaterial::Begin(uint16_t) {
  eDevice* device = GetDevice();
  if (!device) return;
  const uint32_t address = GetTextureAddress();
  const bool filtered = (flags & FlagFiltered) != 0;
  if (HasSecondTexture()) {
    // Opaque whatever the file's blend mode: the vertex alpha chooses
    // between the textures.
    device->SetRenderState(D3D9::RS_ALPHATESTENABLE, 0);
    device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 0);
    SetTwoTextureAddressing(*device, address);
    SetSamplerFiltering(0, filtered);
    SetSamplerFiltering(1, filtered);
    SetTwoTextureStages(*device);
    return;
  }
  device->SetSamplerState(0, D3D9::SAMP_ADDRESSU, address);
  device->SetSamplerState(0, D3D9::SAMP_ADDRESSV, address);
  device->SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_TEXCOORDINDEX, 0);
  device->SetTextureStageState(0, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  SetSamplerFiltering(0, filtered);
  // Fading is passed as off whatever the key says, while morph and multiply take it from
  // KeyFading.
  ApplyBlend(false);
}

// Direct3D 9 holds a reference to a bound texture until the stage is given another, so leaving
// them bound would keep them alive after the draw.
void eTwoTextureBlendMaterial::End(uint16_t) {
  eDevice* device = GetDevice();
  if (!device) return;
  device->SetTexture(0, nullptr);
  if (HasSecondTexture()) device->SetTexture(1, nullptr);
}

void eTwoTextureBlendMaterial::BeginPass(int pass, const ePrimitive& primitive) {
  eMaterial::BeginPass(pass, primitive);
  eDevice* device = GetDevice();
  if (!device) return;
  // The terrain's ambient is half the main light's.
  const D3D9::eColorValue& ambient = GetLightSlot(2).ambient;
  // Only the colour is halved: an ambient of (0.4, 0.6, 0.8, 1) is sent as (0.2, 0.3, 0.4, 1). It
  // is sent after the base's BeginPass, so this value is the one that stays in the register.
  const float half[4] = {ambient.r * 0.5f, ambient.g * 0.5f, ambient.b * 0.5f, ambient.a};
  // The first pass of a shadow receiver takes the ambient in pixel constant 1; every other case
  // takes it in vertex constant 2.
  if (pass == 0 && (primitive.shaderKey & KeyShadowReceiver)) {
    device->SetPixelShaderConstantF(1, half, 1);
  } else {
    device->SetVertexShaderConstantF(2, half, 1);
  }
  if (pass == 0 && HasSecondTexture()) BindSurface(1, texture1.GetRestoredSurface());
}

// For example a filled slot 1 in a later pass at shadow level 2 gives 1 | 2 | (2 << 2) = 11.
// BlendPixelMacros reads the same bits back.
uint8_t eTwoTextureBlendMaterial::GetBlendPixelVariant(int pass, const ePrimitive& primitive) const {
  uint32_t variant = HasSecondTexture() ? 0x1u : 0u;
  if (pass > 0) variant |= 0x2;
  variant |= GetShadowLevel(pass, primitive) << 2;
  return static_cast<uint8_t>(variant);
}

D3D9::ePixelShader9* eTwoTextureBlendMaterial::GetPixelShader(int pass, const ePrimitive& primitive) {
  const uint8_t variant = GetBlendPixelVariant(pass, primitive);
  // The device setup is not part of the variant number, so a stored shader fits only the setup it
  // was compiled with.
  return BlendPixelShaders().Get(variant, [variant] {
    return CompilePixelVariant("twotex_ps", "PS", BlendPixelMacros(variant, SimpleShaders::CurrentSetup()));
  });
}

// Nothing is compiled when a device is created; GetPixelShader fills the table again as variants
// are asked for.
void eTwoTextureBlendMaterial::DeviceNotify(bool created) {
  if (!created) BlendPixelShaders().Clear();
}

// Variant 11 gives PS_VERSION, ADDITIVE_PASS, TEX_COUNT "2" and then the macros of shadow level
// (11 >> 2) & 3 = 2.
SimpleShaders::eMacroList BlendPixelMacros(uint8_t variant, const SimpleShaders::eShaderSetup& setup) {
  SimpleShaders::eMacroList macros;
  macros.emplace_back("PS_VERSION", std::to_string(setup.psVersion));
  AddTwoTextureFlag(macros, "ADDITIVE_PASS", variant & 0x2);
  macros.emplace_back("TEX_COUNT", (variant & 0x1) ? "2" : "1");
  SimpleShaders::AddShadowMacros(macros, (variant >> 2) & 3, setup);
  return macros;
}

// --- morph -------------------------------------------------------------------

eTwoTextureMorphMaterial::eTwoTextureMorphMaterial(const std::string& first, const std::string& second) {
  LoadBoth(first, second);
}

tRef<eResource> eTwoTextureMorphMaterial::New() const {
  return tRef<eResource>(new eTwoTextureMorphMaterial(), kAdoptRef);
}

// Without slot 1 the base's key is returned whole, high byte included, to match the fallback to
// the base in Begin, End and GetPixelShader. With it, a base key with the low byte 0x12 becomes
// 0x0512.
uint16_t eTwoTextureMorphMaterial::GetShaderKey(uint32_t requestBits) const {
  const uint16_t key = eMaterial::GetShaderKey(requestBits);
  if (!HasSecondTexture()) return key;
  return static_cast<uint16_t>((KindMorph << 8) | (key & 0xFF));
}

void eTwoTextureMorphMaterial::Begin(uint16_t shaderKey) {
  if (!HasSecondTexture()) {
    eMaterial::Begin(shaderKey);
    return;
  }
  eDevice* device = GetDevice();
  if (!device) return;
  const bool filtered = (flags & FlagFiltered) != 0;
  SetSamplerFiltering(0, filtered);
  SetSamplerFiltering(1, filtered);
  ApplyBlend((shaderKey & KeyFading) != 0);
  // Always wraps, whereas blend and multiply follow GetTextureAddress.
  SetTwoTextureAddressing(*device, D3D9::TADDRESS_WRAP);
  SetTwoTextureStages(*device);
}

void eTwoTextureMorphMaterial::End(uint16_t shaderKey) {
  if (!HasSecondTexture()) {
    eMaterial::End(shaderKey);
    return;
  }
  eDevice* device = GetDevice();
  if (!device) return;
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  device->SetPixelShader(nullptr);
}

void eTwoTextureMorphMaterial::PreparePrimitive(ePrimitive& primitive) {
  eMaterial::PreparePrimitive(primitive);
  // Stores the first texture's share: weight 0 gives 255, the first texture alone, and weight 255
  // gives 0, the second alone. The primitive carries its own copy, so the shared weight may change
  // before the draw.
  primitive.materialParam = static_cast<uint16_t>(255 - MorphWeight());
}

void eTwoTextureMorphMaterial::BeginPass(int pass, const ePrimitive& primitive) {
  eMaterial::BeginPass(pass, primitive);
  // The weights and slot 1 are set in the first pass only and are not sent again for later ones.
  if (pass != 0) return;
  eDevice* device = GetDevice();
  if (!device) return;
  // A weight of 55 was stored as 200, so the first texture gets 200 / 255, about 0.784, and the
  // second about 0.216. The two shares add up to 1, which keeps the brightness steady through the
  // fade.
  const float m = static_cast<float>(primitive.materialParam) / 255.0f;
  const float first[4] = {m, m, m, m};
  const float second[4] = {1 - m, 1 - m, 1 - m, 1 - m};
  device->SetPixelShaderConstantF(3, first, 1);
  device->SetPixelShaderConstantF(4, second, 1);
  BindSurface(1, texture1.GetRestoredSurface());
}

// A tinted primitive in its first pass at shadow level 3 gives 1 | (3 << 2) = 13. Either tint bit
// of the key sets bit 0, so colour and alpha tint share one shader.
uint8_t eTwoTextureMorphMaterial::GetMorphPixelVariant(int pass, const ePrimitive& primitive) const {
  uint32_t variant = (primitive.shaderKey & (KeyColourTint | KeyAlphaTint)) ? 0x1u : 0u;
  if (pass > 0) variant |= 0x2;
  variant |= GetShadowLevel(pass, primitive) << 2;
  return static_cast<uint8_t>(variant);
}

D3D9::ePixelShader9* eTwoTextureMorphMaterial::GetPixelShader(int pass, const ePrimitive& primitive) {
  if (!HasSecondTexture()) return eMaterial::GetPixelShader(pass, primitive);
  const uint8_t variant = GetMorphPixelVariant(pass, primitive);
  return MorphPixelShaders().Get(variant, [variant] {
    return CompilePixelVariant("twotex_ps", "PS", MorphPixelMacros(variant, SimpleShaders::CurrentSetup()));
  });
}

void eTwoTextureMorphMaterial::DeviceNotify(bool created) {
  if (!created) MorphPixelShaders().Clear();
}

// TEXMORPH is present in every variant, as it is what selects the cross-fade in the shader file
// shared by the three kinds.
SimpleShaders::eMacroList MorphPixelMacros(uint8_t variant, const SimpleShaders::eShaderSetup& setup) {
  SimpleShaders::eMacroList macros;
  macros.emplace_back("PS_VERSION", std::to_string(setup.psVersion));
  AddTwoTextureFlag(macros, "ADDITIVE_PASS", variant & 0x2);
  AddTwoTextureFlag(macros, "TFACTOR", variant & 0x1);
  macros.emplace_back("TEXMORPH", "");
  SimpleShaders::AddShadowMacros(macros, (variant >> 2) & 3, setup);
  return macros;
}

// --- multiply ----------------------------------------------------------------

void eTwoTextureMultiplyMaterial::SetTexture(int slot, const std::string& name) {
  // Only slot 1 is checked; an empty name for slot 0 goes on to the base.
  if (slot == 1 && name.empty()) ERROR_RAISE(eFormat("Bitmap should NOT be empty"));
  eTwoTextureMaterial::SetTexture(slot, name);
}

int eTwoTextureMultiplyMaterial::GetTextureCount() const { return IsLightmapOff() ? 1 : 2; }

void eTwoTextureMultiplyMaterial::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBlock) {
    reader.PushKeywordList(g_twoTextureKeywords);
    bool read = ReadSecondTexture(reader);
    // Tried only when Diffuse1 was not read, so one call takes at most one of the two words. A
    // repeated Modulate2x is harmless, as it sets the same value again.
    if (!read && reader.Peek(eSDLToken::Keyword, kTwoTextureModulate2x)) {
      reader.Next();
      modulate2x = 1;
      read = true;
    }
    reader.PopKeywordList();
    if (read) return;
  }
  // Goes straight to eMaterial, because the shared class's Read would look for Diffuse1 a second
  // time.
  eMaterial::Read(phase, reader);
  // Checked at the end phase, so Diffuse1 may stand anywhere among the words of the block.
  if (phase == PhaseEnd && !HasSecondTexture()) ERROR_RAISE(eFormat("Diffuse1 MUST be defined"));
}

tRef<eResource> eTwoTextureMultiplyMaterial::New() const {
  return tRef<eResource>(new eTwoTextureMultiplyMaterial(), kAdoptRef);
}

// Bypasses the shared class's copy, so slot 1 and the doubling are taken only from another
// multiply material, and always together.
eResource* eTwoTextureMultiplyMaterial::CopyFrom(const eResource& source, uint32_t copyFlags) {
  eMaterial::CopyFrom(source, copyFlags);
  if (const auto* other = dynamic_cast<const eTwoTextureMultiplyMaterial*>(&source)) {
    CopySecondTexture(*other);
    modulate2x = other->modulate2x;
  }
  return this;
}

// With the light map on and modulate2x set, a base key without features becomes 0x0640. With the
// light map off the base's key is kept whole, so the primitive is keyed like a simple one.
uint16_t eTwoTextureMultiplyMaterial::GetShaderKey(uint32_t requestBits) const {
  const uint16_t key = eMaterial::GetShaderKey(requestBits);
  if (IsLightmapOff()) return key;
  uint16_t features = key & 0xFF;
  if (modulate2x) features |= KeyKindBit6;
  return static_cast<uint16_t>((KindMultiply << 8) | features);
}

void eTwoTextureMultiplyMaterial::Begin(uint16_t shaderKey) {
  if (IsLightmapOff()) {
    eMaterial::Begin(shaderKey);
    return;
  }
  eDevice* device = GetDevice();
  if (!device) return;
  SetTwoTextureAddressing(*device, GetTextureAddress());
  const bool filtered = (flags & FlagFiltered) != 0;
  SetSamplerFiltering(0, filtered);
  SetSamplerFiltering(1, filtered);
  SetTwoTextureStages(*device);
  ApplyBlend((shaderKey & KeyFading) != 0);
}

void eTwoTextureMultiplyMaterial::End(uint16_t shaderKey) {
  // Begin and End each ask for the setting, so it has to stay the same between them for the states
  // set to match those undone.
  if (IsLightmapOff()) {
    eMaterial::End(shaderKey);
    return;
  }
  eDevice* device = GetDevice();
  if (!device) return;
  device->SetTexture(0, nullptr);
  device->SetTexture(1, nullptr);
  device->SetPixelShader(nullptr);
}

void eTwoTextureMultiplyMaterial::BeginPass(int pass, const ePrimitive& primitive) {
  eMaterial::BeginPass(pass, primitive);
  // With the light map off slot 1 is left unbound, in step with the texture count of 1.
  if (pass == 0 && !IsLightmapOff()) BindSurface(1, texture1.GetRestoredSurface());
}

// The layout differs from the other two kinds: bit 1 is the doubling, which moves the later pass
// to bit 2 and the shadow level up to bit 3. Tint, doubling, a later pass and level 1 give 1 | 2 |
// 4 | (1 << 3) = 15.
uint8_t eTwoTextureMultiplyMaterial::GetMultiplyPixelVariant(int pass, const ePrimitive& primitive) const {
  uint32_t variant = (primitive.shaderKey & (KeyColourTint | KeyAlphaTint)) ? 0x1u : 0u;
  if (modulate2x) variant |= 0x2;
  if (pass > 0) variant |= 0x4;
  variant |= GetShadowLevel(pass, primitive) << 3;
  return static_cast<uint8_t>(variant);
}

D3D9::ePixelShader9* eTwoTextureMultiplyMaterial::GetPixelShader(int pass, const ePrimitive& primitive) {
  if (IsLightmapOff()) return eMaterial::GetPixelShader(pass, primitive);
  const uint8_t variant = GetMultiplyPixelVariant(pass, primitive);
  return MultiplyPixelShaders().Get(variant, [variant] {
    return CompilePixelVariant("twotex_ps", "PS", MultiplyPixelMacros(variant, SimpleShaders::CurrentSetup()));
  });
}

void eTwoTextureMultiplyMaterial::DeviceNotify(bool created) {
  if (!created) MultiplyPixelShaders().Clear();
}

SimpleShaders::eMacroList MultiplyPixelMacros(uint8_t variant, const SimpleShaders::eShaderSetup& setup) {
  SimpleShaders::eMacroList macros;
  macros.emplace_back("PS_VERSION", std::to_string(setup.psVersion));
  AddTwoTextureFlag(macros, "ADDITIVE_PASS", variant & 0x4);
  AddTwoTextureFlag(macros, "TFACTOR", variant & 0x1);
  // The value is the factor of the product, not a flag, so it is defined in every variant. Variant
  // 15 gives ADDITIVE_PASS, TFACTOR, TEXMUL "2" and shadow level (15 >> 3) & 3 = 1.
  macros.emplace_back("TEXMUL", (variant & 0x2) ? "2" : "1");
  SimpleShaders::AddShadowMacros(macros, (variant >> 3) & 3, setup);
  return macros;
}

}  // namespace Render
