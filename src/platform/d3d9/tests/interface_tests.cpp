// What every back end of the Direct3D layer must do the same way: the suite
// runs once per back end in kBackEnds. The OpenGL back end runs on SDL's
// offscreen driver; where no OpenGL context can be made its cases skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/gl_back_end.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/d3d9/shader_text.h"
#include "testsupport/d3d9/gl_device_test.h"

namespace InterfaceTests {

namespace {

using namespace D3D9;

// One back end to run the suite on. `name` becomes part of each test's name, so it must be unique
// and made of letters and digits, and SetUp compares it with "OpenGL" to decide whether a missing
// interface may be skipped. `make` is called afresh for each test.
struct eBackEndCase {
  const char* name;
  std::function<tRef<eDirect3D9>()> make;
};

const eBackEndCase kBackEnds[] = {
    {"Recording", [] { return tRef<eDirect3D9>(new eRecordingDirect3D(), kAdoptRef); }},
    {"OpenGL",
     [] {
       // The error text goes no further than this function; SetUp sees only the empty reference.
       std::string error;
       return D3D9Tests::MakeOffscreenGl(error);
     }},
};

// Gives each test an interface and a device of its own, so states, bound textures and a device
// left waiting for a reset do not leak into the next test.
class eD3D9Interface : public testing::TestWithParam<eBackEndCase> {
 protected:
  // A skip or a failed assertion here keeps the test body from running, so the tests use device_
  // without checking it. Only the OpenGL row may skip; an empty reference from another back end is
  // a failure.
  void SetUp() override {
    direct3d_ = GetParam().make();
    if (!direct3d_ && std::strcmp(GetParam().name, "OpenGL") == 0) GTEST_SKIP() << "no OpenGL context here";
    ASSERT_TRUE(direct3d_);
    parameters_ = Windowed(256, 128);
    ASSERT_EQ(direct3d_->CreateDevice(0, DEVTYPE_HAL, 1, CREATE_HARDWARE_VERTEXPROCESSING, parameters_, device_), OK);
  }

  // The swap chain test expects these formats back, so change them together. Only the size varies,
  // which lets the reset test ask for a bigger back buffer with all else equal.
  static ePresentParameters Windowed(uint32_t width, uint32_t height) {
    ePresentParameters parameters;
    parameters.backBufferWidth = width;
    parameters.backBufferHeight = height;
    parameters.backBufferFormat = FMT_X8R8G8B8;
    parameters.backBufferCount = 1;
    parameters.swapEffect = SWAPEFFECT_DISCARD;
    // The same number that SetUp passes to CreateDevice as its window; no test here opens a window
    // for it.
    parameters.deviceWindow = 1;
    parameters.windowed = 1;
    parameters.enableAutoDepthStencil = 1;
    parameters.autoDepthStencilFormat = FMT_D24S8;
    parameters.presentationInterval = PRESENT_INTERVAL_IMMEDIATE;
    return parameters;
  }

  // The tests compare the result as 0xAARRGGBB. For the X8R8G8B8 back buffer they mask off the top
  // byte, since that format has no alpha to rely on.
  uint32_t ReadBack(eSurface9* target, uint32_t x, uint32_t y) { return D3D9Tests::ReadBack(*device_, target, x, y); }

  // Members are destroyed in reverse order, so device_ is let go before the direct3d_ that made
  // it.
  tRef<eDirect3D9> direct3d_;
  ePresentParameters parameters_;
  tRef<eDevice9> device_;
};

TEST_P(eD3D9Interface, TheSwapChainHasTheAskedBackBufferAndDepthSurface) {
  tRef<eSurface9> back, depth;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, back), OK);
  ASSERT_EQ(device_->GetDepthStencilSurface(depth), OK);
  eSurfaceDesc desc;
  back->GetDesc(desc);
  EXPECT_EQ(desc.width, 256u);
  EXPECT_EQ(desc.height, 128u);
  EXPECT_EQ(desc.format, FMT_X8R8G8B8);
  EXPECT_TRUE(desc.usage & USAGE_RENDERTARGET);
  depth->GetDesc(desc);
  EXPECT_EQ(desc.format, FMT_D24S8);
  EXPECT_EQ(device_->TestCooperativeLevel(), OK);
  // No test code has set a viewport, so this is the one a new device starts with: the whole back
  // buffer.
  eViewport viewport;
  device_->GetViewport(viewport);
  EXPECT_EQ(viewport.width, 256u);
  EXPECT_EQ(viewport.height, 128u);
}

TEST_P(eD3D9Interface, TextureLevelsHalveAndLockWithAPitchOfTheirOwn) {
  struct eCase {
    eFormat format;
    uint32_t width, height;
    uint32_t rowBytes;  // of level 0
  };
  // Row bytes are texels times texel size, or blocks times block size: 33 texels of 2 bytes make
  // 66, 4 DXT1 blocks of 8 bytes make 32, and 2 DXT5 blocks of 16 bytes make 32.
  const eCase cases[] = {
      {FMT_A8R8G8B8, 100, 60, 400},
      {FMT_R5G6B5, 33, 7, 66},
      {FMT_DXT1, 16, 8, 32},
      {FMT_DXT5, 8, 8, 32},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.format);
    tRef<eTexture9> texture;
    // Zero levels asks for the full chain: 100 x 60 goes down through 50, 25, 12, 6 and 3 to 1,
    // seven levels.
    ASSERT_EQ(device_->CreateTexture(c.width, c.height, 0, 0, c.format, POOL_MANAGED, texture), OK);
    EXPECT_EQ(texture->GetLevelCount(), FullMipLevelCount(c.width, c.height));
    eSurfaceDesc desc;
    ASSERT_EQ(texture->GetLevelDesc(1, desc), OK);
    // Odd sizes round down: level 1 of the 33 x 7 texture is 16 x 3.
    EXPECT_EQ(desc.width, c.width / 2);
    EXPECT_EQ(desc.height, c.height / 2);
    EXPECT_EQ(desc.pool, POOL_MANAGED);

    // Write each row with its own number, then read them back.
    const uint32_t rows = RowCount(c.format, c.height);
    eLockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), OK);
    ASSERT_GE(static_cast<uint32_t>(locked.pitch), c.rowBytes);
    // Steps by the pitch but fills only the row's own bytes, since a back end may return a pitch
    // larger than the row.
    for (uint32_t row = 0; row < rows; ++row) {
      std::memset(static_cast<uint8_t*>(locked.bits) + row * locked.pitch, static_cast<int>(row + 1), c.rowBytes);
    }
    EXPECT_EQ(texture->UnlockRect(0), OK);
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, LOCK_READONLY), OK);
    // Looking at both ends of a row shows whether a neighbouring row was written over it, as a
    // pitch that is too small would cause.
    for (uint32_t row = 0; row < rows; ++row) {
      const uint8_t* p = static_cast<uint8_t*>(locked.bits) + row * locked.pitch;
      EXPECT_EQ(p[0], row + 1);
      EXPECT_EQ(p[c.rowBytes - 1], row + 1);
    }
    // A level is locked once at a time.
    eLockedRect again;
    EXPECT_EQ(texture->LockRect(0, again, nullptr, 0), ERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(0), OK);
    EXPECT_EQ(texture->UnlockRect(0), ERR_INVALIDCALL);
  }
}

TEST_P(eD3D9Interface, ALockedRectangleStartsAtItsCornerAndTheLevelSurfaceSharesThePixels) {
  tRef<eTexture9> texture;
  ASSERT_EQ(device_->CreateTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture), OK);
  eLockedRect whole, part;
  ASSERT_EQ(texture->LockRect(0, whole, nullptr, 0), OK);
  // Row 3, column 5, at 4 bytes a texel: with a pitch of 64 this is byte 3 * 64 + 20 = 212.
  uint8_t* corner = static_cast<uint8_t*>(whole.bits) + 3 * whole.pitch + 5 * 4;
  const uint32_t value = 0x11223344;
  std::memcpy(corner, &value, 4);
  texture->UnlockRect(0);

  tRef<eSurface9> level;
  ASSERT_EQ(texture->GetSurfaceLevel(0, level), OK);
  // Left 5, top 3, right 9, bottom 7. The write went through the texture and the read goes through
  // the level's surface, so the value is found only if both share storage and `bits` points at the
  // rectangle's corner. The pitch stays that of the whole level, not of the 4 texels locked.
  const eRect rect{5, 3, 9, 7};
  ASSERT_EQ(level->LockRect(part, &rect, LOCK_READONLY), OK);
  uint32_t read = 0;
  std::memcpy(&read, part.bits, 4);
  EXPECT_EQ(read, value);
  EXPECT_EQ(part.pitch, whole.pitch);
  level->UnlockRect();
  // The right edge, 20, lies beyond the 16 texels of the level; the lock is refused, not clipped.
  const eRect outside{10, 10, 20, 12};
  EXPECT_EQ(level->LockRect(part, &outside, 0), ERR_INVALIDCALL);
}

TEST_P(eD3D9Interface, OnlyDynamicDefaultPoolTexturesLock) {
  struct eCase {
    uint32_t usage;
    ePool pool;
    eResult lock;
  };
  // Managed and system memory textures lock without a special usage. In the default pool
  // USAGE_DYNAMIC makes the difference, and being a render target does not help.
  const eCase cases[] = {
      {0, POOL_MANAGED, OK},
      {0, POOL_SYSTEMMEM, OK},
      {USAGE_DYNAMIC, POOL_DEFAULT, OK},
      {0, POOL_DEFAULT, ERR_INVALIDCALL},
      {USAGE_RENDERTARGET, POOL_DEFAULT, ERR_INVALIDCALL},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.usage);
    tRef<eTexture9> texture;
    ASSERT_EQ(device_->CreateTexture(32, 32, 1, c.usage, FMT_A8R8G8B8, c.pool, texture), OK);
    eLockedRect locked;
    EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), c.lock);
    // Unlocks only what was locked, because an unlock without a lock is an error of its own.
    if (c.lock == OK) texture->UnlockRect(0);
  }
  tRef<eTexture9> texture;
  // Some requests fail at creation already: a render target outside the default pool, and a
  // texture of zero width.
  EXPECT_EQ(device_->CreateTexture(32, 32, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_MANAGED, texture),
            ERR_INVALIDCALL);
  EXPECT_EQ(device_->CreateTexture(0, 32, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, texture), ERR_INVALIDCALL);
}

TEST_P(eD3D9Interface, ManagedContentsSurviveAResetThatDefaultPoolObjectsBlock) {
  tRef<eTexture9> managed, target;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, managed), OK);
  eLockedRect locked;
  ASSERT_EQ(managed->LockRect(0, locked, nullptr, 0), OK);
  // 32 bytes are the first row, 8 texels of 4 bytes; byte 31, the last of them, is checked after
  // the reset.
  std::memset(locked.bits, 0x5A, 32);
  managed->UnlockRect(0);
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, target), OK);
  // The managed texture stays bound across the reset, which shows that a bound managed texture
  // does not block it.
  ASSERT_EQ(device_->SetTexture(0, managed.Get()), OK);

  ePresentParameters bigger = Windowed(320, 200);
  // A refused reset has an effect too: the device then reports ERR_DEVICENOTRESET until a later
  // Reset succeeds.
  EXPECT_EQ(device_->Reset(bigger), ERR_INVALIDCALL);
  EXPECT_EQ(device_->TestCooperativeLevel(), ERR_DEVICENOTRESET);
  // Drops the test's reference to the render target; this Reset belongs to the reference, not to
  // the device.
  target.Reset();
  {
    // A back buffer the caller still holds blocks it too.
    tRef<eSurface9> back;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, back), OK);
    EXPECT_EQ(device_->Reset(bigger), ERR_INVALIDCALL);
  }
  // The render target and the back buffer are both released by now, so the same parameters are
  // accepted.
  ASSERT_EQ(device_->Reset(bigger), OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), OK);

  tRef<eSurface9> back;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, back), OK);
  eSurfaceDesc desc;
  back->GetDesc(desc);
  EXPECT_EQ(desc.width, 320u);
  ASSERT_EQ(managed->LockRect(0, locked, nullptr, LOCK_READONLY), OK);
  EXPECT_EQ(static_cast<uint8_t*>(locked.bits)[31], 0x5A);
  managed->UnlockRect(0);
}

TEST_P(eD3D9Interface, BuffersLockRangesAndDescribeThemselves) {
  tRef<eVertexBuffer9> vertices;
  ASSERT_EQ(device_->CreateVertexBuffer(144, USAGE_WRITEONLY, FVF_XYZ | FVF_DIFFUSE, POOL_MANAGED, vertices), OK);
  void* data = nullptr;
  // Offset 16 and size 32 cover bytes 16 to 47, whose two ends are checked below.
  ASSERT_EQ(vertices->Lock(16, 32, data, 0), OK);
  std::memset(data, 7, 32);
  vertices->Unlock();
  // Offset 0 and size 0 lock the whole buffer. Byte 15 was not written, so a new buffer must start
  // out zeroed, and reading must work although the buffer was made with USAGE_WRITEONLY.
  ASSERT_EQ(vertices->Lock(0, 0, data, LOCK_READONLY), OK);
  EXPECT_EQ(static_cast<uint8_t*>(data)[15], 0);
  EXPECT_EQ(static_cast<uint8_t*>(data)[16], 7);
  EXPECT_EQ(static_cast<uint8_t*>(data)[47], 7);
  vertices->Unlock();
  // 140 + 8 = 148 runs past the 144 bytes.
  EXPECT_EQ(vertices->Lock(140, 8, data, 0), ERR_INVALIDCALL);
  eVertexBufferDesc desc;
  vertices->GetDesc(desc);
  EXPECT_EQ(desc.size, 144u);

  tRef<eIndexBuffer9> indices;
  ASSERT_EQ(device_->CreateIndexBuffer(12, USAGE_WRITEONLY | USAGE_DYNAMIC, FMT_INDEX16, POOL_DEFAULT, indices), OK);
  // LOCK_DISCARD goes with USAGE_DYNAMIC, which this buffer was created with.
  ASSERT_EQ(indices->Lock(0, 0, data, LOCK_DISCARD), OK);
  indices->Unlock();
  EXPECT_EQ(device_->CreateIndexBuffer(12, 0, FMT_A8R8G8B8, POOL_MANAGED, indices), ERR_INVALIDCALL);
}

TEST_P(eD3D9Interface, QueriesAnswerOnceTheirEndIsIssued) {
  tRef<eQuery9> event, occlusion;
  ASSERT_EQ(device_->CreateQuery(QUERYTYPE_EVENT, event), OK);
  ASSERT_EQ(device_->CreateQuery(QUERYTYPE_OCCLUSION, occlusion), OK);
  EXPECT_EQ(event->GetDataSize(), 4u);
  EXPECT_EQ(occlusion->GetDataSize(), 4u);

  ASSERT_EQ(occlusion->Issue(ISSUE_BEGIN), OK);
  ASSERT_EQ(occlusion->Issue(ISSUE_END), OK);
  ASSERT_EQ(event->Issue(ISSUE_END), OK);
  // The starting values differ from the expected answers, so a GetData that returns OK without
  // writing is caught.
  uint32_t samples = 99, done = 0;
  eResult result = S_FALSE;
  // S_FALSE means not ready yet. The limit of 1000 polls turns a query that never finishes into a
  // failure instead of a hang.
  for (int poll = 0; poll < 1000 && result == S_FALSE; ++poll) result = occlusion->GetData(&samples, 4, GETDATA_FLUSH);
  EXPECT_EQ(result, OK);
  EXPECT_EQ(samples, 0u);  // nothing was drawn between the marks
  result = S_FALSE;
  for (int poll = 0; poll < 1000 && result == S_FALSE; ++poll) result = event->GetData(&done, 4, GETDATA_FLUSH);
  EXPECT_EQ(result, OK);
  EXPECT_EQ(done, 1u);
  // Two bytes cannot hold the 4-byte answer, so the call is refused even though the result is
  // ready.
  EXPECT_EQ(event->GetData(&done, 2, 0), ERR_INVALIDCALL);
}

TEST_P(eD3D9Interface, ClearsAndColourFillsReachTheTargetsPixels) {
  tRef<eSurface9> back;
  ASSERT_EQ(device_->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, back), OK);
  ASSERT_EQ(device_->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), OK);
  EXPECT_EQ(ReadBack(back.Get(), 10, 10) & 0x00FFFFFF, 0x336699u);

  tRef<eSurface9> target;
  ASSERT_EQ(device_->CreateRenderTarget(16, 16, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false, target), OK);
  ASSERT_EQ(device_->ColorFill(target.Get(), nullptr, 0xFF000000), OK);
  // Right and bottom are exclusive: pixel (5, 5) takes the new colour, while (8, 8) keeps the
  // first fill.
  const eRect rect{4, 4, 8, 8};
  ASSERT_EQ(device_->ColorFill(target.Get(), &rect, 0x80FF0000), OK);
  EXPECT_EQ(ReadBack(target.Get(), 5, 5), 0x80FF0000u);
  EXPECT_EQ(ReadBack(target.Get(), 8, 8), 0xFF000000u);

  // A stretch copy of the target into the back buffer.
  const eRect to{0, 0, 32, 32};
  // 16 x 16 stretched to 32 x 32 doubles each pixel, so (11, 11) comes from (5, 5) inside the red
  // square. Point filtering keeps the colour unmixed, and (40, 40), outside the destination, still
  // shows the clear colour.
  ASSERT_EQ(device_->StretchRect(target.Get(), nullptr, back.Get(), &to, TEXF_POINT), OK);
  EXPECT_EQ(ReadBack(back.Get(), 11, 11) & 0x00FFFFFF, 0xFF0000u);
  EXPECT_EQ(ReadBack(back.Get(), 40, 40) & 0x00FFFFFF, 0x336699u);
}

TEST_P(eD3D9Interface, CubeFacesAndVolumeSlicesAreSeparateImages) {
  tRef<eCubeTexture9> cube;
  ASSERT_EQ(device_->CreateCubeTexture(8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, cube), OK);
  tRef<eSurface9> first, second;
  ASSERT_EQ(cube->GetCubeMapSurface(CUBEMAP_FACE_POSITIVE_X, 0, first), OK);
  ASSERT_EQ(cube->GetCubeMapSurface(CUBEMAP_FACE_NEGATIVE_Z, 0, second), OK);
  EXPECT_NE(first.Get(), second.Get());
  eLockedRect locked;
  // Writes to one face only; the other must still read as zero, which also requires new managed
  // faces to start zeroed.
  ASSERT_EQ(cube->LockRect(CUBEMAP_FACE_NEGATIVE_Z, 0, locked, nullptr, 0), OK);
  std::memset(locked.bits, 0xAB, 4);
  cube->UnlockRect(CUBEMAP_FACE_NEGATIVE_Z, 0);
  ASSERT_EQ(first->LockRect(locked, nullptr, LOCK_READONLY), OK);
  EXPECT_EQ(static_cast<uint8_t*>(locked.bits)[0], 0);
  first->UnlockRect();

  tRef<eVolumeTexture9> volume;
  // Zero levels gives 8 x 4 x 4, 4 x 2 x 2, 2 x 1 x 1 and 1 x 1 x 1: four levels, the second of
  // depth 2. A row of level 0 takes at least 8 * 4 = 32 bytes, and a slice holds four rows.
  ASSERT_EQ(device_->CreateVolumeTexture(8, 4, 4, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, volume), OK);
  EXPECT_EQ(volume->GetLevelCount(), 4u);
  eLockedBox box;
  ASSERT_EQ(volume->LockBox(0, box, nullptr, 0), OK);
  EXPECT_GE(box.rowPitch, 32);
  EXPECT_GE(box.slicePitch, box.rowPitch * 4);
  volume->UnlockBox(0);
  eVolumeDesc desc;
  ASSERT_EQ(volume->GetLevelDesc(1, desc), OK);
  EXPECT_EQ(desc.depth, 2u);
}

TEST_P(eD3D9Interface, ShadersAndDeclarationsGiveBackWhatMadeThem) {
  const std::vector<uint32_t> function =
      MakeShaderFunction(VS_VERSION(1, 1), "void main() { gl_Position = aPosition; }");
  tRef<eVertexShader9> shader;
  // No length is passed, so the back end has to find the end token itself. The size check below
  // shows that it kept neither more nor less.
  ASSERT_EQ(device_->CreateVertexShader(function.data(), shader), OK);
  uint32_t size = 0;
  ASSERT_EQ(shader->GetFunction(nullptr, size), OK);
  ASSERT_EQ(size, function.size() * 4);
  std::vector<uint32_t> copy(size / 4);
  ASSERT_EQ(shader->GetFunction(copy.data(), size), OK);
  EXPECT_EQ(copy, function);
  // A pixel function is not a vertex function.
  const uint32_t pixel[] = {PS_VERSION(1, 4), SHADER_END_TOKEN};
  EXPECT_EQ(device_->CreateVertexShader(pixel, shader), ERR_INVALIDCALL);

  const eVertexElement elements[] = {{0, 0, DECLTYPE_FLOAT3, DECLMETHOD_DEFAULT, DECLUSAGE_POSITION, 0},
                                     {0, 12, DECLTYPE_D3DCOLOR, DECLMETHOD_DEFAULT, DECLUSAGE_COLOR, 0},
                                     DECL_END};
  tRef<eVertexDeclaration9> declaration;
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, declaration), OK);
  uint32_t count = 0;
  declaration->GetDeclaration(nullptr, count);
  // The count includes the closing DECL_END, so an array for the copy needs room for it.
  ASSERT_EQ(count, 3u);
  eVertexElement back[3];
  ASSERT_EQ(declaration->GetDeclaration(back, count), OK);
  EXPECT_EQ(back[1], elements[1]);
}

TEST_P(eD3D9Interface, ATextureOfAnotherDeviceIsNotBound) {
  tRef<eDevice9> other;
  // Any failure to make a second device skips the test, because a back end may support just one at
  // a time.
  if (direct3d_->CreateDevice(0, DEVTYPE_HAL, 1, CREATE_HARDWARE_VERTEXPROCESSING, parameters_, other) != OK) {
    GTEST_SKIP() << "one device at a time on this back end";
  }
  tRef<eTexture9> foreign;
  ASSERT_EQ(other->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, foreign), OK);
  EXPECT_EQ(device_->SetTexture(0, foreign.Get()), ERR_INVALIDCALL);
  // A texture of the device itself, alike in all else, must bind; so the refusal above comes from
  // the owner and not from the size, format or pool.
  tRef<eTexture9> own;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, own), OK);
  EXPECT_EQ(device_->SetTexture(0, own.Get()), OK);
}

TEST_P(eD3D9Interface, StatesReadBackAsSetAndDrawsNeedAScene) {
  ASSERT_EQ(device_->SetRenderState(RS_FOGENABLE, 1), OK);
  uint32_t value = 0;
  device_->GetRenderState(RS_FOGENABLE, value);
  EXPECT_EQ(value, 1u);
  ASSERT_EQ(device_->SetSamplerState(3, SAMP_MAXANISOTROPY, 4), OK);
  device_->GetSamplerState(3, SAMP_MAXANISOTROPY, value);
  EXPECT_EQ(value, 4u);
  // RENDER_STATE_SLOTS is already out of range as a state number, and must be refused rather than
  // ignored.
  EXPECT_EQ(device_->SetRenderState(RENDER_STATE_SLOTS, 0), ERR_INVALIDCALL);

  // Three vertices of three floats, 12 bytes each: a single triangle.
  const float quad[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  ASSERT_EQ(device_->SetFVF(FVF_XYZ), OK);
  // The same draw is refused here and accepted after BeginScene, so the open scene is what
  // decides. Scenes do not nest, and Present is refused until EndScene has closed the scene.
  EXPECT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, quad, 12), ERR_INVALIDCALL);
  ASSERT_EQ(device_->BeginScene(), OK);
  EXPECT_EQ(device_->BeginScene(), ERR_INVALIDCALL);
  EXPECT_EQ(device_->DrawPrimitiveUP(PT_TRIANGLELIST, 1, quad, 12), OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, 0), ERR_INVALIDCALL);
  ASSERT_EQ(device_->EndScene(), OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, 0), OK);
}

// The row's name ends each test's full name, as in
// BackEnds/eD3D9Interface.QueriesAnswerOnceTheirEndIsIssued/Recording, so a filter can pick one
// back end.
INSTANTIATE_TEST_SUITE_P(BackEnds, eD3D9Interface, testing::ValuesIn(kBackEnds),
                         [](const testing::TestParamInfo<eBackEndCase>& info) { return info.param.name; });

}  // namespace

}  // namespace InterfaceTests
