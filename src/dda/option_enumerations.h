// The enumerations of the video and sound options: their types, their name
// tables and the filters that hide the choices the display device cannot do.
// The options code declares its properties with them (video/depth,
// video/antialiasing, video/shadow, video/model_quality, video/fx_quality,
// video/lights_quality, video/shader_version, video/water_reflection,
// sound/rate, sound/buffers):
//
//   DDA::EnumParameter("shadow", &shadow_);
//
// The filters ask the renderer what the current device supports, through the
// reflection's service group (services.h); while its checks are unbound every
// choice counts as supported.
#pragma once

#include <cstdint>

#include "dda/enumeration.h"
#include "platform/d3d9/multisample_type.h"

namespace User {

enum eColorDepth : int32_t { ColorDepth16 = 16, ColorDepth32 = 32 };

enum eShadowType : int32_t {
  ShadowNone = 0,
  ShadowSprite = 1,
  ShadowGroundShadowmap = 2,
  ShadowCrossShadowmap = 3,
  ShadowCrossFilterShadowmap = 4,
};

enum eModelQuality : int32_t { ModelQualityHigh = 0, ModelQualityLow = 1 };

enum eFxQuality : int32_t { FxQualityHigh = 1, FxQualityMedium = 2, FxQualityLow = 5 };

enum eLightsQuality : int32_t { LightsFull = -1, LightsOff = 0, LightsMedium = 2 };

enum eShaderVersion : int32_t { ShaderVersionDx8 = 14, ShaderVersionDx9 = 20 };

enum eWaterReflection : int32_t { WaterReflectionNone = 0, WaterReflectionFake = 1, WaterReflectionReal = 2 };

enum eSoundRate : int32_t { SoundRate11kHz = 11025, SoundRate22kHz = 22050, SoundRate44kHz = 44100 };

enum eSoundBuffers : int32_t { SoundBuffers8 = 8, SoundBuffers16 = 16, SoundBuffers32 = 32 };

// The force value of the multisample types, never offered.
constexpr int32_t kMultisampleForce = 2147483647;

// The filters of the enumerated options (the argument word is not used).
// "force" is never offered; the other multisample types only when supported.
bool MultisampleFilter(intptr_t argument, int32_t value, const char* name);
// The cross shadow maps (3 and 4) only when supported.
bool ShadowTypeFilter(intptr_t argument, int32_t value, const char* name);
// "dx9" (20) only when the device's shader version is at least 20.
bool ShaderVersionFilter(intptr_t argument, int32_t value, const char* name);

}  // namespace User

namespace DDA {

template <>
struct eEnumTraits<User::eColorDepth> {
  static const eEnumeration& Get();
};
template <>
struct eEnumTraits<_D3DMULTISAMPLE_TYPE> {
  static const eEnumeration& Get();
};
template <>
struct eEnumTraits<User::eShadowType> {
  static const eEnumeration& Get();
};
template <>
struct eEnumTraits<User::eModelQuality> {
  static const eEnumeration& Get();
};
template <>
struct eEnumTraits<User::eFxQuality> {
  static const eEnumeration& Get();
};
template <>
struct eEnumTraits<User::eLightsQuality> {
  static const eEnumeration& Get();
};
template <>
struct eEnumTraits<User::eShaderVersion> {
  static const eEnumeration& Get();
};
template <>
struct eEnumTraits<User::eWaterReflection> {
  static const eEnumeration& Get();
};
template <>
struct eEnumTraits<User::eSoundRate> {
  static const eEnumeration& Get();
};
template <>
struct eEnumTraits<User::eSoundBuffers> {
  static const eEnumeration& Get();
};

}  // namespace DDA
