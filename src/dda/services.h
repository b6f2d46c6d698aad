// The reflection's calls into the subsystems above it: the option
// enumerations (option_enumerations.h) hide the video choices the display
// device cannot do, and only the renderer knows the device. One service group
// (core/service.h), bound by the renderer:
//
//   const Core::tBinding g_multisample(DDA::Services::Render().supportsMultisample, &SupportsMultisample);
//
// Unbound, every choice counts as supported. The filters call the entries
// whenever an option's choices are listed or positioned, on the thread that
// asks.
#pragma once

#include <cstdint>

#include "core/service.h"

namespace DDA::Services {

struct eRenderServices : Core::eServiceGroup {
  eRenderServices();

  // Whether the device can draw with the multisample type (asked for every
  // type but "force").
  Core::tService<bool(int32_t type)> supportsMultisample;
  // Whether the device can draw the shadow type (asked for the cross shadow
  // maps, 3 and 4).
  Core::tService<bool(int32_t type)> supportsShadowType;
  // Whether the device's shader version is at least this one (asked for 20).
  Core::tService<bool(int32_t version)> supportsShaderVersion;
};

eRenderServices& Render();

}  // namespace DDA::Services
