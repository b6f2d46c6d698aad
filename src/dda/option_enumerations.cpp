#include "dda/option_enumerations.h"

#include <atomic>

#include "core/log_message.h"

namespace User {
namespace {

// Each table is its own constant array, in the order the editor offers it.
const DDA::eEnumEntry kColorDepths[] = {{"16", 16}, {"32", 32}, {nullptr, 0}};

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

const DDA::eEnumEntry kModelQualities[] = {{"low", 1}, {"high", 0}, {nullptr, 0}};

const DDA::eEnumEntry kFxQualities[] = {{"low", 5}, {"medium", 2}, {"high", 1}, {nullptr, 0}};

const DDA::eEnumEntry kLightsQualities[] = {{"off", 0}, {"medium", 2}, {"full", -1}, {nullptr, 0}};

const DDA::eEnumEntry kShaderVersions[] = {{"dx8", 14}, {"dx9", 20}, {nullptr, 0}};

const DDA::eEnumEntry kWaterReflections[] = {{"none", 0}, {"fake", 1}, {"real", 2}, {nullptr, 0}};

const DDA::eEnumEntry kSoundRates[] = {{"11_khz", 11025}, {"22_khz", 22050}, {"44_khz", 44100}, {nullptr, 0}};

const DDA::eEnumEntry kSoundBuffers[] = {{"8", 8}, {"16", 16}, {"32", 32}, {nullptr, 0}};

std::atomic<eDeviceSupport> gMultisampleSupport{nullptr};
std::atomic<eDeviceSupport> gShadowTypeSupport{nullptr};
std::atomic<eDeviceSupport> gShaderVersionSupport{nullptr};

// Asks the installed device check. Without one, the choice counts as
// supported, which is said once in the log.
bool Supported(const std::atomic<eDeviceSupport>& check, int32_t value) {
  if (eDeviceSupport installed = check.load(std::memory_order_acquire)) return installed(value);
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) {
    Core::eLogMessage(Core::eLogMessage::Debug)
        << "Menu pages, options and profiles not built yet: every multisample type, shadow type and shader version "
           "counts as supported\n";
  }
  return true;
}

}  // namespace

void SetMultisampleSupport(eDeviceSupport check) { gMultisampleSupport.store(check, std::memory_order_release); }
void SetShadowTypeSupport(eDeviceSupport check) { gShadowTypeSupport.store(check, std::memory_order_release); }
void SetShaderVersionSupport(eDeviceSupport check) { gShaderVersionSupport.store(check, std::memory_order_release); }

bool MultisampleFilter(intptr_t, int32_t value, const char*) {
  return value != kMultisampleForce && Supported(gMultisampleSupport, value);
}

bool ShadowTypeFilter(intptr_t, int32_t value, const char*) {
  if (value != ShadowCrossShadowmap && value != ShadowCrossFilterShadowmap) return true;
  return Supported(gShadowTypeSupport, value);
}

bool ShaderVersionFilter(intptr_t, int32_t value, const char*) {
  if (value != ShaderVersionDx9) return true;
  return Supported(gShaderVersionSupport, value);
}

}  // namespace User

namespace DDA {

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
