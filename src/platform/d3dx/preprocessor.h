// The preprocessor of effect and shader texts. Program text is GLSL, whose
// own preprocessor expands macros; this one does what that one cannot:
// includes through the caller's handler, conditionals (so one text serves
// both stages), `#error`, and the `#pragma vertex NAME` / `#pragma pixel
// NAME` lines that declare an effect's entries.
//
// The output keeps everything else: `#define` and `#undef` lines stay in
// place and in order (they also decide the conditionals here), unknown
// directives pass through, and comments become single spaces. Each logical
// line yields as many line breaks as it consumed; directives and skipped
// lines leave empty lines.
//
// The output says where its lines come from, so the GLSL compiler's
// messages can name the file and line a fault is in: `#line LINE SOURCE`
// markers stand at its start (before the caller's macros, counted as the
// file "defines", and again before the top text), at each include's entry
// and where the including file goes on after it. GLSL numbers its sources
// rather than naming them: ePreprocessed::sources names each number, and
// NameSources (source_names.h) turns the compiler's places back into
// names. Some compilers report every message of a program's body under
// source 0 while keeping its line right, so the line carries the number
// too: line L of source N is numbered N * kPreprocessorSourceLines + L
// (`#line 2000001 2` starts source 2). Number 0 is left to what a back end
// wraps around the text.
//
// The output run through the preprocessor again without start markers
// comes back unchanged (no comments, continuations, conditionals or
// includes remain, and markers are directives it keeps), which is what lets
// a disassembled shader assemble to the same function.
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
// The lines of each source number in the markers, and the most numbers
// given out, which keeps every marked line within GLSL's int; files past
// them go unnamed (number 0), and a file past a million lines is named
// wrongly beyond that.
constexpr uint32_t kPreprocessorSourceLines = 1000000;
constexpr uint32_t kPreprocessorMaxSources = 2000;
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
  // The file each source number of the text's markers stands for; [0] is
  // empty (no file of the text).
  std::vector<std::string> sources;
  std::string error;  // "name(line): message" when not ok
};

struct ePreprocessorMacro {
  std::string name;
  std::string definition;
};

// Whether the output opens with the markers of the caller's macros and of
// the top text. The assembler omits them: its text is a function's own,
// already marked when an effect made it, and any function's disassembly
// must assemble to the same text.
enum class eStartMarkers : uint8_t { Write, Omit };

// Preprocesses `source`, named `sourceName` in errors and markers, whose
// first line is line `firstLine`. The macros become `#define NAME
// DEFINITION` lines at the top of the output, in order. `include` may be
// null: then any include is an error.
ePreprocessed Preprocess(std::string_view source, std::string_view sourceName,
                         const std::vector<ePreprocessorMacro>& macros, eInclude* include, uint32_t firstLine = 1,
                         eStartMarkers start = eStartMarkers::Write);

// The marker `#line` line (without its line break) that makes the next line
// line `line` of source `number`.
std::string LineMarker(uint32_t line, uint32_t number);

// The caller's list up to its {nullptr, nullptr} end (null: none), without
// the entries whose name is empty: callers leave such slots unused, as the
// shader cache's file names do.
std::vector<ePreprocessorMacro> MacroList(const eMacro* defines);

}  // namespace D3DX
