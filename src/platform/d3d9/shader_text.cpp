/*
 * Packs a shader's source text into comment blocks of a token stream and reads it back.
 * MakeShaderFunction splits long text over several tagged blocks; ShaderFunctionText walks the
 * stream and joins their payloads up to the first zero byte. Separately, a thread-local string
 * carries a compiler's messages from the back end to whoever takes them.
 */
#include "platform/d3d9/shader_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/d3d9/enumerations.h"

namespace D3D9 {

namespace {

// A comment's length field has 15 bits; one token of each block is the tag.
constexpr size_t kMaxBlockTokens = 0x7FFF;
// 32766 tokens of 4 bytes give 131064 bytes of text in a block.
constexpr size_t kMaxPayloadBytes = (kMaxBlockTokens - 1) * 4;

// Per thread, since shaders are made on whichever thread holds the device.
thread_local std::string shaderTextMessages;

}  // namespace

std::vector<uint32_t> MakeShaderFunction(uint32_t version, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  // The zero byte that ends the text goes into the last block.
  std::string bytes(text);
  bytes.push_back('\0');
  std::vector<uint32_t> function{version};
  for (size_t at = 0; at < bytes.size(); at += kMaxPayloadBytes) {
    const size_t piece = std::min(kMaxPayloadBytes, bytes.size() - at);
    // Rounds up to whole tokens: 5 bytes take 2 tokens, and the resize below leaves the 3 spare
    // bytes zero.
    const size_t payloadTokens = (piece + 3) / 4;
    function.push_back(ShaderComment(static_cast<uint32_t>(1 + payloadTokens)));
    function.push_back(SHADER_TEXT_TAG);
    const size_t first = function.size();
    function.resize(first + payloadTokens, 0);
    std::memcpy(function.data() + first, bytes.data() + at, piece);
  }
  function.push_back(SHADER_END_TOKEN);
  return function;
}

std::optional<std::string> ShaderFunctionText(const uint32_t* function, size_t tokens) {
  if (!function || tokens < 2) return std::nullopt;
  std::string text;
  bool found = false;
  bool ended = false;
  for (size_t i = 1; i < tokens && function[i] != SHADER_END_TOKEN;) {
    const uint32_t token = function[i];
    if ((token & 0xFFFF) != SHADER_COMMENT_OPCODE) {
      ++i;
      continue;
    }
    const size_t length = token >> 16;
    if (i + 1 + length > tokens) return std::nullopt;
    if (length >= 1 && function[i + 1] == SHADER_TEXT_TAG && !ended) {
      const char* payload = reinterpret_cast<const char*>(function + i + 2);
      const size_t bytes = (length - 1) * 4;
      // A payload without a zero byte continues in the next tagged block; once one is found, later
      // tagged blocks are skipped.
      const size_t used = strnlen(payload, bytes);
      text.append(payload, used);
      ended = used < bytes;
      found = true;
    }
    i += 1 + length;
  }
  if (!found) return std::nullopt;
  return text;
}

void NoteShaderTextMessages(std::string messages) { shaderTextMessages = std::move(messages); }

std::string TakeShaderTextMessages() { return std::exchange(shaderTextMessages, std::string()); }

}  // namespace D3D9
