/*
 * Supplies the name tables of the video and sound options and the filters that drop choices the
 * renderer does not support. Each eEnumTraits specialisation joins one table with its filter, or
 * with null where there is nothing to check. The tables are plain constants, while the enumeration
 * objects are built when Get is first called.
 */
#include "dda/option_enumerations.h"

#include "dda/services.h"

namespace User {
namespace {

// Each table is its own constant array, in the order the editor offers it.
const DDA::eEnumEntry kColorDepths[] = {{"16", 16}, {"32", 32}, {nullptr, 0}};

// The list ends at the null name, not at the value 0, which is also the value of "none".
const DDA::eEnumEntry kMultisampleTypes[] = {
    {"none", 0},  {"nonmaskable", 1}, {"2x", 2},   {"3x", 3},   {"4x", 4},   {"5x", 5},
    {"6x", 6},    {"7x", 7},          {"8x", 8},   {"9x", 9},   {"10x", 10}, {"11x", 11},
    {"12x", 12},  {"13x", 13},        {"14x", 14}, {"15x", 15}, {"16x", 16}, {"force", kMultisampleForce},
    {nullptr, 0},
};

const DDA::eEnumEntry kShadowTypes[] = {
    {"none", 0},  {"sprite", 1}, {"ground_shadowmap", 2}, {"cross_shadowmap", 3}, {"cross_filter_shadowmap", 4},
    {nullptr, 0},
};

// Here the larger number is the lower quality, so these values must not be compared as if they
// rose with quality.
const DDA::eEnumEntry kModelQualities[] = {{"low", 1}, {"high", 0}, {nullptr, 0}};

const DDA::eEnumEntry kFxQualities[] = {{"low", 5}, {"medium", 2}, {"high", 1}, {nullptr, 0}};

const DDA::eEnumEntry kLightsQualities[] = {{"off", 0}, {"medium", 2}, {"full", -1}, {nullptr, 0}};

const DDA::eEnumEntry kShaderVersions[] = {{"dx8", 14}, {"dx9", 20}, {nullptr, 0}};

const DDA::eEnumEntry kWaterReflections[] = {{"none", 0}, {"fake", 1}, {"real", 2}, {nullptr, 0}};

const DDA::eEnumEntry kSoundRates[] = {{"11_khz", 11025}, {"22_khz", 22050}, {"44_khz", 44100}, {nullptr, 0}};

const DDA::eEnumEntry kSoundBuffers[] = {{"8", 8}, {"16", 16}, {"32", 32}, {nullptr, 0}};

}  // namespace

// The force value is turned down before the renderer is asked; "none" (0) goes through the
// renderer's check like the other types.
bool MultisampleFilter(intptr_t, int32_t value, const char*) {
  return value != kMultisampleForce && DDA::Services::Render().supportsMultisample(value);
}

// Values 0 to 2 pass without asking the renderer; only 3 and 4 depend on its answer.
bool ShadowTypeFilter(intptr_t, int32_t value, const char*) {
  if (value != ShadowCrossShadowmap && value != ShadowCrossFilterShadowmap) return true;
  return DDA::Services::Render().supportsShadowType(value);
}

// "dx8" (14) is offered whatever the device; only 20 is checked.
bool ShaderVersionFilter(intptr_t, int32_t value, const char*) {
  if (value != ShaderVersionDx9) return true;
  return DDA::Services::Render().supportsShaderVersion(value);
}

}  // namespace User

namespace DDA {

// The function-local static is built once, even when threads race to the first call, and is ready
// for static initialisers elsewhere that call Get early.
#define KESTRAND_OPTION_ENUMERATION(type, table, filter)  \
  const eEnumeration& eEnumTraits<type>::Get() {          \
    static const eEnumeration enumeration{table, filter}; \
    return enumeration;                                   \
  }

KESTRAND_OPTION_ENUMERATION(User::eColorDepth, User::kColorDepths, nullptr)
KESTRAND_OPTION_ENUMERATION(_D3DMULTISAMPLE_TYPE, User::kMultisampleTypes, User::MultisampleFilter)
KESTRAND_OPTION_ENUMERATION(User::eShadowType, User::kShadowTypes, User::ShadowTypeFilter)
KESTRAND_OPTION_ENUMERATION(User::eModelQuality, User::kModelQualities, nullptr)
KESTRAND_OPTION_ENUMERATION(User::eFxQuality, User::kFxQualities, nullptr)
KESTRAND_OPTION_ENUMERATION(User::eLightsQuality, User::kLightsQualities, nullptr)
KESTRAND_OPTION_ENUMERATION(User::eShaderVersion, User::kShaderVersions, User::ShaderVersionFilter)
KESTRAND_OPTION_ENUMERATION(User::eWaterReflection, User::kWaterReflections, nullptr)
KESTRAND_OPTION_ENUMERATION(User::eSoundRate, User::kSoundRates, nullptr)
KESTRAND_OPTION_ENUMERATION(User::eSoundBuffers, User::kSoundBuffers, nullptr)

#undef KESTRAND_OPTION_ENUMERATION

}  // namespace DDA
