// The texture manager's calls that the pictures make: the texture-quality
// skip of every texture built from an image, and the texture aliases that
// names beginning with "#" stand for. The manager (its quality presets read
// from "/texture/texturequality", the common textures and the alias table
// from "resource/set/textures.set") is not built yet: until it is, no
// texture drops a level and no alias resolves, each said once in the log.
#pragma once

#include <optional>
#include <string>

namespace Bitmap {

// The number of largest mip levels a texture of that name drops under the
// current quality preset.
int GetQualitySkip(const std::string& textureName);
// The bitmap name an alias path (normalised) stands for, if any.
std::optional<std::string> FindTextureAlias(const std::string& aliasPath);

}  // namespace Bitmap
