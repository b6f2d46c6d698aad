// Shader assembly and disassembly. A shader's assembly text is a version
// line ("vs_2_0", "ps_1_4": vs_1_1, vs_2_0, vs_3_0, ps_1_1 to ps_1_4,
// ps_2_0, ps_3_0) and then the stage body, which is preprocessed
// (preprocessor.h) without start markers (a disassembled effect's text
// brings its own); the function is MakeShaderFunction(version, output).
// Disassembly gives the version line and the function's text, so a
// disassembled function assembles to the same tokens: the render area's
// shader cache stores disassemblies and assembles them when it loads.
#pragma once

#include <cstdint>

#include "platform/d3d9/interfaces.h"
#include "platform/d3dx/buffer.h"
#include "platform/d3dx/constants.h"
#include "platform/d3dx/include.h"
#include "platform/d3dx/preprocessor.h"

namespace D3DX {

// The function's tokens (little-endian words) in `shader`. Blank lines and
// lines starting with "//" may come before the version line. A text without
// a known version line or one that does not preprocess fails with
// ERR_INVALIDCALL; the error text goes to errorMessages (zero-terminated,
// null on success) and LastError(). flags are not used.
[[nodiscard]] eResult AssembleShader(const char* srcData, uint32_t srcDataLen, const eMacro* defines, eInclude* include,
                                     uint32_t flags, tRef<eBuffer>& shader, tRef<eBuffer>* errorMessages);

// Zero-terminated text: each line of `comments` (null: none) as a "// "
// line, the version line, then the function's text. A function without
// text blocks fails with ERR_INVALIDCALL. Colour codes are not written.
[[nodiscard]] eResult DisassembleShader(const uint32_t* shader, bool enableColorCode, const char* comments,
                                        tRef<eBuffer>& disassembly);

}  // namespace D3DX
