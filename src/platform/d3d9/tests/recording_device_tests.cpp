// The recording back end's own promises: its call log, its injected
// failures, its scripted adapters, video memory and lost devices.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d9/core_device.h"
#include "platform/d3d9/cpu_image.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/result_code_names.h"

namespace RecordingDeviceTests {

namespace {

using namespace D3D9;

// Drives the recording back end through the ordinary Direct3D 9 interfaces and checks what it
// answers and logs. The fixture builds a Direct3D object and a 64 x 64 windowed device from a
// default script before each test; a test that needs other limits edits a script and calls Create
// again, which replaces both objects and with them the log. Calls go in through device_ or
// direct3d_, while Log() and recording_ reach behind the interface to inject failures, lose the
// device or read memory use. The last tests need no device and work on images and result codes
// directly.
class eRecording : public testing::Test {
 protected:
  void SetUp() override { Create(eRecordingScript::Default()); }

  void Create(eRecordingScript script) {
    // The old device goes before the Direct3D object that made it is replaced, since a test may
    // call Create a second time.
    device_.Reset();
    direct3d_ = tRef<eRecordingDirect3D>(new eRecordingDirect3D(std::move(script)), kAdoptRef);
    parameters_.backBufferWidth = 64;
    parameters_.backBufferHeight = 64;
    parameters_.backBufferFormat = FMT_X8R8G8B8;
    parameters_.windowed = 1;
    parameters_.deviceWindow = 1;
    ASSERT_EQ(direct3d_->CreateDevice(0, DEVTYPE_HAL, 1, CREATE_HARDWARE_VERTEXPROCESSING, parameters_, device_), OK);
    // The same device that device_ holds, seen as its concrete type for LoseDevice and
    // UsedVideoMemory.
    recording_ = direct3d_->LastDevice();
  }

  eCallLog& Log() { return direct3d_->Log(); }

  tRef<eRecordingDirect3D> direct3d_;
  ePresentParameters parameters_;
  tRef<eDevice9> device_;
  // Not owned: it is good only as long as device_ keeps the device alive, so Create must set it
  // anew each time.
  eCoreDevice* recording_ = nullptr;
};

TEST_F(eRecording, CallsAreRecordedInOrderWithTheirArguments) {
  // Methods() is compared as a whole list below, so whatever the setup logged has to go first.
  Log().Clear();
  device_->SetRenderState(RS_FOGENABLE, 0);
  // Render states are 32-bit words, so a float travels as its bit pattern: 0.5f is logged as
  // 0x3F000000.
  device_->SetRenderState(RS_DEPTHBIAS, static_cast<uint32_t>(FloatBits(0.5f)));
  device_->SetTexture(2, nullptr);
  device_->BeginScene();
  device_->EndScene();
  EXPECT_EQ(Log().Methods(),
            (std::vector<std::string>{"SetRenderState", "SetRenderState", "SetTexture", "BeginScene", "EndScene"}));
  EXPECT_EQ(Log().Count("SetRenderState", {RS_DEPTHBIAS, FloatBits(0.5f)}), 1u);
  // A shorter list matches on the leading arguments: the logged call also had the value 0, which
  // is not named here.
  EXPECT_EQ(Log().Count("SetRenderState", {RS_FOGENABLE}), 1u);
  // Index 2 is the third call. A null pointer is logged as 0 and the result in hexadecimal.
  EXPECT_EQ(Log().Calls()[2].Text(), "SetTexture(2, 0) = 0x0");
}

TEST_F(eRecording, InjectedFailuresHitTheNamedCallsOnly) {
  // One call passes, the next fails with the given code, and the one after that passes again.
  Log().FailAfter("CreateTexture", 1, ERR_OUTOFVIDEOMEMORY, 1);
  tRef<eTexture9> texture;
  EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture), OK);
  EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture), ERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture), OK);
  // An injected failure is logged like any other call, with the injected code as its result.
  EXPECT_EQ(Log().Find("CreateTexture")[1].result, ERR_OUTOFVIDEOMEMORY);

  tRef<eDevice9> second;
  Log().FailNext("CreateDevice", ERR_NOTAVAILABLE);
  EXPECT_EQ(direct3d_->CreateDevice(0, DEVTYPE_HAL, 1, CREATE_HARDWARE_VERTEXPROCESSING, parameters_, second),
            ERR_NOTAVAILABLE);
  // A failed creation leaves the caller's handle empty.
  EXPECT_FALSE(second);
}

TEST_F(eRecording, DefaultPoolMemoryRunsOutAtTheReportedFigureAndEvictionMakesRoom) {
  eRecordingScript script = eRecordingScript::Default();
  // 16 MiB, or 16777216 bytes; each target below takes 4194304, so the fourth uses up the last
  // byte.
  script.videoMemory = 16u << 20;
  Create(script);
  EXPECT_EQ(device_->GetAvailableTextureMem(), 16u << 20);
  // 1024 x 1024 x 4 bytes: four fit.
  std::vector<tRef<eTexture9>> targets(5);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(device_->CreateTexture(1024, 1024, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, targets[i]), OK);
  }
  EXPECT_EQ(device_->CreateTexture(1024, 1024, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, targets[4]),
            ERR_OUTOFVIDEOMEMORY);
  // Dropping the handles destroys the textures, and their bytes must come back in full.
  targets.clear();
  EXPECT_EQ(recording_->UsedVideoMemory(), 0u);

  // Managed textures are resident until evicted.
  tRef<eTexture9> managed, target;
  // 4096 x 1024 x 4 bytes is the whole 16 MiB, so not even one target fits beside it.
  ASSERT_EQ(device_->CreateTexture(4096, 1024, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, managed), OK);
  EXPECT_EQ(device_->CreateTexture(1024, 1024, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, target),
            ERR_OUTOFVIDEOMEMORY);
  // The managed texture still exists after this; only its share of video memory is given up.
  ASSERT_EQ(device_->EvictManagedResources(), OK);
  EXPECT_EQ(device_->CreateTexture(1024, 1024, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, target), OK);
}

TEST_F(eRecording, AnEvictedManagedTextureIsResidentAgainFromTheNextDrawThatBindsIt) {
  eRecordingScript script = eRecordingScript::Default();
  script.videoMemory = 16u << 20;
  Create(script);
  // The managed texture takes the whole memory while it is resident.
  tRef<eTexture9> managed;
  ASSERT_EQ(device_->CreateTexture(4096, 1024, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, managed), OK);
  // Probes for 4 MiB of free memory. The target dies with the lambda, so a successful probe leaves
  // nothing allocated that could upset the next check.
  const auto targetFits = [this] {
    tRef<eTexture9> target;
    return device_->CreateTexture(1024, 1024, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, target) == OK;
  };
  // Three vertices of three floats, all zero: the draw matters for the texture it binds, not for
  // its pixels.
  const float triangle[9] = {};
  ASSERT_EQ(device_->SetFVF(FVF_XYZ), OK);
  ASSERT_EQ(device_->SetTexture(0, managed.Get()), OK);
  ASSERT_EQ(device_->BeginScene(), OK);
  // Each eviction lasts until the next draw, whether or not the bindings
  // changed in between.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(device_->EvictManagedResources(), OK);
    EXPECT_TRUE(targetFits());
    // The stride of 12 is the three floats of FVF_XYZ. Stage 0 is not bound again in the second
    // round, so the draw itself has to bring the texture back.
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, triangle, 12), OK);
    EXPECT_FALSE(targetFits());
  }
  ASSERT_EQ(device_->EndScene(), OK);
}

TEST_F(eRecording, ALostDeviceAnswersLostThenNotResetUntilReset) {
  // The order of the calls below is part of the test, because the answers move on from lost to not
  // reset as the device is asked.
  recording_->LoseDevice(2);
  EXPECT_EQ(device_->TestCooperativeLevel(), ERR_DEVICELOST);
  EXPECT_EQ(device_->Present(nullptr, nullptr, 0), ERR_DEVICELOST);
  // Reset is refused while the device is still lost; the same parameters succeed once it has
  // answered ERR_DEVICENOTRESET.
  EXPECT_EQ(device_->Reset(parameters_), ERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), ERR_DEVICENOTRESET);
  EXPECT_EQ(device_->Reset(parameters_), OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), OK);
}

TEST_F(eRecording, TheScriptDecidesAdaptersModesAndChecks) {
  eRecordingScript script = eRecordingScript::Default();
  // This size is absent from the mode list, so the width of 800 read below can only come from the
  // desktop entry.
  script.adapters[0].desktop = {800, 600, 60, FMT_X8R8G8B8};
  // The two modes differ in refresh rate alone, which lets the 75 below prove that index 1 picked
  // the second.
  script.adapters[0].modes = {{1280, 1024, 60, FMT_X8R8G8B8}, {1280, 1024, 75, FMT_X8R8G8B8}};
  script.depthFormats = {FMT_D16};
  Create(script);
  EXPECT_EQ(direct3d_->GetAdapterCount(), 1u);
  EXPECT_EQ(direct3d_->GetAdapterModeCount(0, FMT_X8R8G8B8), 2u);
  // Modes are counted per format, and the script lists none in this one.
  EXPECT_EQ(direct3d_->GetAdapterModeCount(0, FMT_R5G6B5), 0u);
  eDisplayMode mode;
  ASSERT_EQ(direct3d_->EnumAdapterModes(0, FMT_X8R8G8B8, 1, mode), OK);
  EXPECT_EQ(mode.refreshRate, 75u);
  // With two modes the valid indices are 0 and 1, so 2 is the first one past the end.
  EXPECT_EQ(direct3d_->EnumAdapterModes(0, FMT_X8R8G8B8, 2, mode), ERR_INVALIDCALL);
  ASSERT_EQ(direct3d_->GetAdapterDisplayMode(0, mode), OK);
  EXPECT_EQ(mode.width, 800u);
  EXPECT_EQ(direct3d_->CheckDepthStencilMatch(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_X8R8G8B8, FMT_D24X8), ERR_NOTAVAILABLE);
  EXPECT_EQ(direct3d_->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, FMT_D16), OK);
  // D24X8 passes as a texture although depthFormats holds D16 alone: that list does not decide the
  // texture case.
  EXPECT_EQ(direct3d_->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_DEPTHSTENCIL, RTYPE_TEXTURE, FMT_D24X8),
            OK);
  uint32_t levels = 0;
  EXPECT_EQ(direct3d_->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, MULTISAMPLE_NONMASKABLE, &levels),
            OK);
  EXPECT_EQ(levels, 1u);
  // The level count is optional, so null may be passed for it.
  EXPECT_EQ(direct3d_->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, MULTISAMPLE_16_SAMPLES, nullptr),
            ERR_NOTAVAILABLE);
  eCaps caps;
  EXPECT_EQ(direct3d_->GetDeviceCaps(0, DEVTYPE_SW, caps), ERR_NOTAVAILABLE);
}

TEST_F(eRecording, TheDefaultBackEndIsTheRecordingOneForTheRightVersionOnly) {
  // A version other than SDK_VERSION yields an empty handle.
  EXPECT_FALSE(Direct3DCreate9(31));
  tRef<eDirect3D9> made = Direct3DCreate9(SDK_VERSION);
  ASSERT_TRUE(made);
  EXPECT_NE(dynamic_cast<eRecordingDirect3D*>(made.Get()), nullptr);
  // A factory that returns nothing is passed on as an empty handle, with no fallback to the
  // recording back end.
  SetBackEnd([] { return tRef<eDirect3D9>(); });
  EXPECT_FALSE(Direct3DCreate9(SDK_VERSION));
  // The factory outlives the test, so it is cleared here; otherwise later calls in the process
  // would get empty handles.
  SetBackEnd({});
}

// A clear of a whole image is made only when the image is touched; what
// comes after it (a smaller clear of some of the bits, a lock) sees it made.
TEST(eCpuImage, WholeClearsAreMadeWhenTheImageIsTouchedAndPartialOnesOnTopOfThem) {
  // Reading through At counts as touching the image, so a clear still waiting is made before the
  // word is copied.
  auto pixel = [](eImage& image, uint32_t x, uint32_t y) {
    uint32_t word = 0;
    std::memcpy(&word, image.At(x, y), 4);
    return word;
  };
  eImage depth;
  depth.Allocate(FMT_D24S8, 8, 4);
  // Depth fills the upper 24 bits and stencil the low 8: 1.0 and 5 give 0xFFFFFF05.
  FillDepth(depth, eRect{0, 0, 8, 4}, CLEAR_ZBUFFER | CLEAR_STENCIL, 1.0f, 5);
  // The right and bottom edges are exclusive: this covers x 2 to 3 and y 1 to 2, so (3, 2) is its
  // last pixel.
  FillDepth(depth, eRect{2, 1, 4, 3}, CLEAR_STENCIL, 0.0f, 7);  // the stencil alone
  EXPECT_EQ(pixel(depth, 0, 0), 0xFFFFFF05u);
  EXPECT_EQ(pixel(depth, 7, 3), 0xFFFFFF05u);
  EXPECT_EQ(pixel(depth, 3, 2), 0xFFFFFF07u);
  FillDepth(depth, eRect{0, 0, 8, 4}, CLEAR_ZBUFFER, 0.0f, 0);  // depth alone: the stencil stays
  EXPECT_EQ(pixel(depth, 3, 2), 0x00000007u);
  EXPECT_EQ(pixel(depth, 0, 0), 0x00000005u);

  eImage colour;
  colour.Allocate(FMT_A8R8G8B8, 5, 3);
  FillColor(colour, eRect{0, 0, 5, 3}, 0xFF112233);
  FillColor(colour, eRect{0, 0, 5, 3}, 0x80445566);  // only the last whole fill counts
  EXPECT_EQ(pixel(colour, 4, 2), 0x80445566u);
  // Under a lock the caller holds the memory: a fill then is made at once.
  eLockedRect locked;
  ASSERT_EQ(LockImage(colour, locked, nullptr, 0), OK);
  FillColor(colour, eRect{0, 0, 5, 3}, 0xFF00FF00);
  uint32_t seen = 0;
  // Pixel (4, 2), read through the locked pointer and not through At, so that the read cannot
  // itself trigger a waiting fill. Rows are stepped by the pitch, which need not equal 5 x 4
  // bytes.
  std::memcpy(&seen, static_cast<uint8_t*>(locked.bits) + 2 * locked.pitch + 4 * 4, 4);
  EXPECT_EQ(seen, 0xFF00FF00u);
  ASSERT_EQ(UnlockImage(colour), OK);
}

TEST(eResultCodes, DirectThreeDCodesHaveNamesAndTexts) {
  const Platform::eResultCode* lost = Platform::FindResultCode(ERR_DEVICELOST);
  ASSERT_NE(lost, nullptr);
  EXPECT_STREQ(lost->name, "D3D9::ERR_DEVICELOST");
  // Compared unsigned, because the code has its top bit set and is negative as a signed 32-bit
  // number.
  EXPECT_EQ(static_cast<uint32_t>(lost->code), 0x88760868u);
  EXPECT_EQ(Platform::FindResultCode(0x12345), nullptr);
}

}  // namespace

}  // namespace RecordingDeviceTests
