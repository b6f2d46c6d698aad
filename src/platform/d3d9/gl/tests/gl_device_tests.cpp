// The OpenGL back end's pixels, read back on SDL's offscreen driver: clears
// reach the window, the depth test keeps the platform's 0 to 1 range, the
// alpha test and the clip plane hold in every variant of a program, no-
// overwrite locks draw what they wrote, the occlusion query counts hidden
// and visible samples, every family of texture formats samples as locked,
// and a full-screen quad at half-pixel offsets copies a texture texel for
// texel, top row first. What the back end keeps between draws and frames,
// counted at its OpenGL functions: attribute arrays other programs do not
// read, the draws' vertex array across presenting, a sampler object per set
// of sampling states, query objects, and the images framebuffers hold (an
// image made under a deleted one's name is its own, and a multisampled back
// buffer is presented after copies and read-backs).
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9/block_codec.h"
#include "platform/d3d9/core_device.h"
#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/gl/gl_gpu.h"
#include "platform/d3d9/gl_back_end.h"
#include "platform/d3d9/pixel_codec.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/d3d9/shader_text.h"
#include "testsupport/d3d9/gl_device_test.h"

namespace GlDeviceTests {

namespace {

using namespace D3D9;

// Vertices are given in pixels (y down) with a depth; vc[0] holds 2 / width
// and -2 / height.
constexpr const char* kVertexBody =
    "VARYING vec4 vTexCoord0;\n"
    "void main() {\n"
    "  gl_Position = vec4(aPosition.x * vc[0].x - 1.0, aPosition.y * vc[0].y + 1.0, aPosition.z, 1.0);\n"
    "  vTexCoord0 = aTexCoord0;\n"
    "}\n";
// Sampler s0 reads whatever SetTexture(0, ...) bound last, under the sampler states of stage 0.
// The varying has to carry the same name as in kVertexBody, because that is how the two stages are
// joined.
constexpr const char* kTexturedBody =
    "uniform sampler2D s0;\n"
    "VARYING vec4 vTexCoord0;\n"
    "void main() { oColor = texture(s0, vTexCoord0.xy); }\n";
// Reads no varying, so its output depends only on pc[0], the constant that Flat uploads. It can
// therefore follow any vertex stage.
constexpr const char* kFlatBody = "void main() { oColor = pc[0]; }\n";

// The memory layout has to match FVF_XYZ | FVF_TEX1 as SetUp sets it: three floats of position,
// then two of texture coordinates, 20 bytes without padding. A field added here without a change
// of the FVF would shift what the shader reads.
struct eVertex {
  float x, y, z, u, v;
};

// Tests pick a pixel shader (with Flat, or textured_ directly), then draw with Quad. The vertex
// shader, FVF and scale set in SetUp stay in force until a test changes them, and a test that does
// so has to set them again before it goes back to Quad.
class eGlDeviceTest : public D3D9Tests::GlDeviceTest {
 protected:
  // The base class has to run first, since the shaders are created on its device_. A skip or a
  // fatal failure there only leaves the base's own SetUp, so it is asked about here; without that
  // the next line would go on with a device that may not exist.
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The function made by MakeShaderFunction is a temporary that lives to the end of the full
    // expression, so the pointer from data() is good for this call and must not be kept after it.
    ASSERT_EQ(device_->CreateVertexShader(MakeShaderFunction(VS_VERSION(2, 0), kVertexBody).data(), vertex_), OK);
    ASSERT_EQ(device_->CreatePixelShader(MakeShaderFunction(PS_VERSION(2, 0), kTexturedBody).data(), textured_), OK);
    ASSERT_EQ(device_->CreatePixelShader(MakeShaderFunction(PS_VERSION(2, 0), kFlatBody).data(), flat_), OK);
    device_->SetVertexShader(vertex_.Get());
    device_->SetFVF(FVF_XYZ | FVF_TEX1);
    Scale(kWidth, kHeight);
  }

  // Fills vc[0] for kVertexBody, which maps pixels to clip space. For a target 64 by 48 the
  // factors are 2/64 and -2/48: x = 0 gives -1 and x = 64 gives 1, while y = 0 gives 1 and y = 48
  // gives -1, so y runs down. Call it again whenever a target of another size is bound.
  void Scale(uint32_t width, uint32_t height) {
    const float scale[4] = {2.0f / static_cast<float>(width), -2.0f / static_cast<float>(height), 0, 0};
    device_->SetVertexShaderConstantF(0, scale, 1);
  }

  // Binds the flat shader and its colour together, because a draw takes whichever pixel shader was
  // set last. Colours are fractions: 1 is read back as 0xFF, and an alpha of 0.2 is 51 on the 0 to
  // 255 scale of the alpha reference.
  void Flat(float r, float g, float b, float a = 1.0f) {
    const float colour[4] = {r, g, b, a};
    device_->SetPixelShader(flat_.Get());
    device_->SetPixelShaderConstantF(0, colour, 1);
  }

  // A rectangle at one depth, corners at whole pixel edges.
  void Quad(float left, float top, float right, float bottom, float z) {
    // Strip order: top left, top right, bottom left, bottom right, so both triangles wind
    // clockwise on the screen and survive the platform's default culling. Pixel centres lie at
    // whole numbers, so Quad(0, 0, 16, 16, z) covers pixels 0 to 15 each way and leaves pixel 16
    // alone.
    const eVertex quad[4] = {
        {left, top, z, 0, 0}, {right, top, z, 1, 0}, {left, bottom, z, 0, 1}, {right, bottom, z, 1, 1}};
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on and
    // its pixel checks fail as well.
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(eVertex)), OK);
  }

  // Held for the whole test, so that a test which binds shaders of its own can come back to these.
  tRef<eVertexShader9> vertex_;
  tRef<ePixelShader9> textured_, flat_;
};

// The colour has three different channels, so red and blue exchanged would read back as
// 0xFF996633. Two opposite corners of the window are read, to show that the frame fills it, and
// the back buffer is read after presenting, to show that its contents are still there.
TEST_F(eGlDeviceTest, AClearedFrameReachesTheWindowAsItsColour) {
  ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), OK);
  ASSERT_EQ(device_->Present(nullptr, nullptr, 0), OK);
  Gl::eGlGpu* gl = D3D9Tests::GlGpuOf(device_.Get());
  ASSERT_NE(gl, nullptr);
  EXPECT_EQ(gl->ReadPresentedPixel(0, 0), 0xFF336699u);
  EXPECT_EQ(gl->ReadPresentedPixel(kWidth - 1, kHeight - 1), 0xFF336699u);
  EXPECT_EQ(BackBufferPixel(10, 10), 0xFF336699u);
}

// The ramp belongs to the host a device is made with, so the fixture's device is no use here.
// Clearing to 0xFF336699 and presenting has to give the inverse of each channel: 0x33 becomes
// 0xCC, 0x66 becomes 0x99 and 0x99 becomes 0x66.
TEST_F(eGlDeviceTest, PresentLooksTheFrameUpInTheGammaRamp) {
  // A device of its own whose host answers an inverting ramp.
  Gl::eGlHost host;
  host.gammaRamp = [](std::array<uint16_t, 768>& ramp) {
    // The ramp is three tables of 256 entries, red, green, blue, and i % 256 is the place within a
    // table. Multiplying by 257 spreads 8 bits over 16: red 0x33 is entry 51, which holds 204 *
    // 257 = 0xCCCC, shown as 0xCC.
    for (uint32_t i = 0; i < 768; ++i) ramp[i] = static_cast<uint16_t>((255 - i % 256) * 257);
    return true;
  };
  std::string error;
  tRef<eDirect3D9> direct3d = Gl::MakeGlDirect3D(host, error);
  ASSERT_TRUE(direct3d) << error;
  ePresentParameters parameters;
  parameters.backBufferWidth = 8;
  parameters.backBufferHeight = 8;
  parameters.backBufferFormat = FMT_X8R8G8B8;
  parameters.windowed = 1;
  tRef<eDevice9> device;
  ASSERT_EQ(direct3d->CreateDevice(0, DEVTYPE_HAL, 0, CREATE_HARDWARE_VERTEXPROCESSING, parameters, device), OK);
  ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET, 0xFF336699, 1.0f, 0), OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, 0), OK);
  // The ramp acts on what is presented, so the check reads the window's pixel and not the back
  // buffer's.
  EXPECT_EQ(D3D9Tests::GlGpuOf(device.Get())->ReadPresentedPixel(4, 4), 0xFFCC9966u);
}

// Two copies from one multisampled source: one of equal size and one that doubles it. OpenGL's
// blit refuses to resolve and scale in one call, so the second cannot be done as the first is, and
// both need checking.
TEST_F(eGlDeviceTest, AStretchCopyResolvesAMultisampledTarget) {
  tRef<eSurface9> multisampled, plain, scaled;
  ASSERT_EQ(device_->CreateRenderTarget(16, 16, FMT_A8R8G8B8, MULTISAMPLE_4_SAMPLES, 0, false, multisampled), OK);
  ASSERT_EQ(device_->CreateRenderTarget(16, 16, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false, plain), OK);
  ASSERT_EQ(device_->CreateRenderTarget(32, 32, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false, scaled), OK);
  ASSERT_EQ(device_->ColorFill(multisampled.Get(), nullptr, 0xFF00FF00), OK);
  const eRect corner{0, 0, 4, 4};
  // Painted over the green fill, so the order of the two fills matters. The rectangle's right and
  // bottom edges are exclusive: pixels 0 to 3 turn red, the rest stay green.
  ASSERT_EQ(device_->ColorFill(multisampled.Get(), &corner, 0xFFFF0000), OK);
  // Multisampled pixels are only read through a resolving copy.
  tRef<eSurface9> copy;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM, copy), OK);
  // The direct read-back has to be refused, not answered with unresolved data; the copies below
  // are the way to the pixels.
  EXPECT_EQ(device_->GetRenderTargetData(multisampled.Get(), copy.Get()), ERR_INVALIDCALL);
  ASSERT_EQ(device_->StretchRect(multisampled.Get(), nullptr, plain.Get(), nullptr, TEXF_NONE), OK);
  EXPECT_EQ(ReadBack(plain.Get(), 1, 1), 0xFFFF0000u);
  EXPECT_EQ(ReadBack(plain.Get(), 10, 10), 0xFF00FF00u);
  ASSERT_EQ(device_->StretchRect(multisampled.Get(), nullptr, scaled.Get(), nullptr, TEXF_POINT), OK);
  // At twice the size the red corner covers pixels 0 to 7. Pixel 3 comes from source pixel 1,
  // which is red, and pixel 20 from source pixel 10, which is green.
  EXPECT_EQ(ReadBack(scaled.Get(), 3, 3), 0xFFFF0000u);
  EXPECT_EQ(ReadBack(scaled.Get(), 20, 20), 0xFF00FF00u);
}

// Each case clears depth to 1.0 and draws one white quad over black, so a white pixel means that
// the quad passed both the clipping and the comparison.
TEST_F(eGlDeviceTest, TheDepthTestComparesInTheZeroToOneRange) {
  struct eCase {
    float z;
    uint32_t compare;
    bool drawn;
  };
  // The pairs sit at the ends of the range. A depth of 1.0 against the cleared 1.0 passes
  // LESSEQUAL and fails LESS, so the two have to be equal exactly. 1.0001 is clipped before the
  // comparison, which is why even ALWAYS draws nothing, and 0.0 lies on the near plane and is
  // kept.
  const eCase cases[] = {
      {0.999f, CMP_LESSEQUAL, true}, {1.0f, CMP_LESSEQUAL, true},
      {1.0f, CMP_LESS, false},       {1.0001f, CMP_ALWAYS, false},  // beyond the far plane
      {0.0f, CMP_LESS, true},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.z);
    ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
    device_->SetRenderState(RS_ZFUNC, c.compare);
    ASSERT_EQ(device_->BeginScene(), OK);
    Flat(1, 1, 1);
    Quad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, c.z);
    ASSERT_EQ(device_->EndScene(), OK);
    EXPECT_EQ(BackBufferPixel(20, 20), c.drawn ? 0xFFFFFFFFu : 0xFF000000u);
  }
}

// The shaders and the FVF stay the same over three draws while the stride goes from 20 bytes to 24
// and back to 20. A back end that compared only the vertex format would keep the old stride for
// the second or third draw.
TEST_F(eGlDeviceTest, EachDrawOfTheCallersVerticesReadsThemAtItsOwnStride) {
  // The same layout with a word of padding after each vertex.
  struct ePaddedVertex {
    eVertex vertex;
    float pad;
  };
  const auto padded = [](float left, float top, float right, float bottom) {
    // The padding is a huge negative number so that a wrong stride shows. Read at 20 bytes, the
    // second vertex would begin at the first one's pad and take -1e9 as its x, which throws the
    // quad out of place.
    const ePaddedVertex quad[4] = {{{left, top, 0.5f, 0, 0}, -1e9f},
                                   {{right, top, 0.5f, 1, 0}, -1e9f},
                                   {{left, bottom, 0.5f, 0, 1}, -1e9f},
                                   {{right, bottom, 0.5f, 1, 1}, -1e9f}};
    return std::vector<ePaddedVertex>(quad, quad + 4);
  };
  ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
  ASSERT_EQ(device_->BeginScene(), OK);
  Flat(1, 0, 0);
  Quad(0, 0, 16, 16, 0.5f);
  Flat(0, 1, 0);
  const std::vector<ePaddedVertex> second = padded(32, 32, 48, 48);
  // The FVF says nothing of the padding; this argument alone tells the device that vertices are 24
  // bytes apart.
  ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, second.data(), sizeof(ePaddedVertex)), OK);
  Flat(0, 0, 1);
  Quad(0, 32, 16, 48, 0.5f);
  ASSERT_EQ(device_->EndScene(), OK);
  EXPECT_EQ(BackBufferPixel(8, 8), 0xFFFF0000u);
  EXPECT_EQ(BackBufferPixel(40, 40), 0xFF00FF00u);
  EXPECT_EQ(BackBufferPixel(8, 40), 0xFF0000FFu);
  // A place none of the three quads covers, so a stretched or misplaced one would show here.
  EXPECT_EQ(BackBufferPixel(40, 8), 0xFF000000u);
}

// Goes through the same nine cases twice without a new device. The first round shows that each mix
// of states draws correctly after the one before it, and the second that the programs made for
// them are found again.
TEST_F(eGlDeviceTest, TheAlphaTestAndClipPlaneHoldAsTheyAreSwitchedBetweenDraws) {
  struct eCase {
    const char* what;
    bool alphaTest;
    uint32_t compare;
    float alpha;  // the quad's; the reference is 127
    bool clipPlane;
    bool left, right;  // drawn at either side of the plane x = 0
  };
  // Alpha 0.2 is 51 and 0.8 is 204, against the reference of 127. So 51 fails GREATER and passes
  // LESS, and 204 does the reverse. The last case leaves the comparison at NEVER with the test
  // switched off, and has to draw: the function counts only while the test is enabled.
  const eCase cases[] = {
      {"no test, no plane", false, CMP_GREATER, 0.2f, false, true, true},
      {"alpha under the reference", true, CMP_GREATER, 0.2f, false, false, false},
      {"alpha over the reference", true, CMP_GREATER, 0.8f, false, true, true},
      {"the test that always passes", true, CMP_ALWAYS, 0.2f, false, true, true},
      {"a passing test and the plane", true, CMP_LESS, 0.2f, true, false, true},
      {"a failing test and the plane", true, CMP_LESS, 0.8f, true, false, false},
      {"the plane alone", false, CMP_LESS, 0.8f, true, false, true},
      {"the test that never passes", true, CMP_NEVER, 0.8f, false, false, false},
      {"neither again", false, CMP_NEVER, 0.8f, false, true, true},
  };
  // Clip space x at least 0: the right half of the picture.
  const float plane[4] = {1, 0, 0, 0};
  // The plane is set once and only its enable bit changes per case. A point is kept where its dot
  // product with (1, 0, 0, 0), its clip-space x, is not negative, so the columns read below, 8 and
  // 56, fall on either side of it.
  ASSERT_EQ(device_->SetClipPlane(0, plane), OK);
  device_->SetRenderState(RS_ALPHAREF, 127);
  Gl::eGlGpu* gpu = D3D9Tests::GlGpuOf(device_.Get());
  ASSERT_NE(gpu, nullptr);
  size_t linked = 0;
  for (int round = 0; round < 2; ++round) {
    for (const eCase& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
      device_->SetRenderState(RS_ALPHATESTENABLE, c.alphaTest);
      device_->SetRenderState(RS_ALPHAFUNC, c.compare);
      // The render state is a bit mask of planes; bit 0 stands for plane 0, the one set above.
      device_->SetRenderState(RS_CLIPPLANEENABLE, c.clipPlane ? 1 : 0);
      ASSERT_EQ(device_->BeginScene(), OK);
      Flat(1, 1, 1, c.alpha);
      Quad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0.5f);
      ASSERT_EQ(device_->EndScene(), OK);
      EXPECT_EQ(BackBufferPixel(8, 20), c.left ? 0xFFFFFFFFu : 0xFF000000u);
      EXPECT_EQ(BackBufferPixel(56, 20), c.right ? 0xFFFFFFFFu : 0xFF000000u);
    }
    // One program per pair of stages and the wrapping's work the states
    // call for (none, the alpha test, the plane, both), linked once: going
    // through the cases again links none.
    if (round == 0) linked = gpu->LinkedPrograms();
    // Nine cases share four programs. The cases with the alpha test alone use GREATER, ALWAYS and
    // NEVER, so the comparison function and the reference value must reach the program as data; a
    // program linked for each function would raise this count.
    EXPECT_EQ(gpu->LinkedPrograms(), 4u);
  }
  EXPECT_EQ(gpu->LinkedPrograms(), linked);
}

// Uploads into buffers through the device's OpenGL functions, counted.
struct eUploadCounts {
  // Static because the entries of the function table are plain pointers: a lambda can stand in for
  // one only if it captures nothing, so counters and originals have to be reachable without an
  // object. They outlive a test, so each use has to reset the counters.
  static inline int mapped = 0, copied = 0;
  static inline PFNGLMAPBUFFERRANGEPROC map = nullptr;
  static inline PFNGLBUFFERSUBDATAPROC copy = nullptr;
};

// Draws are given between the writes on purpose. A write to a fresh slot must not wait for them or
// disturb them, and in the end the pixels show whether each draw saw its own slot.
TEST_F(eGlDeviceTest, NoOverwriteLocksOfADynamicBufferAreMappedWithoutWaitingAndDrawWhatWasWritten) {
  Gl::eGlGpu* gpu = D3D9Tests::GlGpuOf(device_.Get());
  ASSERT_NE(gpu, nullptr);
  // The back end calls OpenGL through this table, so an exchanged entry diverts its calls too. The
  // const is cast away for that alone.
  auto& gl = const_cast<Gl::eGlFunctions&>(gpu->Gl());
  // The originals are saved before the entries are replaced; the other way round, the counting
  // functions would call themselves.
  eUploadCounts::map = gl.MapBufferRange;
  eUploadCounts::copy = gl.BufferSubData;
  // Only mappings with the unsynchronized bit are counted, since that bit is what lets OpenGL skip
  // the wait for earlier draws. Other mappings pass through uncounted.
  gl.MapBufferRange = [](GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) -> void* {
    if (access & GL_MAP_UNSYNCHRONIZED_BIT) ++eUploadCounts::mapped;
    return eUploadCounts::map(target, offset, length, access);
  };
  gl.BufferSubData = [](GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    ++eUploadCounts::copied;
    eUploadCounts::copy(target, offset, size, data);
  };

  // One quad is a slot of 4 * 20 = 80 bytes, and the dynamic buffer has room for four. Slot 2
  // begins at byte 160, which is vertex 8.
  constexpr uint32_t kQuadBytes = 4 * sizeof(eVertex);
  tRef<eVertexBuffer9> dynamic, managed;
  ASSERT_EQ(device_->CreateVertexBuffer(4 * kQuadBytes, USAGE_DYNAMIC | USAGE_WRITEONLY, 0, POOL_DEFAULT, dynamic), OK);
  ASSERT_EQ(device_->CreateVertexBuffer(kQuadBytes, USAGE_WRITEONLY, 0, POOL_MANAGED, managed), OK);
  // Reset after the buffers exist, so that uploads made while creating them do not count.
  eUploadCounts::mapped = eUploadCounts::copied = 0;
  // Locks just the slot's bytes and fills them with a quad 16 pixels on a side. Callers that
  // promise LOCK_NOOVERWRITE have to name a slot that no earlier draw reads, and the calls below
  // use each slot once.
  const auto write = [&](eVertexBuffer9* buffer, uint32_t slot, uint32_t flags, float left, float top) {
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(slot * kQuadBytes, kQuadBytes, data, flags), OK);
    const float right = left + 16, bottom = top + 16;
    const eVertex quad[4] = {
        {left, top, 0.5f, 0, 0}, {right, top, 0.5f, 1, 0}, {left, bottom, 0.5f, 0, 1}, {right, bottom, 0.5f, 1, 1}};
    std::memcpy(data, quad, kQuadBytes);
    ASSERT_EQ(buffer->Unlock(), OK);
  };
  // The stream always starts at byte 0 and the slot is chosen by the start vertex, slot * 4, so
  // the same binding serves all slots of a buffer.
  const auto draw = [&](eVertexBuffer9* buffer, uint32_t slot, float r, float g, float b) {
    device_->SetStreamSource(0, buffer, 0, sizeof(eVertex));
    Flat(r, g, b);
    ASSERT_EQ(device_->DrawPrimitive(PT_TRIANGLESTRIP, slot * 4, 2), OK);
  };
  ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
  ASSERT_EQ(device_->BeginScene(), OK);
  // The discarding lock comes first and is expected in neither count: after three writes the
  // checks want two unsynchronized mappings, for slots 1 and 2, and no copy.
  write(dynamic.Get(), 0, LOCK_DISCARD, 0, 0);
  draw(dynamic.Get(), 0, 1, 0, 0);
  write(dynamic.Get(), 1, LOCK_NOOVERWRITE, 32, 0);
  draw(dynamic.Get(), 1, 0, 1, 0);
  write(dynamic.Get(), 2, LOCK_NOOVERWRITE, 0, 24);
  draw(dynamic.Get(), 2, 0, 0, 1);
  EXPECT_EQ(eUploadCounts::mapped, 2);
  EXPECT_EQ(eUploadCounts::copied, 0);
  // A lock without the promise, and one of a buffer that is not dynamic,
  // are uploaded in their turn after the draws given.
  write(dynamic.Get(), 3, 0, 32, 24);
  draw(dynamic.Get(), 3, 1, 1, 1);
  // The same promise on a buffer made without USAGE_DYNAMIC earns no mapping. This write and the
  // one to slot 3 without flags make up the two copies counted below.
  write(managed.Get(), 0, LOCK_NOOVERWRITE, 48, 32);
  draw(managed.Get(), 0, 1, 1, 0);
  ASSERT_EQ(device_->EndScene(), OK);
  EXPECT_EQ(eUploadCounts::mapped, 2);
  EXPECT_EQ(eUploadCounts::copied, 2);
  // Each quad has a place and a colour of its own, so one wrong pixel points to the write that was
  // lost. The last check reads a gap between them.
  EXPECT_EQ(BackBufferPixel(8, 8), 0xFFFF0000u);
  EXPECT_EQ(BackBufferPixel(40, 8), 0xFF00FF00u);
  EXPECT_EQ(BackBufferPixel(8, 32), 0xFF0000FFu);
  EXPECT_EQ(BackBufferPixel(40, 30), 0xFFFFFFFFu);
  EXPECT_EQ(BackBufferPixel(56, 44), 0xFFFFFF00u);
  EXPECT_EQ(BackBufferPixel(24, 20), 0xFF000000u);
}

// The flat quad is drawn before the query begins, so its own samples are not counted and it serves
// only to fill the depth buffer. The box spans depths 0.6 to 0.7: a quad at 0.2 hides it, one at
// 0.95 does not.
TEST_F(eGlDeviceTest, AnOcclusionQueryCountsOnlyVisibleSamples) {
  // A box of twelve triangles behind (or in front of) a nearer quad.
  auto box = [this](float depth) {
    // Corners 0 to 3 are the near face and 4 to 7 the far one, 0.1 deeper. There is no
    // perspective, so the four sides are seen edge-on and the front face is what counts: 20 by 20
    // pixels.
    const float l = 10, t = 10, r = 30, b = 30;
    const eVertex corners[8] = {{l, t, depth, 0, 0},        {r, t, depth, 0, 0},        {l, b, depth, 0, 0},
                                {r, b, depth, 0, 0},        {l, t, depth + 0.1f, 0, 0}, {r, t, depth + 0.1f, 0, 0},
                                {l, b, depth + 0.1f, 0, 0}, {r, b, depth + 0.1f, 0, 0}};
    const int faces[36] = {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 2, 4, 4, 2, 6,
                           1, 5, 3, 5, 7, 3, 0, 4, 1, 1, 4, 5, 2, 3, 6, 6, 3, 7};
    std::vector<eVertex> triangles;
    for (int index : faces) triangles.push_back(corners[index]);
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 12, triangles.data(), sizeof(eVertex)), OK);
  };
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden);
    ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
    ASSERT_EQ(device_->BeginScene(), OK);
    Flat(0, 0, 1);
    Quad(0, 0, 40, 40, hidden ? 0.2f : 0.95f);
    tRef<eQuery9> query;
    ASSERT_EQ(device_->CreateQuery(QUERYTYPE_OCCLUSION, query), OK);
    ASSERT_EQ(query->Issue(ISSUE_BEGIN), OK);
    Flat(1, 0, 0);
    box(0.6f);
    ASSERT_EQ(query->Issue(ISSUE_END), OK);
    ASSERT_EQ(device_->EndScene(), OK);
    // A start value that neither branch accepts as a right answer for the hidden box: had GetData
    // written nothing, a start of 0 would pass unnoticed.
    uint32_t samples = 12345;
    eResult result = S_FALSE;
    // S_FALSE means that the result is not there yet. The flush flag sends the pending commands
    // off, as otherwise the answer might never come, and the limit turns a query that never
    // finishes into a failed assertion and not a hang.
    for (int poll = 0; poll < 100000 && result == S_FALSE; ++poll) result = query->GetData(&samples, 4, GETDATA_FLUSH);
    ASSERT_EQ(result, OK);
    if (hidden) {
      EXPECT_EQ(samples, 0u);
    } else {
      EXPECT_GE(samples, 400u);  // the 20 x 20 front face at least
    }
  }
}

// Calls of the device's OpenGL functions that switch attribute arrays off
// and make query objects, counted.
struct eSwitchCounts {
  // The generating and deleting counters add up objects, the others calls. One request for three
  // query objects adds 3 to made, so making them in batches cannot hide how many there are.
  static inline int disabled = 0, constants = 0, made = 0, deleted = 0, specified = 0, parameters = 0, samplers = 0;
  static inline PFNGLVERTEXATTRIBPOINTERPROC specify = nullptr;
  static inline PFNGLSAMPLERPARAMETERIPROC parameter = nullptr;
  static inline PFNGLGENSAMPLERSPROC makeSamplers = nullptr;
  static inline PFNGLDISABLEVERTEXATTRIBARRAYPROC disable = nullptr;
  static inline PFNGLVERTEXATTRIB4FPROC constant = nullptr;
  static inline PFNGLGENQUERIESPROC make = nullptr;
  static inline PFNGLDELETEQUERIESPROC remove = nullptr;
  // Zeroes the counters, saves the table's entries and puts counting ones in their place, which
  // pass each call on. Call it once per table: a second call would save the counting functions as
  // the originals, and each would then call itself without end. Tests call it after a warm-up when
  // they want to count only later work.
  static void CountOn(Gl::eGlFunctions& gl) {
    disabled = constants = made = deleted = specified = parameters = samplers = 0;
    specify = gl.VertexAttribPointer;
    parameter = gl.SamplerParameteri;
    makeSamplers = gl.GenSamplers;
    gl.VertexAttribPointer = [](GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                const void* pointer) {
      ++specified;
      specify(index, size, type, normalized, stride, pointer);
    };
    gl.SamplerParameteri = [](GLuint sampler, GLenum name, GLint value) {
      ++parameters;
      parameter(sampler, name, value);
    };
    gl.GenSamplers = [](GLsizei n, GLuint* ids) {
      samplers += n;
      makeSamplers(n, ids);
    };
    disable = gl.DisableVertexAttribArray;
    constant = gl.VertexAttrib4f;
    make = gl.GenQueries;
    remove = gl.DeleteQueries;
    gl.DisableVertexAttribArray = [](GLuint index) {
      ++disabled;
      disable(index);
    };
    gl.VertexAttrib4f = [](GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
      ++constants;
      constant(index, x, y, z, w);
    };
    gl.GenQueries = [](GLsizei n, GLuint* ids) {
      made += n;
      make(n, ids);
    };
    gl.DeleteQueries = [](GLsizei n, const GLuint* ids) {
      deleted += n;
      remove(n, ids);
    };
  }
};

// A vertex stage reading the position and the first colour (not the
// texture coordinates), with a pixel stage showing that colour.
constexpr const char* kColouredVertexBody =
    "VARYING vec4 vColor0;\n"
    "void main() {\n"
    "  gl_Position = vec4(aPosition.x * vc[0].x - 1.0, aPosition.y * vc[0].y + 1.0, aPosition.z, 1.0);\n"
    "  vColor0 = aColor0;\n"
    "}\n";
// The varying vColor0 has to match the one written by kColouredVertexBody, so these two bodies are
// used as a pair.
constexpr const char* kColouredPixelBody =
    "VARYING vec4 vColor0;\n"
    "void main() { oColor = vColor0; }\n";

// Laid out for FVF_XYZ | FVF_DIFFUSE: 12 bytes of position and the colour as one ARGB word, 16
// bytes in all.
struct eColouredVertex {
  float x, y, z;
  uint32_t colour;
};

// The two programs read different attributes: one the position and texture coordinates, the other
// the position and the colour. Arrays a program does not read may stay on, which saves switching
// at each swap, but an attribute that is read and has no data must not take what an old array
// still points to.
TEST_F(eGlDeviceTest, ProgramsSwappingAttributeSetsLeaveArraysOnAndAProgramReadingAnUnfedOneGetsTheConstant) {
  Gl::eGlGpu* gpu = D3D9Tests::GlGpuOf(device_.Get());
  ASSERT_NE(gpu, nullptr);
  tRef<eVertexShader9> colouredVertex;
  tRef<ePixelShader9> colouredPixel;
  ASSERT_EQ(
      device_->CreateVertexShader(MakeShaderFunction(VS_VERSION(2, 0), kColouredVertexBody).data(), colouredVertex),
      OK);
  ASSERT_EQ(device_->CreatePixelShader(MakeShaderFunction(PS_VERSION(2, 0), kColouredPixelBody).data(), colouredPixel),
            OK);
  // Textured positions, then coloured ones, by turns.
  const auto textured = [&](float left, float top) {
    // Each of the two helpers sets both shaders and the FVF, since the other one has left its own
    // in place.
    device_->SetVertexShader(vertex_.Get());
    device_->SetFVF(FVF_XYZ | FVF_TEX1);
    Flat(0, 0, 1);
    Quad(left, top, left + 8, top + 8, 0.5f);
  };
  const auto coloured = [&](float left, float top, uint32_t colour) {
    device_->SetVertexShader(colouredVertex.Get());
    device_->SetPixelShader(colouredPixel.Get());
    device_->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    const float right = left + 8, bottom = top + 8;
    const eColouredVertex quad[4] = {{left, top, 0.5f, colour},
                                     {right, top, 0.5f, colour},
                                     {left, bottom, 0.5f, colour},
                                     {right, bottom, 0.5f, colour}};
    ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(eColouredVertex)), OK);
  };
  ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
  ASSERT_EQ(device_->BeginScene(), OK);
  textured(0, 0);
  coloured(16, 0, 0xFFFF0000u);
  // Counting starts after one draw of each kind. By then both sets of arrays have been switched
  // on, so the three rounds that follow should find nothing to switch.
  eSwitchCounts::CountOn(const_cast<Gl::eGlFunctions&>(gpu->Gl()));
  for (int i = 1; i < 4; ++i) {
    textured(0, 12.0f * i);
    coloured(16, 12.0f * i, 0xFF00FF00u);
  }
  EXPECT_EQ(eSwitchCounts::disabled, 0) << "the arrays stay on across the swaps";
  EXPECT_EQ(eSwitchCounts::constants, 0);
  // The coloured program over textured positions: the colour is not fed,
  // and reads the constant (0, 0, 0, 1), not the array left on.
  device_->SetVertexShader(colouredVertex.Get());
  // From here the bound vertices carry no colour while the program reads one. Its array is still
  // on from the coloured draws, so it has to be switched off for this draw; this is the single
  // call that the last check expects.
  device_->SetPixelShader(colouredPixel.Get());
  device_->SetFVF(FVF_XYZ | FVF_TEX1);
  Quad(32, 0, 40, 8, 0.5f);
  ASSERT_EQ(device_->EndScene(), OK);
  EXPECT_EQ(BackBufferPixel(4, 36), 0xFF0000FFu);
  EXPECT_EQ(BackBufferPixel(20, 36), 0xFF00FF00u);
  EXPECT_EQ(BackBufferPixel(20, 4), 0xFFFF0000u);
  EXPECT_EQ(BackBufferPixel(36, 4), 0xFF000000u) << std::hex << BackBufferPixel(36, 4);
  EXPECT_EQ(eSwitchCounts::disabled, 1);
}

// A query is made and released in each frame, as a caller would do it. The hidden and the visible
// frames alternate, so a result left over from the frame before would be wrong for the present
// one.
TEST_F(eGlDeviceTest, OcclusionQueriesMadeEveryFrameReuseTheirOpenGlObjects) {
  Gl::eGlGpu* gpu = D3D9Tests::GlGpuOf(device_.Get());
  ASSERT_NE(gpu, nullptr);
  eSwitchCounts::CountOn(const_cast<Gl::eGlFunctions&>(gpu->Gl()));
  for (int frame = 0; frame < 4; ++frame) {
    const bool hidden = frame % 2 == 0;
    SCOPED_TRACE(frame);
    ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
    ASSERT_EQ(device_->BeginScene(), OK);
    Flat(0, 0, 1);
    Quad(0, 0, 40, 40, 0.3f);
    tRef<eQuery9> query;
    ASSERT_EQ(device_->CreateQuery(QUERYTYPE_OCCLUSION, query), OK);
    ASSERT_EQ(query->Issue(ISSUE_BEGIN), OK);
    Flat(1, 0, 0);
    // Against the quad at 0.3, a depth of 0.6 fails and 0.1 passes. The rectangle covers pixels 10
    // to 29 each way.
    Quad(10, 10, 30, 30, hidden ? 0.6f : 0.1f);
    ASSERT_EQ(query->Issue(ISSUE_END), OK);
    ASSERT_EQ(device_->EndScene(), OK);
    uint32_t samples = 12345;
    eResult result = S_FALSE;
    for (int poll = 0; poll < 100000 && result == S_FALSE; ++poll) result = query->GetData(&samples, 4, GETDATA_FLUSH);
    ASSERT_EQ(result, OK);
    // An exact count is possible here because a single flat quad is drawn: 20 * 20 = 400 samples,
    // with no further faces to add any.
    EXPECT_EQ(samples, hidden ? 0u : 400u);
  }
  EXPECT_EQ(eSwitchCounts::made, 1) << "one object, made for the first query";
  EXPECT_EQ(eSwitchCounts::deleted, 0);
  // The last frame's query went out of scope at the end of the loop, so its OpenGL object is back
  // among the spare ones. A count above one would mean that frames do not take the spare one
  // first.
  EXPECT_EQ(gpu->SpareQueries(), 1u);
}

// The drawing and the presenting each need vertex attributes. If they shared one vertex array,
// every frame would have to set up the attributes again after a Present, and the counters would
// show it.
TEST_F(eGlDeviceTest, PresentingLeavesTheDrawsVertexArrayAsItWasAndSamplingStatesKeepTheirSamplerObjects) {
  Gl::eGlGpu* gpu = D3D9Tests::GlGpuOf(device_.Get());
  ASSERT_NE(gpu, nullptr);
  // A black and a white texel side by side, stretched over 32 pixels: point
  // sampling shows either, linear sampling the grey between them.
  tRef<eTexture9> texture;
  ASSERT_EQ(device_->CreateTexture(2, 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture), OK);
  eLockedRect locked;
  ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), OK);
  const uint32_t texels[2] = {0xFF000000u, 0xFFFFFFFFu};
  // One copy is enough because the texture has a single row; with more rows the pitch would have
  // to be followed.
  std::memcpy(locked.bits, texels, sizeof texels);
  ASSERT_EQ(texture->UnlockRect(0), OK);
  device_->SetTexture(0, texture.Get());
  device_->SetPixelShader(textured_.Get());
  device_->SetSamplerState(0, SAMP_ADDRESSU, TADDRESS_CLAMP);
  device_->SetSamplerState(0, SAMP_ADDRESSV, TADDRESS_CLAMP);
  // Draws the texture twice in each frame, point sampled in the upper half and linearly sampled
  // below it, so the sampling states change with every draw. An implementation that kept one
  // sampler object and rewrote its parameters would be counted on each change.
  const auto frame = [&](int round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
    ASSERT_EQ(device_->BeginScene(), OK);
    for (const bool linear : {false, true}) {
      device_->SetSamplerState(0, SAMP_MINFILTER, linear ? TEXF_LINEAR : TEXF_POINT);
      device_->SetSamplerState(0, SAMP_MAGFILTER, linear ? TEXF_LINEAR : TEXF_POINT);
      Quad(0, linear ? 16.0f : 0.0f, 32, linear ? 32.0f : 16.0f, 0.5f);
    }
    ASSERT_EQ(device_->EndScene(), OK);
    // Column 15 lies just left of the middle of the 32 pixels, where linear filtering mixes nearly
    // equal parts of black and white. Row 8 is in the point-sampled quad and row 24 in the linear
    // one.
    const uint32_t point = BackBufferPixel(15, 8);
    const uint32_t linear = BackBufferPixel(15, 24);
    EXPECT_TRUE(point == 0xFF000000u || point == 0xFFFFFFFFu) << std::hex << point;
    EXPECT_NE(linear & 0xFFu, 0u) << std::hex << linear;
    EXPECT_NE(linear & 0xFFu, 0xFFu) << std::hex << linear;
    ASSERT_EQ(device_->Present(nullptr, nullptr, 0), OK);
  };
  // The first frame may create sampler objects and describe the attributes. Only the two after it
  // are counted, and their draws already come after a Present.
  frame(0);
  eSwitchCounts::CountOn(const_cast<Gl::eGlFunctions&>(gpu->Gl()));
  frame(1);
  frame(2);
  EXPECT_EQ(eSwitchCounts::disabled, 0) << "the vertex array kept its attributes while the presenter's was bound";
  // Each Quad hands over new vertices, yet the attributes need not be described again, so the
  // vertices have to reach the buffer in a way that leaves the attribute pointers valid.
  EXPECT_EQ(eSwitchCounts::specified, 0);
  EXPECT_EQ(eSwitchCounts::samplers, 0) << "each set of sampling states has its sampler object";
  EXPECT_EQ(eSwitchCounts::parameters, 0);
}

// Calls that attach images to framebuffers or choose their read and draw
// buffers, counted.
struct eAttachCounts {
  // Textures and renderbuffers share one counter. Detaching is an attachment of name 0 in OpenGL,
  // so it is counted as well.
  static inline int attached = 0, buffers = 0;
  static inline PFNGLFRAMEBUFFERTEXTURE2DPROC texture = nullptr;
  static inline PFNGLFRAMEBUFFERRENDERBUFFERPROC renderbuffer = nullptr;
  static inline PFNGLDRAWBUFFERPROC draw = nullptr;
  static inline PFNGLREADBUFFERPROC read = nullptr;
  // Like eSwitchCounts::CountOn, this saves the entries before it replaces them and may run only
  // once per table.
  static void CountOn(Gl::eGlFunctions& gl) {
    attached = buffers = 0;
    texture = gl.FramebufferTexture2D;
    renderbuffer = gl.FramebufferRenderbuffer;
    draw = gl.DrawBuffer;
    read = gl.ReadBuffer;
    gl.FramebufferTexture2D = [](GLenum target, GLenum point, GLenum kind, GLuint name, GLint level) {
      ++attached;
      texture(target, point, kind, name, level);
    };
    gl.FramebufferRenderbuffer = [](GLenum target, GLenum point, GLenum kind, GLuint name) {
      ++attached;
      renderbuffer(target, point, kind, name);
    };
    gl.DrawBuffer = [](GLenum buffer) {
      ++buffers;
      draw(buffer);
    };
    gl.ReadBuffer = [](GLenum buffer) {
      ++buffers;
      read(buffer);
    };
  }
};

// Fills, read-backs, clears and presenting take turns on the same few images. With framebuffers
// that keep their attachments, only the change of render target should cost anything, and the same
// amount in each frame.
TEST_F(eGlDeviceTest, FramesThatFillAndReadBackTheSameImagesAttachNothingAgain) {
  Gl::eGlGpu* gpu = D3D9Tests::GlGpuOf(device_.Get());
  ASSERT_NE(gpu, nullptr);
  tRef<eSurface9> target, depth, readable;
  ASSERT_EQ(device_->CreateRenderTarget(16, 16, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false, target), OK);
  ASSERT_EQ(device_->CreateDepthStencilSurface(16, 16, FMT_D24S8, MULTISAMPLE_NONE, 0, false, depth), OK);
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(16, 16, FMT_A8R8G8B8, POOL_SYSTEMMEM, readable), OK);
  tRef<eSurface9> back;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, back), OK);
  // A frame: a fill and a read-back of the target, a clear of it with its
  // own depth, then of the back buffer, and a read-back of the target.
  const auto frame = [&](uint32_t colour) {
    SCOPED_TRACE(colour);
    ASSERT_EQ(device_->ColorFill(target.Get(), nullptr, colour), OK);
    ASSERT_EQ(device_->GetRenderTargetData(target.Get(), readable.Get()), OK);
    eLockedRect locked;
    ASSERT_EQ(readable->LockRect(locked, nullptr, LOCK_READONLY), OK);
    uint32_t pixel = 0;
    // Pixel (5, 5): five rows down by the pitch, then 5 * 4 bytes along the row. The pitch is used
    // because a locked row may be longer than 16 * 4 bytes.
    std::memcpy(&pixel, static_cast<uint8_t*>(locked.bits) + 5 * locked.pitch + 5 * 4, 4);
    readable->UnlockRect();
    EXPECT_EQ(pixel, colour);
    ASSERT_EQ(device_->SetRenderTarget(0, target.Get()), OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth.Get()), OK);
    // The exclusive or inverts the three colour channels and keeps alpha, so 0xFF204080 becomes
    // 0xFFDFBF7F. The read-back at the end of the frame can thus tell this clear from the fill
    // before it.
    ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, colour ^ 0x00FFFFFFu, 1.0f, 0),
              OK);
    // Leaves the back buffer bound and no depth surface, so that every later frame starts from the
    // same state and its count can be compared with the others.
    ASSERT_EQ(device_->SetRenderTarget(0, back.Get()), OK);
    ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), OK);
    ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET, colour, 1.0f, 0), OK);
    ASSERT_EQ(device_->Present(nullptr, nullptr, 0), OK);
    EXPECT_EQ(ReadBack(target.Get(), 2, 2), colour ^ 0x00FFFFFFu);
  };
  frame(0xFF204080u);
  eAttachCounts::CountOn(const_cast<Gl::eGlFunctions&>(gpu->Gl()));
  frame(0xFF80C020u);
  // The count of one settled frame. The next frame has to bring the total to exactly twice as
  // much; growth beyond that would mean that work piles up from frame to frame.
  const int switching = eAttachCounts::attached;
  frame(0xFF102030u);
  EXPECT_EQ(eAttachCounts::attached, 2 * switching) << "each frame sends the same";
  // The drawing framebuffer's colour image goes to the target and back,
  // each once, and its depth image with the stencil on and off, each once:
  // the fill and the read-backs attach nothing again.
  EXPECT_EQ(switching, 4);
  EXPECT_EQ(eAttachCounts::buffers, 0) << "the read and draw buffers stay chosen";
}

// The names of the textures attached to the colour and depth points of the
// context's framebuffers (names 1 to 16), read through OpenGL's queries, the
// bindings put back as they were.
std::vector<GLuint> HeldTextures(const Gl::eGlFunctions& gl) {
  // Needs a current context, as SDL looks the functions up for it.
  const auto isFramebuffer = reinterpret_cast<PFNGLISFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glIsFramebuffer"));
  const auto query = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
      SDL_GL_GetProcAddress("glGetFramebufferAttachmentParameteriv"));
  EXPECT_TRUE(isFramebuffer && query);
  std::vector<GLuint> held;
  // EXPECT_TRUE records the failure but does not stop, so the function has to return here itself
  // and not call through a null pointer.
  if (!isFramebuffer || !query) return held;
  // Only the read binding is saved, because the loop binds to GL_READ_FRAMEBUFFER alone and leaves
  // the draw binding untouched.
  GLint bound = 0;
  gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
  for (GLuint framebuffer = 1; framebuffer <= 16; ++framebuffer) {
    if (!isFramebuffer(framebuffer)) continue;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    for (const GLenum point : {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}) {
      GLint kind = 0, name = 0;
      query(GL_READ_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &kind);
      // An empty point answers GL_NONE here and has no name to ask for. Renderbuffers are passed
      // over too, since their names are counted apart from those of textures and would mean
      // nothing to glIsTexture.
      if (kind != GL_TEXTURE) continue;
      query(GL_READ_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
      // A texture that holds depth and stencil together is listed twice, once for each point,
      // which does no harm to a check of every name.
      held.push_back(static_cast<GLuint>(name));
    }
  }
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
  return held;
}

// OpenGL may give a deleted texture's name to the next one. A framebuffer that still held the old
// image, or a record that still listed the name as attached, would then send fills and reads to
// the wrong image. Three rounds with different colours give the name a chance to come round again.
TEST_F(eGlDeviceTest, ADeletedImageIsHeldByNoFramebufferAndTheNextImageIsFilledAndReadItself) {
  Gl::eGlGpu* gpu = D3D9Tests::GlGpuOf(device_.Get());
  ASSERT_NE(gpu, nullptr);
  const Gl::eGlFunctions& gl = gpu->Gl();
  const auto isTexture = reinterpret_cast<PFNGLISTEXTUREPROC>(SDL_GL_GetProcAddress("glIsTexture"));
  ASSERT_NE(isTexture, nullptr);
  tRef<eSurface9> other;
  ASSERT_EQ(device_->CreateRenderTarget(16, 16, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false, other), OK);
  ASSERT_EQ(device_->ColorFill(other.Get(), nullptr, 0xFF808080u), OK);
  for (const uint32_t colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
    SCOPED_TRACE(colour);
    tRef<eSurface9> target;
    ASSERT_EQ(device_->CreateRenderTarget(16, 16, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false, target), OK);
    ASSERT_EQ(device_->ColorFill(target.Get(), nullptr, colour), OK);
    EXPECT_EQ(ReadBack(target.Get(), 5, 5), colour);
    // Framebuffers other than the one that filled it are bound when it
    // goes, so OpenGL itself lets go of it in none of them.
    EXPECT_EQ(ReadBack(other.Get(), 5, 5), 0xFF808080u);
    // Moves the drawing to the back buffer before the target is let go, so that the target is not
    // the image in use at that moment.
    ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET, 0xFF000000u, 1.0f, 0), OK);
    // Drops the test's only reference before the framebuffers are looked through, and not at the
    // end of the round, when it would be too late to check.
    target.Reset();
    for (const GLuint name : HeldTextures(gl))
      EXPECT_TRUE(isTexture(name)) << "a framebuffer holds deleted texture " << name;
  }
}

// A multisampled back buffer has to be resolved on its way to the window. The fill and the
// read-back before each frame work on another, single-sampled image, and what they leave bound
// must not be what gets cleared or presented.
TEST_F(eGlDeviceTest, AMultisampledBackBufferIsPresentedAfterCopiesAndReadBacks) {
  std::string error;
  tRef<eDirect3D9> direct3d = Gl::MakeGlDirect3D({}, error);
  ASSERT_TRUE(direct3d) << error;
  ePresentParameters parameters;
  parameters.backBufferWidth = 16;
  parameters.backBufferHeight = 16;
  parameters.backBufferFormat = FMT_X8R8G8B8;
  parameters.multiSampleType = MULTISAMPLE_4_SAMPLES;
  parameters.windowed = 1;
  tRef<eDevice9> device;
  ASSERT_EQ(direct3d->CreateDevice(0, DEVTYPE_HAL, 0, CREATE_HARDWARE_VERTEXPROCESSING, parameters, device), OK);
  tRef<eSurface9> target;
  ASSERT_EQ(device->CreateRenderTarget(16, 16, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false, target), OK);
  // Two frames with different colours, so that a second Present that showed the first frame again
  // would fail.
  for (const uint32_t colour : {0xFF336699u, 0xFF996633u}) {
    SCOPED_TRACE(colour);
    ASSERT_EQ(device->ColorFill(target.Get(), nullptr, 0xFF00FF00u), OK);
    EXPECT_EQ(D3D9Tests::ReadBack(*device, target.Get(), 1, 1), 0xFF00FF00u);
    ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET, colour, 1.0f, 0), OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, 0), OK);
    EXPECT_EQ(D3D9Tests::GlGpuOf(device.Get())->ReadPresentedPixel(8, 8), colour);
  }
}

// Draws a texture over a render target of its size, a texel per pixel.
class eGlTextureCopy : public eGlDeviceTest {
 protected:
  // The target is made and bound anew for each call, and the calls leave it, its scale and the
  // missing depth surface in place. EXPECT is used throughout because a fatal assertion needs a
  // function that returns nothing.
  uint32_t CopyAndRead(eBaseTexture9* texture, uint32_t size, uint32_t x, uint32_t y, bool linear) {
    tRef<eSurface9> target;
    EXPECT_EQ(device_->CreateRenderTarget(size, size, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false, target), OK);
    device_->SetRenderTarget(0, target.Get());
    // With no depth surface the quad cannot fail the depth test, and as it covers the whole target
    // nothing has to be cleared first.
    device_->SetDepthStencilSurface(nullptr);
    Scale(size, size);
    device_->SetTexture(0, texture);
    device_->SetSamplerState(0, SAMP_MINFILTER, linear ? TEXF_LINEAR : TEXF_POINT);
    device_->SetSamplerState(0, SAMP_MAGFILTER, linear ? TEXF_LINEAR : TEXF_POINT);
    device_->SetPixelShader(textured_.Get());
    EXPECT_EQ(device_->BeginScene(), OK);
    // For size 4 the quad runs from -0.5 to 3.5. The centre of pixel 0 is then half a pixel from
    // the edge, at coordinate 0.5 / 4 = 0.125, which is the centre of texel 0, so even linear
    // filtering returns one texel unmixed.
    const float edge = static_cast<float>(size) - 0.5f;
    Quad(-0.5f, -0.5f, edge, edge, 0.5f);
    EXPECT_EQ(device_->EndScene(), OK);
    return ReadBack(target.Get(), x, y);
  }
};

// Reads all sixteen pixels by drawing the copy again for each. An image upside down, mirrored or
// shifted by part of a texel fails at several of them.
TEST_F(eGlTextureCopy, AFullScreenQuadAtHalfPixelOffsetsCopiesTexelsExactlyTopRowFirst) {
  tRef<eTexture9> checker;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, checker), OK);
  eLockedRect locked;
  ASSERT_EQ(checker->LockRect(0, locked, nullptr, 0), OK);
  auto texel = [](uint32_t x, uint32_t y) {
    // The checker gives neighbours the greatest contrast, and the position mixed in makes each
    // texel different. Texel (1, 2) is 0xFF000000 ^ 0x2010 = 0xFF002010, so a swap of rows or
    // columns shows too.
    return ((x + y) % 2 ? 0xFF000000u : 0xFFFFFFFFu) ^ (x * 0x10u + y * 0x1000u);
  };
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      const uint32_t value = texel(x, y);
      std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &value, 4);
    }
  }
  ASSERT_EQ(checker->UnlockRect(0), OK);
  // Bilinear filtering: any shift of the pixel centres would blend texels.
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(CopyAndRead(checker.Get(), 4, x, y, true), texel(x, y));
    }
  }
}

TEST_F(eGlTextureCopy, EveryFormatFamilySamplesAsLocked) {
  struct eCase {
    eFormat format;
    uint32_t written;   // the colour word written through the pixel codec
    uint32_t expected;  // what sampling gives
  };
  // The expected words differ from the written ones where the format drops bits or channels. In
  // A4R4G4B4 a channel of 0x80 keeps 4 bits, 8 of 15, and samples as 0x88. X8 reads alpha as one,
  // A8 reads its colour as zero, and the red-only formats read green and blue as one.
  const eCase cases[] = {
      {FMT_A8R8G8B8, 0x80C04020, 0x80C04020}, {FMT_X8R8G8B8, 0x00C04020, 0xFFC04020},
      {FMT_R5G6B5, 0xFFF88410, 0xFFFF8410},   {FMT_A1R5G5B5, 0x80F88410, 0xFFFF8410},
      {FMT_A4R4G4B4, 0x80F08010, 0x88FF8811}, {FMT_L8, 0xFF808080, 0xFF7F7F7F},
      {FMT_A8, 0x80000000, 0x80000000},       {FMT_R32F, 0xFF800000, 0xFF80FFFF},
      {FMT_R16F, 0xFF800000, 0xFF80FFFF},
  };
  // Compares channel by channel with a tolerance of 2, which leaves room for rounding in the
  // narrow formats: six bits of green written as 0x84 are 33 of 63, about 0x86. Comparing whole
  // words would let a small difference in a high channel look huge.
  auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d > 2 || d < -2) return false;
    }
    return true;
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.format);
    tRef<eTexture9> texture;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, c.format, POOL_MANAGED, texture), OK);
    eLockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), OK);
    // The step between texels differs by format, 2 bytes for R5G6B5 and 4 for R32F, while rows
    // follow the pitch.
    const uint32_t bytes = GetFormatLayout(c.format).bitsPerPixel / 8;
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 4; ++x) {
        WritePixel(c.format, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * bytes, c.written);
      }
    }
    ASSERT_EQ(texture->UnlockRect(0), OK);
    const uint32_t read = CopyAndRead(texture.Get(), 4, 1, 2, false);
    EXPECT_TRUE(near(read, c.expected)) << std::hex << read << " for " << c.expected;
  }
  // Blocks: one DXT1 and one DXT5 block of one colour each.
  for (eFormat format : {FMT_DXT1, FMT_DXT5}) {
    SCOPED_TRACE(format);
    uint32_t texels[16];
    for (uint32_t& texel : texels) texel = 0xFF2080F0;
    // Room for the larger of the two: a DXT5 block is 16 bytes and a DXT1 block 8, which is why
    // the copy below takes its size from the format.
    uint8_t block[16];
    D3D9::EncodeBlock(format, texels, block);
    tRef<eTexture9> texture;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, format, POOL_MANAGED, texture), OK);
    eLockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), OK);
    std::memcpy(locked.bits, block, format == FMT_DXT1 ? 8 : 16);
    ASSERT_EQ(texture->UnlockRect(0), OK);
    uint32_t decoded[16];
    // The expectation comes from decoding the block and not from the colour put in, because the
    // end colours of a block have only 5 or 6 bits a channel and cannot hold 0xFF2080F0 exactly.
    // Index 6 is the texel read, 1 * 4 + 2.
    D3D9::DecodeBlock(format, block, decoded);
    const uint32_t read = CopyAndRead(texture.Get(), 4, 2, 1, false);
    EXPECT_TRUE(near(read, decoded[6])) << std::hex << read;
  }
}

// The positions are already in screen pixels, so neither the transforms nor the scale in vc[0]
// take part.
TEST_F(eGlDeviceTest, DrawsWithoutShadersUseTheFixedFunctionStages) {
  struct eScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
  };
  const eScreenVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFF8000},
                                 {15.5f, -0.5f, 0.5f, 1, 0xFFFF8000},
                                 {-0.5f, 7.5f, 0.5f, 1, 0xFFFF8000},
                                 {15.5f, 7.5f, 0.5f, 1, 0xFFFF8000}};
  ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), OK);
  // SetUp bound vertex_, and the fixed stages only come in when no shader is set, so both are
  // cleared before the FVF changes.
  device_->SetVertexShader(nullptr);
  device_->SetPixelShader(nullptr);
  device_->SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
  ASSERT_EQ(device_->BeginScene(), OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(eScreenVertex)), OK);
  ASSERT_EQ(device_->EndScene(), OK);
  // The quad covers pixels 0 to 15 across and 0 to 7 down, no more.
  EXPECT_EQ(BackBufferPixel(0, 0), 0xFFFF8000u);
  // The last pixel inside: its centre (15, 7) lies within the edges at 15.5 and 7.5. The next two
  // checks are one pixel beyond on either side.
  EXPECT_EQ(BackBufferPixel(15, 7), 0xFFFF8000u);
  EXPECT_EQ(BackBufferPixel(16, 7), 0xFF000000u);
  EXPECT_EQ(BackBufferPixel(15, 8), 0xFF000000u);
}

// The body uses a name that is not declared, so the compiler's message has to mention it. Finding
// that name in the log shows that the log belongs to this shader.
TEST_F(eGlDeviceTest, AShaderThatDoesNotCompileFailsWithTheCompilersLog) {
  tRef<ePixelShader9> broken;
  EXPECT_EQ(
      device_->CreatePixelShader(MakeShaderFunction(PS_VERSION(2, 0), "void main() { oColor = nope; }").data(), broken),
      ERR_INVALIDCALL);
  EXPECT_FALSE(broken);
  // The log is asked of eCoreDevice, so the interface pointer has to be cast; the assertion stops
  // the test before a null pointer is used.
  auto* core = dynamic_cast<eCoreDevice*>(device_.Get());
  ASSERT_NE(core, nullptr);
  EXPECT_NE(core->LastShaderLog().find("nope"), std::string::npos) << core->LastShaderLog();
  // A function without program text has nothing to compile.
  const uint32_t bare[] = {PS_VERSION(2, 0), SHADER_END_TOKEN};
  EXPECT_EQ(device_->CreatePixelShader(bare, broken), ERR_INVALIDCALL);
}

// A device whose notes the test reads.
class eGlDeviceNotesTest : public eGlDeviceTest {
 protected:
  // Set in the constructor because googletest runs SetUp only afterwards, so the log function is
  // in place before the device is made.
  eGlDeviceNotesTest() {
    host_.log = [this](const std::string& line) { notes_.push_back(line); };
  }
  // The lines in the order they came. The tests expect exact counts, so a note from SetUp or from
  // a draw that has nothing to do with the test would fail them.
  std::vector<std::string> notes_;
};

TEST_F(eGlDeviceNotesTest, ASamplerDeclaredForAnotherKindOfTextureIsWarnedAboutOnce) {
  tRef<ePixelShader9> cube;
  ASSERT_EQ(
      device_->CreatePixelShader(MakeShaderFunction(PS_VERSION(2, 0),
                                                    "uniform samplerCube s2;\n"
                                                    "void main() { oColor = texture(s2, vec3(1.0, 0.0, 0.0)); }\n")
                                     .data(),
                                 cube),
      OK);
  tRef<eTexture9> flat;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, flat), OK);
  // Stage 2 is the one that s2 reads. The texture is flat while the shader declares a cube, which
  // is the mismatch wanted.
  device_->SetTexture(2, flat.Get());
  device_->SetPixelShader(cube.Get());
  ASSERT_EQ(device_->BeginScene(), OK);
  Quad(0, 0, 8, 8, 0.5f);
  // The second draw has the same mismatch and must add nothing, or a mistake in one shader would
  // fill the log in every frame.
  Quad(8, 8, 16, 16, 0.5f);
  ASSERT_EQ(device_->EndScene(), OK);
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_NE(notes_[0].find("sampler s2 is declared samplerCube"), std::string::npos) << notes_[0];
  EXPECT_NE(notes_[0].find("sampler2D"), std::string::npos) << notes_[0];

  // The matching kind draws without a word.
  notes_.clear();
  device_->SetPixelShader(textured_.Get());
  device_->SetTexture(0, flat.Get());
  ASSERT_EQ(device_->BeginScene(), OK);
  Quad(0, 0, 8, 8, 0.5f);
  ASSERT_EQ(device_->EndScene(), OK);
  // The streamed message is evaluated only when the check fails, so front() is not reached while
  // the list is empty.
  EXPECT_TRUE(notes_.empty()) << notes_.front();
}

// An OpenGL context is current on one thread at a time. Another thread gets a different table of
// functions, so its calls come to nothing and leave the owner's context alone.
TEST_F(eGlDeviceNotesTest, AnotherThreadIsRefusedTheContextAndItsOwnerDrawsOn) {
  Gl::eGlGpu* gpu = D3D9Tests::GlGpuOf(device_.Get());
  ASSERT_NE(gpu, nullptr);
  const Gl::eGlFunctions* own = &gpu->Gl();
  const Gl::eGlFunctions* other = nullptr;
  // Asks for the table twice, yet one note is expected. The thread is joined before other and
  // notes_ are read, so the two threads do not touch them at the same time.
  std::thread([&] {
    other = &gpu->Gl();
    other->Clear(GL_COLOR_BUFFER_BIT);  // does nothing
    other = &gpu->Gl();
  }).join();
  EXPECT_NE(other, own);
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_NE(notes_[0].find("used on a thread other than the one that made it"), std::string::npos) << notes_[0];
  // Drawing and reading back on the owner's thread shows that the other thread's visit took
  // nothing away from it.
  ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET, 0xFF102030, 1.0f, 0), OK);
  EXPECT_EQ(BackBufferPixel(3, 3), 0xFF102030u);
  // The screen asks which back end it has, to keep its drawing on one thread.
  EXPECT_TRUE(Gl::IsGlDirect3D(direct3d_.Get()));
  // A Direct3D object of another kind, so that the question is seen to be answered with no as well
  // as with yes.
  tRef<eDirect3D9> recording(new eRecordingDirect3D(), kAdoptRef);
  EXPECT_FALSE(Gl::IsGlDirect3D(recording.Get()));
  EXPECT_TRUE(Gl::IsGlDevice(device_.Get()));
}

}  // namespace

}  // namespace GlDeviceTests
