// The texture-quality presets: how many of its largest mip levels each
// texture drops, so that the textures fit the video memory. The presets
// come from "/texture/texturequality"; the start-up loads them and makes the
// best one the machine can afford current, the video options' "video/detail"
// selects one by name, and every texture the bitmaps build asks its skip
// here (GetQualitySkip).
//
//   {texturequality
//     {low {default 2} {memory 0} {"/texture/terrain/" 3}}
//     {high {default 0} {memory 200000000}}
//   }
//
// A preset is kept only when its "memory" is below the video memory of the
// current device type. The presets belong to the loading thread and to the
// option handling of the main thread, never used by both at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Bitmap {

struct eQualityPreset {
  struct ePrefix {
    std::string prefix;
    int32_t levels = 0;
  };
  std::string name;  // lower case
  int32_t defaultLevels = 0;
  uint32_t memory = 0;
  std::vector<ePrefix> prefixes;  // file order
};

// Reads "/texture/texturequality" against the current device type's video
// memory and makes the last kept preset current.
void LoadQualityPresets();
// The same against a given video-memory figure.
void LoadQualityPresets(uint64_t videoMemory);
void ClearQualityPresets();
// Makes the preset of that exact name current; with no such preset the
// warning "Texture quality preset '%s' not found. Using top available
// quality." and the last kept preset. Nothing with no presets.
void SelectQualityPreset(const std::string& name);
size_t GetQualityPresetCount();
const eQualityPreset& GetQualityPreset(size_t index);
// The current preset, or null.
const eQualityPreset* GetCurrentQualityPreset();
// The number of largest mip levels a texture of that name drops: the levels
// of the first prefix the name begins with (case-insensitively), else the
// preset's default; 0 without a current preset.
int GetQualitySkip(const std::string& textureName);

}  // namespace Bitmap
