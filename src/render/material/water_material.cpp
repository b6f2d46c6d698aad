/*
 * Reads a water block into texture holders and parameters, then picks shader variants and uploads
 * constants for each primitive. IsActive() chooses between the water path and the base material in
 * most overrides, and it is worked out afresh from the video settings and the environment on each
 * call. GetShaderKey records that choice in the key's high byte, and Begin, BeginPass and End
 * follow the key instead of asking again. IsBumped() and IsRealReflection() decide both the shader
 * variant and what BeginPass binds, so their answers must not change between those steps. Compiled
 * shaders sit in one table shared by all water materials until DeviceNotify(false) empties it.
 */
#include "render/material/water_material.h"

#include <cmath>

#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/rgba_color.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "platform/d3d9/enumerations.h"
#include "render/camera.h"
#include "render/caps.h"
#include "render/image/bitmap.h"
#include "render/lights.h"
#include "render/material/shader_variants.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/scene_services.h"
#include "render/surface.h"
#include "render/video_settings.h"
#include "render/water_reflection.h"

namespace Render {
namespace {

enum : int32_t {
  kWaterSimple = 1,
  kWaterBumpVolume = 2,
  kWaterEnvironment = 3,
  kWaterEnvAmount = 4,
  kWaterHeightScale = 5,
  kWaterHeightmap = 6,
  kWaterColor = 7,
  kWaterPeriod = 8,
  kWaterFakeReflection = 9,
};

eSDLKeyword* g_waterKeywords = nullptr;
const eSDLKeyword g_waterKeywordList[] = {
    {g_waterKeywords, "Simple", kWaterSimple},
    {g_waterKeywords, "BumpVolume", kWaterBumpVolume},
    {g_waterKeywords, "Environment", kWaterEnvironment},
    {g_waterKeywords, "EnvAmount", kWaterEnvAmount},
    {g_waterKeywords, "HeightScale", kWaterHeightScale},
    {g_waterKeywords, "Heightmap", kWaterHeightmap},
    {g_waterKeywords, "Color", kWaterColor},
    {g_waterKeywords, "Period", kWaterPeriod},
    {g_waterKeywords, "FakeReflection", kWaterFakeReflection},
};

constexpr uint32_t kWaterFileFlags = eMaterialTexture::LoadFitFrame | eMaterialTexture::LoadDeferred;
constexpr uint32_t kReflectionStage = 3;

struct eWaterShaders {
  // The sizes cover every bit pattern: three variant bits give 8 vertex shaders and two give 4
  // pixel shaders. A new variant bit needs a table twice as large.
  tShaderVariants<D3D9::eVertexShader9, 8> vertexShaders;
  tShaderVariants<D3D9::ePixelShader9, 4> pixelShaders;
};
// Never destroyed: a primitive of a static context may still name a shader
// while the statics go.
eWaterShaders& WaterShaders() {
  static auto* shaders = new eWaterShaders();
  return *shaders;
}

tRef<eMaterial> MakeWaterMaterial() { return tRef<eMaterial>(new eWaterMaterial(), kAdoptRef); }

eMaterialKind g_waterKind{"water", &MakeWaterMaterial, &eWaterMaterial::DeviceNotify};
const eMaterialKindRegistrar g_waterKindRegistrar(g_waterKind);

// The water bump switch counts only where cube and projected textures are.
bool IsWaterBumpOn() { return VideoSettings().waterBumpEnabled && Caps().environment; }

// Reorders packed ARGB bytes into the red, green, blue, alpha floats a shader register expects.
// The default colour 0xFF007F00 becomes (0, 127/255 = 0.498, 0, 1).
void SetWaterColourConstant(eDevice& device, uint32_t reg, uint32_t argb) {
  const float value[4] = {static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                          static_cast<float>((argb >> 8) & 0xFF) / 255.0f, static_cast<float>(argb & 0xFF) / 255.0f,
                          static_cast<float>(argb >> 24) / 255.0f};
  device.SetPixelShaderConstantF(reg, value, 1);
}

// Takes the already masked "not real reflection" bit, which is 0x4 in a vertex variant and 0x2 in
// a pixel variant. Both callers must pass the mask of their own layout, or the two shaders would
// come from different effects.
const char* WaterEffect(uint8_t variantBit2) { return variantBit2 ? "bump_specular/bem" : "bump_specular/bem_refl"; }

}  // namespace

eWaterMaterial::eWaterMaterial() { flags |= FlagEnvironmentMap; }

eWaterMaterial::~eWaterMaterial() {
  bumpTexture.Clear();
  envTexture.Clear();
}

void eWaterMaterial::Read(int32_t phase, eSDLReader& reader) {
  // Phases other than the block go straight to the base. The two flags are added after the base
  // has handled the end phase, so they hold whatever the block contained.
  if (phase != PhaseBlock) {
    eMaterial::Read(phase, reader);
    if (phase == PhaseEnd) flags |= FlagBump | FlagObjectSpace;
    return;
  }
  // The pushed list makes the reader recognise the water words. It has to be popped on each way
  // out, and before the base reads, so that the base sees its own keywords again.
  reader.PushKeywordList(g_waterKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eMaterial::Read(phase, reader);
    return;
  }
  // Below pixel shader 1.1 the maps are never drawn: their blocks are
  // skipped whole.
  const bool mapsDrawn = Caps().psVersion >= 11;
  switch (reader.GetKeywordId()) {
    case kWaterSimple:
      if (texture.GetBitmap()) ERROR_RAISE(eFormat("Simple was already defined"));
      texture.Read(reader, eBitmap::KindMaterial, kWaterFileFlags);
      break;
    case kWaterBumpVolume:
      if (!mapsDrawn) {
        reader.SkipBlock(true);
        break;
      }
      if (bumpTexture.IsFilled()) ERROR_RAISE(eFormat("Bump was already defined"));
      bumpTexture.Read(reader, eBitmap::KindMaterial, kWaterFileFlags);
      break;
    case kWaterEnvironment:
      if (!mapsDrawn) {
        reader.SkipBlock(true);
        break;
      }
      if (envTexture.IsFilled()) ERROR_RAISE(eFormat("Environment map was already defined"));
      envTexture.Read(reader, eBitmap::KindMaterial, kWaterFileFlags);
      // A material with its own map stops following the scene's environment, which also rules out
      // the real reflection.
      flags &= ~FlagEnvironmentMap;
      break;
    case kWaterEnvAmount:
      envAmount = reader.GetFloat();
      break;
    case kWaterColor: {
      eRGBAColor value;
      reader.ReadColor(value);
      colour = value.GetValue();
      break;
    }
    case kWaterPeriod:
      period = reader.GetFloat();
      break;
    case kWaterFakeReflection:
      fakeReflection = 1;
      break;
    default:  // HeightScale, Heightmap: accepted and ignored, with whatever they hold
      reader.SkipBlock(true);
      break;
  }
  reader.PopKeywordList();
}

tRef<eResource> eWaterMaterial::New() const { return tRef<eResource>(new eWaterMaterial(), kAdoptRef); }

eResource* eWaterMaterial::CopyFrom(const eResource& source, uint32_t copyFlags) {
  eMaterial::CopyFrom(source, copyFlags);
  // A source of another material kind still gets the base copy, while the water fields here keep
  // their values.
  if (const auto* other = dynamic_cast<const eWaterMaterial*>(&source)) {
    envTexture.CopyFrom(other->envTexture);
    bumpTexture.CopyFrom(other->bumpTexture);
    envAmount = other->envAmount;
    // Merges just the environment bit from the source and leaves the other flag bits as they were
    // after the base copy. Without it a copy could hold its own map and still look up the scene's.
    flags = (flags & ~FlagEnvironmentMap) | (other->flags & FlagEnvironmentMap);
    colour = other->colour;
    period = other->period;
    fakeReflection = other->fakeReflection;
  }
  return this;
}

// The result can be null only on the scene's side, since the own holder is returned by address
// even when it is empty. Callers that have not checked IsActive() must test for null.
eMaterialTexture* eWaterMaterial::GetEnvironment() const {
  if (flags & FlagEnvironmentMap) return Services::Scene().getEnvironmentMap();
  return const_cast<eMaterialTexture*>(&envTexture);
}

bool eWaterMaterial::IsActive() const {
  if (VideoSettings().waterReflection == 0) return false;
  const eMaterialTexture* environment = GetEnvironment();
  return environment && environment->IsFilled();
}

bool eWaterMaterial::IsRealReflection() const {
  // All four conditions matter: with the setting at 1, or with an own environment map, the
  // material stays active but takes the cube map path.
  return IsActive() && !fakeReflection && (flags & FlagEnvironmentMap) && VideoSettings().waterReflection == 2;
}

bool eWaterMaterial::IsBumped() const { return IsWaterBumpOn() && bumpTexture.IsFilled(); }

void eWaterMaterial::SetTexture(int slot, const std::string& name) {
  // The slot numbers change meaning with the active state: slot 0 is the environment while active,
  // but belongs to the base material otherwise. Slots above 1 are ignored while active.
  if (!IsActive()) {
    eMaterial::SetTexture(slot, name);
  } else if (slot == 0) {
    envTexture.Load(name, eBitmap::KindMaterial, eMaterialTexture::LoadDeferred);
    flags &= ~FlagEnvironmentMap;
  } else if (slot == 1) {
    bumpTexture.Load(name, eBitmap::KindMaterial, eMaterialTexture::LoadDeferred);
  }
}

uint16_t eWaterMaterial::GetShaderKey(uint32_t requestBits) const {
  const uint16_t key = eMaterial::GetShaderKey(requestBits);
  if (!IsActive()) return key;
  // The low byte keeps the base's feature bits, among them the boundary haze bit that
  // GetWaterVertexVariant reads later.
  return static_cast<uint16_t>((KindWater << 8) | (key & 0xFF));
}

eBitmap* eWaterMaterial::GetBitmap(int slot) {
  if (!IsActive()) return eMaterial::GetBitmap(slot);
  // GetEnvironment() needs no null test here, because IsActive() has just found it present and
  // filled.
  if (slot == 0) return GetEnvironment()->GetBitmap();
  return slot == 1 ? bumpTexture.GetBitmap() : nullptr;
}

eSurface* eWaterMaterial::GetSurface(int slot) {
  if (!IsActive()) return eMaterial::GetSurface(slot);
  if (slot == 0) return GetEnvironment()->GetRestoredSurface();
  return slot == 1 ? bumpTexture.GetRestoredSurface() : nullptr;
}

// The second slot is reported whenever bumps are switched on, even if no bump map has been loaded
// into it yet.
int eWaterMaterial::GetTextureCount() const { return IsActive() && IsWaterBumpOn() ? 2 : 1; }

void eWaterMaterial::UpdateTextures() {
  if (!IsActive()) {
    texture.Update();
    return;
  }
  // This touches the material's own holder, which may be empty; the scene's environment map is not
  // updated from here.
  envTexture.Update();
  bumpTexture.Update();
}

void eWaterMaterial::RestoreTextures() {
  if (!IsActive()) {
    texture.Restore();
    return;
  }
  envTexture.Restore();
  // The bump map is restored only when it would be drawn. BeginPass asks for the restored surface
  // of the same holder under the same switch.
  if (IsWaterBumpOn()) bumpTexture.Restore();
}

void eWaterMaterial::ReleaseTextures() {
  texture.Release();
  envTexture.Release();
  bumpTexture.Release();
}

void eWaterMaterial::Begin(uint16_t shaderKey) {
  // The key decides, not IsActive(), so a primitive keyed as simple is set up as simple even if
  // the water has become active since. End makes the same test to undo the matching setup.
  if ((shaderKey >> 8) != KindWater) {
    eMaterial::Begin(shaderKey);
    return;
  }
  eDevice* device = GetDevice();
  if (!device) return;
  const bool filtered = (flags & FlagFiltered) != 0;
  const bool bumped = IsBumped();
  // Stage 0 carries the bump map or, failing that, the "Simple" texture. With neither, its sampler
  // is left alone, and End skips unbinding it by the same condition.
  if (bumped || texture.IsFilled()) {
    if (bumped) {
      // A bump map gets linear filtering at all three levels regardless of FlagFiltered, which
      // governs just the "Simple" texture and the reflection.
      device->SetSamplerState(0, D3D9::SAMP_MAGFILTER, D3D9::TEXF_LINEAR);
      device->SetSamplerState(0, D3D9::SAMP_MINFILTER, D3D9::TEXF_LINEAR);
      device->SetSamplerState(0, D3D9::SAMP_MIPFILTER, D3D9::TEXF_LINEAR);
    } else {
      SetSamplerFiltering(0, filtered);
    }
    for (uint32_t state : {D3D9::SAMP_ADDRESSU, D3D9::SAMP_ADDRESSV, D3D9::SAMP_ADDRESSW}) {
      device->SetSamplerState(0, state, D3D9::TADDRESS_WRAP);
    }
    device->SetTextureStageState(0, D3D9::TSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  }
  SetSamplerFiltering(kReflectionStage, filtered);
  for (uint32_t state : {D3D9::SAMP_ADDRESSU, D3D9::SAMP_ADDRESSV, D3D9::SAMP_ADDRESSW}) {
    // The reflection is clamped whereas stage 0 wraps: the bump map tiles across the surface, but
    // a lookup pushed past the reflection's edge must not fetch from the opposite side.
    device->SetSamplerState(kReflectionStage, state, D3D9::TADDRESS_CLAMP);
  }
  // Stages 1 to 3 each take the coordinate set of their own number, with fixed-function texture
  // transforms off so the coordinates arrive as the vertex shader wrote them.
  for (uint32_t stage = 1; stage <= 3; ++stage) {
    device->SetTextureStageState(stage, D3D9::TSS_TEXCOORDINDEX, stage);
    device->SetTextureStageState(stage, D3D9::TSS_TEXTURETRANSFORMFLAGS, D3D9::TTFF_DISABLE);
  }
  ApplyBlend(false);
}

void eWaterMaterial::End(uint16_t shaderKey) {
  if ((shaderKey >> 8) != KindWater) {
    eMaterial::End(shaderKey);
    return;
  }
  eDevice* device = GetDevice();
  if (!device) return;
  if (IsBumped() || texture.IsFilled()) device->SetTexture(0, nullptr);
  device->SetTexture(kReflectionStage, nullptr);
  device->SetPixelShader(nullptr);
}

float eWaterMaterial::GetWavePhase(int32_t gameTime) const {
  // Written as a negated comparison so that a NaN period also yields 0, as zero and negative ones
  // do.
  if (!(period > 0.0f)) return 0.0f;
  // Dividing in double keeps the fraction fine after long running times. At 5500 ms with a period
  // of 2 there are 2.75 cycles, phase 0.75; floor also keeps negative times in range, -500 ms
  // giving -0.25 and again 0.75.
  const double cycles = static_cast<double>(gameTime) / 1000.0 / static_cast<double>(period);
  return static_cast<float>(cycles - std::floor(cycles));
}

void eWaterMaterial::BeginPass(int pass, const ePrimitive& primitive) {
  eMaterial::BeginPass(pass, primitive);
  // Constants and textures are set for the first pass of a water-keyed primitive only; other cases
  // are left with what the base did.
  if (pass != 0 || (primitive.shaderKey >> 8) != KindWater) return;
  eDevice* device = GetDevice();
  if (!device) return;
  SetWaterColourConstant(*device, 5, colour);
  SetWaterColourConstant(*device, 4, primitive.colour);
  const D3D9::eLight& light = GetLightSlot(primitive.lightSlot);
  // The light's direction is negated to point from the surface towards the light, and the wave
  // phase shares the register as its fourth component.
  const float wave[4] = {-light.direction.x, -light.direction.y, -light.direction.z, GetWavePhase(Core::GetTime())};
  device->SetVertexShaderConstantF(1, wave, 1);
  const float amount[4] = {envAmount, envAmount, envAmount, 1.0f};
  device->SetPixelShaderConstantF(3, amount, 1);
  const bool real = IsRealReflection();
  if (real) {
    const float* m = eCamera::Perspective().GetViewProjection().m;
    // The transpose puts one column of the matrix in each register, so the shader can form each
    // output component with a single dot product. The same layout is used for the object matrix
    // below, where three registers suffice because it is affine.
    const float transposed[16] = {m[0], m[4], m[8],  m[12], m[1], m[5], m[9],  m[13],
                                  m[2], m[6], m[10], m[14], m[3], m[7], m[11], m[15]};
    device->SetPixelShaderConstantF(6, transposed, 4);
  } else {
    // world x E, E = (-x, z, -y): object axes into the cube map's.
    const Mat34& w = primitive.world;
    // Applied to each axis row and to the translation, this appends the axis change after the
    // world transform. The object-space point (0, 1, 0) under an identity world maps to (0, 0,
    // -1).
    const auto mapped = [](const Vec3& r) { return Vec3(-r.x, r.z, -r.y); };
    const Vec3 rows[4] = {mapped(w.R0), mapped(w.R1), mapped(w.R2), mapped(w.T)};
    const float columns[12] = {rows[0].x, rows[1].x, rows[2].x, rows[3].x,  //
                               rows[0].y, rows[1].y, rows[2].y, rows[3].y,  //
                               rows[0].z, rows[1].z, rows[2].z, rows[3].z};
    device->SetVertexShaderConstantF(16, columns, 3);
  }
  // Must follow the same IsBumped() answer as the shader variant, since a shader built with BUMP
  // reads this stage as a bump map.
  BindSurface(0, IsBumped() ? bumpTexture.GetRestoredSurface() : texture.GetRestoredSurface());
  if (real) {
    BindSurface(kReflectionStage, WaterReflection::GetTargetSurface());
  } else {
    eMaterialTexture* environment = GetEnvironment();
    BindSurface(kReflectionStage, environment ? environment->GetRestoredSurface() : nullptr);
  }
}

void eWaterMaterial::PreparePrimitive(ePrimitive& primitive) {
  if (!IsActive()) {
    eMaterial::PreparePrimitive(primitive);
    return;
  }
  // The flag must go with this vertex shader, which receives its light and reflection data in
  // constants instead of from the usual path. The primitive's shaderKey has to be set beforehand,
  // as the variant is read from it.
  primitive.flags |= ePrimitive::ObjectSpace;
  primitive.vertexShader = GetVertexShader(0, primitive, 1);
}

uint8_t eWaterMaterial::GetWaterVertexVariant(uint16_t shaderKey) const {
  // Bit 2 is inverted: it is set when the reflection is not real. A bumped primitive with haze and
  // real reflection gives 0x3; bumped, without haze and with the cube map, it gives 0x2 + 0x4 =
  // 0x6.
  uint32_t variant = (shaderKey & KeyBoundaryHaze) ? 0x1u : 0u;
  if (IsBumped()) variant |= 0x2;
  if (!IsRealReflection()) variant |= 0x4;
  return static_cast<uint8_t>(variant);
}

uint8_t eWaterMaterial::GetWaterPixelVariant() const {
  uint32_t variant = IsBumped() ? 0x1u : 0u;
  if (!IsRealReflection()) variant |= 0x2;
  return static_cast<uint8_t>(variant);
}

SimpleShaders::eMacroList eWaterMaterial::WaterVertexMacros(uint8_t variant, const SimpleShaders::eShaderSetup& setup) {
  // The macros are derived from the variant alone plus the shader setup, not from the material,
  // because the compiled shader is shared by each material that reaches the same number.
  SimpleShaders::eMacroList macros;
  macros.emplace_back("PS_VERSION", std::to_string(setup.psVersion));
  if (variant & 0x2) macros.emplace_back("BUMP", "");
  if (variant & 0x1) macros.emplace_back("BOUNDARY_HAZE", "");
  if (!(variant & 0x4)) macros.emplace_back("REAL_REFLECTION", "");
  return macros;
}

SimpleShaders::eMacroList eWaterMaterial::WaterPixelMacros(uint8_t variant, const SimpleShaders::eShaderSetup& setup) {
  SimpleShaders::eMacroList macros;
  macros.emplace_back("PS_VERSION", std::to_string(setup.psVersion));
  if (variant & 0x1) macros.emplace_back("BUMP", "");
  if (!(variant & 0x2)) macros.emplace_back("REAL_REFLECTION", "");
  return macros;
}

D3D9::eVertexShader9* eWaterMaterial::GetVertexShader(int pass, const ePrimitive& primitive, int lightCount) {
  if (!IsActive()) return eMaterial::GetVertexShader(pass, primitive, lightCount);
  const uint8_t variant = GetWaterVertexVariant(primitive.shaderKey);
  // The lambda compiles the variant when the table asks for it. It captures the number by value
  // and nothing of the material, so the table entry does not depend on this object.
  return WaterShaders().vertexShaders.Get(variant, [variant] {
    return CompileVertexVariant(WaterEffect(variant & 0x4), "VS",
                                WaterVertexMacros(variant, SimpleShaders::CurrentSetup()));
  });
}

D3D9::ePixelShader9* eWaterMaterial::GetPixelShader(int pass, const ePrimitive& primitive) {
  if (!IsActive()) return eMaterial::GetPixelShader(pass, primitive);
  const uint8_t variant = GetWaterPixelVariant();
  return WaterShaders().pixelShaders.Get(variant, [variant] {
    return CompilePixelVariant(WaterEffect(variant & 0x2), "PS",
                               WaterPixelMacros(variant, SimpleShaders::CurrentSetup()));
  });
}

void eWaterMaterial::DeviceNotify(bool created) {
  // Creation needs no work, as GetVertexShader and GetPixelShader refill the tables on demand.
  if (created) return;
  WaterShaders().vertexShaders.Clear();
  WaterShaders().pixelShaders.Clear();
}

}  // namespace Render
