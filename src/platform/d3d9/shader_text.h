// Shader functions of this layer carry program text, not machine tokens: the
// version token, one or more comment blocks tagged "GLSL" whose payloads,
// joined, hold the stage's source text (ended by a zero byte, padded to whole
// tokens), and the end token. The effect compiler and the assembler make
// them; a drawing back end compiles the text; the recording back end keeps
// the tokens as they come. A function of this shape passes
// ShaderFunctionTokens like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace D3D9 {

// "GLSL" read as a little-endian token: the first token of each text block.
constexpr uint32_t SHADER_TEXT_TAG = 0x4C534C47u;

// The function of a shader of that version (VS_VERSION or PS_VERSION) whose
// text is `text` up to its first zero byte, if any.
std::vector<uint32_t> MakeShaderFunction(uint32_t version, std::string_view text);

// The text of a function of `tokens` tokens (ShaderFunctionTokens); nothing
// when it holds no text block or a block runs past the end.
std::optional<std::string> ShaderFunctionText(const uint32_t* function, size_t tokens);

// What a back end's compiler said about the last function of program text
// it refused on this thread, as the compiler wrote it: the back end notes
// it as it refuses, and the maker of the function (the effect compiler)
// takes it, which clears it, to tell the user where the text is wrong.
void NoteShaderTextMessages(std::string messages);
[[nodiscard]] std::string TakeShaderTextMessages();

}  // namespace D3D9
