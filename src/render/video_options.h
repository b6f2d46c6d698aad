// The video options: each option of the player's "video/" set has an apply
// operation that reads it from the current profile's video options object
// (services.h: Services::Menus().currentVideoOptions) and hands it to its
// setter, which stores the settings it derives (video_settings.h) and
// carries out the side effects. The render start-up runs the apply
// operations in the order below after it has read the device's
// capabilities, so the settings follow every new device; the options page
// runs them again after the player changed options, and the options object
// calls the setters itself when it applies a change at once.
//
// Without an options object each option takes its value for none (the
// filter level 1, no bloom, a neutral gamma ramp, every technique the device
// can draw, high quality, grass on, clip distance 1, no light limit); the
// detail, shader version and water reflection stay as they are. A property
// the object lacks is the reflection's "not found" error. An enumerated
// option whose stored index names no entry offered on this device takes the
// option's default entry: high model and effects quality, the device's own
// shader version, no light limit, the water reflection unchanged.
#pragma once

#include <cstdint>

namespace Render {

void ApplyFilteringOption();
void ApplyBloomOption();
void ApplyGammaOptions();
void ApplyDetailOption();
void ApplyBumpOptions();
void ApplyShaderVersionOption();
void ApplyModelQualityOption();
void ApplyGrassOption();
void ApplyClipDistanceOption();
void ApplyFxQualityOption();
void ApplyLightsQualityOption();
void ApplyWaterReflectionOption();

// 1 bilinear, 2 trilinear, 3 anisotropic (the option's value plus one; out
// of range it is clamped). Anisotropic filtering takes 2 x level - 4 as its
// anisotropy, within what the device can do.
void SetTextureFilterLevel(int32_t level);
// The amount is held to 0-0.5 (NaN gives 0); post-processing is on for an
// amount of at least 0.00001 on a device with pixel shaders 1.1.
void SetBloom(float amount);
// Each technique is on when chosen and the device can draw it.
void SetBumpOptions(bool bump, bool specular, bool environment, bool waterBump);
void SetModelQuality(int32_t quality);
void SetGrassEnabled(bool enabled);
// Scales the haze's distances; the haze and the scene camera's far plane
// follow at once.
void SetClipDistance(float factor);
// The effects factor is 1 / value ("low" 5 gives 0.2); a value that is not
// positive gives full quality.
void SetFxQuality(float value);
// Lights per object; negative: no limit, 0: no lights.
void SetLightsQuality(int32_t limit);
// Remakes the water reflection's target when the kind changes.
void SetWaterReflection(int32_t kind);

}  // namespace Render
