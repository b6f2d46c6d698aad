/*
 * Checks that shader text and shader functions, held as vectors of 32-bit words, convert into each
 * other without loss. Helpers wrap the assembler and disassembler and copy their result buffers
 * into standard containers, so the tests compare plain values. Round trips start both from
 * functions made directly and from source text that needs preprocessing. The last test covers
 * refusals, where the message must reach both the caller and the last-error text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d9/enumerations.h"
#include "platform/d3d9/shader_text.h"
#include "platform/d3dx/last_error.h"
#include "platform/d3dx/shader_assembly.h"
#include "platform/d3dx/tests/memory_include.h"

namespace D3DX {
namespace {

// Copies the buffer by whole words; a size that is not a multiple of 4 would lose its last bytes.
std::vector<uint32_t> Words(eBuffer* buffer) {
  std::vector<uint32_t> words(buffer->GetBufferSize() / 4);
  std::memcpy(words.data(), buffer->GetBufferPointer(), words.size() * 4);
  return words;
}

// Text buffers end in a NUL that counts in their size. It is checked and then left out of the
// string, so the buffer must hold at least one byte.
std::string Text(eBuffer* buffer) {
  const auto* bytes = static_cast<const char*>(buffer->GetBufferPointer());
  EXPECT_EQ(bytes[buffer->GetBufferSize() - 1], '\0');
  return std::string(bytes, buffer->GetBufferSize() - 1);
}

// Replaces the function on every call, with an empty vector if no shader came back, so a failed
// call cannot leave words of an earlier one behind. The errors are likewise reset to empty when
// there are no messages.
eResult Assemble(const std::string& text, std::vector<uint32_t>& function, std::string* errors = nullptr,
                 const eMacro* defines = nullptr, eInclude* include = nullptr) {
  tRef<eBuffer> shader;
  tRef<eBuffer> messages;
  const eResult result =
      AssembleShader(text.data(), static_cast<uint32_t>(text.size()), defines, include, 0, shader, &messages);
  function = shader ? Words(shader.Get()) : std::vector<uint32_t>();
  if (errors) *errors = messages ? Text(messages.Get()) : "";
  return result;
}

// A failed call is recorded but does not end the test; the caller then gets an empty string.
std::string Disassemble(const std::vector<uint32_t>& function, const char* comments = nullptr) {
  tRef<eBuffer> text;
  EXPECT_EQ(DisassembleShader(function.data(), false, comments, text), D3D9::OK);
  return text ? Text(text.Get()) : "";
}

TEST(ShaderAssembly, DisassemblyAssemblesToTheSameFunctionForEveryVersion) {
  const std::vector<std::pair<std::string, uint32_t>> versions = {
      {"vs_1_1", D3D9::VS_VERSION(1, 1)}, {"vs_2_0", D3D9::VS_VERSION(2, 0)}, {"vs_3_0", D3D9::VS_VERSION(3, 0)},
      {"ps_1_1", D3D9::PS_VERSION(1, 1)}, {"ps_1_4", D3D9::PS_VERSION(1, 4)}, {"ps_2_0", D3D9::PS_VERSION(2, 0)},
      {"ps_3_0", D3D9::PS_VERSION(3, 0)},
  };
  // Assembly preprocesses the text again, so equality holds only for bodies which that step leaves
  // alone: no comments, no conditionals, no CR LF. They cover an empty body, one without a final
  // newline, and one of 200001 bytes, more than a 16-bit length can count.
  const std::vector<std::string> bodies = {
      "",
      "void main() {}\n",
      "#define A 1\n\nvoid main() { x = A; }",
      std::string(200000, 'x') + "\n",
      "#extension GL_ARB_foo : enable\nvoid main() {}\n",
  };
  for (const auto& [name, version] : versions) {
    for (const std::string& body : bodies) {
      // A function made from text, as the effect compiler makes them.
      const std::vector<uint32_t> made = D3D9::MakeShaderFunction(version, body);
      const std::string text = Disassemble(made);
      EXPECT_EQ(text, name + "\n" + body);
      std::vector<uint32_t> back;
      ASSERT_EQ(Assemble(text, back), D3D9::OK) << name;
      // Only the first 40 characters are printed, to keep a failure of the long body readable.
      EXPECT_EQ(back, made) << name << " " << body.substr(0, 40);
      EXPECT_EQ(back[0], version);
    }
  }
}

TEST(ShaderAssembly, AssemblyPreprocessesAndIsStableThroughDisassembly) {
  D3DXTest::eMemoryInclude include(
      std::map<std::string, std::string>{{"lib.fxh", "float lib() { return 1.0; } // one\n"}});
  const eMacro defines[] = {{"FAST", "1"}, {nullptr, nullptr}};
  const std::string source =
      "// cached shader\n\nps_2_0\n#include \"lib.fxh\"\n#if FAST\nvoid main() { /* fast */ }\n#else\nslow\n#endif\n";
  std::vector<uint32_t> function;
  std::string errors;
  ASSERT_EQ(Assemble(source, function, &errors, defines, &include), D3D9::OK) << errors;
  EXPECT_EQ(function[0], D3D9::PS_VERSION(2, 0));
  // The body's own lines carry no marker: a disassembly brings its own.
  EXPECT_EQ(D3D9::ShaderFunctionText(function.data(), function.size()),
            "#define FAST 1\n#line 1000001 1\nfloat lib() { return 1.0; }  \n#line 2000005 2\n\nvoid main() {   "
            "}\n\n\n\n");

  // Comments lead the disassembly and are skipped again by assembly.
  const std::string text = Disassemble(function, "from the cache\nsecond line");
  EXPECT_EQ(text.substr(0, 45), "// from the cache\n// second line\nps_2_0\n#defi");
  std::vector<uint32_t> again;
  ASSERT_EQ(Assemble(text, again), D3D9::OK);
  EXPECT_EQ(again, function);
}

TEST(ShaderAssembly, RefusesTextWithoutAVersionLineAndFunctionsWithoutText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "shader(1): the text must start with a version line such as vs_2_0"},
      {"void main() {}\n", "shader(1): the text must start with a version line such as vs_2_0"},
      {"\n// note\nvs_9_9\n", "shader(3): the text must start with a version line such as vs_2_0"},
      {"vs_2_0 x\n", "shader(1): the text must start with a version line such as vs_2_0"},
      {"vs_2_0\r\n\n#if\n#endif\n", "shader(3): #if needs an expression"},
  };
  for (const auto& [text, message] : cases) {
    std::vector<uint32_t> function;
    std::string errors;
    EXPECT_EQ(Assemble(text, function, &errors), D3D9::ERR_INVALIDCALL) << text;
    EXPECT_EQ(errors, message);
    EXPECT_EQ(LastError(), message);
    EXPECT_TRUE(function.empty());
  }

  tRef<eBuffer> out;
  // A proper version token and end token with no text between them: being a well-formed function
  // is not enough to be disassembled.
  const uint32_t plain[] = {D3D9::VS_VERSION(1, 1), 0x00000001u, D3D9::SHADER_END_TOKEN};
  EXPECT_EQ(DisassembleShader(plain, false, nullptr, out), D3D9::ERR_INVALIDCALL);
  // The first word is not a shader version, so the function is refused whatever follows it.
  const uint32_t notShader[] = {0x12345678u, D3D9::SHADER_END_TOKEN};
  EXPECT_EQ(DisassembleShader(notShader, false, nullptr, out), D3D9::ERR_INVALIDCALL);
  EXPECT_EQ(DisassembleShader(nullptr, false, nullptr, out), D3D9::ERR_INVALIDCALL);
  // None of the three refusals may leave a buffer behind.
  EXPECT_FALSE(out);
}

}  // namespace
}  // namespace D3DX
