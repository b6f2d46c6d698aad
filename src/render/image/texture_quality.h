// The texture manager's quality presets, chosen by the video options'
// "video/detail".
#pragma once

#include <string>

namespace Bitmap {

// Makes the preset of that exact name current (the texture manager warns
// and takes the best preset kept when no preset has the name).
void SelectQualityPreset(const std::string& name);

}  // namespace Bitmap
