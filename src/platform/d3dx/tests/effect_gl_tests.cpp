// Effects on the OpenGL back end, on SDL's offscreen driver (skipped where
// no OpenGL context can be made): the compiler's own messages come back in
// the effect's errors, placed in the effect or include the fault is in.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/d3dx/effect.h"
#include "platform/d3dx/tests/memory_include.h"
#include "testsupport/d3d9/gl_device_test.h"

namespace D3DXTest::EffectGlTests {
namespace {

using namespace D3DX;

class eEffectGlTest : public D3D9Tests::GlDeviceTest {
 protected:
  // The errors of the pixel entry PS compiled alone, with a macro before
  // the text as the shader cache passes them.
  std::string Errors(const std::string& text) {
    const eMacro defines[] = {{"TINT", "0.5"}, {nullptr, nullptr}};
    tRef<eEffect> effect;
    tRef<eBuffer> errors;
    EXPECT_NE(CreateEffect(device_.Get(), text.data(), static_cast<uint32_t>(text.size()), defines, &include_,
                           eEffectRequest{eShaderStage::Pixel, "PS"}, effect, &errors),
              D3D9::OK)
        << text;
    return errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
  }

  eMemoryInclude include_{
      std::map<std::string, std::string>{{"good.fxh", "// shared\nvec4 Tint() { return vec4(TINT); }\n"},
                                         {"undeclared.fxh", "// shared\n\nvec4 Broken() { return nope; }\n"},
                                         {"syntax.fxh", "// shared\nvec4 Broken() { return vec4(1.0) }\n"}}};
};

TEST_F(eEffectGlTest, CompileErrorsNameTheFileAndLineTheyComeFrom) {
  struct eCase {
    std::string text;
    std::string place;  // where the compiler's message must be placed
  };
  const std::vector<eCase> cases = {
      // A fault in an include, found by the compiler's checks and by its
      // parser, and one in the effect after an include.
      {"#pragma pixel PS\n#include \"undeclared.fxh\"\nvoid PS() { oColor = Broken(); }\n", "undeclared.fxh(3): "},
      {"#pragma pixel PS\n#include \"syntax.fxh\"\nvoid PS() { oColor = Broken(); }\n", "syntax.fxh(2): "},
      {"#pragma pixel PS\n#include \"good.fxh\"\n\nvoid PS() { oColor = nope; }\n", "effect(4): "},
      // An entry declared and never defined: its declaration.
      {"\n#pragma pixel PS\n#include \"good.fxh\"\n", "effect(2): "},
  };
  for (const eCase& c : cases) {
    const std::string errors = Errors(c.text);
    EXPECT_EQ(errors.rfind("effect(", 0), 0u) << errors;  // the refusal comes first
    EXPECT_NE(errors.find("\n" + c.place), std::string::npos) << c.text << "\n" << errors;
  }
  EXPECT_EQ(include_.open, 0);
}

}  // namespace
}  // namespace D3DXTest::EffectGlTests
