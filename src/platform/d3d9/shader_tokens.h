// The token streams that shaders are created from: a version token, the body
// and the end token, with comment blocks that carry their own length. A back
// end copies the stream it is given and hands it back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d9/enumerations.h"

namespace D3D9 {

// The number of tokens of a function up to and including its end token, or 0
// when the first token is not a version of the kind asked for (vertex or
// pixel) or no end token comes within `limit` tokens.
size_t ShaderFunctionTokens(const uint32_t* function, bool vertexShader, size_t limit = 1u << 20);

// GetFunction of a shader that keeps `function`: the size in bytes when data
// is null, else the copy (ERR_MOREDATA when `size` is too small).
eResult CopyShaderFunction(const std::vector<uint32_t>& function, void* data, uint32_t& size);

}  // namespace D3D9
