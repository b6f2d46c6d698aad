// The render capabilities: one record of switches that materials, shaders,
// shadows and the video options consult, rewritten by every render start-up
// from the device's capabilities (startup.h). The shader versions are
// major x 10 + minor; the console variables r_psVersion and r_vsVersion
// override them, and while they are 0 the start-up stores the device's
// versions into them, so later starts keep the first detected values unless
// the user sets others. r_allowNVShadows 0 forbids hardware depth-texture
// shadow maps.
#pragma once

#include <cstdint>

#include "platform/d3d9/records.h"

namespace Render {

struct eCaps {
  bool stencil = false;          // the depth format is D24S8
  int32_t psVersion = 0;         // pixel shader version in use, e.g. 14 or 20
  int32_t vsVersion = 0;         // vertex shader version in use
  bool vertexShaders = false;    // vsVersion is not 0
  bool bump = false;             // vertex shaders and pixel shaders 1.4 or above
  bool specular = false;         // the same
  bool ps11 = false;             // vertex shaders and pixel shaders 1.1 or above
  bool environment = false;      // more than 2 textures at once, cube and projected textures
  bool hardwareShadows = false;  // allowed, ps 1.1 or above, D24X8 depth textures accepted
};

// The one record.
eCaps& Caps();

// The version of a capability word (VS_VERSION / PS_VERSION) as major x 10
// + minor.
int32_t ShaderVersionCode(uint32_t version);

// The shader versions: each console variable that is 0 takes the device's
// version; the record takes the variables' values. Also `stencil` from the
// depth format.
void ReadShaderVersions(const D3D9::eCaps& device, D3D9::eFormat depthFormat);
// The switches that follow from the versions and the device; whether the
// adapter accepts D24X8 depth textures is asked by the caller.
void DeriveCaps(const D3D9::eCaps& device, bool depthTextures);

}  // namespace Render
