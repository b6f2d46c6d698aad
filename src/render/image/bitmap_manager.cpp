/*
 * Reads which common-texture file belongs to which map and packs the bitmaps listed in such a file
 * onto shared pages, one page per group. LoadTextureMap has to run before LoadCommonTextures can
 * find a map's file; ReadCommonTextures then releases the old pages, parses the groups and hands
 * each to BuildCommonTexture. All results sit in one static state, where the pages point to
 * surfaces without owning them and the list of common bitmaps keeps the users of those surfaces
 * alive.
 */
#include "render/image/bitmap_manager.h"

#include <algorithm>
#include <map>
#include <memory>

#include "core/console.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/service.h"
#include "io/keyword_list.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "platform/d3d9/enumerations.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_loading.h"
#include "render/image/frame_packer.h"
#include "render/image/image.h"
#include "render/surface.h"
#include "startup/services.h"

namespace Bitmap {

namespace {

// Read while a page is built, so a change has no effect on pages that already exist.
Core::eConsoleVariable r_compressCommonTexture("r_compressCommonTexture", 1);

// One numbering serves both keyword lists, so an id means the same word whichever list is pushed.
enum : int32_t {
  kManagerDefault = 1,
  kManagerMap = 2,
  kManagerAlphaChannel = 3,
  kManagerUncompressed = 4,
};

eSDLKeyword* g_textureMapKeywords = nullptr;
const eSDLKeyword g_textureMapKeywordList[] = {
    {g_textureMapKeywords, "default", kManagerDefault},
    {g_textureMapKeywords, "map", kManagerMap},
};

eSDLKeyword* g_commonTextureKeywords = nullptr;
const eSDLKeyword g_commonTextureKeywordList[] = {
    {g_commonTextureKeywords, "alpha_channel", kManagerAlphaChannel},
    {g_commonTextureKeywords, "uncompressed", kManagerUncompressed},
};

struct eManagerState {
  // Keys and values are both stored normalised, so a look-up must normalise the map name first, as
  // GetTextureMapEntry does.
  std::map<std::string, std::string> textureMap;
  std::string defaultBase;
  // Raw surface pointers: an entry is good only while the group's bitmaps hold the surface.
  std::vector<eCommonPage> pages;
  // Kept so that ReleaseCommonTextures can reach the bitmaps whose textures it must drop.
  std::vector<tRef<eBitmap>> commonBitmaps;
};

eManagerState& Manager() {
  static eManagerState state;
  return state;
}

std::string Normalized(const std::string& name) { return eResourceName(name).str(); }

void SendCommonTexturesEvent(int32_t phase) {
  eEvent event;
  event.id = kCommonTexturesEvent;
  event.extra1 = phase;
  eEvent::Send(event);
}

const Core::tBinding g_loadTextureMap(Startup::Rendering().loadTextureMap, &LoadTextureMap);
// Common textures belong to the game data as well: they go with it, while
// the device they live on is still there.
const Core::tBinding g_clearTextureMap(Startup::Rendering().clearTextureMap, [] {
  ClearTextureMap();
  ReleaseCommonTextures();
});

}  // namespace

// --- Texture map ---------------------------------------------------------------------------------------

void LoadTextureMap() {
  eManagerState& state = Manager();
  // Just the page list is emptied; the bitmaps keep their textures until ReleaseCommonTextures.
  state.pages.clear();
  const eResourceName file("/texture/texturemap");
  // Without the file every map uses the default: no common textures.
  if (!IO::Repository::Exists(file)) {
    ERROR_WARNING_FMT(eFormat("No texture map - %1%") << file.str());
    return;
  }
  eSDLReader reader(file, "texturemap");
  reader.PushKeywordList(g_textureMapKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {  // another word: "unexpected token"
      case kManagerDefault:
        state.defaultBase = Normalized(reader.GetString());
        break;
      case kManagerMap: {
        // The map name is read in a statement of its own because an assignment evaluates its right
        // side first: with both reads in one line, the second string would become the key. A map
        // listed twice keeps its last base.
        std::string map = Normalized(reader.GetString());
        state.textureMap[std::move(map)] = Normalized(reader.GetString());
        break;
      }
      default:
        ERROR_RAISE(eFormat("unexpected token"));
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
  reader.Close();
}

void ClearTextureMap() {
  Manager().textureMap.clear();
  Manager().defaultBase.clear();
}

std::string GetTextureMapEntry(const std::string& mapName) {
  const eManagerState& state = Manager();
  const auto entry = state.textureMap.find(Normalized(mapName));
  return entry != state.textureMap.end() ? entry->second : state.defaultBase;
}

// --- Common textures -------------------------------------------------------------------------------------

void LoadCommonTextures(const std::string& mapName) {
  const std::string file = "/texture/" + GetTextureMapEntry(mapName) + ".etf";
  // When the file does not exist, no event is sent and the common textures already loaded stay in
  // place.
  if (IO::Repository::Exists(eResourceName(file))) ReadCommonTextures(file);
}

void ReadCommonTextures(const std::string& fileName) {
  // The order matters: holders let go at phase 0, the old pages are released, the new ones are
  // built, and phase 1 lets holders take them again.
  SendCommonTexturesEvent(0);
  ReleaseCommonTextures();
  {
    eSDLReader reader(eResourceName(fileName), "textures");
    reader.PushKeywordList(g_commonTextureKeywords);
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      const eTag group(reader.GetIdent(true));
      // Starts as 1, no alpha. "alpha_channel" swaps that bit for 2 and "uncompressed" adds 0x100,
      // so both words together give 0x102 in either order.
      uint32_t flags = 1;
      while (reader.Peek(eSDLToken::Ident)) {
        switch (reader.GetKeywordId()) {  // another word: "unexpected token"
          case kManagerAlphaChannel:
            flags = (flags & ~1u) | 2u;
            break;
          case kManagerUncompressed:
            flags |= 0x100;
            break;
          default:
            ERROR_RAISE(eFormat("unexpected token"));
        }
      }
      std::vector<tRef<eBitmap>> bitmaps;
      while (reader.Peek(eSDLToken::String)) {
        const std::string name = Normalized(reader.GetString());
        // LoadBitmap would answer a missing picture with a checker copy, which would then take up
        // room on the page.
        if (!IO::Repository::ImageExists(eResourceName(name))) continue;
        tRef<eBitmap> bitmap = LoadBitmap(name);
        // A bitmap that already has a texture is used elsewhere as it is.
        if (bitmap->GetTexture() || bitmap->GetFrameTextureCount() != 0) continue;
        bitmaps.push_back(std::move(bitmap));
      }
      reader.ExpectBlockEnd();
      BuildCommonTexture(group, flags, bitmaps);
    }
    reader.PopKeywordList();
    reader.Close();
  }
  SendCommonTexturesEvent(1);
}

void BuildCommonTexture(const eTag& group, uint32_t flags, const std::vector<tRef<eBitmap>>& named) {
  eManagerState& state = Manager();
  // A bitmap named twice is placed once: opening its images again would
  // free the ones already entered for packing.
  std::vector<tRef<eBitmap>> bitmaps;
  for (const tRef<eBitmap>& bitmap : named) {
    if (std::find(bitmaps.begin(), bitmaps.end(), bitmap) == bitmaps.end()) bitmaps.push_back(bitmap);
  }
  // One packing entry per image file, however many frames name it.
  std::map<std::string, size_t> entryOfImage;
  std::vector<ePackEntry> entries;
  for (const tRef<eBitmap>& bitmap : bitmaps) {
    // The images must stay open until Load has copied them, since the packing entries hold raw
    // pointers to them; ReleaseImages comes at the very end.
    bitmap->OpenImages();
    const auto& images = bitmap->GetImages();
    for (size_t i = 0; i < images.size(); ++i) {
      const std::string path = bitmap->GetFramePath(i);
      if (entryOfImage.contains(path)) continue;
      // Recorded before the push, so the size is the index the new entry is about to get, the same
      // number stored as its frame.
      entryOfImage.emplace(path, entries.size());
      const tPoint2<int> size = images[i]->GetSize();
      entries.push_back({static_cast<int32_t>(entries.size()), images[i].get(), Rect(0, 0, size.x, size.y)});
    }
  }
  tRef<Render::eSurface> surface;
  std::vector<Rect> placed(entries.size());
  if (!entries.empty()) {
    tPoint2<int32_t> page;
    if (!eFramePacker::Get().Pack(entries, page)) ERROR_RAISE(eFormat("Bitmap is too big"));
    // The sum acts as an OR only as long as the caller's flags do not already contain
    // SURFACE_MIPMAPPED.
    surface = tRef<Render::eSurface>(
        new Render::eSurface(page, Render::SURFACE_MANAGED, flags + Render::SURFACE_MIPMAPPED), kAdoptRef);
    state.pages.push_back({group, surface.Get(), {}});
    for (const ePackEntry& entry : entries) {
      // Stored by the entry's frame number, not by its place in the loop, so the result does not
      // depend on the order in which Pack leaves the entries.
      placed[static_cast<size_t>(entry.frame)] = entry.rect;
      // The owner is the eImage entered above; the cast merely undoes its passage through an
      // untyped const pointer.
      static_cast<eImage*>(const_cast<void*>(entry.owner))->Load(*surface, entry.rect);
      state.pages.back().rects.push_back(entry.rect);
    }
    // The smaller levels are computed from the page's pixels, so all images must have been loaded
    // by now.
    surface->GenerateMipmaps();
    surface->ReduceMipLevels(GetQualitySkip(""));
    if (r_compressCommonTexture.GetInt() != 0 && !(flags & 0x100)) {
      // DXT1 stores at most one bit of alpha, so pages with the alpha flag take DXT5: flags 1
      // gives DXT1, 2 gives DXT5, and 0x102 skips the conversion.
      surface->ChangeFormat((flags & 2) ? D3D9::FMT_DXT5 : D3D9::FMT_DXT1);
    }
  }
  for (const tRef<eBitmap>& bitmap : bitmaps) {
    std::vector<Rect> rects;
    for (size_t i = 0; i < bitmap->GetFrames().size(); ++i) {
      const auto entry = entryOfImage.find(bitmap->GetFramePath(i));
      // Frames that name the same file get the same rectangle. A frame whose path was not packed
      // keeps the rectangle it had.
      rects.push_back(entry != entryOfImage.end() ? placed[entry->second] : bitmap->GetFrames()[i].rect);
    }
    bitmap->PlaceOnCommonTexture(surface, rects);
    bitmap->ReleaseImages();
    state.commonBitmaps.push_back(bitmap);
  }
}

void ReleaseCommonTextures() {
  eManagerState& state = Manager();
  // The pages go first because their surface pointers may dangle once the bitmaps let go.
  state.pages.clear();
  // Dropping the references alone would not do: a bitmap held elsewhere would live on and keep its
  // hold on the shared page.
  for (tRef<eBitmap>& bitmap : state.commonBitmaps) bitmap->ReleaseTextures();
  state.commonBitmaps.clear();
}

// The reference is to the live list, so positions and elements taken from it do not outlast the
// next build or release.
const std::vector<eCommonPage>& GetCommonPages() { return Manager().pages; }

}  // namespace Bitmap
