/*
 * Holds the one process-wide settings object and copies its filter fields into the sampler states
 * of a texture stage, so a change to those fields reaches a stage only at its next
 * SetSamplerFiltering call.
 */
#include "render/video_settings.h"

#include "core/console.h"
#include "platform/d3d9/enumerations.h"
#include "render/pass_state.h"
#include "render/render_device.h"

namespace Render {
namespace {

Core::eConsoleVariable r_shadowMIP("r_shadowMIP", 1);

}  // namespace

eVideoSettings& VideoSettings() {
  // Built on the first call, so static initialisers of other source files can already use it.
  static eVideoSettings settings;
  return settings;
}

void SetSamplerFiltering(uint32_t stage, bool filtered) {
  eDevice* device = GetDevice();
  if (!device) return;
  if (filtered && !IsDepthOnlyPass()) {
    const eVideoSettings& settings = VideoSettings();
    device->SetSamplerState(stage, D3D9::SAMP_MAGFILTER, D3D9::TEXF_LINEAR);
    device->SetSamplerState(stage, D3D9::SAMP_MINFILTER, static_cast<uint32_t>(settings.minFilter));
    device->SetSamplerState(stage, D3D9::SAMP_MIPFILTER, static_cast<uint32_t>(settings.mipFilter));
    device->SetSamplerState(stage, D3D9::SAMP_MAXANISOTROPY, static_cast<uint32_t>(settings.maxAnisotropy));
    return;
  }
  device->SetSamplerState(stage, D3D9::SAMP_MAGFILTER, D3D9::TEXF_POINT);
  device->SetSamplerState(stage, D3D9::SAMP_MINFILTER, D3D9::TEXF_POINT);
  // The stored mip filter has no say here.
  device->SetSamplerState(stage, D3D9::SAMP_MIPFILTER, r_shadowMIP.GetInt() != 0 ? D3D9::TEXF_POINT : D3D9::TEXF_NONE);
}

}  // namespace Render
