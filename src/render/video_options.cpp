/*
 * Carries the video options of the current profile into the renderer's shared settings. An Apply
 * operation reads its option by path and usually hands it to a setter, which can also be called
 * directly and, where the hardware matters, narrows the value to what the device can do. When
 * there is no profile, a fixed default is applied in most cases, while texture detail, water
 * reflection and the chosen shader version stay as they are. Some setters also make dependent
 * state follow at once, such as the haze, the camera or the reflection target.
 */
#include "render/video_options.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

#include "core/error.h"
#include "dda/enumeration.h"
#include "dda/option_enumerations.h"
#include "dda/parameter_accessor.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "device/screen.h"
#include "platform/d3d9/enumerations.h"
#include "render/camera.h"
#include "render/caps.h"
#include "render/haze.h"
#include "render/image/texture_quality.h"
#include "render/render_device.h"
#include "render/services.h"
#include "render/startup.h"
#include "render/video_settings.h"
#include "render/water_reflection.h"

namespace Render {
namespace {

// The current profile's video options, or null.
DDA::eServer* VideoOptions() { return Services::Menus().currentVideoOptions(); }

template <class T>
T ReadOption(DDA::eServer& options, const char* path) {
  return DDA::eParameter<T>(&options, path).Get();
}

// An enumerated option's value; `fallback` when its stored index names no
// entry offered here.
template <class E>
int32_t ReadEnumOption(DDA::eServer& options, const char* path, int32_t fallback) {
  // A missing property is reported by its path. Assigning to the reader writes through to `entry`,
  // where -1 marks a stored index without an entry; an E that used -1 as a real value could not be
  // read this way.
  DDA::eValue value;
  if (!DDA::Get(options, DDA::ePath(path), value, &typeid(E))) {
    ERROR_REPORT(DDA::FormatNotFound("Property", options, path).c_str());
  }
  E entry{};
  DDA::eEnumValue<E> reader(&entry);
  reader = value;
  const int32_t chosen = static_cast<int32_t>(entry);
  return chosen == -1 ? fallback : chosen;
}

// The anisotropy the device can do at most: the screen's current device
// type, else the render device's own caps; 0 when neither is known.
uint32_t DeviceMaxAnisotropy() {
  // SetTextureFilterLevel takes a result of 0 as an unknown limit and then applies no device cap.
  if (const Device::eScreen::eDeviceType* type = Device::eScreen::GetCurrentDeviceType()) {
    return type->caps.maxAnisotropy;
  }
  if (eDevice* device = GetDevice()) {
    D3D9::eCaps caps;
    if (D3D9::Succeeded(device->GetDevice()->GetDeviceCaps(caps))) return caps.maxAnisotropy;
  }
  return 0;
}

}  // namespace

// --- Setters ---------------------------------------------------------------------------------

void SetTextureFilterLevel(int32_t level) {
  eVideoSettings& settings = VideoSettings();
  // Only the stored level is clamped to 1 to 3; the raw `level` is still needed below for the
  // anisotropy. Level 1 picks the nearest mip, level 2 blends between mips, and level 3 adds
  // anisotropic minification.
  settings.filterLevel = level < 1 ? 1 : (level > 3 ? 3 : level);
  settings.mipFilter = settings.filterLevel > 1 ? D3D9::TEXF_LINEAR : D3D9::TEXF_POINT;
  settings.minFilter = settings.filterLevel > 2 ? D3D9::TEXF_ANISOTROPIC : D3D9::TEXF_LINEAR;
  // Reset first, so that going down from level 3 does not leave the old anisotropy behind.
  settings.maxAnisotropy = 1;
  if (settings.filterLevel == 3) {
    // Levels 3, 4, 5, ... give 2, 4, 6, ...: wide enough not to overflow.
    int64_t anisotropy = 2 * static_cast<int64_t>(level) - 4;
    // Level 10 asks for 2 * 10 - 4 = 16, which a device limit of 8 cuts to 8.
    const uint32_t most = DeviceMaxAnisotropy();
    if (most > 0 && anisotropy > static_cast<int64_t>(most)) anisotropy = most;
    // The upper bound matters when no device limit is known: a level of INT32_MAX asks for
    // 4294967290, which does not fit the setting.
    settings.maxAnisotropy =
        static_cast<int32_t>(anisotropy < 1 ? 1 : (anisotropy > INT32_MAX ? INT32_MAX : anisotropy));
  }
}

void SetBloom(float amount) {
  // The bloom's blends take amounts from 0 to 0.5.
  amount = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 0.5f);
  eVideoSettings& settings = VideoSettings();
  // Amounts under about 0.00001 count as off, which covers NaN and negative input since both have
  // become 0 by now. The amount is stored even when the device cannot show the effect.
  settings.postProcessOn = Caps().ps11 && std::fabs(amount) >= 9.99999975e-06f;
  settings.postProcessAmount = amount;
}

void SetBumpOptions(bool bump, bool specular, bool environment, bool waterBump) {
  const eCaps& caps = Caps();
  eVideoSettings& settings = VideoSettings();
  // An option can only switch on what the device supports. Water bump depends on the environment
  // cap and not on the bump cap, so it can be on where ordinary bump is off.
  settings.bumpEnabled = caps.bump && bump;
  settings.specularEnabled = caps.specular && specular;
  settings.environmentEnabled = caps.environment && environment;
  settings.waterBumpEnabled = caps.environment && waterBump;
}

void SetModelQuality(int32_t quality) { VideoSettings().modelQuality = quality; }

void SetGrassEnabled(bool enabled) { VideoSettings().grassEnabled = enabled; }

void SetClipDistance(float factor) {
  // The factor is stored before the haze and the camera update, so that the new value is already
  // in place when they run.
  VideoSettings().clipDistance = factor;
  GetHaze().Update();
  eCamera::Perspective().Update("UpdateClipDistance");
}

// Stores the reciprocal, so a larger value gives a smaller factor: 2 becomes 0.5. Zero, negative
// values and NaN fail the test and give 1, which also avoids a division by zero.
void SetFxQuality(float value) { VideoSettings().fxFactor = value > 0.0f ? 1.0f / value : 1.0f; }

void SetLightsQuality(int32_t limit) { VideoSettings().lightLimit = limit; }

void SetWaterReflection(int32_t kind) {
  eVideoSettings& settings = VideoSettings();
  // An unchanged kind returns early, which spares the target a needless rebuild.
  if (kind == settings.waterReflection) return;
  settings.waterReflection = kind;
  // The setting already holds the new kind here, and the old target is let go before its successor
  // is created.
  WaterReflection::ReleaseTarget();
  WaterReflection::CreateTarget();
}

// --- Apply operations ------------------------------------------------------------------------

void ApplyFilteringOption() {
  DDA::eServer* options = VideoOptions();
  const int64_t value = options ? ReadOption<int32_t>(*options, "video/filtering") : 0;
  // The option counts from 0 and the level from 1: option 0 is level 1, and option 3 is level 4
  // with an anisotropy of 4. Without a profile the lowest level applies.
  const int64_t level = value + 1;  // an option of INT32_MAX must not wrap to the lowest level
  SetTextureFilterLevel(static_cast<int32_t>(level > INT32_MAX ? INT32_MAX : level));
}

void ApplyBloomOption() {
  DDA::eServer* options = VideoOptions();
  SetBloom(options ? ReadOption<float>(*options, "video/bloom") : 0.0f);
}

void ApplyGammaOptions() {
  DDA::eServer* options = VideoOptions();
  if (!options) {
    SetGamma(1.0f, 1.0f, 1.0f);
    return;
  }
  SetGamma(ReadOption<float>(*options, "video/gamma"), ReadOption<float>(*options, "video/brightness"),
           ReadOption<float>(*options, "video/contrast"));
}

void ApplyDetailOption() {
  if (DDA::eServer* options = VideoOptions()) {
    Bitmap::SelectQualityPreset(ReadOption<std::string>(*options, "video/detail"));
  }
}

void ApplyBumpOptions() {
  DDA::eServer* options = VideoOptions();
  if (!options) {
    // Asks for everything; SetBumpOptions still drops what the device lacks.
    SetBumpOptions(true, true, true, true);
    return;
  }
  SetBumpOptions(ReadOption<bool>(*options, "video/bump"), ReadOption<bool>(*options, "video/specular"),
                 ReadOption<bool>(*options, "video/environment"), ReadOption<bool>(*options, "video/waterBump"));
}

void ApplyShaderVersionOption() {
  eVideoSettings& settings = VideoSettings();
  const eCaps& caps = Caps();
  if (DDA::eServer* options = VideoOptions()) {
    // 0, and an index the device does not offer, mean the device's own.
    const int32_t chosen = ReadEnumOption<User::eShaderVersion>(*options, "video/shader_version", 0);
    // With a device version of 20, a choice of 14 is kept, while 30 falls back to 20.
    settings.shaderVersion = chosen != 0 && chosen < caps.psVersion ? chosen : caps.psVersion;
  }
  // Worked out even without a profile, from the version already set. Version 14 with hardware
  // shadows offers only the filtered kind; version 20 without them offers both.
  settings.crossShadowOffered = settings.shaderVersion >= 20 && !caps.hardwareShadows;
  settings.filteredCrossShadowOffered = settings.shaderVersion >= 20 || caps.hardwareShadows;
}

void ApplyModelQualityOption() {
  DDA::eServer* options = VideoOptions();
  // High quality serves both when there is no profile and when the stored index matches no entry.
  SetModelQuality(options ? ReadEnumOption<User::eModelQuality>(*options, "video/model_quality", User::ModelQualityHigh)
                          : User::ModelQualityHigh);
}

void ApplyGrassOption() {
  DDA::eServer* options = VideoOptions();
  SetGrassEnabled(options ? ReadOption<bool>(*options, "video/grass") : true);
}

void ApplyClipDistanceOption() {
  DDA::eServer* options = VideoOptions();
  SetClipDistance(options ? ReadOption<float>(*options, "video/clip_distance") : 1.0f);
}

void ApplyFxQualityOption() {
  DDA::eServer* options = VideoOptions();
  const int32_t quality = options ? ReadEnumOption<User::eFxQuality>(*options, "video/fx_quality", User::FxQualityHigh)
                                  : User::FxQualityHigh;
  // The enumerator's own number becomes the divisor in SetFxQuality, so renumbering eFxQuality
  // would change the effect factor.
  SetFxQuality(static_cast<float>(quality));
}

void ApplyLightsQualityOption() {
  DDA::eServer* options = VideoOptions();
  SetLightsQuality(options ? ReadEnumOption<User::eLightsQuality>(*options, "video/lights_quality", User::LightsFull)
                           : User::LightsFull);
}

void ApplyWaterReflectionOption() {
  DDA::eServer* options = VideoOptions();
  if (!options) return;
  // Here -1 is a mark for no usable choice and must not reach the setter; the current reflection
  // and its target then stay.
  const int32_t kind = ReadEnumOption<User::eWaterReflection>(*options, "video/water_reflection", -1);
  if (kind != -1) SetWaterReflection(kind);
}

}  // namespace Render
