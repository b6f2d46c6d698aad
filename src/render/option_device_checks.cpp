// The device checks behind the option enumerations (dda/option_enumerations.h):
// which multisample types, shadow types and shader versions the options may
// offer on the current device. Asked whenever an option's choices are listed
// or positioned.
#include <cstdint>

#include "core/service.h"
#include "dda/option_enumerations.h"
#include "dda/services.h"
#include "device/screen.h"
#include "render/caps.h"
#include "render/video_settings.h"

namespace Render {
namespace {

// On the current mode, windowed or full screen as the screen is now. No
// multisampling is always possible, also before the screen has a device.
bool SupportsMultisample(int32_t type) {
  if (type == 0) return true;
  const bool fullScreen = (Device::eScreen::GetFlags() & Device::eScreen::kWindowed) == 0;
  return Device::eScreen::CheckMultiSample(-1, fullScreen, static_cast<D3D9::eMultiSampleType>(type), nullptr);
}

// The cross shadow maps follow the shader version the video options chose.
bool SupportsShadowType(int32_t type) {
  const eVideoSettings& settings = VideoSettings();
  if (type == User::ShadowCrossShadowmap) return settings.crossShadowOffered;
  if (type == User::ShadowCrossFilterShadowmap) return settings.filteredCrossShadowOffered;
  return true;
}

bool SupportsShaderVersion(int32_t version) { return Caps().psVersion >= version; }

const Core::tBinding g_supportsMultisample(DDA::Services::Render().supportsMultisample, &SupportsMultisample);
const Core::tBinding g_supportsShadowType(DDA::Services::Render().supportsShadowType, &SupportsShadowType);
const Core::tBinding g_supportsShaderVersion(DDA::Services::Render().supportsShaderVersion, &SupportsShaderVersion);

}  // namespace

}  // namespace Render
