/*
 * Checks which Direct3D calls a render device makes, and when, by wrapping it around a recording
 * device and reading the call log. The fixture builds the pair, opens a scene and empties the log,
 * so a test sees only the calls it causes itself. With r_stateOptimize on, states, shaders and
 * constants wait in a cache until a draw, so those tests set values, call Draw() and then count
 * calls. With it off, setters reach the device directly. Failures are scripted through the same
 * log to exercise retries, evictions and fatal errors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/console.h"
#include "platform/d3d9/core_device.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/d3d9/shader_text.h"
#include "render/render_device.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"

namespace RenderDeviceTests {

namespace {

using namespace D3D9;

// The result is dereferenced unchecked, so the name must belong to a registered console variable.
Core::eConsoleVariable& Variable(const char* name) { return *Core::FindVariable(name); }

// The log keeps arguments as 64-bit integers and floats as their bit patterns, so float arguments
// are compared bit for bit, not by value.
uint64_t Bits(float value) { return FloatBits(value); }

// A recording Direct3D device with a render device around it.
class eRenderDeviceTest : public testing::Test {
 protected:
  void SetUp() override { Make(eRecordingScript::Default()); }

  void Make(eRecordingScript script) {
    // The render device goes before the device it wraps, and both go before the Direct3D object
    // and its log are replaced.
    render_.reset();
    device_.Reset();
    direct3d_ = tRef<eRecordingDirect3D>(new eRecordingDirect3D(std::move(script)), kAdoptRef);
    ePresentParameters parameters;
    parameters.backBufferWidth = 64;
    parameters.backBufferHeight = 64;
    parameters.backBufferFormat = FMT_X8R8G8B8;
    parameters.windowed = 1;
    // A failed ASSERT leaves only Make(), not the test that called it; render_ would then stay
    // empty.
    ASSERT_EQ(direct3d_->CreateDevice(0, DEVTYPE_HAL, 1, CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_), OK);
    render_ = std::make_unique<Render::eDevice>(device_.Get());
    // Direct3D 9 accepts draws only inside a scene. CheckedCallsAreFatalWithTheirResult also
    // relies on exactly one scene being open here.
    device_->BeginScene();
    // Drops the calls made by device creation, the memory probe and BeginScene, which would
    // otherwise upset tests that compare the whole log.
    Log().Clear();
  }

  void TearDown() override {
    render_.reset();
    device_.Reset();
  }

  eCallLog& Log() { return direct3d_->Log(); }
  eCoreDevice& Recording() { return *direct3d_->LastDevice(); }
  // One triangle of three vertices, 12 bytes (three floats) each, which uses exactly the nine
  // floats of kTriangle. Its main use is to make the render device send its pending state.
  void Draw() { render_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, kTriangle, 12); }

  static constexpr float kTriangle[9] = {};
  // Declared ahead of the device members, so these guards are constructed before SetUp() runs and
  // destroyed after the devices are gone.
  const CoreTests::eSavedVariable optimize_{Variable("r_stateOptimize")};
  const CoreTests::eSavedVariable useBias_{Variable("r_useDepthBias")};
  const CoreTests::eSavedVariable scaleBias_{Variable("r_scaleBias")};
  const CoreTests::eSavedVariable disablePreload_{Variable("r_disablePreload")};
  tRef<eRecordingDirect3D> direct3d_;
  tRef<eDevice9> device_;
  std::unique_ptr<Render::eDevice> render_;
};

TEST_F(eRenderDeviceTest, TheProbeCountsWholeBlocksUpToTheReportedMemory) {
  struct eCase {
    uint64_t videoMemory;
    uint32_t failAfter;  // probe textures made before one fails; 0: none fails
    uint64_t measured;
  };
  // A block is one 1024 x 1024 texture of 4 bytes per texel, 4 MiB or 0x400000 bytes. With 10 MiB
  // two blocks fit, giving 8 MiB; with 64 MiB and a failure after three, the result is 12 MiB
  // although memory remains.
  const eCase cases[] = {
      {256ull << 20, 0, 256ull << 20},
      {10ull << 20, 0, 8ull << 20},  // the third block does not fit
      {64ull << 20, 3, 12ull << 20},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.videoMemory);
    eRecordingScript script = eRecordingScript::Default();
    script.videoMemory = c.videoMemory;
    render_.reset();
    device_.Reset();
    direct3d_ = tRef<eRecordingDirect3D>(new eRecordingDirect3D(script), kAdoptRef);
    // Must be set before the render device is constructed below, because the constructor runs the
    // probe.
    if (c.failAfter) direct3d_->Log().FailAfter("CreateTexture", c.failAfter, ERR_OUTOFVIDEOMEMORY);
    ePresentParameters parameters;
    parameters.windowed = 1;
    ASSERT_EQ(direct3d_->CreateDevice(0, DEVTYPE_HAL, 1, CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_), OK);
    // Local to the loop body, so it is destroyed before the next round releases the device under
    // it.
    Render::eDevice render(device_.Get());
    EXPECT_EQ(render.GetMeasuredVideoMemory(), c.measured);
    EXPECT_EQ(Recording().UsedVideoMemory(), 0u);  // every probe given back
    // Expects one call per block counted, plus the failing one if the probe stopped early: 10 MiB
    // gives 2 + 1 = 3, and failAfter 3 gives 4. At 256 MiB it is exactly 64, so no texture is
    // tried beyond the reported memory.
    EXPECT_EQ(Log().Count("CreateTexture", {1024, 1024, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT}),
              c.failAfter ? c.failAfter + 1 : c.measured / 0x400000 + (c.measured < c.videoMemory ? 1 : 0));
  }
}

TEST_F(eRenderDeviceTest, AStateIsSentOnceAndNotAtAllWhenSetBackToWhatTheDeviceHas) {
  render_->SetRenderState(RS_ZENABLE, 1);
  render_->SetRenderState(RS_ZENABLE, 0);
  render_->SetRenderState(RS_FOGENABLE, 1);
  Draw();
  // Count() matches the leading arguments it is given, so this counts every RS_ZENABLE call
  // whatever its value. Together with the next line it shows that only the last value, 0, went out
  // and the earlier 1 was never sent.
  EXPECT_EQ(Log().Count("SetRenderState", {RS_ZENABLE}), 1u);
  EXPECT_EQ(Log().Count("SetRenderState", {RS_ZENABLE, 0}), 1u);
  Log().Clear();
  // Fog goes 1, 0, 1 between two draws. The comparison is with what the device has at the draw,
  // not with the previous setter call, so nothing is sent.
  render_->SetRenderState(RS_FOGENABLE, 0);
  render_->SetRenderState(RS_FOGENABLE, 1);
  render_->SetRenderState(RS_ZENABLE, 0);
  Draw();
  EXPECT_EQ(Log().Count("SetRenderState"), 0u);
  // Right after a reset the unknown value 0xFFFFFFFF is what the device has.
  render_->ResetStateCache();
  Log().Clear();
  render_->SetRenderState(RS_STENCILMASK, 0xFFFFFFFFu);
  // Set in the order 2, 5, 1 on purpose: the log must show 5, 2, 1, which proves that the order
  // comes from the flush and not from the setters.
  render_->SetSamplerState(2, SAMP_MAGFILTER, TEXF_LINEAR);
  render_->SetTextureStageState(5, TSS_COLOROP, TOP_DISABLE);
  render_->SetTextureStageState(1, TSS_COLOROP, TOP_MODULATE);
  Draw();
  EXPECT_EQ(Log().Count("SetRenderState"), 0u);
  // Stages go from the last to the first, each with its sampler.
  EXPECT_EQ(Log().Methods({"SetTextureStageState", "SetSamplerState"}),
            (std::vector<std::string>{"SetTextureStageState", "SetSamplerState", "SetTextureStageState"}));
}

TEST_F(eRenderDeviceTest, TransformsWaitForTheVertexShaderAndConstantsForThePixelShader) {
  const std::vector<uint32_t> vsFunction = MakeShaderFunction(VS_VERSION(1, 1), "void main() {}\n");
  const std::vector<uint32_t> psFunction = MakeShaderFunction(PS_VERSION(1, 4), "void main() {}\n");
  tRef<eVertexShader9> vs;
  tRef<ePixelShader9> ps;
  render_->CreateVertexShader(vsFunction.data(), vs);
  render_->CreatePixelShader(psFunction.data(), ps);
  Mat44 view = Mat44::Identity;
  view.m[12] = 5.0f;
  const float constant[4] = {1.0f, 2.0f, 3.0f, 4.0f};

  render_->SetVertexShader(vs.Get());
  render_->SetTransform(TS_VIEW, view);
  render_->SetPixelShaderConstantF(3, constant, 1);
  Draw();
  // A vertex shader is bound and no pixel shader is, so neither the view matrix nor the constant
  // has a use yet. Both must stay pending rather than be lost, as the second draw shows.
  EXPECT_EQ(Log().Count("SetTransform"), 0u);
  EXPECT_EQ(Log().Count("SetPixelShaderConstantF"), 0u);
  EXPECT_EQ(Log().Count("SetVertexShader", {reinterpret_cast<uintptr_t>(vs.Get())}), 1u);

  render_->SetVertexShader(nullptr);
  render_->SetPixelShader(ps.Get());
  Draw();
  EXPECT_EQ(Log().Count("SetTransform", {TS_VIEW, Bits(1.0f)}), 1u);
  // Argument 0 is the transform's type and the matrix follows it, so element m[12] is found at
  // index 13.
  EXPECT_EQ(Log().Find("SetTransform")[0].args[13], Bits(5.0f));
  EXPECT_EQ(Log().Count("SetPixelShaderConstantF", {3, 1, Bits(1.0f), Bits(2.0f), Bits(3.0f), Bits(4.0f)}), 1u);

  // A NaN never differs, so it is not sent again.
  Log().Clear();
  // The other three components equal those already sent, so only the NaN could trigger a new call.
  const float nan[4] = {std::nanf(""), 2.0f, 3.0f, 4.0f};
  render_->SetPixelShaderConstantF(3, nan, 1);
  Draw();
  EXPECT_EQ(Log().Count("SetPixelShaderConstantF"), 0u);
  // Shader changes wait for a draw, so this unbinds the pixel shader on the device while ps still
  // holds its reference.
  render_->SetPixelShader(nullptr);
  Draw();
}

TEST_F(eRenderDeviceTest, SwitchingBetweenFormatAndDeclarationAlwaysSendsTheFormat) {
  const eVertexElement elements[] = {{0, 0, DECLTYPE_FLOAT3, DECLMETHOD_DEFAULT, DECLUSAGE_POSITION, 0}, DECL_END};
  tRef<eVertexDeclaration9> declaration;
  render_->CreateVertexDeclaration(elements, declaration);

  render_->SetFVF(0x152);
  Draw();
  render_->SetVertexDeclaration(declaration.Get());
  Draw();
  // Same value as the first format, yet it must be sent again because the declaration replaced it
  // on the device. The repeat after the next draw has nothing in between and is not sent.
  render_->SetFVF(0x152);
  Draw();
  render_->SetFVF(0x152);
  Draw();
  render_->SetVertexDeclaration(declaration.Get());
  Draw();
  EXPECT_EQ(Log().Methods({"SetFVF", "SetVertexDeclaration"}),
            (std::vector<std::string>{"SetFVF", "SetVertexDeclaration", "SetFVF", "SetVertexDeclaration"}));
}

TEST_F(eRenderDeviceTest, IndexedDrawsUseTheLastBaseVertexIndexWithOrWithoutTheCache) {
  tRef<eVertexBuffer9> vertices;
  tRef<eIndexBuffer9> indices;
  render_->CreateVertexBuffer(720, 0, 0x152, POOL_MANAGED, vertices);
  render_->CreateIndexBuffer(60, 0, FMT_INDEX16, POOL_MANAGED, indices);
  for (int caching : {1, 0}) {
    SCOPED_TRACE(caching);
    Variable("r_stateOptimize").SetInt(caching);
    Log().Clear();
    render_->SetFVF(0x152);
    render_->SetIndices(indices.Get(), 7);
    render_->SetStreamSource(vertices.Get(), 36, 0);
    render_->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 10, 3, 2);
    ASSERT_EQ(Log().Count("DrawIndexedPrimitive"), 1u);
    // The base vertex index 7 given to SetIndices is inserted after the primitive type; the draw's
    // own arguments 0, 10, 3, 2 follow unchanged. The 60-byte buffer holds 30 16-bit indices, and
    // this draw reads indices 3 to 8.
    EXPECT_EQ(Log().Find("DrawIndexedPrimitive")[0].args, (std::vector<uint64_t>{PT_TRIANGLELIST, 7, 0, 10, 3, 2}));
    EXPECT_EQ(Log().Find("DrawIndexedPrimitive")[0].result, OK);
  }
  // Caching binds the index buffer and both streams before every draw.
  Variable("r_stateOptimize").SetInt(1);
  Log().Clear();
  render_->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 10, 0, 1);
  EXPECT_EQ(Log().Methods(),
            (std::vector<std::string>{"SetIndices", "SetStreamSource", "SetStreamSource", "DrawIndexedPrimitive"}));
}

TEST_F(eRenderDeviceTest, WithoutTheCacheSettersGoStraightThroughAndAPendingShaderResetsTheCache) {
  const std::vector<uint32_t> vsFunction = MakeShaderFunction(VS_VERSION(1, 1), "void main() {}\n");
  tRef<eVertexShader9> vs;
  render_->CreateVertexShader(vsFunction.data(), vs);
  // Left pending on purpose: no draw follows before the cache is switched off.
  render_->SetVertexShader(vs.Get());
  render_->SetRenderState(RS_LIGHTING, 0);
  Variable("r_stateOptimize").SetInt(0);
  Log().Clear();
  render_->SetRenderState(RS_LIGHTING, 0);
  EXPECT_EQ(Log().Count("SetRenderState", {RS_LIGHTING, 0}), 1u);
  Draw();  // the pending shader is dropped with the cache
  Variable("r_stateOptimize").SetInt(1);
  Log().Clear();
  // The device already has this value, but the cache was reset and no longer knows it, so the
  // state is expected once more.
  render_->SetRenderState(RS_LIGHTING, 0);
  Draw();
  EXPECT_EQ(Log().Count("SetRenderState", {RS_LIGHTING, 0}), 1u);
  EXPECT_EQ(Log().Count("SetVertexShader"), 0u);
}

TEST_F(eRenderDeviceTest, WithoutTheCacheValidationChecksWhatTheDeviceHasAndSendsNothing) {
  Variable("r_stateOptimize").SetInt(0);
  Log().Clear();
  render_->SetFVF(0x142);
  uint32_t passes = 0;
  EXPECT_TRUE(render_->ValidateDevice(&passes));
  // Methods() keeps only the named calls, in order, so the missing shader and declaration calls
  // show that validation flushed nothing of its own.
  EXPECT_EQ(Log().Methods({"SetFVF", "SetVertexShader", "SetVertexDeclaration", "ValidateDevice"}),
            (std::vector<std::string>{"SetFVF", "ValidateDevice"}));
  EXPECT_EQ(Log().Find("SetFVF")[0].args, (std::vector<uint64_t>{0x142}));
}

TEST_F(eRenderDeviceTest, TexturesThatMayFailTryOnceOrRetryAfterEvictionByPool) {
  struct eCase {
    ePool pool;
    bool mayFail;
    uint32_t failures;
    bool created;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> once{"CreateTexture"};
  const std::vector<std::string> retried{"CreateTexture", "EvictManagedResources", "CreateTexture"};
  // Only a managed texture that may fail gives up after one try. Every other case evicts managed
  // resources and tries once more, so one failure is survived and two are not.
  const eCase cases[] = {
      {POOL_MANAGED, true, 1, false, once},
      {POOL_DEFAULT, true, 1, true, retried},
      {POOL_DEFAULT, true, 2, false, retried},
      {POOL_MANAGED, false, 1, true, retried},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.pool);
    Log().Clear();
    // Keeps failures that one case did not use up from reaching the next.
    Log().ClearFailures();
    Log().FailNext("CreateTexture", ERR_OUTOFVIDEOMEMORY, c.failures);
    tRef<eTexture9> texture;
    // Direct3D 9 allows render targets only in the default pool, so the managed cases use no usage
    // flags.
    const uint32_t usage = c.pool == POOL_DEFAULT ? uint32_t{USAGE_RENDERTARGET} : 0u;
    EXPECT_EQ(render_->CreateTexture(64, 64, 1, usage, FMT_A8R8G8B8, c.pool, texture, c.mayFail), c.created);
    EXPECT_EQ(static_cast<bool>(texture), c.created);
    EXPECT_EQ(Log().Methods(), c.calls);
  }
  // Without mayFail a second failure is fatal and names the result.
  Log().FailNext("CreateTexture", ERR_OUTOFVIDEOMEMORY, 2);
  tRef<eTexture9> texture;
  // Both the first try and the retry after eviction fail here. The message is built from the
  // result's name, its hexadecimal code and a description.
  EXPECT_EQ(CoreTests::FatalMessage(
                [&] { render_->CreateTexture(64, 64, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture, false); }),
            "D3D9::ERR_OUTOFVIDEOMEMORY (0x8876017C): out of video memory");
}

TEST_F(eRenderDeviceTest, DefaultPoolBuffersRetryAfterEvictionAndOthersFailAtOnce) {
  Log().FailNext("CreateVertexBuffer", ERR_OUTOFVIDEOMEMORY);
  tRef<eVertexBuffer9> buffer;
  render_->CreateVertexBuffer(64, USAGE_DYNAMIC | USAGE_WRITEONLY, 0x152, POOL_DEFAULT, buffer);
  EXPECT_TRUE(buffer);
  // Buffers are made without a vertex format.
  EXPECT_EQ(Log().Count("CreateVertexBuffer", {64, USAGE_DYNAMIC | USAGE_WRITEONLY, 0, POOL_DEFAULT}), 2u);
  Log().FailNext("CreateVertexBuffer", ERR_OUTOFVIDEOMEMORY);
  EXPECT_NE(CoreTests::FatalMessage([&] { render_->CreateVertexBuffer(64, 0, 0, POOL_MANAGED, buffer); }), "");
  // The single eviction belongs to the default-pool buffer above; the managed one became fatal
  // without evicting or retrying.
  EXPECT_EQ(Log().Count("EvictManagedResources"), 1u);
}

TEST_F(eRenderDeviceTest, TheDepthBiasGoesAtOnceWhenSwitchedOn) {
  render_->SetDepthBias(1);
  render_->SetDepthBias(0);
  // Nothing is sent while r_useDepthBias has its initial value, which this test takes to be off.
  EXPECT_EQ(Log().Count("SetRenderState"), 0u);
  Variable("r_useDepthBias").SetInt(1);
  Variable("r_scaleBias").SetFloat(3.0f);
  render_->SetDepthBias(1);
  render_->SetDepthBias(2);
  // No Draw() comes before these checks, so the bias bypasses the cache. With a scale of 3 the
  // expected value is 3 / 65535, about 0.0000458, and the bits must match exactly.
  EXPECT_EQ(Log().Count("SetRenderState", {RS_DEPTHBIAS, Bits(1 * 3.0f / 65535.0f)}), 1u);
  EXPECT_EQ(Log().Count("SetRenderState", {RS_DEPTHBIAS, Bits(0.0f)}), 1u);
}

TEST_F(eRenderDeviceTest, PreloadingKeepsOneReferencePerResourceAndPreloadsAtTheEnd) {
  tRef<eTexture9> texture;
  tRef<eVertexBuffer9> vertices;
  render_->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture, false);
  render_->CreateVertexBuffer(36, 0, 0, POOL_MANAGED, vertices);
  Log().Clear();

  render_->PreloadTexture(texture.Get());  // not collecting yet
  render_->BeginPreload();
  render_->PreloadTexture(texture.Get());
  render_->PreloadTexture(texture.Get());
  render_->PreloadVertexBuffer(vertices.Get());
  render_->PreloadIndexBuffer(nullptr);
  // AddRef() returns the new count. Preloading the texture twice added one reference, not two;
  // otherwise this would be 4.
  EXPECT_EQ(texture->AddRef(), 3u);  // the caller's, the set's, this one
  texture->Release();
  render_->EndPreload();
  EXPECT_EQ(Log().Methods(), (std::vector<std::string>{"PreLoad", "PreLoad"}));
  // The vertex buffer is preloaded first and the texture second, although the texture was added
  // first.
  EXPECT_EQ(Log().Calls()[1].args[0], reinterpret_cast<uintptr_t>(texture.Get()));
  // The set gave up its reference in EndPreload(), leaving the caller's and this one.
  EXPECT_EQ(texture->AddRef(), 2u);
  texture->Release();

  Variable("r_disablePreload").SetInt(1);
  render_->BeginPreload();
  render_->PreloadTexture(texture.Get());
  render_->EndPreload();
  // The log was not cleared, so these are still the two calls from before; the disabled round
  // added none.
  EXPECT_EQ(Log().Count("PreLoad"), 2u);
}

TEST_F(eRenderDeviceTest, CheckedCallsAreFatalWithTheirResult) {
  // Closes the scene directly on the device, behind the render device's back, so that the next
  // EndScene() has no open scene and fails.
  device_->EndScene();
  EXPECT_EQ(CoreTests::FatalMessage([&] { render_->EndScene(); }),
            "D3D9::ERR_INVALIDCALL (0x8876086C): the call or one of its arguments is not valid");
  render_->BeginScene();
  Log().FailNext("Clear", ERR_DEVICELOST);
  EXPECT_NE(CoreTests::FatalMessage([&] { render_->Clear(0, nullptr, CLEAR_TARGET, 0, 1.0f, 0); }), "");
}

TEST_F(eRenderDeviceTest, TheScreensDeviceIsReachableWhileItLives) {
  // Removes the fixture's own render device first, so that the pointer checked below can come only
  // from Render::CreateDevice().
  render_.reset();
  EXPECT_EQ(Render::GetDevice(), nullptr);
  Render::eDevice& made = Render::CreateDevice(device_.Get());
  EXPECT_EQ(Render::GetDevice(), &made);
  Render::BeginPreload();
  // Deletes the device while a preload is still open, so the EndPreload() below arrives with no
  // device to act on.
  Render::DeleteDevice();
  EXPECT_EQ(Render::GetDevice(), nullptr);
  Render::EndPreload();  // without a device: nothing
}

}  // namespace

}  // namespace RenderDeviceTests
