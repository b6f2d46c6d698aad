// The video options: each option of the player's "video/" set has an apply
// operation that reads it and sets the render settings it derives
// (video_settings.h). The render start-up runs them all, in this order,
// after it has read the device's capabilities.
#pragma once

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

}  // namespace Render
