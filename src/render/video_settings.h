// The process-wide render settings the video options derive from the
// player's options (video_options.h), read by the renderer and the game.
// "Initial" is the value at program start, before the first apply.
// `filterLevel`: 0 until the options set a texture filter, then 1 bilinear,
// 2 trilinear, 3 anisotropic; surfaces rebuild mip chains only once it is
// set. `minFilter`, `mipFilter` and `maxAnisotropy` are the sampler states
// of filtered sampling. The four technique switches are the player's
// choices where the device can draw them. `modelQuality` is the entities'
// level of detail, `fxFactor` the particles' quality factor, `lightLimit`
// the lights per object (negative: no limit). With `postProcessOn` frames
// draw through bloom, by `postProcessAmount`. `shaderVersion` is the pixel
// shader version the materials build for (major x 10 + minor); the two
// shadow flags say whether the cross shadow maps may be offered.
// `waterReflection`: 0 none, 1 fake (environment map), 2 real (reflection
// target). `clipDistance` scales the haze's distances. `mipBias` is the
// level-of-detail bias of samplers 0 to 2 (Render::ApplyMipBias);
// `gammaChanged` says the display's gamma ramp was changed, so the render
// shut-down puts the linear one back. With `shadowOverride` the video
// options keep a shadow above the ground shadow map on shader model 1.4.
#pragma once

#include <cstdint>

namespace Render {

struct eVideoSettings {
  int32_t filterLevel = 0;
  int32_t minFilter = 0;
  int32_t mipFilter = 0;
  int32_t maxAnisotropy = 0;
  bool bumpEnabled = false;
  bool specularEnabled = false;
  bool environmentEnabled = false;
  bool waterBumpEnabled = false;
  bool grassEnabled = false;
  int32_t modelQuality = 0;
  float fxFactor = 1.0f;
  int32_t lightLimit = -1;
  bool postProcessOn = false;
  float postProcessAmount = 0.0f;
  int32_t shaderVersion = 0;
  bool crossShadowOffered = false;
  bool filteredCrossShadowOffered = false;
  int32_t waterReflection = 0;
  float clipDistance = 1.0f;
  float mipBias = 0.0f;
  bool gammaChanged = false;
  bool shadowOverride = false;
};

eVideoSettings& VideoSettings();

// The sampler states of one stage, through the render device. Filtered and
// outside a depth-only pass: magnification linear and the settings' minifier,
// mip filter and anisotropy. Otherwise point sampling, with point mips while
// r_shadowMIP is on and none when it is off (the anisotropy is left alone).
void SetSamplerFiltering(uint32_t stage, bool filtered);

}  // namespace Render
