/*
 * Packs text into a shader function as tokens, walks the result and reads the text back, then
 * tries inputs from which no text can be recovered.
 */
#include <gtest/gtest.h>

#include "platform/d3d9/enumerations.h"
#include "platform/d3d9/shader_text.h"
#include "platform/d3d9/shader_tokens.h"

namespace D3D9 {
namespace {

TEST(ShaderText, RoundTripsThroughAFunctionTheTokenWalkerAccepts) {
  // The short lengths sit on both sides of a four-byte word; 200000 bytes are 50000 words, more
  // than the 32767 one comment token can count.
  for (const size_t length : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{200000}}) {
    std::string text(length, 'x');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::vector<uint32_t> function = MakeShaderFunction(PS_VERSION(2, 0), text);
    EXPECT_EQ(function.front(), PS_VERSION(2, 0));
    EXPECT_EQ(ShaderFunctionTokens(function.data(), false), function.size()) << length;
    // A pixel shader version is refused under the other flag value, and 0 tokens reports that.
    EXPECT_EQ(ShaderFunctionTokens(function.data(), true), 0u);
    const std::optional<std::string> back = ShaderFunctionText(function.data(), function.size());
    ASSERT_TRUE(back) << length;
    EXPECT_EQ(*back, text);
  }
}

TEST(ShaderText, StopsAtAZeroByteAndRefusesWhatHoldsNoWholeText) {
  // The explicit length of 5 keeps the bytes after the zero, which a plain literal would lose.
  const std::vector<uint32_t> function = MakeShaderFunction(VS_VERSION(2, 0), std::string_view("ab\0cd", 5));
  EXPECT_EQ(ShaderFunctionText(function.data(), function.size()), "ab");
  // A block that runs past the end, and a function without text.
  EXPECT_FALSE(ShaderFunctionText(function.data(), 2));
  const uint32_t plain[] = {VS_VERSION(1, 1), 0x00000001u, SHADER_END_TOKEN};
  EXPECT_FALSE(ShaderFunctionText(plain, 3));
  EXPECT_FALSE(ShaderFunctionText(nullptr, 0));
}

}  // namespace
}  // namespace D3D9
