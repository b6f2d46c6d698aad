// Stands in for the texture manager until it is built (bitmap_manager.h).
#include "core/service.h"
#include "render/image/bitmap_manager.h"

namespace Bitmap {

int GetQualitySkip(const std::string&) {
  Core::NoteStandIn("Render: the texture manager is not built yet: no quality preset, textures keep every mip level");
  return 0;
}

std::optional<std::string> FindTextureAlias(const std::string&) {
  Core::NoteStandIn("Render: the texture manager is not built yet: no texture aliases, \"#\" names find no picture");
  return std::nullopt;
}

}  // namespace Bitmap
