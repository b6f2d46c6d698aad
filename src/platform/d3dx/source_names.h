// The GLSL compiler's messages told in the files they come from. A back end
// compiles the preprocessor's output, whose `#line` markers number the
// files it was made of (preprocessor.h); the compiler places each message by
// those numbers, and NameSources reads them back into "name(line): message"
// with the table the preprocessor gave (ePreprocessed::sources), so a fault
// in an include is reported in that include, at its own line.
//
// Compilers write a message's place in one of three ways: "S:L(C): "
// (source, line, column), "S(L) : ", or "ERROR: S:L: " (also "WARNING: ").
// The file is read from the line, which the markers number per source (some
// compilers report source 0 for every message of a program's body, but
// keep the line).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace D3DX {

// `messages` with each line whose place lies in a named source rewritten as
// "name(line): message" (a "ERROR: " or "WARNING: " before the place goes
// after it); every other line as it stands.
std::string NameSources(std::string_view messages, const std::vector<std::string>& sources);

}  // namespace D3DX
