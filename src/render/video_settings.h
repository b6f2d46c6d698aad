// The process-wide render settings the video options derive from the
// player's options. The options' apply operations are not built yet: for now
// the settings hold what other parts read, at their start values, and the
// first reader says so in the log. `filterLevel`: 0 until the options set a
// texture filter, then 1 bilinear, 2 trilinear, 3 anisotropic; surfaces
// rebuild mip chains only once it is set. `minFilter`, `mipFilter` and
// `maxAnisotropy` are the sampler states of filtered sampling;
// `clipDistance` scales the haze's distances; with `postProcessOn` frames
// draw through bloom. `mipBias` is the level-of-detail bias of samplers 0 to
// 2 (Render::ApplyMipBias); `gammaChanged` says the display's gamma ramp was
// changed, so the render shut-down puts the linear one back. `lightLimit` is
// the number of point lights an object gets (light_selection.h): 0 none,
// negative no limit.
#pragma once

#include <cstdint>

namespace Render {

struct eVideoSettings {
  int32_t filterLevel = 0;
  int32_t minFilter = 0;
  int32_t mipFilter = 0;
  int32_t maxAnisotropy = 0;
  float clipDistance = 1.0f;
  bool postProcessOn = false;
  float mipBias = 0.0f;
  bool gammaChanged = false;
  int32_t lightLimit = -1;
};

eVideoSettings& VideoSettings();

// The sampler states of one stage, through the render device. Filtered and
// outside a depth-only pass: magnification linear and the settings' minifier,
// mip filter and anisotropy. Otherwise point sampling, with point mips while
// r_shadowMIP is on and none when it is off (the anisotropy is left alone).
void SetSamplerFiltering(uint32_t stage, bool filtered);

}  // namespace Render
