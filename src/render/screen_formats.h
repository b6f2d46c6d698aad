// What surface creation reads of the screen: the colour depth it assumes (0
// before the first video mode, then 32), and from the present parameters
// the back buffer's format and multisample type and the current mode's
// depth-stencil format. They are taken from the screen each time it hands
// its surfaces over (after every mode change, `AcquireScreenSurfaces`);
// until then they keep their start values, as before the first mode.
#pragma once

#include <cstdint>

#include "platform/d3d9/enumerations.h"

namespace Render {

struct eScreenFormats {
  int32_t surfaceDepth = 0;
  D3D9::eFormat backBufferFormat = D3D9::FMT_UNKNOWN;
  D3D9::eMultiSampleType multiSampleType = D3D9::MULTISAMPLE_NONE;
  D3D9::eFormat depthStencilFormat = D3D9::FMT_UNKNOWN;
};

eScreenFormats& ScreenFormats();

}  // namespace Render
