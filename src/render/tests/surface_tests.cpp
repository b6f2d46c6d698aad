/*
 * Checks how render surfaces are made, locked, filled, converted and wrapped, on a recording
 * Direct3D device rather than a real one. The fixture builds the device and resets the global
 * screen formats and video settings, which choose pixel formats and whether mip chains are
 * rebuilt, so a test changes them before the call that reads them. Surfaces come from one small
 * factory. Results are read either through the surface's own lock or through a 32-bit system
 * memory copy, which also serves render targets and compressed images.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d9/recording_direct3d.h"
#include "platform/d3dx/d3dx.h"
#include "render/render_device.h"
#include "render/screen_formats.h"
#include "render/surface.h"
#include "render/video_settings.h"
#include "testsupport/core/raised_errors.h"

namespace SurfaceTests {

namespace {

using namespace D3D9;
using Render::eSurface;

// A recording device with the render device around it; the screen's
// formats and the video settings as before the first video mode.
class eSurfaceTest : public testing::Test {
 protected:
  // The order matters: the Direct3D object makes the device, and the render device is then built
  // on that device. A failed assertion here makes the test framework skip the test body, yet
  // TearDown still runs. The formats and settings are global, so they are reset last, whatever an
  // earlier test left in them.
  void SetUp() override {
    eRecordingScript script = eRecordingScript::Default();
    script.videoMemory = 16u << 20;  // the render device's memory probe stays small
    direct3d_ = tRef<eRecordingDirect3D>(new eRecordingDirect3D(std::move(script)), kAdoptRef);
    ePresentParameters parameters;
    parameters.backBufferWidth = 64;
    parameters.backBufferHeight = 64;
    parameters.backBufferFormat = FMT_X8R8G8B8;
    parameters.windowed = 1;
    ASSERT_EQ(direct3d_->CreateDevice(0, DEVTYPE_HAL, 1, CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_), OK);
    Render::CreateDevice(device_.Get());
    Render::ScreenFormats() = {};
    Render::VideoSettings() = {};
  }
  // The render device goes while device_ still holds the Direct3D device. The two members are
  // released after this, device_ before direct3d_, because members are destroyed in reverse order
  // of declaration.
  void TearDown() override {
    Render::DeleteDevice();
    Render::ScreenFormats() = {};
    Render::VideoSettings() = {};
  }

  // The handle adopts the reference that comes with the new object instead of adding one, so a
  // fresh surface has a count of one. The reference count test below depends on that.
  static ::tRef<eSurface> Make(int width, int height, uint32_t kind, uint32_t flags) {
    return ::tRef<eSurface>(new eSurface({width, height}, kind, flags), kAdoptRef);
  }
  static eSurfaceDesc Desc(eSurface9* surface) {
    eSurfaceDesc desc;
    surface->GetDesc(desc);
    return desc;
  }
  // A texel of a level of a surface's texture as a colour word, through a copy.
  uint32_t Texel(eSurface9* surface, int x, int y) {
    // The copy has the source's full size, so FILTER_NONE maps texel to texel and D3DX only
    // converts the format. System memory lets the copy be locked whatever pool the source is in.
    const eSurfaceDesc desc = Desc(surface);
    tRef<eSurface9> copy;
    EXPECT_EQ(device_->CreateOffscreenPlainSurface(desc.width, desc.height, FMT_A8R8G8B8, POOL_SYSTEMMEM, copy), OK);
    EXPECT_EQ(
        D3DX::LoadSurfaceFromSurface(copy.Get(), nullptr, nullptr, surface, nullptr, nullptr, D3DX::FILTER_NONE, 0),
        OK);
    eLockedRect locked;
    EXPECT_EQ(copy->LockRect(locked, nullptr, LOCK_READONLY), OK);
    uint32_t word = 0;
    // Rows are pitch bytes apart, which may be more than width times four, so the row offset must
    // use the pitch. Texel (3, 2) lies at 2 x pitch + 12.
    std::memcpy(&word, static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, 4);
    copy->UnlockRect();
    return word;
  }
  // The cast holds for plain two-dimensional textures only. A surface wrapping a cube or volume
  // texture must not be passed here.
  tRef<eSurface9> Level(eSurface& surface, uint32_t level) {
    tRef<eSurface9> result;
    EXPECT_EQ(static_cast<eTexture9*>(surface.GetTexture())->GetSurfaceLevel(level, result), OK);
    return result;
  }

  tRef<eRecordingDirect3D> direct3d_;
  tRef<eDevice9> device_;
};

// A surface keeps two sizes: the one asked for and the one of its Direct3D image. Here 100 x 60 is
// recorded while the image is 128 x 64.
TEST_F(eSurfaceTest, TexturesRoundTheirSizeUpToPowersOfTwoAndRecordTheAskedOne) {
  ::tRef<eSurface> texture = Make(100, 60, Render::SURFACE_MANAGED, 1);
  EXPECT_EQ(texture->GetSize(), tPoint2<int>(100, 60));
  EXPECT_EQ(texture->GetActualSize(), tPoint2<int>(128, 64));
  EXPECT_EQ(Desc(texture->GetSurface()).width, 128u);
  eSurface::eLock cursor;
  ASSERT_TRUE(cursor.Init(texture.Get()));
  // The locked range ends after the 60 rows asked for, not after the 64 of the image, so a loop
  // over it leaves the padding rows alone.
  EXPECT_EQ(cursor.end - cursor.start, cursor.pitch * 60);
  EXPECT_EQ(texture->Unlock(), 0);

  ::tRef<eSurface> tiny = Make(1, 1, Render::SURFACE_MANAGED, 1 | Render::SURFACE_MIPMAPPED);
  // Two is the smallest side, so 1 x 1 becomes 2 x 2 and its mip chain has two levels, 2 x 2 and 1
  // x 1.
  EXPECT_EQ(tiny->GetActualSize(), tPoint2<int>(2, 2));
  EXPECT_EQ(tiny->GetTexture()->GetLevelCount(), 2u);

  // Exact powers stay as they are and anything between goes up: 3 gives 4, 1025 gives 2048. Zero
  // and one both give the minimum of 2.
  const std::pair<int32_t, int32_t> sizes[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {1025, 2048}, {2048, 2048}};
  for (const auto& [n, expected] : sizes) EXPECT_EQ(Render::GetPowerOfTwoSize(n), expected) << n;
}

// Each bad argument raises its own fatal error from the constructor, and FatalMessage hands back
// its text for comparison.
TEST_F(eSurfaceTest, ImpossibleSurfacesAreFatal) {
  EXPECT_EQ(CoreTests::FatalMessage([] { Make(3000, 16, Render::SURFACE_MANAGED, 1); }),
            "Texture or surface size is too big");
  // Zero has to be refused as a size of its own, because rounding alone would turn it into a valid
  // side of 2.
  EXPECT_EQ(CoreTests::FatalMessage([] { Make(0, 16, Render::SURFACE_MANAGED, 1); }), "Invalid surface size");
  EXPECT_EQ(CoreTests::FatalMessage([] { Make(16, 16, 5, 1); }), "Invalid surface type");
  // Format value 3 is refused for depth and for managed surfaces alike, although 1 and 2 are
  // accepted for both kinds.
  EXPECT_EQ(CoreTests::FatalMessage([] { Make(16, 16, Render::SURFACE_DEPTH, 3); }), "Unsupported surface format");
  EXPECT_EQ(CoreTests::FatalMessage([] { Make(16, 16, Render::SURFACE_MANAGED, 3); }), "Unsupported surface format");
}

// Unlock returns the locks that remain. The pixel pointer stays valid until the count reaches zero
// and is null from then on, so nested users can share one mapping.
TEST_F(eSurfaceTest, LocksAreCountedAndScratchImagesStayMapped) {
  ::tRef<eSurface> texture = Make(8, 8, Render::SURFACE_MANAGED, 1);
  ASSERT_EQ(texture->Lock(), OK);
  ASSERT_EQ(texture->Lock(), OK);
  EXPECT_EQ(texture->Unlock(), 1);
  EXPECT_NE(texture->GetPixels(), nullptr);
  EXPECT_EQ(texture->Unlock(), 0);
  EXPECT_EQ(texture->GetPixels(), nullptr);
  EXPECT_EQ(texture->Unlock(), 0);  // one too many changes nothing

  // Plain and system surfaces start with a count of one and a pixel pointer, so their pixels can
  // be reached without calling Lock first.
  for (uint32_t kind : {Render::SURFACE_PLAIN, Render::SURFACE_SYSTEM}) {
    ::tRef<eSurface> mapped = Make(8, 8, kind, 1);
    EXPECT_EQ(mapped->GetLockCount(), 1u) << kind;
    EXPECT_NE(mapped->GetPixels(), nullptr) << kind;
    eLockedRect locked;  // the Direct3D image itself is not left locked
    // Direct3D refuses a second lock on a surface that is already locked, so success here shows
    // that the standing count is the wrapper's own.
    EXPECT_EQ(mapped->GetSurface()->LockRect(locked, nullptr, 0), OK) << kind;
    mapped->GetSurface()->UnlockRect();
  }
}

TEST_F(eSurfaceTest, TheFormatOfAKindFollowsTheScreenDepthAndTheForcingBits) {
  // With a depth of 0 the managed formats are 16-bit unless a forcing bit asks for 32; with 32
  // they are 32-bit unless forced down. The forcing bit may sit in the flags or in the kind, and
  // when the flags carry both, 16 wins.
  struct eCase {
    int32_t surfaceDepth;
    uint32_t kind, flags;
    D3D9::eFormat expected;
  } const cases[] = {
      {0, Render::SURFACE_MANAGED, 1, FMT_A1R5G5B5},
      {0, Render::SURFACE_MANAGED, 1 | Render::SURFACE_FORCE_32, FMT_A8R8G8B8},
      {0, Render::SURFACE_MANAGED | Render::SURFACE_KIND_FORCE_32, 1, FMT_A8R8G8B8},
      {0, Render::SURFACE_MANAGED, 2, FMT_A4R4G4B4},
      {32, Render::SURFACE_MANAGED, 1, FMT_A8R8G8B8},
      {32, Render::SURFACE_MANAGED, 1 | Render::SURFACE_FORCE_16 | Render::SURFACE_FORCE_32, FMT_A1R5G5B5},
      {32, Render::SURFACE_MANAGED | Render::SURFACE_KIND_FORCE_16, 1, FMT_A1R5G5B5},
      {0, Render::SURFACE_MANAGED, 8, FMT_A8R8G8B8},
      {0, Render::SURFACE_MANAGED, 5, FMT_DXT3},
      {0, Render::SURFACE_PLAIN, 1, FMT_A8R8G8B8},  // scratch surfaces are opaque colour
  };
  for (const eCase& c : cases) {
    // The depth has to be set before the surface is made, since the constructor picks the format
    // at that moment.
    Render::ScreenFormats().surfaceDepth = c.surfaceDepth;
    ::tRef<eSurface> surface = Make(4, 4, c.kind, c.flags);
    EXPECT_EQ(Desc(surface->GetSurface()).format, c.expected) << c.surfaceDepth << " " << c.kind << " " << c.flags;
  }
  // From here the screen has its own formats, as after a mode change: R5G6B5 for the back buffer
  // and D24X8 for depth.
  Render::ScreenFormats() = {0, FMT_R5G6B5, MULTISAMPLE_NONE, FMT_D24X8};
  // A back buffer target takes the screen's colour format. The temporary surface lives until the
  // end of the whole expression, so its description is read while it still exists.
  EXPECT_EQ(Desc(Make(4, 4, Render::SURFACE_RENDER_TARGET, Render::SURFACE_BACK_BUFFER | Render::SURFACE_KEEP_KIND)
                     ->GetSurface())
                .format,
            FMT_R5G6B5);
  EXPECT_EQ(Desc(Make(4, 4, Render::SURFACE_DEPTH, 1)->GetSurface()).format, FMT_D24X8);
  // Flag 2 asks for stencil bits and gets D24S8 even though the screen's own depth format has
  // none.
  EXPECT_EQ(Desc(Make(4, 4, Render::SURFACE_DEPTH, 2)->GetSurface()).format, FMT_D24S8);
}

TEST_F(eSurfaceTest, FillWritesTheSurfacesOwnPixelsInsideTheSurfaceOnly) {
  ::tRef<eSurface> narrow = Make(4, 4, Render::SURFACE_MANAGED, 1);  // A1R5G5B5 before the first mode
  ASSERT_EQ(Desc(narrow->GetSurface()).format, FMT_A1R5G5B5);
  // Right and bottom are exclusive and the rectangle is cut to the surface: (-2, 1, 3, 9) becomes
  // (0, 1, 3, 4), which is columns 0 to 2 of rows 1 to 3.
  narrow->Fill(Rect(-2, 1, 3, 9), 0xFFFF0000u);
  ASSERT_EQ(narrow->Lock(), OK);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint16_t pixel = 0;
      std::memcpy(&pixel, narrow->GetPixels() + y * narrow->GetPitch() + x * 2, 2);
      // Opaque red in A1R5G5B5 is the alpha bit 0x8000 plus five red bits 0x7C00, together 0xFC00.
      // The untouched pixels must still be zero.
      EXPECT_EQ(pixel, (x < 3 && y >= 1) ? 0xFC00u : 0u) << x << "," << y;
    }
  }
  EXPECT_EQ(narrow->Unlock(), 0);

  ::tRef<eSurface> target = Make(4, 4, Render::SURFACE_RENDER_TARGET, 1);
  // The same cut on a render target leaves columns and rows 2 and 3, so (3, 3) is green and (1, 3)
  // keeps its zero.
  target->Fill(Rect(2, 2, 40, 40), 0xFF00FF00u);
  EXPECT_EQ(Texel(target->GetSurface(), 3, 3), 0xFF00FF00u);
  EXPECT_EQ(Texel(target->GetSurface(), 1, 3), 0u);
}

// Asking for the kind a surface already has gives the same object with one more reference; another
// kind gives a new surface with the pixels copied. A caller must therefore not assume that the
// result can be changed without touching the source.
TEST_F(eSurfaceTest, ConvertGivesTheSurfaceItselfOrACopyOfItsPixels) {
  ::tRef<eSurface> texture = Make(4, 4, Render::SURFACE_SYSTEM, 4);
  texture->Fill(Rect(0, 0, 4, 4), 0xFF123456u);
  ::tRef<eSurface> same = texture->Convert(Render::SURFACE_SYSTEM);
  EXPECT_EQ(same.Get(), texture.Get());
  // The two references are the handles texture and same.
  EXPECT_EQ(texture->RefCount(), 2u);
  ::tRef<eSurface> plain = texture->Convert(Render::SURFACE_PLAIN);
  EXPECT_EQ(plain->GetType(), uint32_t(Render::SURFACE_PLAIN));
  EXPECT_EQ(Texel(plain->GetSurface(), 2, 3), 0xFF123456u);
}

TEST_F(eSurfaceTest, GetTrueColorWidensSixteenBitAndCompressedSurfaces) {
  tRef<eSurface9> wide;
  // A plain surface from Make is A8R8G8B8 even at depth 0, so the 16-bit image is made directly on
  // the device and wrapped afterwards.
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 4, FMT_R5G6B5, POOL_SYSTEMMEM, wide), OK);
  ASSERT_EQ(
      D3DX::LoadSurfaceFromSurface(wide.Get(), nullptr, nullptr, Make(4, 4, Render::SURFACE_PLAIN, 4)->GetSurface(),
                                   nullptr, nullptr, D3DX::FILTER_NONE, 0),
      OK);
  ::tRef<eSurface> sixteen = eSurface::CreateFromSurface(wide, 0);
  ::tRef<eSurface> compressed = Make(8, 8, Render::SURFACE_MANAGED, 5);  // DXT3
  // Both sources must yield a new managed A8R8G8B8 surface of unchanged size, the second one after
  // its DXT3 blocks are decoded.
  for (eSurface* source : {sixteen.Get(), compressed.Get()}) {
    ::tRef<eSurface> widened = source->GetTrueColor();
    ASSERT_NE(widened.Get(), source);
    EXPECT_EQ(widened->GetType(), uint32_t(Render::SURFACE_MANAGED));
    EXPECT_EQ(Desc(widened->GetSurface()).format, FMT_A8R8G8B8);
    EXPECT_EQ(Desc(widened->GetSurface()).pool, POOL_MANAGED);
    EXPECT_EQ(widened->GetSize(), source->GetSize());
  }
  ::tRef<eSurface> already = Make(4, 4, Render::SURFACE_MANAGED, 1 | Render::SURFACE_FORCE_32);
  // A surface that already has 32 bits is handed back itself, without a copy.
  EXPECT_EQ(already->GetTrueColor().Get(), already.Get());
}

TEST_F(eSurfaceTest, ReduceMipLevelsDropsTheLargestLevelsOfManagedMipmappedTextures) {
  ::tRef<eSurface> texture =
      Make(128, 128, Render::SURFACE_MANAGED, 1 | Render::SURFACE_FORCE_32 | Render::SURFACE_MIPMAPPED);
  // Level 2 of a 128 x 128 texture is 32 x 32, the level that becomes the largest once two are
  // dropped. It is marked with a colour of its own to show that its pixels are carried over.
  tRef<eSurface9> third = Level(*texture, 2);
  ::tRef<eSurface> marker = Make(32, 32, Render::SURFACE_PLAIN, 4);
  marker->Fill(Rect(0, 0, 32, 32), 0xFF336699u);
  ASSERT_EQ(D3DX::LoadSurfaceFromSurface(third.Get(), nullptr, nullptr, marker->GetSurface(), nullptr, nullptr,
                                         D3DX::FILTER_NONE, 0),
            OK);
  // The count is read first because the reduction changes it: a full chain from 128 has eight
  // levels, leaving six.
  const uint32_t levels = texture->GetTexture()->GetLevelCount();
  texture->ReduceMipLevels(2);
  EXPECT_EQ(Desc(texture->GetSurface()).width, 32u);
  EXPECT_EQ(Desc(texture->GetSurface()).height, 32u);
  EXPECT_EQ(texture->GetTexture()->GetLevelCount(), levels - 2);
  // Both recorded sizes stay at 128 although the image is now 32 wide. Code that needs the real
  // image size must ask the Direct3D surface for it.
  EXPECT_EQ(texture->GetSize(), tPoint2<int>(128, 128));
  EXPECT_EQ(texture->GetActualSize(), tPoint2<int>(128, 128));
  EXPECT_EQ(Texel(texture->GetSurface(), 5, 7), 0xFF336699u);

  ::tRef<eSurface> small = Make(8, 8, Render::SURFACE_MANAGED, 1 | Render::SURFACE_MIPMAPPED);
  // Dropping two levels would leave 2 x 2, and a texture this small is left whole instead.
  small->ReduceMipLevels(2);
  EXPECT_EQ(Desc(small->GetSurface()).width, 8u);
  ::tRef<eSurface> kept =
      Make(64, 64, Render::SURFACE_MANAGED, 1 | Render::SURFACE_MIPMAPPED | Render::SURFACE_KEEP_MIPS);
  // The keep flag overrides the request, even for a single level of a larger texture.
  kept->ReduceMipLevels(1);
  EXPECT_EQ(Desc(kept->GetSurface()).width, 64u);
}

TEST_F(eSurfaceTest, ChangeFormatCompressesEveryLevelAndKeepsWhatIsRecorded) {
  ::tRef<eSurface> texture =
      Make(8, 8, Render::SURFACE_MANAGED, 2 | Render::SURFACE_FORCE_32 | Render::SURFACE_MIPMAPPED);
  texture->Fill(Rect(0, 0, 8, 8), 0x806090B0u);
  // Fill writes the top level, and the box filter derives the lower ones from it. Averaging one
  // flat colour gives that colour again, so the 1 x 1 level has a known value.
  ASSERT_EQ(D3DX::FilterTexture(texture->GetTexture(), nullptr, 0, D3DX::FILTER_BOX), OK);
  // Flags and masks are taken before the change for comparison. They go on describing the 32-bit
  // layout after the image has become DXT5.
  const uint32_t flags = texture->GetFlags();
  const auto masks = texture->GetMasks();
  texture->ChangeFormat(FMT_DXT5);
  EXPECT_EQ(Desc(texture->GetSurface()).format, FMT_DXT5);
  EXPECT_EQ(texture->GetTexture()->GetLevelCount(), 4u);
  EXPECT_EQ(texture->GetFlags(), flags);
  EXPECT_EQ(texture->GetMasks(), masks);
  EXPECT_EQ(Texel(texture->GetSurface(), 7, 7), 0x806090B0u);
  EXPECT_EQ(Texel(Level(*texture, 3).Get(), 0, 0), 0x806090B0u);
}

TEST_F(eSurfaceTest, AnAssignedSurfaceLocksAndFillsTheImageItNowShares) {
  struct eCase {
    // The first kind is that of the surface assigned to, the second that of the surface whose
    // image it takes over.
    uint32_t from, to;
    uint16_t locks;  // after the assignment
  } const cases[] = {
      {Render::SURFACE_PLAIN, Render::SURFACE_PLAIN, 1},   {Render::SURFACE_SYSTEM, Render::SURFACE_SYSTEM, 1},
      {Render::SURFACE_PLAIN, Render::SURFACE_MANAGED, 0}, {Render::SURFACE_MANAGED, Render::SURFACE_SYSTEM, 1},
      {Render::SURFACE_SYSTEM, Render::SURFACE_PLAIN, 1},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " from " << c.to);
    ::tRef<eSurface> surface = Make(8, 8, c.from, 1 | Render::SURFACE_FORCE_32);
    ::tRef<eSurface> other = Make(8, 8, c.to, 1 | Render::SURFACE_FORCE_32);
    surface->Assign(*other);
    EXPECT_EQ(surface->GetSurface(), other->GetSurface());
    // The standing count follows the image taken over: a plain or system source leaves one lock
    // and a pixel pointer, a managed source leaves none.
    EXPECT_EQ(surface->GetLockCount(), c.locks);
    EXPECT_EQ(surface->GetPixels() != nullptr, c.locks > 0);
    surface->Fill(Rect(0, 0, 8, 8), 0xFF336699u);
    // The fill goes through one surface and is read through the other, which would fail if Assign
    // copied the pixels or kept a pointer into the old image.
    EXPECT_EQ(Texel(other->GetSurface(), 5, 6), 0xFF336699u);
  }

  // A lock held across the assignment stays held, on the shared image.
  ::tRef<eSurface> locked = Make(8, 8, Render::SURFACE_MANAGED, 1 | Render::SURFACE_FORCE_32);
  ASSERT_EQ(locked->Lock(), OK);
  ::tRef<eSurface> other = Make(8, 8, Render::SURFACE_MANAGED, 1 | Render::SURFACE_FORCE_32);
  locked->Assign(*other);
  EXPECT_EQ(locked->GetLockCount(), 1u);
  ASSERT_NE(locked->GetPixels(), nullptr);
  // The pointer is fetched again after the assignment, because the one from before belonged to the
  // old image. Four bytes are exactly the first 32-bit pixel.
  std::memset(locked->GetPixels(), 0x7F, 4);
  // The lock has to be given back before the image can be copied for reading.
  EXPECT_EQ(locked->Unlock(), 0);
  EXPECT_EQ(Texel(other->GetSurface(), 0, 0), 0x7F7F7F7Fu);
}

TEST_F(eSurfaceTest, MipChainsAreRebuiltOnlyOnceATextureFilterIsSet) {
  ::tRef<eSurface> texture =
      Make(4, 4, Render::SURFACE_MANAGED, 1 | Render::SURFACE_FORCE_32 | Render::SURFACE_MIPMAPPED);
  texture->Fill(Rect(0, 0, 2, 2), 0xFF000000u);
  texture->Fill(Rect(2, 0, 4, 2), 0xFF0000FFu);
  texture->Fill(Rect(0, 2, 4, 4), 0xFF00FF00u);
  texture->GenerateMipmaps();
  // With the filter level still at its reset value the call does nothing, so level 1 keeps its
  // initial zero.
  EXPECT_EQ(Texel(Level(*texture, 1).Get(), 1, 0), 0u);
  Render::VideoSettings().filterLevel = 2;
  texture->GenerateMipmaps();
  EXPECT_EQ(Texel(Level(*texture, 1).Get(), 1, 0), 0xFF0000FFu);
  // The last level averages one black, one blue and two green texels: green 510 / 4 = 127.5 gives
  // 0x80 and blue 255 / 4 = 63.75 gives 0x40.
  EXPECT_EQ(Texel(Level(*texture, 2).Get(), 0, 0), 0xFF008040u);
}

TEST_F(eSurfaceTest, WrappedTexturesGiveTheirLevelZeroAndTheirTypeFromThePool) {
  tRef<eCubeTexture9> cube;
  ASSERT_EQ(device_->CreateCubeTexture(16, 1, 0, FMT_X8R8G8B8, POOL_MANAGED, cube), OK);
  tRef<eSurface9> face;
  ASSERT_EQ(cube->GetCubeMapSurface(CUBEMAP_FACE_POSITIVE_X, 0, face), OK);
  ::tRef<eSurface> wrapped = eSurface::CreateFromTexture(tRef<eBaseTexture9>(cube.Get()), {12, 12}, false);
  // For a cube texture the surface is level zero of the positive X face.
  EXPECT_EQ(wrapped->GetSurface(), face.Get());
  EXPECT_EQ(wrapped->GetType(), uint32_t(Render::SURFACE_MANAGED));
  EXPECT_EQ(wrapped->GetFlags(), 4u);
  // The actual size is read from the image, 16 x 16, while the 12 x 12 passed in is only the size
  // asked for.
  EXPECT_EQ(wrapped->GetActualSize(), tPoint2<int>(16, 16));

  tRef<eTexture9> target;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, target), OK);
  ::tRef<eSurface> renderTexture = eSurface::CreateFromTexture(tRef<eBaseTexture9>(target.Get()), {8, 8}, true);
  EXPECT_EQ(renderTexture->GetType(), uint32_t(Render::SURFACE_TARGET_TEXTURE));
  // The channel arrays run red, green, blue, alpha: index 3 is the alpha mask, red starts at bit
  // 16 and green is 8 bits wide.
  EXPECT_EQ(renderTexture->GetMasks()[3], 0xFF000000u);
  EXPECT_EQ(renderTexture->GetShifts()[0], 16u);
  EXPECT_EQ(renderTexture->GetBits()[1], 8u);

  tRef<eVolumeTexture9> volume;
  ASSERT_EQ(device_->CreateVolumeTexture(4, 4, 4, 1, 0, FMT_DXT1, POOL_MANAGED, volume), OK);
  ::tRef<eSurface> slices = eSurface::CreateFromTexture(tRef<eBaseTexture9>(volume.Get()), {4, 4}, true);
  // A volume texture has volume levels instead of surfaces, so the wrapper has none, and callers
  // must be ready for null.
  EXPECT_EQ(slices->GetSurface(), nullptr);
  EXPECT_EQ(slices->GetFlags(), uint32_t(Render::SURFACE_COMPRESSED));
}

}  // namespace

}  // namespace SurfaceTests
