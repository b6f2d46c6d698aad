/*
 * Measures a shader's token stream by stepping from its version to its end token, skipping comment
 * payloads whole so that text is not mistaken for the end, and copies kept streams out to callers.
 */
#include "platform/d3d9/shader_tokens.h"

#include <cstring>

#include "platform/d3d9/enumerations.h"

namespace D3D9 {

size_t ShaderFunctionTokens(const uint32_t* function, bool vertexShader, size_t limit) {
  if (!function || limit == 0) return 0;
  const uint32_t kind = function[0] & 0xFFFF0000u;
  if (kind != (vertexShader ? 0xFFFE0000u : 0xFFFF0000u)) return 0;
  size_t i = 1;
  while (i < limit) {
    const uint32_t token = function[i];
    if (token == SHADER_END_TOKEN) return i + 1;
    if ((token & 0xFFFF) == SHADER_COMMENT_OPCODE) {
      // A comment holds its length in tokens; its payload is skipped whole.
      i += 1 + (token >> 16);
    } else {
      ++i;
    }
  }
  return 0;
}

eResult CopyShaderFunction(const std::vector<uint32_t>& function, void* data, uint32_t& size) {
  const uint32_t bytes = static_cast<uint32_t>(function.size() * sizeof(uint32_t));
  if (!data) {
    size = bytes;
    return OK;
  }
  // `size` is left as it was on this failure; a call with null `data` reports the bytes needed.
  if (size < bytes) return ERR_MOREDATA;
  std::memcpy(data, function.data(), bytes);
  size = bytes;
  return OK;
}

}  // namespace D3D9
