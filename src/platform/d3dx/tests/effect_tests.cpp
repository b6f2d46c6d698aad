/*
 * Compiles small effects held in strings through CreateEffect on a recording device and checks the
 * shaders, handles and messages that come back. The tests reach the compiler through Create, or
 * through a lambda that asks for a single entry, and both serve includes from memory and turn the
 * error buffer into a string. Function and Text then read a created shader back, as words and as
 * its source, so that whole shader texts can be compared. Line numbers inside the effect strings
 * are part of what is expected, in the #line markers as well as in the messages.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/recording_direct3d.h"
#include "platform/d3d9/shader_text.h"
#include "platform/d3dx/effect.h"
#include "platform/d3dx/tests/d3dx_fixture.h"
#include "platform/d3dx/tests/memory_include.h"

namespace D3DXTest::EffectTests {
namespace {

using namespace D3DX;

const std::string kEffect = R"(#pragma vertex simple_vs
#pragma pixel simple_ps
#include "common.fxh"
#ifdef VERTEX_SHADER
void simple_vs() { gl_Position = aPosition; }
#endif
#ifdef PIXEL_SHADER
void simple_ps() { oColor = vec4(TINT); }
#endif
)";

class eEffectTest : public eD3DXTest {
 protected:
  // The text goes in by pointer and size, so a null character inside it reaches CreateEffect. The
  // errors string is overwritten on each call and is empty when no buffer came back, so one left
  // from an earlier call cannot be mistaken for a new message.
  eResult Create(const std::string& text, const eMacro* defines, tRef<eEffect>& effect, std::string* errors = nullptr) {
    tRef<eBuffer> buffer;
    const eResult result = CreateEffect(device_.Get(), text.data(), static_cast<uint32_t>(text.size()), defines,
                                        &include_, 0, nullptr, effect, &buffer);
    if (errors) *errors = buffer ? static_cast<const char*>(buffer->GetBufferPointer()) : "";
    return result;
  }

  // Asks twice, as the size must be known before the words can be fetched: a null pointer yields
  // the size, then the same size goes in with the storage. It is a template because vertex and
  // pixel shaders are unrelated types here.
  template <class tShader>
  static std::vector<uint32_t> Function(tShader* shader) {
    uint32_t size = 0;
    EXPECT_EQ(shader->GetFunction(nullptr, size), OK);
    // The size is in bytes and a function is made of 32-bit words, hence the division by 4.
    std::vector<uint32_t> function(size / 4);
    EXPECT_EQ(shader->GetFunction(function.data(), size), OK);
    return function;
  }

  template <class tShader>
  static std::string Text(tShader* shader) {
    const std::vector<uint32_t> function = Function(shader);
    return ShaderFunctionText(function.data(), function.size()).value_or("<none>");
  }

  // Only common.fxh exists. Any other name makes Open return E_FAIL, since raises stays false, and
  // the "cannot open" case below depends on that.
  eMemoryInclude include_{{{"common.fxh", "#define TINT 0.5\n"}}};
};

TEST_F(eEffectTest, EachEntryIsTheStageTextWithItsMainAndItsShaderIsCreatedThroughTheDevice) {
  // The pair of nulls ends the list. Y has an empty value and must come out as "#define Y" with
  // nothing after the name.
  const eMacro defines[] = {{"X", "1"}, {"Y", ""}, {nullptr, nullptr}};
  tRef<eEffect> effect;
  std::string errors;
  // What follows the null character must not reach the shaders, as the exact texts below show. The
  // null is added as a string of its own because a literal such as "\0garbage" would append
  // nothing.
  ASSERT_EQ(Create(kEffect + std::string(1, '\0') + "garbage", defines, effect, &errors), OK) << errors;
  EXPECT_EQ(errors, "");

  const eHandle vs = effect->GetParameterByName(nullptr, "simple_vs");
  const eHandle ps = effect->GetParameterByName(nullptr, "simple_ps");
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(effect->GetParameterByName(nullptr, "missing"), nullptr);
  // With an entry as the parent the search does not fall back to the top level, so the other entry
  // is not found.
  EXPECT_EQ(effect->GetParameterByName(vs, "simple_ps"), nullptr);

  tRef<eVertexShader9> vertex;
  tRef<ePixelShader9> pixel;
  ASSERT_EQ(effect->GetVertexShader(vs, vertex), OK);
  // The entry's name is passed here in place of a handle, and must work the same.
  ASSERT_EQ(effect->GetPixelShader("simple_ps", pixel), OK);
  // Markers say where each line comes from (the macros, the effect, its
  // include), and the call of the entry is its declaration's line.
  EXPECT_EQ(Text(vertex.Get()),
            "#line 1000001 1\n#define X 1\n#define Y\n#define VERTEX_SHADER 1\n"
            "#line 2000001 2\n\n\n#line 3000001 3\n#define TINT 0.5\n#line 2000004 2\n\n"
            "void simple_vs() { gl_Position = aPosition; }\n\n\n\n\n"
            "#line 2000001 2\nvoid main() { simple_vs(); }\n#line 1 0\n");
  EXPECT_EQ(Text(pixel.Get()),
            "#line 1000001 1\n#define X 1\n#define Y\n#define PIXEL_SHADER 1\n"
            "#line 2000001 2\n\n\n#line 3000001 3\n#define TINT 0.5\n#line 2000004 2\n\n\n\n\n"
            "void simple_ps() { oColor = vec4(TINT); }\n\n"
            "#line 2000002 2\nvoid main() { simple_ps(); }\n#line 1 0\n");
  // The first word of a function is its version token, which differs between the stages.
  EXPECT_EQ(Function(vertex.Get())[0], VS_VERSION(2, 0));
  EXPECT_EQ(Function(pixel.Get())[0], PS_VERSION(2, 0));

  // An entry has no shader of the other stage.
  tRef<ePixelShader9> none;
  EXPECT_EQ(effect->GetPixelShader(vs, none), ERR_INVALIDCALL);
  EXPECT_EQ(effect->GetVertexShader(nullptr, vertex), ERR_INVALIDCALL);
}

TEST_F(eEffectTest, IsCountedAndKeepsItsShadersAlive) {
  tRef<eEffect> effect;
  ASSERT_EQ(Create(kEffect, nullptr, effect), OK);
  tRef<eVertexShader9> vertex;
  ASSERT_EQ(effect->GetVertexShader(effect->GetParameterByName(nullptr, "simple_vs"), vertex), OK);
  // A count of 2 after one AddRef means that the test held the only reference. Release brings it
  // back to 1, so the Reset below really destroys the effect.
  EXPECT_EQ(effect->AddRef(), 2u);
  EXPECT_EQ(effect->Release(), 1u);
  effect.Reset();
  // The shader outlives the effect through its own reference.
  uint32_t size = 0;
  EXPECT_EQ(vertex->GetFunction(nullptr, size), OK);
  EXPECT_GT(size, 0u);
}

TEST_F(eEffectTest, FailuresSayWhatAndWhere) {
  // Messages are compared whole and lines count from 1. The last text declares no entry at all,
  // yet its #error is reported, so the pixel stage is read even when it has nothing to compile.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"#pragma vertex a\n#pragma vertex a\nvoid a() {}\n", "effect(2): entry 'a' is declared twice"},
      {"#pragma pixel main\n", "effect(1): an entry cannot be called main"},
      {"\n#include \"absent.fxh\"\n", "effect(2): cannot open 'absent.fxh'"},
      {"#ifdef PIXEL_SHADER\n#error pixel only\n#endif\n", "effect(2): #error pixel only"},
  };
  for (const auto& [text, message] : cases) {
    tRef<eEffect> effect;
    std::string errors;
    EXPECT_EQ(Create(text, nullptr, effect, &errors), ERR_INVALIDDATA) << text;
    EXPECT_EQ(errors, message);
    EXPECT_EQ(LastError(), message);
    EXPECT_FALSE(effect);
  }

  // A device that refuses the pixel shader fails the effect, naming the entry.
  auto* recording = static_cast<eRecordingDirect3D*>(direct3d_.Get());
  recording->Log().FailAfter("CreatePixelShader", 0, ERR_OUTOFVIDEOMEMORY, 1);
  tRef<eEffect> effect;
  std::string errors;
  EXPECT_EQ(Create(kEffect, nullptr, effect, &errors), ERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(errors, "effect(2): the device refused the pixel shader of entry 'simple_ps'");
  EXPECT_FALSE(effect);

  EXPECT_EQ(CreateEffect(nullptr, "", 0, nullptr, nullptr, 0, nullptr, effect, nullptr), ERR_INVALIDCALL);
}

TEST_F(eEffectTest, ARequestCompilesOnlyTheEntryOfTheStageItAsksFor) {
  // FOG is meant for the vertex stage: the pixel stage refuses it, and reads
  // an include the vertex stage never needs.
  const std::string text = R"(#pragma vertex a
#pragma vertex b
#pragma pixel p
#ifdef PIXEL_SHADER
#include "common.fxh"
#ifdef FOG
#error no fog in pixel shaders
#endif
void p() {}
#else
void a() {}
void b() {}
#endif
)";
  // FOG is defined for every request in this test, so each pixel request must fail and the vertex
  // requests must not notice.
  const eMacro fog[] = {{"FOG", "1"}, {nullptr, nullptr}};
  auto& log = static_cast<eRecordingDirect3D*>(direct3d_.Get())->Log();
  const auto request = [&](eShaderStage stage, const char* entry, tRef<eEffect>& effect, std::string& errors) {
    tRef<eBuffer> buffer;
    const eResult result = CreateEffect(device_.Get(), text.data(), static_cast<uint32_t>(text.size()), fog, &include_,
                                        eEffectRequest{stage, entry}, effect, &buffer);
    errors = buffer ? static_cast<const char*>(buffer->GetBufferPointer()) : "";
    return result;
  };

  tRef<eEffect> effect;
  std::string errors;
  // Drops the calls recorded so far, so the list below holds those of this request alone: one
  // vertex shader, though the text declares both a and b.
  log.Clear();
  ASSERT_EQ(request(eShaderStage::Vertex, "b", effect, errors), OK) << errors;
  EXPECT_EQ(log.Methods({"CreateVertexShader", "CreatePixelShader"}), std::vector<std::string>{"CreateVertexShader"});
  EXPECT_TRUE(include_.opened.empty());
  tRef<eVertexShader9> vertex;
  ASSERT_EQ(effect->GetVertexShader("b", vertex), OK);
  EXPECT_NE(Text(vertex.Get()).find("void main() { b(); }"), std::string::npos);
  EXPECT_EQ(effect->GetParameterByName(nullptr, "a"), nullptr);
  EXPECT_EQ(effect->GetParameterByName(nullptr, "p"), nullptr);

  // An entry the stage does not declare: an effect without it.
  ASSERT_EQ(request(eShaderStage::Vertex, "p", effect, errors), OK) << errors;
  EXPECT_EQ(effect->GetParameterByName(nullptr, "p"), nullptr);

  // What is asked for still fails with its message.
  EXPECT_EQ(request(eShaderStage::Pixel, "p", effect, errors), ERR_INVALIDDATA);
  EXPECT_EQ(errors, "effect(7): #error no fog in pixel shaders");
  log.FailNext("CreateVertexShader", ERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(request(eShaderStage::Vertex, "a", effect, errors), ERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(errors, "effect(1): the device refused the vertex shader of entry 'a'");
  // The same variable received an effect from the earlier vertex request for "p", so a failed
  // request must also empty what it is given.
  EXPECT_FALSE(effect);
  EXPECT_EQ(request(eShaderStage::Vertex, nullptr, effect, errors), ERR_INVALIDCALL);
}

TEST_F(eEffectTest, EntriesCanDependOnMacros) {
  const std::string text =
      "#if LEVEL >= 2\n#pragma vertex high\n#endif\n#pragma vertex low\nvoid high() {}\nvoid low() {}\n";
  for (const auto& [level, expectHigh] : std::vector<std::pair<const char*, bool>>{{"1", false}, {"2", true}}) {
    const eMacro defines[] = {{"LEVEL", level}, {nullptr, nullptr}};
    tRef<eEffect> effect;
    ASSERT_EQ(Create(text, defines, effect), OK);
    EXPECT_EQ(effect->GetParameterByName(nullptr, "high") != nullptr, expectHigh) << level;
    EXPECT_NE(effect->GetParameterByName(nullptr, "low"), nullptr);
  }
}

}  // namespace
}  // namespace D3DXTest::EffectTests
