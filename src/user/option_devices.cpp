/*
 * Forwards the option groups' questions to the static screen and their apply operations to the
 * renderer. Callers go through OptionDevices(), which picks the installed object or the real one
 * at each call, so a double takes effect from the next call on.
 */
#include "user/option_devices.h"

#include "platform/d3d9/enumerations.h"
#include "render/video_options.h"

namespace User {
namespace {

// Borrowed: whoever installs an object keeps it alive until it is replaced or reset to null.
const eOptionDevices* g_installed = nullptr;

}  // namespace

const Device::eScreen::eDeviceType* eOptionDevices::DeviceType() const {
  return Device::eScreen::GetCurrentDeviceType();
}

std::string eOptionDevices::AdapterDescription() const {
  const auto& adapters = Device::eScreen::GetAdapters();
  const int32_t current = Device::eScreen::GetCurrentAdapter();
  // The index may be negative or past the end of the list, and both give an empty text before the
  // subscript is reached.
  if (current < 0 || static_cast<size_t>(current) >= adapters.size()) return std::string();
  return adapters[static_cast<size_t>(current)].identifier.description;
}

int32_t eOptionDevices::FindMode(int32_t width, int32_t height, int32_t bits, int32_t refresh) const {
  return Device::eScreen::FindMode(width, height, bits, refresh);
}

bool eOptionDevices::CheckMultiSample(int32_t modeIndex, bool fullScreen, int32_t type,
                                      uint32_t* qualityLevels) const {
  return Device::eScreen::CheckMultiSample(modeIndex, fullScreen, static_cast<D3D9::eMultiSampleType>(type),
                                           qualityLevels);
}

void eOptionDevices::Apply(eVideoApply operation) const {
  // There is no default case, so a compiler that warns about switches can point out an enumerator
  // added without its operation. A value outside the enumeration does nothing.
  switch (operation) {
    case eVideoApply::Filtering:
      Render::ApplyFilteringOption();
      break;
    case eVideoApply::Bloom:
      Render::ApplyBloomOption();
      break;
    case eVideoApply::Gamma:
      Render::ApplyGammaOptions();
      break;
    case eVideoApply::Bump:
      Render::ApplyBumpOptions();
      break;
    case eVideoApply::ModelQuality:
      Render::ApplyModelQualityOption();
      break;
    case eVideoApply::Grass:
      Render::ApplyGrassOption();
      break;
    case eVideoApply::ClipDistance:
      Render::ApplyClipDistanceOption();
      break;
    case eVideoApply::FxQuality:
      Render::ApplyFxQualityOption();
      break;
    case eVideoApply::LightsQuality:
      Render::ApplyLightsQualityOption();
      break;
    case eVideoApply::WaterReflection:
      Render::ApplyWaterReflectionOption();
      break;
  }
}

const eOptionDevices& OptionDevices() {
  // Built on the first call, so it does not depend on the order in which static objects of other
  // source files are initialised.
  static const eOptionDevices real;
  return g_installed ? *g_installed : real;
}

void SetOptionDevices(const eOptionDevices* devices) { g_installed = devices; }

}  // namespace User
