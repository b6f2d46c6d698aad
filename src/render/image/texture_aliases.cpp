// The alias table of "resource/set/textures.set": "#folder/sub/alias" names
// stand for bitmap names.
#include <map>

#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "io/keyword_list.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "render/image/bitmap_manager.h"
#include "startup/services.h"

namespace Bitmap {

namespace {

enum : int32_t { kAliasAdd = 1 };

eSDLKeyword* g_aliasKeywords = nullptr;
const eSDLKeyword g_aliasKeywordList[] = {
    {g_aliasKeywords, "add", kAliasAdd},
};

// Built on first use, so it is ready even for code that runs during static initialisation. The map
// keeps aliases sorted, which decides the order of the searches and lists below.
std::map<std::string, std::string>& Aliases() {
  static std::map<std::string, std::string> aliases;
  return aliases;
}

// One entry block, the reader just past its '{': "add" with the bitmap name
// and the alias, or another word alone, which is ignored.
void ReadAliasEntry(eSDLReader& reader, const std::string& folder) {
  if (reader.Peek(eSDLToken::Keyword, kAliasAdd)) {
    reader.GetKeywordId();
    // The file gives the bitmap before the alias, and separate statements keep the reads in that
    // order.
    const std::string bitmap = eResourceName(reader.GetString()).str();
    const std::string alias = reader.GetString();
    // In folder "gui", sub-folder "icons", the alias "sword" is stored under the resource name
    // made from "/gui/icons/sword". A repeated alias replaces the earlier bitmap.
    Aliases()[eResourceName(folder + "/" + alias).str()] = bitmap;
  } else {
    reader.GetIdent();
  }
}

const Core::tBinding g_loadTextureAliases(Startup::Rendering().loadTextureAliases, &LoadTextureAliases);
const Core::tBinding g_clearTextureAliases(Startup::Rendering().clearTextureAliases, &ClearTextureAliases);

}  // namespace

// Adds to the table without emptying it first; ClearTextureAliases does that.
void LoadTextureAliases() {
  const eResourceName file("resource/set/textures.set");
  // Without the file no "#" name resolves, as with an empty table.
  if (!IO::Repository::Exists(file)) {
    ERROR_WARNING_FMT(eFormat("No texture aliases - %1%") << file.str());
    return;
  }
  eSDLReader reader{file};
  // Has to be in place before the first entry is read, because ReadAliasEntry recognises "add" by
  // its keyword id.
  reader.PushKeywordList(g_aliasKeywords);
  // The nesting is fixed: set, folder, sub-folder, entry. Each loop ends at the first token that
  // opens no block, and ExpectBlockEnd then checks that token.
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    reader.GetIdent();  // the set's name
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      const std::string folder = "/" + reader.GetString();
      while (reader.Peek(eSDLToken::BlockStart)) {
        reader.ExpectBlockStart();
        const std::string subFolder = folder + "/" + reader.GetString();
        while (reader.Peek(eSDLToken::BlockStart)) {
          reader.ExpectBlockStart();
          ReadAliasEntry(reader, subFolder);
          reader.ExpectBlockEnd();
        }
        reader.ExpectBlockEnd();
      }
      reader.ExpectBlockEnd();
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
  reader.Close();
}

void ClearTextureAliases() { Aliases().clear(); }

// The match is exact, so the path must already have the form eResourceName::str() gives the keys.
std::optional<std::string> FindTextureAlias(const std::string& aliasPath) {
  const auto entry = Aliases().find(aliasPath);
  if (entry == Aliases().end()) return std::nullopt;
  return entry->second;
}

std::optional<std::string> FindAliasOfTexture(const std::string& bitmapName) {
  // Searches the values one by one. When several aliases share a bitmap, the first in sorted order
  // is returned.
  for (const auto& [alias, bitmap] : Aliases()) {
    if (bitmap == bitmapName) return alias;
  }
  return std::nullopt;
}

std::vector<std::string> GetTextureAliasNames() {
  std::vector<std::string> names;
  names.reserve(Aliases().size());
  for (const auto& [alias, bitmap] : Aliases()) names.push_back(alias);
  return names;
}

}  // namespace Bitmap
