// The disk cache of shaders taken from effects. A cache file holds the
// disassembly of one shader, which assembles back to the same function, so
// a later start assembles short text instead of compiling the effect with
// its macros again. It lives below the working folder, never in a pack:
//
//   //resource/shader/$$cache$$/<effect base name>[$<macro>[#<definition>]]....vsh (or .psh)
//
// The disassembly is preceded by comment lines that assembly skips: the
// digest of the effect's text, its macros (whose case the name folds) and
// every file it included when it was compiled, and the names of those
// files. A cache file whose sources no
// longer give that digest (or that has none) is stale: the effect is
// compiled again and, with r_cacheGeneratedShaders on, the file rewritten.
// A name that leads out of the cache folder (a macro's definition may hold
// "/.."), or a link in the cache that leads outside the game folder, keeps
// the shader out of the cache, with one warning for each.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/d3dx/preprocessor.h"

namespace Render::Shader {

// The resource name of the cache folder, which holds every cache file.
constexpr std::string_view kCacheFolder = "//resource/shader/$$cache$$/";

// The cache file name of an effect's shader with a macro list (null: none)
// and an extension (".vsh" or ".psh"): macros with an empty name are
// skipped, a null or empty definition adds only "$" and the name; the whole
// name lower case with '/' separators.
std::string MakeCacheName(const char* effectName, const D3DX::eMacro* macros, const char* extension);

// An effect's text, its macros and the files it included (name as the
// include named it, bytes), in the order they were opened.
struct eShaderSources {
  std::string effectText;
  const D3DX::eMacro* macros = nullptr;
  std::vector<std::pair<std::string, std::string>> includes;
};

// The comment lines written before a cached disassembly.
std::string MakeCacheHeader(const eShaderSources& sources);
// Whether a cached text is current for the effect's resource name and the
// macros: its header names the digest that they and the listed includes
// give now. False when the header is missing, a source is gone or the
// digest differs.
[[nodiscard]] bool IsCacheCurrent(std::string_view cachedText, const std::string& effectResource,
                                  const D3DX::eMacro* macros);

}  // namespace Render::Shader
