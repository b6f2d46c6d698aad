/*
 * Brings the renderer up on an existing device and takes it down again, and sets the display's
 * gamma ramp. Startup reads the device's capabilities, sets default states, checks the minimum
 * requirements, applies the video options and then creates the modules' resources; Shutdown
 * releases them. Both run most of their work through Step, which journals each name. The linear
 * gamma ramp and the two frame queries live in one shared state: SetGamma computes its ramp from
 * the linear one, and RestoreGamma writes the linear one back.
 */
#include "render/startup.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "core/service.h"
#include "device/render_services.h"
#include "device/screen.h"
#include "device/window_main.h"
#include "device/window_system.h"
#include "io/localised_text.h"
#include "platform/d3d9/enumerations.h"
#include "platform/message_box.h"
#include "render/bloom.h"
#include "render/caps.h"
#include "render/common_mesh.h"
#include "render/dummy_texture.h"
#include "render/fog_overlay.h"
#include "render/image/target_manager.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/occlusion.h"
#include "render/post_process.h"
#include "render/render_device.h"
#include "render/shader_declarations.h"
#include "render/shadow/shadow_map.h"
#include "render/sprite/sprite_mesh.h"
#include "render/video_options.h"
#include "render/video_settings.h"
#include "render/water_reflection.h"

namespace Render {
namespace {

using D3D9::DEVTYPE_HAL;
using D3D9::FMT_D24X8;
using D3D9::FVF_DIFFUSE;
using D3D9::FVF_TEX2;
using D3D9::FVF_XYZ;
using D3D9::QUERYTYPE_EVENT;
using D3D9::RS_DITHERENABLE;
using D3D9::RS_LOCALVIEWER;
using D3D9::RS_NORMALIZENORMALS;
using D3D9::RTYPE_TEXTURE;
using D3D9::SAMP_MAXANISOTROPY;
using D3D9::SAMP_MIPMAPLODBIAS;
using D3D9::TA_CURRENT;
using D3D9::TA_DIFFUSE;
using D3D9::TA_TEXTURE;
using D3D9::TA_TFACTOR;
using D3D9::TOP_BLENDDIFFUSEALPHA;
using D3D9::TOP_BLENDTEXTUREALPHA;
using D3D9::TOP_DISABLE;
using D3D9::TOP_MODULATE;
using D3D9::TOP_MODULATE2X;
using D3D9::TOP_SELECTARG1;
using D3D9::TSS_ALPHAARG1;
using D3D9::TSS_ALPHAARG2;
using D3D9::TSS_ALPHAOP;
using D3D9::TSS_COLORARG1;
using D3D9::TSS_COLORARG2;
using D3D9::TSS_COLOROP;
using D3D9::TSS_TEXCOORDINDEX;
using D3D9::TSS_TEXTURETRANSFORMFLAGS;
using D3D9::USAGE_DEPTHSTENCIL;

using D3D9::Failed;
using D3D9::Succeeded;

using D3D9::eDirect3D9;
using D3D9::eDisplayMode;
using D3D9::eQuery9;

// Compared with a strict less-than, so a device with exactly this much passes.
constexpr uint64_t kMinimumVideoMemory = 40'000'000;

// The ramp holds three channels of 256 entries, one channel after the other. It is valid only once
// rampFilled is set.
struct eStartupState {
  Platform::Window::eGammaRamp linearRamp{};
  bool rampFilled = false;
  std::array<tRef<eQuery9>, 2> frameQueries;
};

// Built on first use, so it does not depend on the order in which static objects of other sources
// are initialised.
eStartupState& StartupState() {
  static eStartupState state;
  return state;
}

// Runs one step under its owner's name, so that the order can be observed.
template <class Function>
void Step(const char* name, Function function) {
  // The name is journalled before the step runs, so a step that ends the program is still the last
  // entry.
  Core::Journal(name);
  function();
}

// The arguments of one SetTextureStageState call, in that order.
struct eStageState {
  uint32_t stage;
  uint32_t type;
  uint32_t value;
};

// Two textures blended by the diffuse alpha, then modulated 2x by the
// diffuse colour.
constexpr eStageState kFirstStageSet[] = {
    {0, TSS_COLORARG1, TA_TEXTURE},   {0, TSS_COLOROP, TOP_SELECTARG1}, {0, TSS_ALPHAARG1, TA_TEXTURE},
    {0, TSS_ALPHAOP, TOP_SELECTARG1}, {1, TSS_COLORARG2, TA_TEXTURE},   {1, TSS_COLOROP, TOP_BLENDDIFFUSEALPHA},
    {1, TSS_COLORARG1, TA_CURRENT},   {1, TSS_ALPHAARG2, TA_TEXTURE},   {1, TSS_ALPHAOP, TOP_BLENDDIFFUSEALPHA},
    {1, TSS_ALPHAARG1, TA_CURRENT},   {1, TSS_TEXCOORDINDEX, 1},        {1, TSS_TEXTURETRANSFORMFLAGS, 0},
    {2, TSS_COLORARG1, TA_CURRENT},   {2, TSS_COLOROP, TOP_MODULATE2X}, {2, TSS_COLORARG2, TA_DIFFUSE},
    {2, TSS_ALPHAARG1, TA_CURRENT},   {2, TSS_ALPHAOP, TOP_SELECTARG1}, {3, TSS_COLOROP, TOP_DISABLE},
    {3, TSS_ALPHAOP, TOP_DISABLE},
};

// The same blend by the second texture's alpha, with the texture factor.
constexpr eStageState kSecondStageSet[] = {
    {0, TSS_COLORARG1, TA_TEXTURE},   {0, TSS_COLOROP, TOP_SELECTARG1},
    {0, TSS_ALPHAARG1, TA_TEXTURE},   {0, TSS_ALPHAOP, TOP_SELECTARG1},
    {0, TSS_TEXCOORDINDEX, 0},        {0, TSS_TEXTURETRANSFORMFLAGS, 0},
    {1, TSS_COLORARG2, TA_CURRENT},   {1, TSS_COLOROP, TOP_BLENDTEXTUREALPHA},
    {1, TSS_COLORARG1, TA_TEXTURE},   {1, TSS_ALPHAARG2, TA_CURRENT},
    {1, TSS_ALPHAOP, TOP_MODULATE},   {1, TSS_ALPHAARG1, TA_TEXTURE},
    {1, TSS_TEXCOORDINDEX, 1},        {1, TSS_TEXTURETRANSFORMFLAGS, 0},
    {2, TSS_COLORARG1, TA_CURRENT},   {2, TSS_COLOROP, TOP_MODULATE},
    {2, TSS_COLORARG2, TA_TFACTOR},   {2, TSS_ALPHAARG1, TA_CURRENT},
    {2, TSS_ALPHAOP, TOP_SELECTARG1}, {3, TSS_COLORARG1, TA_CURRENT},
    {3, TSS_COLOROP, TOP_MODULATE2X}, {3, TSS_COLORARG2, TA_DIFFUSE},
    {3, TSS_ALPHAARG1, TA_CURRENT},   {3, TSS_ALPHAOP, TOP_SELECTARG1},
    {4, TSS_COLOROP, TOP_DISABLE},    {4, TSS_ALPHAOP, TOP_DISABLE},
};

// The array's size is deduced, so rows can be added to a table without touching a count. States
// that a table does not list keep their values: the first set, for example, leaves the coordinate
// index of stage 0 alone.
template <size_t N>
void ApplyStageSet(eDevice& device, const eStageState (&set)[N]) {
  for (const eStageState& entry : set) device.SetTextureStageState(entry.stage, entry.type, entry.value);
}

// The states after the capabilities are read: mip bias, anisotropy,
// dithering, the fixed-function material and the texture stages.
void SetDefaultStates(eDevice& device, const D3D9::eCaps& caps) {
  // Covers samplers 0 to 2, while the anisotropy below is set for 0 and 1 only.
  ApplyMipBias();
  device.SetSamplerState(0, SAMP_MAXANISOTROPY, caps.maxAnisotropy);
  device.SetSamplerState(1, SAMP_MAXANISOTROPY, caps.maxAnisotropy);
  device.SetRenderState(RS_DITHERENABLE, 1);

  D3D9::eMaterial material;
  // White leaves the light colours unscaled in fixed-function lighting.
  material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  material.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  device.SetMaterial(material);

  // ValidateDevice judges the states that are set at the time of the call, so the stages and the
  // vertex format must be in place first. The format carries two texture coordinate sets because
  // stage 1 reads set 1. When the second set is applied it writes over the first and reaches one
  // stage further, to stage 4.
  ApplyStageSet(device, kFirstStageSet);
  device.SetFVF(FVF_XYZ | FVF_DIFFUSE | FVF_TEX2);
  if (device.ValidateDevice(nullptr)) {
    ApplyStageSet(device, kSecondStageSet);
    (void)device.ValidateDevice(nullptr);  // the device keeps the last set either way
  }
}

// Whether adapter 0's hardware device takes D24X8 depth-stencil textures in
// the adapter's display format.
bool AcceptsDepthTextures() {
  // The format check needs the adapter's current display format, so the mode is read first. A
  // missing Direct3D object or a failed mode query counts as no support.
  eDirect3D9* direct3d = Device::eScreen::GetDirect3D();
  if (!direct3d) return false;
  eDisplayMode display;
  if (Failed(direct3d->GetAdapterDisplayMode(0, display))) return false;
  return Succeeded(
      direct3d->CheckDeviceFormat(0, DEVTYPE_HAL, display.format, USAGE_DEPTHSTENCIL, RTYPE_TEXTURE, FMT_D24X8));
}

// Looks at the shader versions in Caps(), so Startup calls it after ReadShaderVersions. A version
// of 0 for either shader kind leads to Error::Terminate with no choice, while low memory only
// asks.
void CheckMinimumRequirements() {
  const Render::eCaps& caps = Caps();
  if (caps.vsVersion == 0 || caps.psVersion == 0) {
    Platform::MessageBox({"Error", Core::GetText("fail_minimum_reqirements"), Platform::eButtons::Ok, true});
    Error::Terminate();
  }
  const Device::eScreen::eDeviceType* type = Device::eScreen::GetCurrentDeviceType();
  // An unknown device type skips the memory test. Yes is the answer that terminates, so the
  // message text must ask whether to quit, not whether to continue.
  if (type && type->videoMemory < kMinimumVideoMemory) {
    const Platform::eAnswer answer =
        Platform::MessageBox({"Warning", Core::GetText("fail_minimum_memory"), Platform::eButtons::YesNo, true});
    if (answer == Platform::eAnswer::Yes) Error::Terminate();
  }
}

void FillLinearGammaRamp() {
  eStartupState& state = StartupState();
  if (state.rampFilled) return;
  for (size_t channel = 0; channel < 3; ++channel) {
    // Entry i is i x 256, so the top entry is 65280, not 65535, and fits 16 bits. Entry 128 of
    // channel 2 lies at index 640 and holds 32768.
    for (size_t i = 0; i < 256; ++i) state.linearRamp[channel * 256 + i] = static_cast<uint16_t>(i * 256);
  }
  state.rampFilled = true;
}

// Each query is tried on its own, so one can be null while the other exists.
void CreateFrameQueries(eDevice& device) {
  for (tRef<eQuery9>& query : StartupState().frameQueries) {
    // A device without event queries leaves them null: the frame then does
    // not wait for the one before.
    if (Failed(device.GetDevice()->CreateQuery(QUERYTYPE_EVENT, query))) query.Reset();
  }
}

void CreateCommonMesh() { CreateCommonSpriteMesh(); }

void ReleaseCommonMesh() { ReleaseCommonSpriteMesh(); }

// These objects are constructed during static initialisation and bind the two functions to the
// device's render services, so the device side needs no direct call to them.
const Core::tBinding g_startup(Device::Services::Render().startup, &Startup);
const Core::tBinding g_shutdown(Device::Services::Render().shutdown, &Shutdown);

}  // namespace

// Returns without doing anything when there is no device. The capabilities must be read before
// SetDefaultStates, which takes the anisotropy limit from them.
void Startup() {
  eDevice* device = GetDevice();
  if (!device) return;
  device->SetRenderState(RS_LOCALVIEWER, 1);
  // A scaling world matrix changes the length of normals; without renormalising, fixed-function
  // lighting would come out too bright or too dark on scaled objects.
  device->SetRenderState(RS_NORMALIZENORMALS, 1);
  D3D9::eCaps caps;
  (void)device->GetDevice()->GetDeviceCaps(caps);
  SetDefaultStates(*device, caps);
  ReadShaderVersions(caps, Device::eScreen::GetPresentParameters().autoDepthStencilFormat);
  Step("Render::CheckMinimumRequirements", &CheckMinimumRequirements);
  DeriveCaps(caps, AcceptsDepthTextures());
  // GetLinearGammaRamp does not fill the table itself; it returns zeros until this call or a first
  // SetGamma.
  FillLinearGammaRamp();

  Step("Render::ApplyFilteringOption", &ApplyFilteringOption);
  Step("Render::ApplyBloomOption", &ApplyBloomOption);
  Step("Render::ApplyGammaOptions", &ApplyGammaOptions);
  Step("Render::ApplyDetailOption", &ApplyDetailOption);
  Step("Render::ApplyBumpOptions", &ApplyBumpOptions);
  Step("Render::ApplyShaderVersionOption", &ApplyShaderVersionOption);
  Step("Render::ApplyModelQualityOption", &ApplyModelQualityOption);
  Step("Render::ApplyGrassOption", &ApplyGrassOption);
  Step("Render::ApplyClipDistanceOption", &ApplyClipDistanceOption);
  Step("Render::ApplyFxQualityOption", &ApplyFxQualityOption);
  Step("Render::ApplyLightsQualityOption", &ApplyLightsQualityOption);
  Step("Render::ApplyWaterReflectionOption", &ApplyWaterReflectionOption);

  // Step calls its function without arguments, hence the lambda; the result is dropped.
  Step("Render::Shadow::Init", [] { (void)Shadow::Init(false); });
  Step("Render::Bloom::Init", &Bloom::Init);
  Step("Render::PostProcess::Init", &PostProcess::Init);
  Step("Render::Fog::CreateOverlay", &Fog::CreateOverlay);
  Step("Render::eMaterial::NotifyDeviceCreated", &eMaterial::NotifyDeviceCreated);
  Step("Render::Shader::CreateVertexDeclarations", &Shader::CreateVertexDeclarations);
  Step("Render::InitLights", &InitLights);
  Step("Render::Occlusion::Init", &Occlusion::Init);
  Step("Render::WaterReflection::CreateTarget", &WaterReflection::CreateTarget);

  Step("Render::CreateCommonMesh", &CreateCommonMesh);
  Step("Render::LoadDummyTexture", &LoadDummyTexture);
  // Capturing by reference works because Step calls the lambda before it returns.
  Step("Render::CreateFrameQueries", [&] { CreateFrameQueries(*device); });
}

// Has no device test, so each release must cope with a Startup that returned early and made
// nothing. The order is not a mirror of Startup: the common mesh and the dummy texture are made
// near the end, yet go after the materials and lights.
void Shutdown() {
  Step("Render::WaterReflection::ReleaseTarget", &WaterReflection::ReleaseTarget);
  Step("Render::Occlusion::Shutdown", &Occlusion::Shutdown);
  Step("Render::Fog::ReleaseOverlay", &Fog::ReleaseOverlay);
  Step("Render::Bloom::Shutdown", &Bloom::Shutdown);
  Step("Render::PostProcess::Shutdown", &PostProcess::Shutdown);
  Step("Render::RestoreGamma", &RestoreGamma);
  Step("Render::eMaterial::NotifyDeviceLost", &eMaterial::NotifyDeviceLost);
  Step("Render::Shader::ReleaseVertexDeclarations", &Shader::ReleaseVertexDeclarations);
  Step("Render::Shadow::Shutdown", &Shadow::Shutdown);
  Step("Render::ReleaseLights", &ReleaseLights);
  Step("Render::eTargetManager::ReleaseAll", &eTargetManager::ReleaseAll);
  Step("Render::ReleaseCommonMesh", &ReleaseCommonMesh);
  Step("Render::DeleteDummyTexture", &DeleteDummyTexture);
  // The queries sit in a function-local static, which would otherwise hold them until the program
  // exits.
  Step("Render::ReleaseFrameQueries", [] {
    for (tRef<eQuery9>& query : StartupState().frameQueries) query.Reset();
  });
}

void ApplyMipBias() {
  eDevice* device = GetDevice();
  if (!device) return;
  // The sampler state takes 32 bits that Direct3D reads as a float, so the bits are passed
  // unchanged: -0.5 goes in as 0xBF000000. A numeric conversion would lose the fraction.
  const uint32_t bias = std::bit_cast<uint32_t>(VideoSettings().mipBias);
  for (uint32_t sampler = 0; sampler < 3; ++sampler) device->SetSamplerState(sampler, SAMP_MIPMAPLODBIAS, bias);
}

namespace {

float ClampGammaOption(float value, float lowest, float highest) {
  // True only for NaN, which would fail both comparisons below and come out unclamped. The
  // replacement 1 lies within the range of all three options.
  if (value != value) return 1.0f;
  return value < lowest ? lowest : (value > highest ? highest : value);
}

}  // namespace

// Scales each linear entry by a gamma factor, stretches it around the middle by the contrast,
// shifts it by the brightness and sends the result to the main window's display. With all three at
// 1 the ramp stays about linear.
void SetGamma(float gamma, float brightness, float contrast) {
  gamma = ClampGammaOption(gamma, 0.1f, 10.0f);
  brightness = ClampGammaOption(brightness, 0.0f, 2.0f);
  contrast = ClampGammaOption(contrast, 0.1f, 10.0f);
  // Makes the call work before Startup has filled the ramp.
  FillLinearGammaRamp();
  const Platform::Window::eGammaRamp& linear = StartupState().linearRamp;
  Platform::Window::eGammaRamp ramp{};
  for (size_t channel = 0; channel < 3; ++channel) {
    for (size_t i = 0; i < 256; ++i) {
      const float base = static_cast<float>(linear[channel * 256 + i]) * 1.52590219e-05f;  // / 65535
      const float x = static_cast<float>(i) * 0.00392156886f;                              // / 255
      // The factor by which gamma lifts this entry; entry 0 takes 1 to avoid dividing by zero. For
      // i = 128 and gamma 2, x is 0.502, its root 0.708 and the factor 1.411; the base 0.5 becomes
      // 0.706, which is stored as about 46250.
      const float power = i > 0 ? std::pow(x, 1.0f / gamma) / x : 1.0f;
      // Contrast pivots on 0.5, which it leaves in place. Brightness is added afterwards, so
      // contrast does not scale it; its range of 0 to 2 shifts the value by -0.1 to 0.1.
      const float v = (power * base - 0.5f) * contrast + 0.5f + (brightness - 1.0f) * 0.1f;
      const float scaled = v * 65535.0f;
      // Limited before the cast, since converting a float outside the integer's range is
      // undefined. Contrast 10 takes entry 0 to -4.5, which is stored as 0.
      ramp[channel * 256 + i] =
          scaled <= 0.0f ? 0 : (scaled >= 65535.0f ? 65535 : static_cast<uint16_t>(static_cast<int32_t>(scaled)));
    }
  }
  Platform::Window::eWindowSystem& windows = Device::WindowSystem();
  if (std::unique_ptr<Platform::Window::eDC> dc = windows.GetDC(Device::GetMainWindowHandle())) {
    (void)windows.SetDeviceGammaRamp(*dc, ramp);  // a display that refuses keeps its ramp
  }
  // Set even when no device context was available or the display refused, so RestoreGamma then
  // writes the linear ramp all the same.
  VideoSettings().gammaChanged = true;
}

// Writes the linear ramp, not the one the display had before the program set its own. SetGamma
// fills that ramp before it sets the flag.
void RestoreGamma() {
  eVideoSettings& settings = VideoSettings();
  if (!settings.gammaChanged) return;
  // Cleared before the attempt, so a failed restore is not repeated until SetGamma runs again.
  settings.gammaChanged = false;
  Platform::Window::eWindowSystem& windows = Device::WindowSystem();
  if (std::unique_ptr<Platform::Window::eDC> dc = windows.GetDC(Device::GetMainWindowHandle())) {
    (void)windows.SetDeviceGammaRamp(*dc, StartupState().linearRamp);  // a display that refuses keeps its ramp
  }
}

// The reference is to static state, so it stays valid, and its contents do not change once filled.
const Platform::Window::eGammaRamp& GetLinearGammaRamp() { return StartupState().linearRamp; }

// Null for an index other than 0 or 1, and for a query that was not created or is already
// released. The caller gets no reference of its own, and Shutdown drops the one held here.
eQuery9* GetFrameQuery(int index) {
  if (index < 0 || index > 1) return nullptr;
  return StartupState().frameQueries[static_cast<size_t>(index)].Get();
}

}  // namespace Render
