// The preprocessor of effect and shader texts. Program text is GLSL, whose
// own preprocessor expands macros; this one does what that one cannot:
// includes through the caller's handler, conditionals (so one text serves
// both stages), `#error`, and the `#pragma vertex NAME` / `#pragma pixel
// NAME` lines that declare an effect's entries.
//
// The output keeps everything else: `#define` and `#undef` lines stay in
// place and in order (they also decide the conditionals here), unknown
// directives pass through, and comments become single spaces. Each logical
// line yields as many line breaks as it consumed, so line numbers of the
// top text survive for the GLSL compiler; directives and skipped lines leave
// empty lines. The output run through the preprocessor again comes back
// unchanged (no comments, continuations, conditionals or includes remain),
// which is what lets a disassembled shader assemble to the same function.
//
// The text ends at its first zero byte. Errors read "name(line): message".
// Includes nest at most kPreprocessorMaxIncludeDepth deep, a file that
// includes itself (directly or not) is an error, and the bytes read and
// written are bounded, so hostile text ends in an error, not in a blow-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3dx/include.h"

namespace D3DX {

// A caller's macro; a list of them ends with {nullptr, nullptr}. A null or
// empty definition defines the name as nothing.
struct eMacro {
  const char* name;
  const char* definition;
};

constexpr uint32_t kPreprocessorMaxIncludeDepth = 32;
// The most bytes read (all files together) and the longest output.
constexpr size_t kPreprocessorMaxBytes = size_t{16} << 20;

enum class eShaderStage : uint8_t { Vertex, Pixel };

// An entry declared by `#pragma vertex NAME` or `#pragma pixel NAME`.
struct eShaderEntry {
  eShaderStage stage = eShaderStage::Vertex;
  std::string name;
  std::string file;
  uint32_t line = 0;
};

struct ePreprocessed {
  bool ok = false;
  std::string text;
  std::vector<eShaderEntry> entries;  // in the order of their lines
  std::string error;                  // "name(line): message" when not ok
};

struct ePreprocessorMacro {
  std::string name;
  std::string definition;
};

// Preprocesses `source`, named `sourceName` in errors, whose first line is
// line `firstLine`. The macros become `#define NAME DEFINITION` lines at the
// top of the output, in order. `include` may be null: then any include is
// an error.
ePreprocessed Preprocess(std::string_view source, std::string_view sourceName,
                         const std::vector<ePreprocessorMacro>& macros, eInclude* include, uint32_t firstLine = 1);

// The caller's list up to its {nullptr, nullptr} end (null: none), without
// the entries whose name is empty: callers leave such slots unused, as the
// shader cache's file names do.
std::vector<ePreprocessorMacro> MacroList(const eMacro* defines);

}  // namespace D3DX
