/*
 * Turns program text into a shader function's tokens and back again. Assembling skips leading
 * blank and comment lines, matches the version line against a table, preprocesses the rest and
 * wraps the result in a function of that version. Disassembling reads the version token, extracts
 * the text held in the function and puts comment lines and a version line before it, the layout
 * that assembling accepts. Both report failure through the last error, and assembling can also
 * hand the message back in a buffer.
 */
#include "platform/d3dx/shader_assembly.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3d9/enumerations.h"
#include "platform/d3d9/shader_text.h"
#include "platform/d3d9/shader_tokens.h"
#include "platform/d3dx/last_error.h"

namespace D3DX {
namespace {

struct eVersionName {
  std::string_view name;
  uint32_t version;
};

constexpr eVersionName kVersions[] = {
    {"vs_1_1", D3D9::VS_VERSION(1, 1)}, {"vs_2_0", D3D9::VS_VERSION(2, 0)}, {"vs_3_0", D3D9::VS_VERSION(3, 0)},
    {"ps_1_1", D3D9::PS_VERSION(1, 1)}, {"ps_1_2", D3D9::PS_VERSION(1, 2)}, {"ps_1_3", D3D9::PS_VERSION(1, 3)},
    {"ps_1_4", D3D9::PS_VERSION(1, 4)}, {"ps_2_0", D3D9::PS_VERSION(2, 0)}, {"ps_3_0", D3D9::PS_VERSION(3, 0)},
};

// The buffer's size counts the added zero byte. Passing that full size back to AssembleShader is
// fine, since it cuts the text at the first zero.
tRef<eBuffer> TextBuffer(std::string_view text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return tRef<eBuffer>(new eBuffer(std::move(bytes)));
}

// The buffer takes its copy before the text is moved into Fail, so the two steps can't be swapped.
eResult Failure(std::string text, tRef<eBuffer>* errors) {
  if (errors) *errors = TextBuffer(text);
  return Fail(D3D9::ERR_INVALIDCALL, std::move(text));
}

// Dropping '\r' lets text with CRLF line ends match: "vs_2_0\r" becomes "vs_2_0".
std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

eResult AssembleShader(const char* srcData, uint32_t srcDataLen, const eMacro* defines, eInclude* include,
                       uint32_t /*flags*/, tRef<eBuffer>& shader, tRef<eBuffer>* errorMessages) {
  // Outputs are cleared first, so a failed call never leaves an earlier result in them.
  shader.Reset();
  if (errorMessages) errorMessages->Reset();
  if (!srcData && srcDataLen != 0) return Failure("shader: no text", errorMessages);
  std::string_view text(srcData, srcData ? srcDataLen : 0);
  text = text.substr(0, text.find('\0'));

  // Past the blank and comment lines that may come first.
  uint32_t line = 1;
  std::string_view first;
  while (true) {
    const size_t end = text.find('\n');
    first = TrimBlanks(text.substr(0, end));
    const bool skip = first.empty() || first.substr(0, 2) == "//";
    // A last line without a line break also ends the loop; if it is blank or a comment, no version
    // matches below and the error names that line.
    if (!skip || end == std::string_view::npos) {
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      break;
    }
    text.remove_prefix(end + 1);
    ++line;
  }
  std::optional<uint32_t> version;
  for (const eVersionName& known : kVersions) {
    // The match is exact and case-sensitive, so anything but blanks beside the version makes it
    // fail.
    if (first == known.name) version = known.version;
  }
  if (!version) {
    return Failure("shader(" + std::to_string(line) + "): the text must start with a version line such as vs_2_0",
                   errorMessages);
  }

  ePreprocessed output = Preprocess(text, "shader", MacroList(defines), include, line + 1, eStartMarkers::Omit);
  if (!output.ok) return Failure(output.error, errorMessages);
  const std::vector<uint32_t> function = D3D9::MakeShaderFunction(*version, output.text);
  std::vector<uint8_t> bytes(function.size() * sizeof(uint32_t));
  std::memcpy(bytes.data(), function.data(), bytes.size());
  shader = tRef<eBuffer>(new eBuffer(std::move(bytes)));
  return D3D9::OK;
}

eResult DisassembleShader(const uint32_t* shader, bool /*enableColorCode*/, const char* comments,
                          tRef<eBuffer>& disassembly) {
  disassembly.Reset();
  if (!shader) return Fail(D3D9::ERR_INVALIDCALL, "disassembly: no function");
  const uint32_t kind = shader[0] >> 16;
  if (kind != 0xFFFE && kind != 0xFFFF) return Fail(D3D9::ERR_INVALIDCALL, "disassembly: no version token");
  const bool vertex = kind == 0xFFFE;
  const size_t tokens = D3D9::ShaderFunctionTokens(shader, vertex);
  const std::optional<std::string> body = tokens ? D3D9::ShaderFunctionText(shader, tokens) : std::nullopt;
  if (!body) return Fail(D3D9::ERR_INVALIDCALL, "disassembly: the function holds no program text");

  std::string text;
  // Each line of the comments gets its own "// ", or its later lines would be taken for the
  // version line when assembled.
  for (std::string_view rest = comments ? comments : ""; !rest.empty();) {
    const size_t end = rest.find('\n');
    text += "// ";
    text += rest.substr(0, end);
    text += "\n";
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  text += vertex ? "vs_" : "ps_";
  // 0xFFFE0200 gives major 2 and minor 0, hence "vs_2_0".
  text += std::to_string((shader[0] >> 8) & 0xFF) + "_" + std::to_string(shader[0] & 0xFF) + "\n";
  text += *body;
  disassembly = TextBuffer(text);
  return D3D9::OK;
}

}  // namespace D3DX
