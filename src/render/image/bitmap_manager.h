// The texture manager: the process-wide texture policy. It owns the
// texture-quality presets (texture_quality.h), the texture map that names
// the common-texture file of each map, the common textures themselves
// (groups of small bitmaps packed into shared, mipmapped, block-compressed
// pages so that a map's grass, decals and effects draw without texture
// switches) and the alias table through which data files name textures as
// "#folder/sub-folder/alias".
//
// Files, all in the text data language:
//   "/texture/texturemap" {texturemap {default "base"} {map "name" "base"}}
//   "/texture/" base ".etf" {textures {group alpha_channel uncompressed "bitmap" ...}}
//   "resource/set/textures.set" {set {"folder" {"sub" {add "bitmap" "alias"}}}}
//
// The start-up loads the presets; the game-data cycle loads the texture map
// and the aliases; the scene loader and the terrain editor load a map's
// common textures (sending event 1068 with 0 before and 1 after, so that
// holders of common textures let go and take them again). Everything here
// belongs to the loading thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/rect.h"
#include "core/tag.h"
#include "platform/counted_ref.h"
#include "render/image/texture_quality.h"

class eBitmap;

namespace Render {
class eSurface;
}

namespace Bitmap {

// The event sent around the building of common textures: param 0, extra1 0
// before (let go of common textures), 1 after (take them again).
constexpr int kCommonTexturesEvent = 1068;

// r_compressCommonTexture (int, default 1): common pages are block-compressed
// unless it is 0.

// One page of common textures: its group, its surface (the group's bitmaps
// hold the references) and the rectangles used in it.
struct eCommonPage {
  eTag group;
  Render::eSurface* surface = nullptr;
  std::vector<Rect> rects;
};

// Empties the common pages and reads "/texture/texturemap" into the texture
// map (entries are added or replaced).
void LoadTextureMap();
void ClearTextureMap();
// The common-texture base name of a map: its entry, else the default.
std::string GetTextureMapEntry(const std::string& mapName);

// Reads "resource/set/textures.set" into the alias table.
void LoadTextureAliases();
void ClearTextureAliases();
// The bitmap name an alias path (normalised) stands for, if any.
std::optional<std::string> FindTextureAlias(const std::string& aliasPath);
// The first alias path, in alias order, of a bitmap name.
std::optional<std::string> FindAliasOfTexture(const std::string& bitmapName);
// Every alias path (normalised, "/folder/sub/alias"), in alias order.
std::vector<std::string> GetTextureAliasNames();

// Reads "/texture/" + the map's base name + ".etf" when the repository has
// it; nothing otherwise.
void LoadCommonTextures(const std::string& mapName);
void ReadCommonTextures(const std::string& fileName);
// Packs the bitmaps' images onto one page. Flags: 1 (no alpha) or 2 (full
// alpha), plus 0x100 to keep the page uncompressed and every mip level.
void BuildCommonTexture(const eTag& group, uint32_t flags, const std::vector<tRef<eBitmap>>& bitmaps);
// Lets go of every common page and bitmap.
void ReleaseCommonTextures();
const std::vector<eCommonPage>& GetCommonPages();

}  // namespace Bitmap
