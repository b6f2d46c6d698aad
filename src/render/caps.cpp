/*
 * Fills the one capability record in two steps: ReadShaderVersions settles the versions and the
 * stencil flag, then DeriveCaps computes the switches. DeriveCaps takes the versions from the
 * record and not from the device, so it has to run second; otherwise it works with an earlier
 * run's versions or with 0.
 */
#include "render/caps.h"

#include "core/console.h"
#include "platform/d3d9/enumerations.h"

namespace Render {
namespace {

Core::eConsoleVariable r_psVersion("r_psVersion", 0);
Core::eConsoleVariable r_vsVersion("r_vsVersion", 0);
Core::eConsoleVariable r_allowNVShadows("r_allowNVShadows", 1);

}  // namespace

eCaps& Caps() {
  static eCaps caps;
  return caps;
}

int32_t ShaderVersionCode(uint32_t version) {
  // Major sits in bits 8 to 15 and minor in bits 0 to 7: 0x0104 gives 1 * 10 + 4 = 14. Higher bits
  // are masked off.
  return static_cast<int32_t>(((version >> 8) & 0xFF) * 10 + (version & 0xFF));
}

void ReadShaderVersions(const D3D9::eCaps& device, D3D9::eFormat depthFormat) {
  eCaps& caps = Caps();
  caps.stencil = depthFormat == D3D9::FMT_D24S8;
  if (r_psVersion.GetInt() == 0) r_psVersion.SetInt(ShaderVersionCode(device.pixelShaderVersion));
  if (r_vsVersion.GetInt() == 0) r_vsVersion.SetInt(ShaderVersionCode(device.vertexShaderVersion));
  caps.psVersion = r_psVersion.GetInt();
  caps.vsVersion = r_vsVersion.GetInt();
}

void DeriveCaps(const D3D9::eCaps& device, bool depthTextures) {
  eCaps& caps = Caps();
  caps.vertexShaders = caps.vsVersion != 0;
  caps.bump = caps.vertexShaders && caps.psVersion >= 14;
  caps.specular = caps.bump;
  caps.ps11 = caps.vertexShaders && caps.psVersion >= 11;
  caps.environment = device.maxSimultaneousTextures > 2 && (device.textureCaps & D3D9::PTEXTURECAPS_CUBEMAP) &&
                     (device.textureCaps & D3D9::PTEXTURECAPS_PROJECTED);
  caps.hardwareShadows = r_allowNVShadows.GetInt() != 0 && caps.psVersion >= 11 && depthTextures;
}

}  // namespace Render
