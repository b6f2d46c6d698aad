/*
 * Checks how D3D9 fixed-function state becomes GLSL, at three depths. Plain tests cover vertex
 * formats and the keys made from device states, and need no GL. GlFixedFunctionProgram compiles
 * and links the shader bodies generated from such keys in a hidden context, and
 * GlFixedFunctionPixels, derived from it, draws into a small target and compares pixels with
 * colours worked out in the test. The usual path is Defaults, a small change, a key, the bodies of
 * that key, Link, then uniforms built from the same key and states. Uniforms are set after
 * UseProgram, since glUniform calls act on the current program.
 */
#include <GL/glcorearb.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/gl/gl_conventions.h"
#include "platform/d3d9/gl/gl_fixed_function.h"
#include "testsupport/scoped_environment.h"

namespace D3D9::Gl {
namespace {

// Render states are 32-bit integers, so a float state such as the fog start is stored as its bit
// pattern and not as a converted number.
uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

// The common starting point of the state tests. It returns a fresh value, so a case can change its
// own copy without touching another's.
eDeviceStates Defaults() {
  eDeviceStates states;
  ePresentParameters parameters;
  parameters.backBufferWidth = 64;
  parameters.backBufferHeight = 32;
  parameters.enableAutoDepthStencil = 1;
  SetDefaultStates(states, parameters);
  return states;
}

// Value initialisation leaves the other stages at the enum's zero value, the same as the
// eTextureKinds{} used below for "no texture bound"; stage 0 alone then has a 2D texture.
eTextureKinds FlatAt0() {
  eTextureKinds kinds{};
  kinds[0] = eTextureKind::Flat;
  return kinds;
}

// --- Vertex formats ------------------------------------------------------------------

TEST(GlFixedFunction, FvfCodesGiveTheirAttributesSizesAndStrides) {
  // One format code with the vertex size in bytes and the inputs expected from it.
  struct Case {
    uint32_t fvf;
    uint32_t size;
    eVertexInputs inputs;
  };
  // Starts from default inputs and lets the case fill in what it expects. The comparison covers
  // the whole struct, so an attribute reported by mistake fails as surely as a missing one.
  auto inputs = [](auto&& fill) {
    eVertexInputs in;
    fill(in);
    return in;
  };
  const Case cases[] = {
      {0x152, 36, inputs([](eVertexInputs& in) {  // position, normal, diffuse, one set of two
         // 12 bytes of position, 12 of normal, 4 of colour and 8 of coordinates make 36.
         in.normal = in.diffuse = true;
         in.texCoordSize[0] = 2;
       })},
      {FVF_XYZRHW | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX1, 32, inputs([](eVertexInputs& in) {
         // A pretransformed position has four floats: 16 + 4 + 4 + 8 = 32.
         in.pretransformed = in.diffuse = in.specular = true;
         in.texCoordSize[0] = 2;
       })},
      // Three betas, the last holding four index bytes.
      {FVF_XYZB3 | FVF_LASTBETA_UBYTE4 | FVF_NORMAL, 36, inputs([](eVertexInputs& in) {
         // The index bytes take the place of the last beta, so three betas leave two weights. The
         // size still counts all three: 12 + 12 + 12 = 36.
         in.blendWeights = 2;
         in.blendIndices = in.normal = true;
       })},
      {FVF_XYZB2 | FVF_LASTBETA_D3DCOLOR, 20, inputs([](eVertexInputs& in) {
         // Two betas less the index one leave a single weight, and 12 + 8 = 20 bytes. Indices
         // packed as a D3DCOLOR arrive normalised, which the flag records so that they can be told
         // from UBYTE4 ones.
         in.blendWeights = 1;
         in.blendIndices = in.blendIndicesNormalised = true;
       })},
      // Five plain betas: four reach the stage, the fifth still takes room.
      {FVF_XYZB5 | FVF_DIFFUSE, 36, inputs([](eVertexInputs& in) {
         // The size counts the dropped beta too: 12 + 20 + 4 = 36. Sizing by the four weights that
         // are used would put the diffuse colour 4 bytes too early.
         in.blendWeights = 4;
         in.diffuse = true;
       })},
      // Sets of three, four and one components, and a point size.
      {FVF_XYZ | FVF_PSIZE | (3u << FVF_TEXCOUNT_SHIFT) | (1u << 16) | (2u << 18) | (3u << 20), 48,
       inputs([](eVertexInputs& in) {
         // Each set has a two-bit code from bit 16 up, where 1 means three floats, 2 four and 3
         // one. That gives 12 + 4 + 12 + 16 + 4 = 48; the point size adds its 4 bytes but sets no
         // input.
         in.texCoordSize[0] = 3;
         in.texCoordSize[1] = 4;
         in.texCoordSize[2] = 1;
       })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VertexSizeOfFvf(c.fvf), c.size) << std::hex << c.fvf;
    EXPECT_EQ(VertexInputsOfFvf(c.fvf), c.inputs) << std::hex << c.fvf;
  }
  // The same code as the first case, now as explicit elements. The offsets are running sums of the
  // sizes before them (0, 12, 24, 28), and the list ends with the DECL_END terminator.
  const std::vector<eVertexElement> elements = DeclarationOfFvf(0x152);
  const std::vector<eVertexElement> expected = {{0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
                                                {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_NORMAL, 0},
                                                {0, 24, DECLTYPE_D3DCOLOR, 0, DECLUSAGE_COLOR, 0},
                                                {0, 28, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 0},
                                                DECL_END};
  EXPECT_EQ(elements, expected);
}

// The inputs are gathered over both streams: the blend indices sit in stream 1 and still count.
TEST(GlFixedFunction, DeclarationsWithPositionTAreScreenSpace) {
  const eVertexElement declaration[] = {{0, 0, DECLTYPE_FLOAT4, 0, DECLUSAGE_POSITIONT, 0},
                                        {0, 16, DECLTYPE_D3DCOLOR, 0, DECLUSAGE_COLOR, 0},
                                        {0, 20, DECLTYPE_FLOAT3, 0, DECLUSAGE_TEXCOORD, 2},
                                        {1, 0, DECLTYPE_UBYTE4, 0, DECLUSAGE_BLENDINDICES, 0},
                                        DECL_END};
  const eVertexInputs inputs = VertexInputsOfDeclaration(declaration);
  EXPECT_TRUE(inputs.pretransformed);
  EXPECT_TRUE(inputs.diffuse);
  EXPECT_FALSE(inputs.specular);
  // The usage index picks the set, not the order of appearance, so the sole coordinate element
  // lands in set 2 and set 0 stays empty.
  EXPECT_EQ(inputs.texCoordSize[2], 3);
  EXPECT_EQ(inputs.texCoordSize[0], 0);
  EXPECT_TRUE(inputs.blendIndices);
  // UBYTE4 indices arrive as whole numbers, unlike the D3DCOLOR ones in the format test above.
  EXPECT_FALSE(inputs.blendIndicesNormalised);
}

TEST(GlFixedFunction, VaryingsOfAUserVertexStageAreFoundByWholeName) {
  // The bit of coordinate set n is VARYING_TEXCOORD0 shifted left by n. vDiffuse is counted from
  // its declaration, although main never assigns it.
  EXPECT_EQ(
      VaryingsWrittenBy("VARYING vec4 vDiffuse;\nVARYING vec4 vTexCoord3;\nvoid main() { vTexCoord3 = aPosition; }"),
      VARYING_DIFFUSE | (VARYING_TEXCOORD0 << 3));
  // vDiffuseish has a known name as its beginning and myvSpecular has one as its end; neither may
  // match, which leaves the fog bit alone.
  EXPECT_EQ(VaryingsWrittenBy("VARYING vec4 vDiffuseish; VARYING float vFog; vec4 myvSpecular;"), VARYING_FOG);
}

// --- Keys ----------------------------------------------------------------------------

struct KeyCase {
  const char* what;
  std::function<void(eDeviceStates&)> change;
  // True when the change must give a key different from the base key. False demands an equal key
  // and an equal hash.
  bool splits;
};

// A key stands for one generated program. A state missing from the key would let two different
// programs share an entry, while a needless one would cause extra compiles, so both directions are
// checked.
TEST(GlFixedFunction, OnlyStatesThatChangeTheProgramSplitKeys) {
  const eVertexInputs inputs = VertexInputsOfFvf(0x152);
  const KeyCase cases[] = {
      // Values that reach the program as uniforms, or are not read.
      {"a matrix", [](eDeviceStates& s) { s.transforms[TS_VIEW].m[3][2] = 5.0f; }, false},
      {"the texture factor", [](eDeviceStates& s) { s.renderStates[RS_TEXTUREFACTOR] = 0x80402010u; }, false},
      {"the fog colour while fog is off", [](eDeviceStates& s) { s.renderStates[RS_FOGCOLOR] = 0xFF00FF00u; }, false},
      {"an argument modulate does not read", [](eDeviceStates& s) { s.stageStates[0][TSS_COLORARG0] = TA_TEMP; },
       false},
      {"a stage after the first disabled one", [](eDeviceStates& s) { s.stageStates[2][TSS_COLOROP] = TOP_ADD; },
       false},
      {"the texture index of a stage that samples nothing",
       [](eDeviceStates& s) { s.stageStates[3][TSS_TEXCOORDINDEX] = 1; }, false},
      {"the light colour", [](eDeviceStates& s) { s.lights[0].diffuse.g = 0.5f; }, false},
      {"the alpha reference", [](eDeviceStates& s) { s.renderStates[RS_ALPHAREF] = 127; }, false},
      {"the first clip plane", [](eDeviceStates& s) { s.renderStates[RS_CLIPPLANEENABLE] = 1; }, false},
      // States that change the text.
      {"the colour operation", [](eDeviceStates& s) { s.stageStates[0][TSS_COLOROP] = TOP_ADD; }, true},
      {"a complemented argument",
       [](eDeviceStates& s) { s.stageStates[0][TSS_COLORARG1] = TA_TEXTURE | TA_COMPLEMENT; }, true},
      {"a second stage", [](eDeviceStates& s) { s.stageStates[1][TSS_COLOROP] = TOP_SELECTARG2; }, true},
      {"a light", [](eDeviceStates& s) { s.lightsOn[2] = true; }, true},
      {"specular lighting", [](eDeviceStates& s) { s.renderStates[RS_SPECULARENABLE] = 1; }, true},
      {"vertex fog",
       [](eDeviceStates& s) {
         // The earlier fog case changes a colour with fog off and must not split; here fog is on,
         // and the mode selects a factor computed per vertex.
         s.renderStates[RS_FOGENABLE] = 1;
         s.renderStates[RS_FOGVERTEXMODE] = FOG_LINEAR;
       },
       true},
      {"table fog",
       [](eDeviceStates& s) {
         // Same enable, but the factor now comes from the table mode, which has its own key.
         s.renderStates[RS_FOGENABLE] = 1;
         s.renderStates[RS_FOGTABLEMODE] = FOG_EXP2;
       },
       true},
      {"the texture coordinate set", [](eDeviceStates& s) { s.stageStates[0][TSS_TEXCOORDINDEX] = 1; }, true},
      {"camera-space coordinates",
       [](eDeviceStates& s) { s.stageStates[0][TSS_TEXCOORDINDEX] = TSS_TCI_CAMERASPACEPOSITION; }, true},
      {"a texture transform", [](eDeviceStates& s) { s.stageStates[0][TSS_TEXTURETRANSFORMFLAGS] = TTFF_COUNT2; },
       true},
      {"a projected texture",
       [](eDeviceStates& s) { s.stageStates[0][TSS_TEXTURETRANSFORMFLAGS] = TTFF_COUNT3 | TTFF_PROJECTED; }, true},
      {"flat shading", [](eDeviceStates& s) { s.renderStates[RS_SHADEMODE] = SHADE_FLAT; }, true},
      {"vertex blending", [](eDeviceStates& s) { s.renderStates[RS_VERTEXBLEND] = VBF_1WEIGHTS; }, true},
      {"the result into the temporary register", [](eDeviceStates& s) { s.stageStates[0][TSS_RESULTARG] = TA_TEMP; },
       true},
  };
  const eDeviceStates base = Defaults();
  // The one key that the loop and the checks after it compare against.
  const eFixedFunctionKey baseKey = MakeFixedFunctionKey(base, inputs, FlatAt0());
  for (const KeyCase& c : cases) {
    // A new copy for each case keeps changes from piling up, so a difference in the key comes from
    // this case alone.
    eDeviceStates changed = base;
    c.change(changed);
    const eFixedFunctionKey key = MakeFixedFunctionKey(changed, inputs, FlatAt0());
    // Comparing two booleans checks both kinds of case with one line: a key that splits when it
    // should not fails, and so does one that stays equal when it should differ.
    EXPECT_EQ(key != baseKey, c.splits) << c.what;
    if (!c.splits) {
      // Equal keys must hash equally, or a lookup in a hash container would miss the entry it
      // already has.
      EXPECT_EQ(key.Hash(), baseKey.Hash()) << c.what;
    }
  }

  // Lights do not matter while lighting is off.
  eDeviceStates unlit = base;
  unlit.renderStates[RS_LIGHTING] = 0;
  // Taken from the unlit states, so that the light is the difference between the two keys
  // compared.
  eDeviceStates unlitWithLight = unlit;
  unlitWithLight.lightsOn[1] = true;
  // Specular is held off so that nothing but the unused light is in question.
  unlitWithLight.renderStates[RS_SPECULARENABLE] = 0;
  EXPECT_EQ(MakeFixedFunctionKey(unlit, inputs, FlatAt0()), MakeFixedFunctionKey(unlitWithLight, inputs, FlatAt0()));

  // The texture kind splits keys only where a stage samples it.
  eTextureKinds cube = FlatAt0();
  // Stage 0 samples its texture under the defaults, and a cube needs another sampler type and
  // lookup in the text.
  cube[0] = eTextureKind::Cube;
  EXPECT_NE(MakeFixedFunctionKey(base, inputs, cube), baseKey);
  eTextureKinds extra = FlatAt0();
  // Stage 3 lies past the first disabled stage, so what is bound there never reaches the program.
  extra[3] = eTextureKind::Volume;
  EXPECT_EQ(MakeFixedFunctionKey(base, inputs, extra), baseKey);
  // So do the vertex's own attributes.
  EXPECT_NE(MakeFixedFunctionKey(base, VertexInputsOfFvf(0x142), FlatAt0()), baseKey);

  // Distinct keys hash apart (a set of the cases' keys keeps them all).
  std::unordered_set<eFixedFunctionKey, eFixedFunctionKeyHash> keys{baseKey};
  // Starts at one for the base key that is already in the set.
  size_t splitting = 1;
  for (const KeyCase& c : cases) {
    if (!c.splits) continue;
    eDeviceStates changed = base;
    // Keys are rebuilt here because the first loop kept none of them.
    c.change(changed);
    keys.insert(MakeFixedFunctionKey(changed, inputs, FlatAt0()));
    ++splitting;
  }
  // insert drops a key equal to one already held, so the sizes agree only if no two splitting
  // cases, nor a case and the base, give the same key.
  EXPECT_EQ(keys.size(), splitting);
}

// --- Compiling and linking through OpenGL 3.3 ---------------------------------------

// The GL calls the tests use, loaded through SDL.
struct Gl {
// The list is expanded twice, once to declare the pointers and once to load them. Adding an
// X(type, name) entry is enough for both, with the name written without its gl prefix.
#define KTR_GL_FUNCTIONS(X)                                                                                           \
  X(PFNGLCREATESHADERPROC, CreateShader)                                                                              \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                                              \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                                                                            \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                                                \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader)                               \
      X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader) X(                              \
          PFNGLLINKPROGRAMPROC, LinkProgram) X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                   \
          X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) X(PFNGLDELETEPROGRAMPROC, DeleteProgram) X(                \
              PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                     \
              X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform) X(PFNGLUNIFORM4FVPROC, Uniform4fv) X(                    \
                  PFNGLUNIFORM1IPROC, Uniform1i) X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                         \
                  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) X(  \
                      PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLBINDBUFFERPROC, BindBuffer)                             \
                      X(PFNGLBUFFERDATAPROC, BufferData) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) X(                  \
                          PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLENABLEVERTEXATTRIBARRAYPROC,      \
                                                                               EnableVertexAttribArray)               \
                          X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray) X(                           \
                              PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f) X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)   \
                              X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                            \
                                  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D) X(                           \
                                      PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                        \
                                      X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers) X(                           \
                                          PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLBINDTEXTUREPROC, BindTexture)     \
                                          X(PFNGLTEXIMAGE2DPROC, TexImage2D) X(PFNGLTEXPARAMETERIPROC, TexParameteri) \
                                              X(PFNGLDELETETEXTURESPROC, DeleteTextures)                              \
                                                  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                            \
                                                      X(PFNGLVIEWPORTPROC, Viewport)                                  \
                                                          X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear) \
                                                              X(PFNGLDRAWARRAYSPROC, DrawArrays)                      \
                                                                  X(PFNGLREADPIXELSPROC, ReadPixels)                  \
                                                                      X(PFNGLGETERRORPROC, GetError)
// Null until Load runs, so no entry may be called before a context exists.
#define KTR_GL_DECLARE(type, name) type name = nullptr;
  KTR_GL_FUNCTIONS(KTR_GL_DECLARE)
#undef KTR_GL_DECLARE
  bool Load() {
    // Stays false once one function is missing, though the rest are still looked up. Needs a
    // current context, which SDL_GL_CreateContext leaves in place.
    bool all = true;
// #name turns the entry into text and the adjacent literals join, so CreateShader is looked up as
// "glCreateShader".
#define KTR_GL_LOAD(type, name)                                     \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
  all = all && name != nullptr;
    KTR_GL_FUNCTIONS(KTR_GL_LOAD)
#undef KTR_GL_LOAD
    return all;
  }
};

// One hidden OpenGL 3.3 core context on SDL's offscreen driver for the whole
// suite; where none can be made the tests skip.
class GlFixedFunctionProgram : public testing::Test {
 protected:
  // Every early return leaves its reason in skip_, which SetUp then reports for each test. The
  // string is cleared at the very end, when everything has worked.
  static void SetUpTestSuite() {
    // SDL chooses its video driver while the subsystem starts, so the variable has to be set
    // before the next call.
    const TestSupport::eScopedEnvironment driver("SDL_VIDEODRIVER", "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      skip_ = std::string("SDL's video does not start: ") + SDL_GetError();
      return;
    }
    // The driver stays loaded for the run, as the back end keeps it.
    std::string error;
    if (!D3D9::Gl::KeepVideo(D3D9::Gl::eGlHost{}, error)) {
      skip_ = "no OpenGL library here: " + error;
      return;
    }
    // SDL applies these attributes to windows and contexts created afterwards, so they must come
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // The window exists to carry the context. The pixel tests draw into their own framebuffer
    // object, so its size and hidden state do not affect them.
    window_ = SDL_CreateWindow("fixed", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // Without a window the context stays null, and the single check below handles both failures.
    if (window_) context_ = SDL_GL_CreateContext(window_);
    // The order matters: Load is not reached without a context, since function lookup needs one.
    if (!context_ || !gl_.Load()) {
      skip_ = std::string("no OpenGL 3.3 context here: ") + SDL_GetError();
      return;
    }
    skip_.clear();
  }
  // Destroys the context before the window it was made for.
  static void TearDownTestSuite() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    // The derived fixture is a suite of its own that runs this setup and teardown again on the
    // same statics. Nulling them keeps a stale handle from passing for a new context there.
    context_ = nullptr;
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // GTEST_SKIP returns from this function alone. A derived SetUp therefore has to ask IsSkipped
  // before it makes any GL call.
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
  }

  // Returns the shader, or 0 after appending the compiler's message and the full wrapped source to
  // log. Appending lets one log hold the words of both stages.
  static GLuint Compile(GLenum stage, const std::string& source, std::string& log) {
    const GLuint shader = gl_.CreateShader(stage);
    const char* text = source.c_str();
    // A null length array tells GL that the string ends at its null character.
    gl_.ShaderSource(shader, 1, &text, nullptr);
    gl_.CompileShader(shader);
    GLint ok = 0;
    gl_.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      // A longer message is cut to the buffer; the zero fill keeps it a valid string even if
      // nothing is written.
      char buffer[4096] = {};
      gl_.GetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
      log += buffer;
      log += "\n--- source ---\n" + source;
      gl_.DeleteShader(shader);
      return 0;
    }
    return shader;
  }

  // The program of two bodies, 0 with the compiler's or linker's words in `log`.
  static GLuint Link(const std::string& vertexBody, const std::string& pixelBody, std::string& log) {
    // The wrapping with all its work: the clip plane and the alpha test.
    constexpr uint8_t kWhole = VARIANT_CLIP_PLANE | VARIANT_ALPHA_TEST;
    // Both stages are compiled before either result is tested, so that a case broken in both shows
    // both messages at once.
    const GLuint vertex = Compile(GL_VERTEX_SHADER, VertexStageSource(vertexBody, kWhole), log);
    const GLuint pixel = Compile(GL_FRAGMENT_SHADER, PixelStageSource(pixelBody, kWhole), log);
    if (!vertex || !pixel) return 0;
    const GLuint program = gl_.CreateProgram();
    gl_.AttachShader(program, vertex);
    gl_.AttachShader(program, pixel);
    gl_.LinkProgram(program);
    // Deleting an attached shader merely marks it. It lives until the program is deleted, so
    // callers have one object to release.
    gl_.DeleteShader(vertex);
    gl_.DeleteShader(pixel);
    GLint ok = 0;
    gl_.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char buffer[4096] = {};
      gl_.GetProgramInfoLog(program, sizeof buffer, nullptr, buffer);
      log += buffer;
      // Link errors mostly concern a mismatch between the two stages, so both bodies are printed
      // together.
      log += "\n--- vertex ---\n" + vertexBody + "\n--- pixel ---\n" + pixelBody;
      gl_.DeleteProgram(program);
      return 0;
    }
    return program;
  }

  // Every active uniform of the fixed bodies has a value of its size.
  static void ExpectUniformsCovered(GLuint program, const std::vector<eUniformValue>& values, const std::string& what) {
    // GL lists just the uniforms that survived linking. A value supplied for one that was
    // optimised away is therefore no failure, while a surviving one without a value is.
    GLint count = 0;
    gl_.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
      char name[256] = {};
      GLint size = 0;
      GLenum type = 0;
      gl_.GetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
      std::string plain = name;
      // Drivers report an array under the name of its first element, so "name[0]" is cut back to
      // "name" to match the names in the values.
      if (plain.size() > 3 && plain.ends_with("[0]")) plain.resize(plain.size() - 3);
      // Only names starting with ff are held to the value list. Others, such as the kd_ uniforms
      // and the samplers, get their values in SetUniforms.
      if (!plain.starts_with("ff")) continue;
      bool found = false;
      for (const eUniformValue& value : values) {
        if (value.name != plain) continue;
        found = true;
        // size counts array elements, so three vec4s need at least 12 floats. More is accepted,
        // because a linker may report an array only as far as it is used.
        EXPECT_GE(value.vec4s.size(), static_cast<size_t>(4 * size)) << what << ": " << plain;
        // SetUniforms derives its element count by dividing by 4, so a remainder would be lost.
        EXPECT_EQ(value.vec4s.size() % 4, 0u) << what << ": " << plain;
      }
      EXPECT_TRUE(found) << what << ": no value for " << plain;
    }
  }

  // The program must already be in use. A test that needs another value, such as a different clip
  // adjustment, sets it after this call.
  static void SetUniforms(GLuint program, const std::vector<eUniformValue>& values) {
    for (const eUniformValue& value : values) {
      const GLint location = gl_.GetUniformLocation(program, value.name);
      // A location of -1 means that the linker removed the uniform, which is normal for states the
      // body does not read.
      if (location >= 0) {
        gl_.Uniform4fv(location, static_cast<GLsizei>(value.vec4s.size() / 4), value.vec4s.data());
      }
    }
    // Link wraps every program with the clip plane and alpha test variants, so their shared
    // uniforms are given values for every draw. Zero in x and y means no shift of the position.
    const float clipAdjust[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    const float alphaTest[4] = {8.0f, 0.0f, 0.0f, 0.0f};
    gl_.Uniform4fv(gl_.GetUniformLocation(program, "kd_ClipAdjust"), 1, clipAdjust);
    gl_.Uniform4fv(gl_.GetUniformLocation(program, "kd_AlphaTest"), 1, alphaTest);
    for (int unit = 0; unit < 8; ++unit) {
      const std::string sampler = "s" + std::to_string(unit);
      const GLint location = gl_.GetUniformLocation(program, sampler.c_str());
      // Samplers start at unit 0 after linking, so without this all stages would read the first
      // texture. Each sN is pointed at unit N.
      if (location >= 0) gl_.Uniform1i(location, unit);
    }
  }

  static inline Gl gl_;
  static inline SDL_Window* window_ = nullptr;
  static inline SDL_GLContext context_ = nullptr;
  // Non-empty from the start, so tests skip unless the setup has run to its end.
  static inline std::string skip_ = "not set up";
};

// The default vertex has position, normal, diffuse colour and one coordinate set, with a 2D
// texture in stage 0. A case names a format or textures only when it needs others.
struct ProgramCase {
  std::string what;
  std::function<void(eDeviceStates&)> change;
  uint32_t fvf = 0x152;
  eTextureKinds textures = FlatAt0();
};

// Builds the list of state sets that must compile. The changes are stored as functions and run
// later on fresh defaults, so the cases are independent of one another.
std::vector<ProgramCase> ProgramCases() {
  std::vector<ProgramCase> cases;
  cases.push_back({"the defaults", [](eDeviceStates&) {}});
  // Every colour operation, as the first and as a second stage, over the
  // arguments and modifiers.
  const uint32_t args[] = {
      TA_DIFFUSE, TA_CURRENT, TA_TEXTURE | TA_COMPLEMENT, TA_TFACTOR | TA_ALPHAREPLICATE, TA_SPECULAR,
      TA_TEMP,    TA_CONSTANT};
  // Walks the operations by number, so one added between these two ends is covered without a new
  // case.
  for (uint32_t op = TOP_DISABLE; op <= TOP_LERP; ++op) {
    // The offsets 0, 3 and 5 differ modulo 7, so the three arguments are never the same one.
    // Operation 9, for instance, takes entries 2, 5 and 0: complemented texture, temporary
    // register, diffuse. Seven operations in a row put each entry in each place once.
    const uint32_t a = args[op % 7], b = args[(op + 3) % 7], c = args[(op + 5) % 7];
    // Captured by value, because the function runs long after this pass of the loop has ended.
    cases.push_back({"colour operation " + std::to_string(op), [=](eDeviceStates& s) {
                       s.stageStates[0][TSS_COLOROP] = op;
                       s.stageStates[0][TSS_COLORARG0] = c;
                       s.stageStates[0][TSS_COLORARG1] = a;
                       s.stageStates[0][TSS_COLORARG2] = b;
                       s.stageStates[0][TSS_ALPHAOP] = op;
                       // The alpha arguments are the colour ones rotated, so the two halves of a
                       // stage read different sources and cannot be merged by accident.
                       s.stageStates[0][TSS_ALPHAARG0] = b;
                       s.stageStates[0][TSS_ALPHAARG1] = c;
                       s.stageStates[0][TSS_ALPHAARG2] = a;
                     }});
    cases.push_back({"second stage operation " + std::to_string(op),
                     [=](eDeviceStates& s) {
                       s.stageStates[1][TSS_COLOROP] = op;
                       s.stageStates[1][TSS_COLORARG0] = a;
                       s.stageStates[1][TSS_COLORARG1] = b;
                       s.stageStates[1][TSS_COLORARG2] = c;
                       s.stageStates[1][TSS_ALPHAOP] = TOP_MODULATE;
                       // Odd operations write to the temporary register and even ones to the
                       // current result, which covers both targets without doubling the cases.
                       s.stageStates[1][TSS_RESULTARG] = op % 2 ? TA_TEMP : TA_CURRENT;
                       // Both stages read set 0, although the 0x252 format supplies two sets.
                       s.stageStates[1][TSS_TEXCOORDINDEX] = 0;
                     },
                     0x252,
                     [] {
                       // Stage 1 needs a texture of its own, since some of its operations and
                       // arguments sample one.
                       eTextureKinds k{};
                       k[0] = k[1] = eTextureKind::Flat;
                       return k;
                     }()});
  }
  // Texture kinds for the first two stages, with the rest left unbound.
  auto both = [](eTextureKind first, eTextureKind second) {
    eTextureKinds k{};
    k[0] = first;
    k[1] = second;
    return k;
  };
  // The start-up's two texture-stage sets.
  cases.push_back({"the start-up's first stage set",
                   [](eDeviceStates& s) {
                     auto& t = s.stageStates;
                     t[0][TSS_COLOROP] = TOP_SELECTARG1;
                     // Stage 1 blends the result so far with its own texture by the vertex's
                     // diffuse alpha, for colour and alpha alike.
                     t[1][TSS_COLOROP] = t[1][TSS_ALPHAOP] = TOP_BLENDDIFFUSEALPHA;
                     t[1][TSS_COLORARG1] = t[1][TSS_ALPHAARG1] = TA_CURRENT;
                     t[1][TSS_COLORARG2] = t[1][TSS_ALPHAARG2] = TA_TEXTURE;
                     t[1][TSS_TEXCOORDINDEX] = 1;
                     // Stage 2 reads just the current and diffuse colours, so two bound textures
                     // are enough for three active stages.
                     t[2][TSS_COLOROP] = TOP_MODULATE2X;
                     t[2][TSS_COLORARG1] = t[2][TSS_ALPHAARG1] = TA_CURRENT;
                     t[2][TSS_COLORARG2] = TA_DIFFUSE;
                     t[2][TSS_ALPHAOP] = TOP_SELECTARG1;
                   },
                   0x242, both(eTextureKind::Flat, eTextureKind::Flat)});
  cases.push_back({"bump mapping with luminance",
                   [](eDeviceStates& s) {
                     // A bump stage does not give a colour: its texture shifts the coordinates
                     // with which the next stage samples. Stage 1 must therefore be active and
                     // have a texture.
                     s.stageStates[0][TSS_COLOROP] = TOP_BUMPENVMAPLUMINANCE;
                     s.stageStates[1][TSS_COLOROP] = TOP_MODULATE;
                     s.stageStates[1][TSS_ALPHAOP] = TOP_SELECTARG2;
                   },
                   0x252, both(eTextureKind::Flat, eTextureKind::Flat)});
  cases.push_back({"cube and volume textures, projected and transformed",
                   [](eDeviceStates& s) {
                     // The generated reflection vector has three components, which is what a cube
                     // lookup takes, and the transform keeps all three.
                     s.stageStates[0][TSS_TEXCOORDINDEX] = TSS_TCI_CAMERASPACEREFLECTIONVECTOR;
                     s.stageStates[0][TSS_TEXTURETRANSFORMFLAGS] = TTFF_COUNT3;
                     s.stageStates[1][TSS_COLOROP] = TOP_ADD;
                     // The upper bits choose how coordinates are generated and the low bits still
                     // hold a set index, so both are combined in one value.
                     s.stageStates[1][TSS_TEXCOORDINDEX] = TSS_TCI_CAMERASPACEPOSITION | 1;
                     // With four components the last is the divisor, which leaves three for the
                     // volume texture.
                     s.stageStates[1][TSS_TEXTURETRANSFORMFLAGS] = TTFF_COUNT4 | TTFF_PROJECTED;
                   },
                   0x152, both(eTextureKind::Cube, eTextureKind::Volume)});
  cases.push_back({"sphere map and camera-space normals",
                   [](eDeviceStates& s) {
                     s.stageStates[0][TSS_TEXCOORDINDEX] = TSS_TCI_SPHEREMAP;
                     s.stageStates[1][TSS_COLOROP] = TOP_MODULATE;
                     s.stageStates[1][TSS_TEXCOORDINDEX] = TSS_TCI_CAMERASPACENORMAL;
                     // With lighting off the normal is still needed, because both stages derive
                     // their coordinates from it.
                     s.renderStates[RS_LIGHTING] = 0;
                   },
                   0x152, both(eTextureKind::Flat, eTextureKind::Cube)});
  cases.push_back({"every light type, specular, local viewer, material sources",
                   [](eDeviceStates& s) {
                     s.lights[0].type = LIGHT_DIRECTIONAL;
                     s.lights[1].type = LIGHT_POINT;
                     s.lights[3].type = LIGHT_SPOT;
                     // Light 2 is left off on purpose of coverage: the enabled lights have a gap,
                     // so an index in the list of active lights differs from the device's light
                     // number.
                     s.lightsOn[0] = s.lightsOn[1] = s.lightsOn[3] = true;
                     s.renderStates[RS_SPECULARENABLE] = 1;
                     s.renderStates[RS_NORMALIZENORMALS] = 1;
                     // The two sources are the vertex's diffuse and specular colours, and the
                     // 0x1D2 format carries both.
                     s.renderStates[RS_AMBIENTMATERIALSOURCE] = MCS_COLOR1;
                     s.renderStates[RS_EMISSIVEMATERIALSOURCE] = MCS_COLOR2;
                   },
                   0x1D2});
  // 0x142 is the default format without its normal bit, so the vertex body has to light the
  // surface with no normal attribute to read.
  cases.push_back({"lighting without normals", [](eDeviceStates& s) { s.lightsOn[0] = true; }, 0x142});
  cases.push_back({"vertex fog by range, exponential", [](eDeviceStates& s) {
                     s.renderStates[RS_FOGENABLE] = 1;
                     s.renderStates[RS_FOGVERTEXMODE] = FOG_EXP;
                     // Range fog measures the distance from the eye instead of the depth.
                     s.renderStates[RS_RANGEFOGENABLE] = 1;
                   }});
  cases.push_back({"vertex fog, linear", [](eDeviceStates& s) {
                     s.renderStates[RS_FOGENABLE] = 1;
                     s.renderStates[RS_FOGVERTEXMODE] = FOG_LINEAR;
                   }});
  for (uint32_t mode : {FOG_EXP, FOG_EXP2, FOG_LINEAR}) {
    cases.push_back({"table fog " + std::to_string(mode), [=](eDeviceStates& s) {
                       s.renderStates[RS_FOGENABLE] = 1;
                       s.renderStates[RS_FOGTABLEMODE] = mode;
                       // With row vectors these two entries make clip w equal to the view-space
                       // depth, as a perspective projection does. The defaults alone would not
                       // exercise that form of table fog.
                       s.transforms[TS_PROJECTION].m[2][3] = 1.0f;
                       s.transforms[TS_PROJECTION].m[3][3] = 0.0f;
                     }});
  }
  // Neither fog mode is set, so the factor has to come with the vertex.
  cases.push_back({"fog of pretransformed vertices from the specular alpha",
                   [](eDeviceStates& s) { s.renderStates[RS_FOGENABLE] = 1; },
                   FVF_XYZRHW | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX1});
  // The vertex has no colour at all, while the default stage still multiplies by the diffuse one;
  // the vertex body must supply it.
  cases.push_back({"pretransformed without colours", [](eDeviceStates&) {}, FVF_XYZRHW | FVF_TEX1});
  // Three stored weights blend four matrices, the last weight being one minus the sum of the
  // others.
  cases.push_back({"blending three weights", [](eDeviceStates& s) { s.renderStates[RS_VERTEXBLEND] = VBF_3WEIGHTS; },
                   FVF_XYZB3 | FVF_NORMAL | FVF_TEX1});
  cases.push_back({"indexed blending by colour bytes",
                   [](eDeviceStates& s) {
                     // One of the three betas holds the indices, so two weights remain, in step
                     // with this state.
                     s.renderStates[RS_VERTEXBLEND] = VBF_2WEIGHTS;
                     s.renderStates[RS_INDEXEDVERTEXBLENDENABLE] = 1;
                     s.lightsOn[0] = true;
                   },
                   FVF_XYZB3 | FVF_LASTBETA_D3DCOLOR | FVF_NORMAL | FVF_TEX1});
  cases.push_back({"flat shading", [](eDeviceStates& s) {
                     // Specular is on as well, so flat shading is tried with both colours in use.
                     s.renderStates[RS_SHADEMODE] = SHADE_FLAT;
                     s.renderStates[RS_SPECULARENABLE] = 1;
                   }});
  // The default stage multiplies by its texture, yet no kind is given, so the body has to do
  // without a sampler.
  cases.push_back({"no texture bound to a stage that reads one", [](eDeviceStates&) {}, 0x152, eTextureKinds{}});
  return cases;
}

// Failures are expectations and not assertions, so one broken state set does not hide the results
// of those after it.
TEST_F(GlFixedFunctionProgram, BodiesOfEveryStateSetCompileAndLink) {
  for (const ProgramCase& c : ProgramCases()) {
    eDeviceStates states = Defaults();
    c.change(states);
    const eFixedFunctionKey key = MakeFixedFunctionKey(states, VertexInputsOfFvf(c.fvf), c.textures);
    std::string log;
    const GLuint program = Link(FixedFunctionVertexBody(key), FixedFunctionPixelBody(key), log);
    EXPECT_NE(program, 0u) << c.what << "\n" << log;
    if (program) {
      // The uniforms come from the same key and states as the bodies, the pairing that drawing
      // relies on.
      ExpectUniformsCovered(program, FixedFunctionUniforms(key, states), c.what);
      gl_.DeleteProgram(program);
    }
  }
}

TEST_F(GlFixedFunctionProgram, HalfStagesLinkBesideUserShaders) {
  const eDeviceStates states = Defaults();
  // A user vertex stage that writes only a colour and one coordinate set: the
  // fixed pixel stage reads just those.
  const std::string userVertex =
      "VARYING vec4 vDiffuse;\nVARYING vec4 vTexCoord1;\n"
      "void main() { gl_Position = aPosition; vDiffuse = aColor0; vTexCoord1 = aTexCoord0; }\n";
  eDeviceStates twoStages = states;
  // Two active stages, with specular and fog on, make the pixel body want more varyings than the
  // user stage declares.
  twoStages.stageStates[1][TSS_COLOROP] = TOP_MODULATE;
  twoStages.stageStates[1][TSS_TEXTURETRANSFORMFLAGS] = TTFF_PROJECTED;
  twoStages.renderStates[RS_SPECULARENABLE] = 1;
  twoStages.renderStates[RS_FOGENABLE] = 1;
  eTextureKinds kinds{};
  kinds[0] = kinds[1] = eTextureKind::Flat;
  // The key takes in the varyings found in the user's source, so the pixel body can leave out
  // vTexCoord0, vSpecular and vFog. Reading an input that the vertex stage does not declare would
  // fail to link.
  const eFixedFunctionKey pixelKey = MakeFixedPixelKey(twoStages, kinds, VaryingsWrittenBy(userVertex));
  // A pixel key has no vertex half, and an empty body is how that shows.
  EXPECT_TRUE(FixedFunctionVertexBody(pixelKey).empty());
  std::string log;
  GLuint program = Link(userVertex, FixedFunctionPixelBody(pixelKey), log);
  EXPECT_NE(program, 0u) << log;
  if (program) gl_.DeleteProgram(program);

  // The fixed vertex stage feeds a user pixel stage every varying.
  const std::string userPixel =
      "VARYING vec4 vDiffuse;\nVARYING vec4 vSpecular;\nVARYING vec4 vTexCoord7;\nVARYING float vFog;\n"
      "void main() { oColor = vDiffuse + vSpecular + vTexCoord7 * vFog; }\n";
  // This format has one coordinate set and no specular colour, yet the user pixel stage reads
  // vTexCoord7 and vSpecular. Linking therefore needs the fixed vertex stage to write varyings
  // that its vertex does not supply.
  const eFixedFunctionKey vertexKey = MakeFixedVertexKey(states, VertexInputsOfFvf(0x152));
  EXPECT_TRUE(FixedFunctionPixelBody(vertexKey).empty());
  program = Link(FixedFunctionVertexBody(vertexKey), userPixel, log);
  EXPECT_NE(program, 0u) << log;
  if (program) gl_.DeleteProgram(program);
}

// --- Read-back pixels ----------------------------------------------------------------

// A 4 x 4 colour target, drawn into and read back.
class GlFixedFunctionPixels : public GlFixedFunctionProgram {
 protected:
  void SetUp() override {
    GlFixedFunctionProgram::SetUp();
    // The base SetUp may have skipped, and its return does not end this function. The GL pointers
    // may still be null in that case.
    if (IsSkipped()) return;
    gl_.GenTextures(1, &target_);
    gl_.BindTexture(GL_TEXTURE_2D, target_);
    // Storage without data; tests clear it before they draw.
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl_.GenFramebuffers(1, &framebuffer_);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
    ASSERT_EQ(gl_.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    gl_.Viewport(0, 0, 4, 4);
    gl_.GenVertexArrays(1, &vertexArray_);
    // A core profile refuses to draw without a vertex array bound, even when a shader reads no
    // attributes.
    gl_.BindVertexArray(vertexArray_);
    gl_.GenBuffers(1, &buffer_);
    // VertexAttribPointer records the buffer bound at the time of its call, so this one stays
    // bound for the whole test.
    gl_.BindBuffer(GL_ARRAY_BUFFER, buffer_);
    gl_.GenTextures(1, &texture_);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    // Back to the default framebuffer before the test's own one is deleted.
    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_.DeleteFramebuffers(1, &framebuffer_);
    gl_.DeleteTextures(1, &target_);
    gl_.DeleteTextures(1, &texture_);
    gl_.DeleteBuffers(1, &buffer_);
    gl_.DeleteVertexArrays(1, &vertexArray_);
    for (GLuint location = 0; location < ATTRIBUTE_COUNT; ++location) gl_.DisableVertexAttribArray(location);
  }

  // A 1 x 1 texture on unit 0 holding one texel (red, green, blue, alpha bytes).
  void Texel(const uint8_t rgba[4]) {
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, texture_);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The default minifying filter expects mipmaps. With a single level the texture would be
    // incomplete and would not sample as the texel given.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }

  // The target's pixel at GL's (x, y) (row 0 at the bottom), 0 to 1.
  std::array<float, 4> Pixel(int x, int y) {
    // Reads from the bound framebuffer, which is the test's target from SetUp to TearDown.
    uint8_t bytes[4] = {};
    gl_.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
    return {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
  }

  void Clear() {
    // Transparent black, so a pixel that no triangle covers reads as four zeros.
    gl_.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
  }

  // Created in SetUp and deleted in TearDown, so nothing in them carries over from one test to the
  // next.
  GLuint framebuffer_ = 0, target_ = 0, vertexArray_ = 0, buffer_ = 0, texture_ = 0;
};

void ExpectColour(const std::array<float, 4>& got, const std::array<float, 4>& expected, const std::string& what) {
  // The margin is two and a half steps of an 8-bit channel, about 0.0098. It absorbs the rounding
  // of the target, the texel and the packed colours.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 2.5f / 255.0f) << what << " channel " << i;
}

// Each case sets up texture stages, draws one flat colour and compares it with the same formula
// worked out here on the CPU. All inputs are constant over the triangle, so one pixel is enough.
TEST_F(GlFixedFunctionPixels, StageArithmeticMatchesThePlatformsFormulas) {
  // The varyings come from a user vertex stage over a full-screen triangle:
  // diffuse vc[0], specular vc[1], fog vc[2].x.
  const std::string userVertex =
      "VARYING vec4 vDiffuse;\nVARYING vec4 vSpecular;\nVARYING vec4 vTexCoord0;\nVARYING float vFog;\n"
      "void main() {\n"
      "  gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1), 0.5, 1.0);\n"
      "  vDiffuse = vc[0]; vSpecular = vc[1]; vTexCoord0 = vec4(0.5, 0.5, 0.0, 1.0); vFog = vc[2].x;\n"
      "}\n";
  using C = std::array<float, 4>;
  // Four different values, so a mixed-up channel shows in the result.
  const C d = {0.2f, 0.4f, 0.6f, 0.8f};
  const C sp = {0.1f, 0.3f, 0.1f, 1.0f};
  const uint8_t texel[4] = {128, 64, 255, 128};
  const C t = {128 / 255.0f, 64 / 255.0f, 1.0f, 128 / 255.0f};
  const uint32_t factorArgb = 0x40FF8000u;  // red 1, green 0.5, blue 0, alpha 0.25
  // Taken from the bytes of the ARGB value and not from rounded fractions: 0x80 is 128 / 255,
  // about 0.502.
  const C f = {1.0f, 128 / 255.0f, 0.0f, 64 / 255.0f};
  const uint32_t constantArgb = 0xFF336699u;
  const C k = {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f};
  // Stage results saturate, so the expected values are held between 0 and 1 as well.
  auto clamp = [](float v) { return std::min(1.0f, std::max(0.0f, v)); };
  // Runs the formula per channel, where 0 to 2 are colour and 3 is alpha. The formulas branch on i
  // < 3 because a stage has separate colour and alpha operations.
  auto each = [&](auto&& fn) {
    C r;
    for (int i = 0; i < 4; ++i) r[i] = clamp(fn(i));
    return r;
  };
  auto rgbA = [](const C& colour, float alpha) { return C{colour[0], colour[1], colour[2], alpha}; };
  // Both colours are read as vectors centred on 0.5. The products are about -0.0006, 0.0249 and
  // 0.05, and four times their sum is about 0.297.
  const float dot =
      clamp(((t[0] - 0.5f) * (d[0] - 0.5f) + (t[1] - 0.5f) * (d[1] - 0.5f) + (t[2] - 0.5f) * (d[2] - 0.5f)) * 4.0f);

  struct Case {
    const char* what;
    std::function<void(eDeviceStates&)> change;
    C expected;
  };
  // Returns a function that sets both operations of stage 0 and their first two arguments. The
  // third arguments, the result register and the constant keep their defaults unless a case sets
  // them afterwards.
  auto stage0 = [](uint32_t op, uint32_t a1, uint32_t a2, uint32_t aop, uint32_t aa1, uint32_t aa2) {
    return [=](eDeviceStates& s) {
      auto& t0 = s.stageStates[0];
      t0[TSS_COLOROP] = op;
      t0[TSS_COLORARG1] = a1;
      t0[TSS_COLORARG2] = a2;
      t0[TSS_ALPHAOP] = aop;
      t0[TSS_ALPHAARG1] = aa1;
      t0[TSS_ALPHAARG2] = aa2;
    };
  };
  const Case cases[] = {
      {"the defaults: texture times diffuse, texture alpha", [](eDeviceStates&) {},
       rgbA(each([&](int i) { return t[i] * d[i]; }), t[3])},
      {"add signed 2x, add", stage0(TOP_ADDSIGNED2X, TA_TEXTURE, TA_DIFFUSE, TOP_ADD, TA_TEXTURE, TA_DIFFUSE),
       each([&](int i) { return i < 3 ? (t[i] + d[i] - 0.5f) * 2.0f : t[3] + d[3]; })},
      {"subtract, modulate 4x", stage0(TOP_SUBTRACT, TA_DIFFUSE, TA_TEXTURE, TOP_MODULATE4X, TA_TEXTURE, TA_DIFFUSE),
       each([&](int i) { return i < 3 ? d[i] - t[i] : t[3] * d[3] * 4.0f; })},
      {"blend by texture alpha, blend by factor alpha",
       stage0(TOP_BLENDTEXTUREALPHA, TA_TEXTURE, TA_TFACTOR, TOP_BLENDFACTORALPHA, TA_DIFFUSE, TA_TEXTURE),
       each([&](int i) { return i < 3 ? t[i] * t[3] + f[i] * (1 - t[3]) : d[3] * f[3] + t[3] * (1 - f[3]); })},
      {"dot product 3 fills alpha too", stage0(TOP_DOTPRODUCT3, TA_TEXTURE, TA_DIFFUSE, TOP_SELECTARG1, TA_DIFFUSE, 0),
       C{dot, dot, dot, dot}},
      {"complement and alpha replicate",
       stage0(TOP_ADDSMOOTH, TA_TEXTURE | TA_COMPLEMENT, TA_DIFFUSE | TA_ALPHAREPLICATE, TOP_SELECTARG2, 0,
              TA_TFACTOR | TA_COMPLEMENT),
       each([&](int i) { return i < 3 ? (1 - t[i]) + d[3] - (1 - t[i]) * d[3] : 1 - f[3]; })},
      {"modulate alpha, add colour; specular",
       stage0(TOP_MODULATEALPHA_ADDCOLOR, TA_TEXTURE, TA_SPECULAR, TOP_SELECTARG1, TA_SPECULAR, 0),
       each([&](int i) { return i < 3 ? t[i] + t[3] * sp[i] : sp[3]; })},
      {"lerp and multiply-add over three arguments",
       [&](eDeviceStates& s) {
         // The helper's function is applied first and the third arguments are added after it. Lerp
         // weighs by that third argument: factor green 0.502 between 0.251 and 0.4 gives about
         // 0.325. The alpha sum 1 + 0.502 * 0.8 passes 1 and is clamped.
         stage0(TOP_LERP, TA_TEXTURE, TA_DIFFUSE, TOP_MULTIPLYADD, TA_TEXTURE, TA_DIFFUSE)(s);
         s.stageStates[0][TSS_COLORARG0] = TA_TFACTOR;
         s.stageStates[0][TSS_ALPHAARG0] = TA_CONSTANT;
         s.stageStates[0][TSS_CONSTANT] = constantArgb;
       },
       each([&](int i) { return i < 3 ? f[i] * t[i] + (1 - f[i]) * d[i] : k[3] + t[3] * d[3]; })},
      {"the temporary register and a stage constant",
       [&](eDeviceStates& s) {
         stage0(TOP_SELECTARG1, TA_CONSTANT, 0, TOP_SELECTARG1, TA_TFACTOR, 0)(s);
         // Writing to the temporary register leaves the current result at the diffuse colour,
         // which stage 1 then reads as TA_CURRENT.
         s.stageStates[0][TSS_RESULTARG] = TA_TEMP;
         s.stageStates[0][TSS_CONSTANT] = constantArgb;
         auto& t1 = s.stageStates[1];
         t1[TSS_COLOROP] = TOP_MODULATE2X;
         t1[TSS_COLORARG1] = TA_TEMP;
         t1[TSS_COLORARG2] = TA_CURRENT;
         // The current alpha is still the diffuse 0.8, so the result is 0.251 * 0.8 + 1 * 0.2,
         // about 0.401.
         t1[TSS_ALPHAOP] = TOP_BLENDCURRENTALPHA;
         t1[TSS_ALPHAARG1] = TA_TEMP;
         t1[TSS_ALPHAARG2] = TA_TEXTURE;
       },
       // stage 1 samples no texture of its own: its texture argument reads white
       each([&](int i) { return i < 3 ? k[i] * d[i] * 2.0f : f[3] * d[3] + 1.0f * (1 - d[3]); })},
      {"a disabled first stage gives the diffuse colour; specular is added",
       [](eDeviceStates& s) {
         s.stageStates[0][TSS_COLOROP] = TOP_DISABLE;
         // Specular is added after the stages and to the colour alone: red is 0.2 + 0.1 = 0.3, and
         // alpha stays 0.8.
         s.renderStates[RS_SPECULARENABLE] = 1;
       },
       each([&](int i) { return i < 3 ? d[i] + sp[i] : d[3]; })},
      {"fog from the vertex factor",
       [](eDeviceStates& s) {
         // Selecting the texture keeps the colour before fog simple. With a factor of 0.25, red
         // becomes 0.502 * 0.25, about 0.125, and blue 0.25 + 0.75 = 1; alpha is not fogged.
         s.stageStates[0][TSS_COLOROP] = TOP_SELECTARG1;
         s.renderStates[RS_FOGENABLE] = 1;
         s.renderStates[RS_FOGCOLOR] = 0xFF0000FFu;
       },
       each([&](int i) { return i < 3 ? t[i] * 0.25f + (i == 2 ? 1.0f : 0.0f) * 0.75f : t[3]; })},
  };
  // One texel serves all the cases, since none of them changes the texture.
  Texel(texel);
  for (const Case& c : cases) {
    eDeviceStates states = Defaults();
    // Set before the case's change, so that a case could still override it.
    states.renderStates[RS_TEXTUREFACTOR] = factorArgb;
    c.change(states);
    const eFixedFunctionKey key = MakeFixedPixelKey(states, FlatAt0(), VaryingsWrittenBy(userVertex));
    std::string log;
    const GLuint program = Link(userVertex, FixedFunctionPixelBody(key), log);
    // An assertion, because nothing below makes sense without a program.
    ASSERT_NE(program, 0u) << c.what << "\n" << log;
    gl_.UseProgram(program);
    SetUniforms(program, FixedFunctionUniforms(key, states));
    // Three vec4s in the order the user stage reads them: diffuse, specular, and the fog factor in
    // the third one's x.
    const float vc[12] = {d[0], d[1], d[2], d[3], sp[0], sp[1], sp[2], sp[3], 0.25f, 0, 0, 0};
    gl_.Uniform4fv(gl_.GetUniformLocation(program, "vc"), 3, vc);
    Clear();
    // No attributes are read: the vertex ids 0, 1 and 2 give the corners (-1, -1), (3, -1) and
    // (-1, 3), a triangle that covers the whole target.
    gl_.DrawArrays(GL_TRIANGLES, 0, 3);
    ExpectColour(Pixel(1, 1), c.expected, c.what);
    gl_.UseProgram(0);
    gl_.DeleteProgram(program);
  }
  // GL keeps an error until it is asked for, so one check at the end covers all the draws above.
  EXPECT_EQ(gl_.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlFixedFunctionPixels, VerticesAreTransformedLitAndPlacedOnTheScreen) {
  // Pretransformed: a rectangle over the two left pixels of the top row, with
  // D3D's pixel centres on whole coordinates (the device's adjustment,
  // x + 1/width and y - 1/height in clip units, is set by SetUniforms' caller
  // below).
  {
    eDeviceStates states = Defaults();
    // The viewport has to match the 4 x 4 target, because the vertex body turns pixel positions
    // into clip space with it.
    states.viewport = {0, 0, 4, 4, 0.0f, 1.0f};
    const uint32_t fvf = FVF_XYZRHW | FVF_DIFFUSE;
    const eFixedFunctionKey key = MakeFixedFunctionKey(states, VertexInputsOfFvf(fvf), eTextureKinds{});
    std::string log;
    const GLuint program = Link(FixedFunctionVertexBody(key), FixedFunctionPixelBody(key), log);
    ASSERT_NE(program, 0u) << log;
    // Packed to 20 bytes, with the colour at offset 16 as the attribute setup below states.
    struct Vertex {
      float x, y, z, rhw;
      uint32_t colour;
    };
    const uint32_t argb = 0xFF336699u;
    // With centres on whole coordinates, x from -0.5 to 1.5 encloses the centres 0 and 1, and y
    // from -0.5 to 0.5 encloses row 0 alone.
    const Vertex quad[6] = {{-0.5f, -0.5f, 0.5f, 1, argb}, {1.5f, -0.5f, 0.5f, 1, argb}, {-0.5f, 0.5f, 0.5f, 1, argb},
                            {1.5f, -0.5f, 0.5f, 1, argb},  {1.5f, 0.5f, 0.5f, 1, argb},  {-0.5f, 0.5f, 0.5f, 1, argb}};
    gl_.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl_.VertexAttribPointer(ATTRIBUTE_POSITION, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    gl_.EnableVertexAttribArray(ATTRIBUTE_POSITION);
    // A D3DCOLOR lies in memory as blue, green, red, alpha on a little-endian machine. GL_BGRA
    // puts the channels back in order, and GL demands normalised bytes with it.
    gl_.VertexAttribPointer(ATTRIBUTE_COLOR0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                            reinterpret_cast<const void*>(16));
    gl_.EnableVertexAttribArray(ATTRIBUTE_COLOR0);
    gl_.UseProgram(program);
    SetUniforms(program, FixedFunctionUniforms(key, states));
    // Half a pixel of a 4-pixel target is 1/4 in clip units. The left edge -0.5 maps to -1.25 and
    // moves to -1, and the right edge 1.5 maps to -0.25 and moves to 0, the exact middle. It has
    // to follow SetUniforms, which writes zero shifts.
    const float clipAdjust[4] = {1.0f / 4, -1.0f / 4, 1.0f, 0.0f};
    gl_.Uniform4fv(gl_.GetUniformLocation(program, "kd_ClipAdjust"), 1, clipAdjust);
    Clear();
    gl_.DrawArrays(GL_TRIANGLES, 0, 6);
    const std::array<float, 4> colour = {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f};
    const std::array<float, 4> none = {0, 0, 0, 0};
    // GL's row 3 is the top row.
    ExpectColour(Pixel(0, 3), colour, "top left");
    ExpectColour(Pixel(1, 3), colour, "top, second");
    // The neighbours outside the rectangle are tested too, since a shift missing or doubled would
    // move an edge over one of them.
    ExpectColour(Pixel(2, 3), none, "top, third");
    ExpectColour(Pixel(0, 2), none, "second row");
    // The block below uses the same vertex array with vertices that have no colour, so this
    // attribute must not stay enabled.
    gl_.DisableVertexAttribArray(ATTRIBUTE_COLOR0);
    gl_.UseProgram(0);
    gl_.DeleteProgram(program);
  }
  // Transformed and lit: a directional light straight at a surface facing
  // the camera, a red material, global ambient over a blue ambient material,
  // and linear vertex fog by depth.
  {
    eDeviceStates states = Defaults();
    states.material.diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    // Blue ambient and red diffuse keep the two sources of light in separate channels, and green
    // is left for the fog.
    states.material.ambient = {0.0f, 0.0f, 1.0f, 1.0f};
    states.renderStates[RS_AMBIENT] = 0x00404040u;
    states.lights[0].type = LIGHT_DIRECTIONAL;
    states.lights[0].diffuse = {0.5f, 1.0f, 1.0f, 1.0f};
    // The light travels along +z and the normals point along -z, so the cosine is 1 and the
    // diffuse term is not reduced.
    states.lights[0].direction = {0.0f, 0.0f, 1.0f};
    states.lightsOn[0] = true;
    // The world moves the triangle 0.5 deep; the view halves x and y.
    states.transforms[TS_WORLD].m[3][2] = 0.5f;
    // Halving brings the corners -2 and 6 to -1 and 3, which covers the target. Without the view
    // matrix the triangle would still cover it, but the depth and light are worked out after both
    // transforms.
    states.transforms[TS_VIEW].m[0][0] = 0.5f;
    states.transforms[TS_VIEW].m[1][1] = 0.5f;
    states.renderStates[RS_FOGENABLE] = 1;
    states.renderStates[RS_FOGVERTEXMODE] = FOG_LINEAR;
    states.renderStates[RS_FOGSTART] = Bits(0.0f);
    // At depth 0.5 the factor is (2 - 0.5) / (2 - 0) = 0.75, the share of the lit colour that
    // remains.
    states.renderStates[RS_FOGEND] = Bits(2.0f);
    states.renderStates[RS_FOGCOLOR] = 0xFF00FF00u;
    const uint32_t fvf = FVF_XYZ | FVF_NORMAL;
    // No texture is bound although the default stage multiplies by one. The expected colour is the
    // undimmed lit one, so the missing texture has to act as white.
    const eFixedFunctionKey key = MakeFixedFunctionKey(states, VertexInputsOfFvf(fvf), eTextureKinds{});
    std::string log;
    const GLuint program = Link(FixedFunctionVertexBody(key), FixedFunctionPixelBody(key), log);
    ASSERT_NE(program, 0u) << log;
    // Three vertices of position and normal, six floats or 24 bytes each, with the normal at byte
    // 12.
    const float triangle[18] = {-2, -2, 0, 0, 0, -1, 6, -2, 0, 0, 0, -1, -2, 6, 0, 0, 0, -1};
    gl_.BufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    gl_.VertexAttribPointer(ATTRIBUTE_POSITION, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    gl_.EnableVertexAttribArray(ATTRIBUTE_POSITION);
    gl_.VertexAttribPointer(ATTRIBUTE_NORMAL, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(12));
    gl_.EnableVertexAttribArray(ATTRIBUTE_NORMAL);
    gl_.UseProgram(program);
    SetUniforms(program, FixedFunctionUniforms(key, states));
    Clear();
    gl_.DrawArrays(GL_TRIANGLES, 0, 3);
    // Lit: red 0.5 from the light, blue 0.25 from the ambient; fog 0.75 of
    // that (depth 0.5 of 2) over green.
    const float a = 0x40 / 255.0f;
    // Red is 0.5 * 0.75 = 0.375, green is the fog's own share of 0.25, and blue is 0.251 * 0.75,
    // about 0.188. Alpha comes from the material's diffuse and is not fogged.
    ExpectColour(Pixel(2, 2), {0.5f * 0.75f, 0.25f, a * 0.75f, 1.0f}, "lit and fogged");
    gl_.DisableVertexAttribArray(ATTRIBUTE_NORMAL);
    gl_.UseProgram(0);
    gl_.DeleteProgram(program);
  }
}

}  // namespace
}  // namespace D3D9::Gl
