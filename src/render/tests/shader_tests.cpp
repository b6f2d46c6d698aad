/*
 * Checks how shader requests by effect name, entry and macros turn into shaders, cache files,
 * warnings or fatal messages, and then that sources of the sample game folder compile under
 * several macro lists. The first fixture builds a small game folder on disk, makes it the working
 * folder and mounts its resource tree, so requests run against real files. Its tests tell a cached
 * answer from a compiled one by planting a body that the source could not give and searching the
 * text read back from the shader. The mounts, the working folder and the caching variable outlive
 * a single call, so set-up and the order of steps within a test matter. The second fixture
 * bypasses names and cache and hands source text to the effect compiler directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/console.h"
#include "io/repository.h"
#include "platform/d3d9/shader_text.h"
#include "platform/posix_files.h"
#include "render/shader.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/temp_folder.h"

namespace {

using D3DX::eMacro;
namespace Shader = Render::Shader;

// The program text a shader was made from.
template <class Shader>
std::string TextOf(Shader* shader) {
  // A missing shader becomes a marker string instead of a crash, so a search for expected text
  // fails with a readable message. A search that expects text to be absent is also satisfied by
  // the marker.
  if (!shader) return "<no shader>";
  uint32_t size = 0;
  // The function is read in two calls: a null buffer asks for the size in bytes, then the second
  // call fills the buffer. The size is rounded up to whole 32-bit tokens, so 10 bytes need (10 +
  // 3) / 4 = 3 tokens.
  EXPECT_EQ(shader->GetFunction(nullptr, size), D3D9::OK);
  std::vector<uint32_t> tokens((size + 3) / 4);
  EXPECT_EQ(shader->GetFunction(tokens.data(), size), D3D9::OK);
  return D3D9::ShaderFunctionText(tokens.data(), tokens.size()).value_or("<no text>");
}

// An effect with a vertex and a pixel entry and one include.
constexpr const char* kSimpleEffect = R"(#pragma vertex VS
#pragma pixel PS
#include "common.fxh"
#ifdef VERTEX_SHADER
void VS() { gl_Position = vec4(aPosition.xyz, SCALE); }
#endif
#ifdef PIXEL_SHADER
void PS() { oColor = vec4(SCALE); }
#endif
)";

// A recording device and a game folder that is the working folder, whose
// "resource/" tree is mounted.
class eShaderTest : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    eRenderTest::SetUp();
    // Mounts left by an earlier test must go first. The working folder has to be entered before
    // the first WriteShader, because the mount there uses the relative path "resource/".
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(folder_.Path()));
    WriteShader("simple.fx", kSimpleEffect);
    WriteShader("common.fxh", "#define SCALE 1.0\n");
  }
  void TearDown() override {
    IO::Repository::Clear();
    eRenderTest::TearDown();
  }

  // Writes or replaces a source and mounts the tree again, so a test can change a file halfway and
  // request it at once. Files written through folder_ directly need a mount of their own before
  // they are requested by name.
  void WriteShader(const std::string& name, const std::string& text) {
    folder_.Write("resource/shader/" + name, text);
    IO::Repository::Mount("resource/", "resource/");
  }
  // The path is relative to the game folder. An empty file name gives the cache folder itself with
  // a trailing slash, which the link test has to strip.
  std::string CachePath(const std::string& file) const { return "resource/shader/$$cache$$/" + file; }
  bool CacheExists(const std::string& file) const { return Platform::FileExists(folder_ / CachePath(file)); }
  std::string ReadCache(const std::string& file) const { return folder_.Read(CachePath(file)); }
  // Plants or overwrites a cache file without a new mount; the tests rely on the next request
  // seeing it all the same.
  void WriteCache(const std::string& file, const std::string& text) const { folder_.Write(CachePath(file), text); }

  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  // Members are destroyed in reverse order, so workingFolder_ goes before the folder it entered.
  TestSupport::eTempFolder folder_;
  IoTests::eWorkingFolder workingFolder_;
};

TEST(ShaderCacheNames, MacrosNameTheFileInOrderAndLowerCase) {
  const eMacro xy[] = {{"X", "1"}, {"Y", ""}, {nullptr, nullptr}};
  // Only a null name ends a macro list. The empty name in front therefore does not stop the list,
  // but it adds nothing to the file name. A null definition counts like an empty one: NV gives
  // "$nv" with no "#", while Mod_X with "Two" gives "$mod_x#two".
  const eMacro mixed[] = {{"", "7"}, {"NV", nullptr}, {"Mod_X", "Two"}, {nullptr, nullptr}};
  struct eCase {
    const char* effect;
    const eMacro* macros;
    const char* extension;
    const char* expected;
  };
  // The folder part is dropped at either kind of slash, so "/other\\folder/bloom" keeps only
  // "bloom", and a null macro list adds nothing after it.
  const eCase cases[] = {
      {"simple_vs", xy, ".vsh", "//resource/shader/$$cache$$/simple_vs$x#1$y.vsh"},
      {"postprocess/Bloom", mixed, ".psh", "//resource/shader/$$cache$$/bloom$nv$mod_x#two.psh"},
      {"/other\\folder/bloom", nullptr, ".psh", "//resource/shader/$$cache$$/bloom.psh"},  // same as any bloom
      {"occlusion", nullptr, ".vsh", "//resource/shader/$$cache$$/occlusion.vsh"},
  };
  for (const eCase& c : cases) EXPECT_EQ(Shader::MakeCacheName(c.effect, c.macros, c.extension), c.expected);
}

TEST_F(eShaderTest, AnEffectGivesTheShaderOfTheNamedEntry) {
  const eMacro macros[] = {{"EXTRA", "3"}, {nullptr, nullptr}};
  const tRef<D3D9::eVertexShader9> vertex = Shader::GetVertexShader("simple", "VS", macros, false);
  const tRef<D3D9::ePixelShader9> pixel = Shader::GetPixelShader("simple", "PS", nullptr, false);
  const std::string vertexText = TextOf(vertex.Get());
  // Macros reach the program as #define lines, and the entry shows up as a call, so these two
  // searches prove that both the macro list and the entry name were used.
  EXPECT_NE(vertexText.find("#define EXTRA 3"), std::string::npos) << vertexText;
  EXPECT_NE(vertexText.find("VS();"), std::string::npos) << vertexText;
  EXPECT_NE(TextOf(pixel.Get()).find("PS();"), std::string::npos);
  EXPECT_NE(Shader::CreateEffect("simple", nullptr, false), nullptr);
  EXPECT_FALSE(CacheExists("simple$extra#3.vsh"));  // caching is off
}

TEST_F(eShaderTest, AnEffectThatDoesNotCompileWarnsAndGivesNoShader) {
  WriteShader("broken.fx", "#pragma vertex VS\n#error kaputt\n");
  {
    // The inner scope ends this capture before the quiet one below begins, so the warnings
    // expected here cannot be counted there.
    CoreTests::eWarnings warnings;
    EXPECT_EQ(Shader::GetVertexShader("broken", "VS", nullptr, false), nullptr);
    ASSERT_EQ(warnings.Count("Can't compile shader \"/shader/broken.fx\" : "), 1u);
    EXPECT_EQ(warnings.Count("kaputt"), 1u);
  }
  CoreTests::eWarnings quiet;
  // The last argument silences the compile warning. The result is still null, so a quiet caller
  // has to test for it.
  EXPECT_EQ(Shader::GetPixelShader("broken", "PS", nullptr, true), nullptr);
  EXPECT_EQ(Shader::CreateEffect("broken", nullptr, true), nullptr);
  EXPECT_TRUE(quiet.Lines().empty());
}

TEST_F(eShaderTest, AShaderIsCompiledAloneSoNeitherTheOtherStageNorOtherEntriesCanFailIt) {
  // The pixel stage needs TEXCOORDS, which no vertex variant defines, and
  // reads an include the vertex stage never does.
  WriteShader("split.fx", R"(#pragma vertex VS
#pragma vertex Other
#pragma pixel PS
#ifdef PIXEL_SHADER
#include "pixel_only.fxh"
#ifndef TEXCOORDS
#error the pixel stage needs TEXCOORDS
#endif
void PS() { oColor = vec4(1.0); }
#else
void VS() { gl_Position = vec4(1.0); }
void Other() { gl_Position = vec4(2.0); }
#endif
)");
  WriteShader("pixel_only.fxh", "\n");
  // With caching on, the request also writes split.vsh, whose header lists the includes that were
  // read. The check on pixel_only.fxh below needs that file.
  RenderTests::Variable("r_cacheGeneratedShaders").SetBool(true);
  CoreTests::eWarnings warnings;
  // Forgets the device calls made so far, so the comparison below sees this request alone. One
  // CreateVertexShader means that neither the entry Other nor the pixel stage was created along
  // the way.
  Log().Clear();
  EXPECT_NE(Shader::GetVertexShader("split", "VS", nullptr, false), nullptr);
  EXPECT_EQ(Log().Methods({"CreateVertexShader", "CreatePixelShader"}), std::vector<std::string>{"CreateVertexShader"});
  EXPECT_TRUE(warnings.Lines().empty());
  // Only what the vertex stage read makes the cache stale.
  EXPECT_EQ(ReadCache("split.vsh").find("pixel_only.fxh"), std::string::npos) << ReadCache("split.vsh");

  // The stage asked for still fails with its message.
  EXPECT_EQ(Shader::GetPixelShader("split", "PS", nullptr, false), nullptr);
  EXPECT_EQ(warnings.Count("split.fx\" : effect(7): #error the pixel stage needs TEXCOORDS"), 1u);
  const eMacro texcoords[] = {{"TEXCOORDS", "1"}, {nullptr, nullptr}};
  // The same entry compiles once the macro is there, and this time the include belongs to the
  // stage, so it is listed in the cache file.
  EXPECT_NE(Shader::GetPixelShader("split", "PS", texcoords, false), nullptr);
  EXPECT_NE(ReadCache("split$texcoords#1.psh").find("// include pixel_only.fxh"), std::string::npos);
}

TEST_F(eShaderTest, AMissingEntryIsFatal) {
  // A wrong entry name ends in a fatal message, unlike a source that does not compile, which only
  // warns and gives null.
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)Shader::GetVertexShader("simple", "Nope", nullptr, false); }),
            "No vertex shader 'Nope' in effect 'simple'");
  // VS has no pixel stage.
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)Shader::GetPixelShader("simple", "VS", nullptr, false); }),
            "No pixel shader 'VS' in effect 'simple'");
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)Shader::GetVertexShader("absent", "VS", nullptr, false); }),
            "File not found - resource/shader/absent.fx");
}

TEST_F(eShaderTest, TheCacheIsWrittenUsedWhileCurrentAndRebuiltWhenStale) {
  const eMacro macros[] = {{"X", "1"}, {nullptr, nullptr}};
  const std::string file = "simple$x#1.vsh";
  RenderTests::Variable("r_cacheGeneratedShaders").SetBool(true);
  const std::string compiled = TextOf(Shader::GetVertexShader("simple", "VS", macros, false).Get());
  ASSERT_TRUE(CacheExists(file));
  const std::string cached = ReadCache(file);
  // A find from the back limited to position 0 tests that the text starts with the marker. The
  // header is the digest line, then the includes, then the version token that opens the program.
  EXPECT_EQ(cached.rfind("// source ", 0), 0u) << cached;
  EXPECT_NE(cached.find("\n// include common.fxh\nvs_2_0\n"), std::string::npos) << cached;

  // Current: the cache's function comes back, caching on or off.
  RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);
  EXPECT_EQ(TextOf(Shader::GetVertexShader("simple", "VS", macros, false).Get()), compiled);
  // Keeps the valid header and swaps the body for one with 0.5, a value found nowhere in the
  // sources. If 0.5 comes back, the shader was read from the cache and not compiled.
  const std::string header = cached.substr(0, cached.find("vs_2_0\n"));
  WriteCache(file, header + "vs_2_0\nvoid main() { gl_Position = vec4(0.5); }\n");
  EXPECT_NE(TextOf(Shader::GetVertexShader("simple", "VS", macros, false).Get()).find("vec4(0.5)"), std::string::npos);
  // Macros that differ only in case share the name, not the digest.
  const eMacro lower[] = {{"x", "1"}, {nullptr, nullptr}};
  // Both "X" and "x" lead to simple$x#1.vsh, so only the digest can reject the planted body.
  // Caching is off here, which leaves the planted file in place for the steps below.
  EXPECT_EQ(TextOf(Shader::GetVertexShader("simple", "VS", lower, false).Get()).find("vec4(0.5)"), std::string::npos);

  // An include that changed makes it stale: compiled again, and rewritten
  // while caching is on.
  WriteShader("common.fxh", "#define SCALE 2.0\n");
  // The request gives the new program although the file on disk stays stale; only a request with
  // caching on, further down, replaces it.
  const std::string recompiled = TextOf(Shader::GetVertexShader("simple", "VS", macros, false).Get());
  EXPECT_NE(recompiled.find("#define SCALE 2.0"), std::string::npos) << recompiled;
  EXPECT_EQ(ReadCache(file), header + "vs_2_0\nvoid main() { gl_Position = vec4(0.5); }\n");  // caching off
  RenderTests::Variable("r_cacheGeneratedShaders").SetBool(true);
  (void)Shader::GetVertexShader("simple", "VS", macros, false);
  EXPECT_NE(ReadCache(file).find("SCALE 2.0"), std::string::npos);
  // The marker takes 10 characters. With a digest of 32 hex digits, like the one written by hand
  // in the next test, 44 characters cover that line, its line end and the first slash of the
  // include line, so the difference must lie in the digest.
  EXPECT_NE(ReadCache(file).substr(0, 44), cached.substr(0, 44));  // a new digest
}

TEST_F(eShaderTest, ACacheFileWithoutDigestOrThatDoesNotAssembleIsPassedOver) {
  const std::string file = "simple.vsh";
  WriteCache(file, "vs_2_0\nvoid main() { gl_Position = vec4(0.5); }\n");  // no digest: stale
  EXPECT_EQ(TextOf(Shader::GetVertexShader("simple", "VS", nullptr, false).Get()).find("vec4(0.5)"), std::string::npos);
  // An include outside the game tree makes it stale, and raises nothing,
  // also when its way out is spelt with backslashes.
  for (const char* include : {"../../../outside", "..\\x/../../outside"}) {
    // Read with backslashes as separators, the second spelling is ../x/../../outside and climbs
    // two folders. Taken as a plain character, the backslash would make "..\\x" one folder name
    // that the next ".." cancels, and the path would seem to climb only one.
    WriteCache(file, std::string("// source 00112233445566778899aabbccddeeff\n// include ") + include +
                         "\nvs_2_0\nvoid main() { gl_Position = vec4(0.5); }\n");
    EXPECT_EQ(TextOf(Shader::GetVertexShader("simple", "VS", nullptr, false).Get()).find("vec4(0.5)"),
              std::string::npos)
        << include;
  }

  RenderTests::Variable("r_cacheGeneratedShaders").SetBool(true);
  const std::string compiled = TextOf(Shader::GetVertexShader("simple", "VS", nullptr, false).Get());
  const std::string cached = ReadCache(file);
  // The header stays valid, so the file passes as current and fails only when its body is
  // assembled. The request then warns with the name of the cache file and falls back to compiling
  // the source.
  WriteCache(file, cached.substr(0, cached.find("vs_2_0\n")) + "xs_9_9\nnonsense\n");
  CoreTests::eWarnings warnings;
  EXPECT_EQ(TextOf(Shader::GetVertexShader("simple", "VS", nullptr, false).Get()), compiled);
  EXPECT_EQ(warnings.Count("Can't compile shader \"//resource/shader/$$cache$$/simple.vsh\" : "), 1u);
}

// The cache is the program's own: a link there that leads outside the game
// folder, or a name that leads out of the cache folder, is neither read nor
// written, and each is told once.
TEST_F(eShaderTest, TheCacheNeverLeadsOutsideTheGameFolderOrItsOwnFolder) {
  RenderTests::Variable("r_cacheGeneratedShaders").SetBool(true);
  const eMacro macros[] = {{"X", "1"}, {nullptr, nullptr}};
  const std::string file = "simple$x#1.vsh";
  const TestSupport::eTempFolder outside;
  ASSERT_TRUE(Platform::MakeDirectories(folder_ / "resource/shader"));
  const std::string cacheFolder = folder_ / CachePath("");
  // The link must be created under the folder's name without the trailing slash that CachePath("")
  // leaves.
  const std::string cacheLink = cacheFolder.substr(0, cacheFolder.size() - 1);
  {
    ASSERT_EQ(::symlink(outside.Path().c_str(), cacheLink.c_str()), 0);
    CoreTests::eWarnings warnings;
    // Two requests against one expected warning show that the message is not repeated. Both still
    // give a shader, since a refused cache does not stop the compile.
    for (int i = 0; i < 2; ++i) EXPECT_NE(Shader::GetVertexShader("simple", "VS", macros, false), nullptr);
    EXPECT_FALSE(Platform::FileExists(outside / file));
    EXPECT_EQ(warnings.Count("Shader cache \"resource/shader/$$cache$$\" is a link leading outside the game folder"),
              1u);
    // Removes the link so that the next block can put its own arrangement under the same name.
    ASSERT_TRUE(Platform::DeleteFile(cacheLink));
  }
  {
    // A link that stays in the game folder is the user's own arrangement.
    ASSERT_TRUE(Platform::MakeDirectories(folder_ / "elsewhere"));
    // A relative link target is resolved from the folder that holds the link, so ../../ climbs
    // from resource/shader to the game folder and ends in its "elsewhere".
    ASSERT_EQ(::symlink("../../elsewhere", cacheLink.c_str()), 0);
    CoreTests::eWarnings warnings;
    EXPECT_NE(Shader::GetVertexShader("simple", "VS", macros, false), nullptr);
    EXPECT_TRUE(Platform::FileExists(folder_ / ("elsewhere/" + file)));
    EXPECT_TRUE(warnings.Lines().empty());
    ASSERT_TRUE(Platform::DeleteFile(cacheLink));
  }
  {
    // A cache file planted as a link to a file outside.
    const std::string secret = outside.Write("secret.txt", "secret");
    // The cache folder is a real directory this time, and only the file inside it is a link. The
    // target must keep its text even though caching is on and the request would otherwise write
    // there.
    ASSERT_TRUE(Platform::MakeDirectories(cacheLink));
    ASSERT_EQ(::symlink(secret.c_str(), (cacheFolder + file).c_str()), 0);
    CoreTests::eWarnings warnings;
    EXPECT_NE(Shader::GetVertexShader("simple", "VS", macros, false), nullptr);
    EXPECT_EQ(TestSupport::ReadFile(secret), "secret");
    EXPECT_EQ(warnings.Count("is a link leading outside the game folder"), 1u);
  }
  // Names that climb out of the cache folder: into the shader folder, and out
  // of the game folder. A name is told once in the whole process: each run
  // of this test climbs with a name of its own.
  static int runs = 0;
  const std::string leaf = "x" + std::to_string(++runs);
  // The text lands behind "simple$x#", so the first ".." only cancels that piece. In the short
  // form the second leaves the cache folder and ends at resource/shader/x1.vsh on the first run.
  // In the long form four of the six reach the game folder and the last two climb above it.
  for (const std::string& definition : {"/../../" + leaf, "/../../../../../../" + leaf}) {
    const eMacro climbing[] = {{"X", definition.c_str()}, {nullptr, nullptr}};
    CoreTests::eWarnings warnings;
    // The macro holds a bare pointer into definition, which lives until the end of this pass of
    // the loop, so the requests have to be made inside it.
    for (int i = 0; i < 2; ++i) EXPECT_NE(Shader::GetVertexShader("simple", "VS", climbing, false), nullptr);
    EXPECT_EQ(warnings.Count("Shader cache name \"//resource/shader/$$cache$$/simple$x#" + definition +
                             ".vsh\" leaves the cache folder"),
              1u);
  }
  // This is where the short form would have landed. The check comes after the loop, when both
  // names have been requested with caching on.
  EXPECT_FALSE(Platform::FileExists(folder_ / ("resource/shader/" + leaf + ".vsh")));
}

TEST_F(eShaderTest, AssemblyFilesAreFoundByTheirNames) {
  WriteShader("water.vsh", "vs_1_1\nvoid main() { gl_Position = vec4(1.0); }\n");
  WriteShader("tint.psh", "ps_1_4\nvoid main() { oColor = pc[2]; }\n");
  folder_.Write("resource/other/plain.vsh", "vs_2_0\nvoid main() { gl_Position = vec4(2.0); }\n");
  // plain.vsh was written through folder_ and not WriteShader, so the tree is mounted again here.
  IO::Repository::Mount("resource/", "resource/");

  // A bare name is looked up in the shader folder, with or without its extension. A leading slash
  // starts at the resource root instead, so "/other/plain" finds resource/other/plain.vsh.
  EXPECT_NE(TextOf(Shader::AssembleVertexShader("water").Get()).find("vec4(1.0)"), std::string::npos);
  EXPECT_NE(TextOf(Shader::AssembleVertexShader("water.vsh").Get()).find("vec4(1.0)"), std::string::npos);
  EXPECT_NE(TextOf(Shader::AssembleVertexShader("/other/plain").Get()).find("vec4(2.0)"), std::string::npos);
  EXPECT_NE(TextOf(Shader::AssemblePixelShader("tint").Get()).find("pc[2]"), std::string::npos);

  WriteShader("bad.psh", "not a shader\n");
  CoreTests::eWarnings warnings;
  EXPECT_EQ(Shader::AssemblePixelShader("bad"), nullptr);
  EXPECT_EQ(warnings.Count("Can't compile shader \"/shader/bad.psh\" : "), 1u);
}

TEST_F(eShaderTest, IncludesAreReadFromTheShaderFolder) {
  WriteShader("sub/inc.fxh", "abc");
  Shader::eEffectIncludeHandler& handler = Shader::IncludeHandler();
  const void* data = nullptr;
  uint32_t bytes = 0;
  // The file was written as sub/inc.fxh, so opening it as "Sub\\Inc.FXH" works only if the handler
  // evens out both case and slashes.
  ASSERT_EQ(handler.Open(D3DX::INCLUDE_SYSTEM, "Sub\\Inc.FXH", "parent", &data, &bytes), 0);
  // The text is taken by its byte count, so the check does not rely on a terminating zero.
  EXPECT_EQ(std::string(static_cast<const char*>(data), bytes), "abc");
  EXPECT_EQ(handler.Close(data), 0);
  // A missing include is fatal here instead of giving an error result, and the message names the
  // full path below resource/shader.
  EXPECT_EQ(
      CoreTests::FatalMessage([&] { (void)handler.Open(D3DX::INCLUDE_LOCAL, "gone.fxh", nullptr, &data, &bytes); }),
      "File not found - resource/shader/gone.fxh");
}

// --- The shader sources of the game folder ----------------------------------------

// Serves includes from the sample game folder's shader tree.
class eSampleIncludes final : public D3DX::eInclude {
 public:
  // The include type and the parent are ignored, so names count from the shader folder even for a
  // source in a subfolder such as postprocess/bloom.fx. A missing file gives an error result,
  // which makes the compile fail and lets the test report it.
  D3DX::eResult Open(D3DX::eIncludeType, const char* fileName, const void*, const void** data,
                     uint32_t* bytes) override {
    const std::string path = std::string(KESTRAND_SAMPLE_DATA + "/resource/shader/") + fileName;
    if (!Platform::FileExists(path)) return D3DX::ERR_INVALIDDATA;
    texts_.push_back(TestSupport::ReadFile(path));
    *data = texts_.back().data();
    *bytes = static_cast<uint32_t>(texts_.back().size());
    return D3D9::OK;
  }
  // Nothing is released here: the texts belong to the handler and go with it, and each macro list
  // gets a fresh handler.
  D3DX::eResult Close(const void*) override { return D3D9::OK; }

 private:
  std::vector<std::string> texts_;
};

using eMacroList = std::vector<eMacro>;

class eShaderSourcesTest : public RenderTests::eRenderTest {
 protected:
  // Compiles a source of the game folder with each macro list and asks for
  // its entries.
  void ExpectCompiles(const char* file, const std::vector<const char*>& vertexEntries,
                      const std::vector<const char*>& pixelEntries, std::vector<eMacroList> lists) {
    const std::string text = TestSupport::ReadFile(std::string(KESTRAND_SAMPLE_DATA + "/resource/shader/") + file);
    for (eMacroList& macros : lists) {
      // The compiler reads the list up to a null name. The lists are passed by value, so adding
      // the terminator changes only this helper's copy.
      macros.push_back({nullptr, nullptr});
      std::string names;
      // The terminator is already in the list, so its null name has to be skipped before a string
      // is built from it.
      for (const eMacro& macro : macros) names += macro.name ? std::string(macro.name) + " " : "";
      SCOPED_TRACE(std::string(file) + " with " + names);
      eSampleIncludes includes;
      tRef<D3DX::eEffect> effect;
      tRef<D3DX::eBuffer> errors;
      // A failed ASSERT returns from this helper alone: the remaining lists of this source are
      // skipped, but the test goes on with its next source.
      ASSERT_EQ(D3DX::CreateEffect(device_.Get(), text.c_str(), static_cast<uint32_t>(text.size()), macros.data(),
                                   &includes, 0, nullptr, effect, &errors),
                D3D9::OK)
          << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
      for (const char* entry : vertexEntries) {
        tRef<D3D9::eVertexShader9> shader;
        // The result code and the pointer are checked separately, so a call that reports success
        // without giving a shader still fails the test.
        EXPECT_EQ(effect->GetVertexShader(effect->GetParameterByName(nullptr, entry), shader), D3D9::OK) << entry;
        EXPECT_NE(shader, nullptr) << entry;
      }
      for (const char* entry : pixelEntries) {
        tRef<D3D9::ePixelShader9> shader;
        EXPECT_EQ(effect->GetPixelShader(effect->GetParameterByName(nullptr, entry), shader), D3D9::OK) << entry;
        EXPECT_NE(shader, nullptr) << entry;
      }
    }
  }
};

TEST_F(eShaderSourcesTest, EveryVariantCompiles) {
  // simple_vs.fx is asked for a vertex entry only and simple_ps.fx for a pixel entry only; an
  // empty entry list skips its loop, but the source is still compiled with each macro list.
  ExpectCompiles("simple_vs.fx", {"VS"}, {},
                 {
                     {},
                     {{"PS_VERSION", "20"},
                      {"VCOLOR", ""},
                      {"TEXCOORDS", "1"},
                      {"LIGHTS", "5"},
                      {"UV_FROM_POSITION", "0"},
                      {"BOUNDARY_HAZE", ""},
                      {"COMPRESSED_NORMAL", ""},
                      {"PARALLEL_LIGHT", ""},
                      {"VS_VERSION", "20"},
                      {"REPLICATE_T0_T1", ""}},
                     {{"PS_VERSION", "14"},
                      {"SKIN", ""},
                      {"TEXCOORDS", "2"},
                      {"LIGHTS", "3"},
                      {"UV_FROM_POSITION", "0"},
                      {"VS_VERSION", "11"},
                      {"SHADOW", ""},
                      {"NV", ""}},
                     {{"SPRITE", ""},
                      {"UV_FROM_POSITION", "1"},
                      {"LIGHTS", "1"},
                      {"PARALLEL_LIGHT", ""},
                      {"CROSS_SHADOW", ""},
                      {"FILTER", ""}},
                     {{"WIND", ""}, {"TEXCOORDS", "1"}},
                     {{"WIND_GLOBAL", ""}},
                     {{"DECAL", ""}, {"LIGHTS", "2"}},
                 });
  ExpectCompiles("simple_ps.fx", {}, {"PS"},
                 {
                     {},
                     {{"PS_VERSION", "20"}, {"TFACTOR", ""}, {"TEXCOORDS", "1"}, {"MOD_X", "2"}},
                     {{"PS_VERSION", "14"}, {"TEXCOORDS", "2"}, {"MOD_X", "1"}, {"ADDITIVE_PASS", ""}},
                     {{"TEXCOORDS", "1"}, {"MOD_X", "2"}, {"SHADOW", ""}, {"ATI_DEPTH", ""}},
                     {{"TEXCOORDS", "0"}, {"CROSS_SHADOW", ""}, {"FILTER", ""}},
                 });
  // The double braces pass one macro list that is empty, so the source is compiled once without
  // macros. A single pair would pass no list at all and the helper would check nothing.
  ExpectCompiles("postprocess/bloom.fx", {"BloomVS"}, {"BloomPS"}, {{}});
  ExpectCompiles("occlusion.fx", {"VS"}, {"PS"}, {{}});
}

}  // namespace
