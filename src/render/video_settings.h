// The process-wide render settings the video options derive from the
// player's options. The options' apply operations are not built yet: for now
// the settings hold what other parts read, at their start values, and the
// first reader says so in the log. `filterLevel`: 0 until the options set a
// texture filter, then 1 bilinear, 2 trilinear, 3 anisotropic; surfaces
// rebuild mip chains only once it is set.
#pragma once

#include <cstdint>

namespace Render {

struct eVideoSettings {
  int32_t filterLevel = 0;
};

eVideoSettings& VideoSettings();

}  // namespace Render
