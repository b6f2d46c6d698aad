// Rectangle loads between surfaces: conversions, block formats, scaling,
// colour keys, surfaces the CPU cannot lock, and refusals.
#include <cstdlib>

#include "d3dx_fixture.h"
#include "platform/d3dx/surface_pixels.h"

namespace SurfaceLoadingTests {

namespace {

using namespace D3DXTest;

// Gives the largest difference over the four bytes of a pixel, alpha included. The bytes are made
// int before subtracting, because an unsigned difference would wrap to a huge value when b is
// larger.
int ChannelError(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  }
  return worst;
}

// Builds A8R8G8B8 words row by row. Each channel mixes x and y differently, so swapped channels,
// shifted rows or exchanged axes show up. Pixel (1, 0) has red 37, green 5 and blue 7, that is
// 0xFF250507. Equal arguments give equal pixels, so a test can call it again for its expected
// values.
std::vector<uint32_t> Pattern(uint32_t width, uint32_t height, uint32_t alpha = 0xFF) {
  std::vector<uint32_t> words;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x)
      words.push_back((alpha << 24) | ((x * 37 + y * 11) & 0xFF) << 16 | ((x * 5 + y * 53) & 0xFF) << 8 |
                      ((x * y * 29 + 7) & 0xFF));
  }
  return words;
}

using eD3DXLoad = eD3DXTest;

TEST_F(eD3DXLoad, ThirtyTwoBitsThroughFiveSixFiveComeBackWithinOneStepPerChannel) {
  tRef<eSurface9> source = Plain(16, 16, FMT_A8R8G8B8), narrow = Plain(16, 16, FMT_R5G6B5),
                  back = Plain(16, 16, FMT_A8R8G8B8);
  const std::vector<uint32_t> pixels = Pattern(16, 16);
  Fill(source.Get(), pixels);
  ASSERT_EQ(D3DX::LoadSurfaceFromSurface(narrow.Get(), nullptr, nullptr, source.Get(), nullptr, nullptr,
                                         D3DX::FILTER_NONE, 0),
            OK);
  ASSERT_EQ(
      D3DX::LoadSurfaceFromSurface(back.Get(), nullptr, nullptr, narrow.Get(), nullptr, nullptr, D3DX::FILTER_NONE, 0),
      OK);
  const std::vector<uint32_t> result = Words(back.Get());
  // The bounds accept rounding as well as cutting off. Red 37 lies between the 5-bit levels 33 and
  // 41, and either is less than 8 away.
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t in = pixels[i], out = result[i];
    // The narrow format has no alpha, so it must read back as opaque.
    EXPECT_EQ(out >> 24, 0xFFu);
    EXPECT_LT(std::abs(int((in >> 16) & 0xFF) - int((out >> 16) & 0xFF)), 8) << i;  // a 5-bit step is 8.2
    EXPECT_LT(std::abs(int((in >> 8) & 0xFF) - int((out >> 8) & 0xFF)), 4) << i;    // a 6-bit step is 4.05
    EXPECT_LT(std::abs(int(in & 0xFF) - int(out & 0xFF)), 8) << i;
  }
}

TEST_F(eD3DXLoad, EveryFormatRoundTripsWithinItsPrecision) {
  // Block images are one colour per 4 x 4 block, which block formats keep to a unit.
  std::vector<uint32_t> blocks;
  for (uint32_t y = 0; y < 8; ++y) {
    // The four blocks get 0xFF000000, 0xFF906030, 0xFF0040A0 and, where both halves meet,
    // 0xFF9060B0: the parts are joined with OR, not added.
    for (uint32_t x = 0; x < 8; ++x) blocks.push_back(0xFF000000u | ((x / 4) * 0x906030u) | ((y / 4) * 0x0040A0u));
  }
  // The tolerance is the largest error allowed in any channel, in steps of 8 bits. A 4-bit channel
  // has levels 17 apart, hence 16; formats with 8 bits per channel must be exact.
  struct eCase {
    eFormat format;
    int tolerance;
    bool blocky;
  } const cases[] = {
      {FMT_X8R8G8B8, 0, false},  {FMT_A8R8G8B8, 0, false}, {FMT_A1R5G5B5, 7, false}, {FMT_X1R5G5B5, 7, false},
      {FMT_A4R4G4B4, 16, false}, {FMT_R8G8B8, 0, false},   {FMT_A8B8G8R8, 0, false}, {FMT_DXT1, 1, true},
      {FMT_DXT3, 1, true},       {FMT_DXT5, 1, true},
  };
  for (const eCase& c : cases) {
    // Both pictures are opaque, so formats with one bit of alpha or none lose nothing there. The
    // varied pattern would not survive block compression, which keeps few colours per block.
    const std::vector<uint32_t> pixels = c.blocky ? blocks : Pattern(8, 8);
    tRef<eSurface9> source = Plain(8, 8, FMT_A8R8G8B8), middle = Plain(8, 8, c.format),
                    back = Plain(8, 8, FMT_A8R8G8B8);
    Fill(source.Get(), pixels);
    ASSERT_EQ(D3DX::LoadSurfaceFromSurface(middle.Get(), nullptr, nullptr, source.Get(), nullptr, nullptr,
                                           D3DX::FILTER_NONE, 0),
              OK)
        << c.format;
    // The sizes are equal, so the default filter must not blend neighbours; the formats with
    // tolerance 0 would show it.
    ASSERT_EQ(
        D3DX::LoadSurfaceFromSurface(back.Get(), nullptr, nullptr, middle.Get(), nullptr, nullptr, D3DX::DEFAULT, 0),
        OK)
        << c.format;
    const std::vector<uint32_t> result = Words(back.Get());
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_LE(ChannelError(pixels[i], result[i]), c.tolerance) << c.format;
  }
}

TEST_F(eD3DXLoad, FloatAndLuminanceFormatsKeepTheirChannels) {
  // The input has alpha 0x80, red 0xC0, green 0x40 and blue 0x20. A plain mean of the colours
  // would be 0x60, so 0x62 shows that they are weighted. A8L8 keeps the alpha, while L16 has none
  // and reads as opaque.
  struct eCase {
    eFormat format;
    uint32_t expected;  // of 0x80C04020 there and back
  } const cases[] = {
      {FMT_R32F, 0xFFC0FFFFu},  // red as a float, the absent channels read as 1
      {FMT_R16F, 0xFFC0FFFFu},
      {FMT_A8L8, 0x80626262u},  // luminance from the weighted channels
      {FMT_L16, 0xFF626262u},
  };
  for (const eCase& c : cases) {
    tRef<eSurface9> source = Plain(1, 1, FMT_A8R8G8B8), middle = Plain(1, 1, c.format),
                    back = Plain(1, 1, FMT_A8R8G8B8);
    Fill(source.Get(), {0x80C04020u});
    ASSERT_EQ(D3DX::LoadSurfaceFromSurface(middle.Get(), nullptr, nullptr, source.Get(), nullptr, nullptr,
                                           D3DX::FILTER_NONE, 0),
              OK);
    ASSERT_EQ(D3DX::LoadSurfaceFromSurface(back.Get(), nullptr, nullptr, middle.Get(), nullptr, nullptr,
                                           D3DX::FILTER_NONE, 0),
              OK);
    EXPECT_EQ(Words(back.Get())[0], c.expected) << c.format;
  }
  // A round trip cannot tell how the float is scaled, as a wrong factor could cancel on the way
  // back. The stored bits are therefore read directly: red 128 must be 128 / 255, about 0.502.
  tRef<eSurface9> source = Plain(1, 1, FMT_A8R8G8B8), single = Plain(1, 1, FMT_R32F);
  Fill(source.Get(), {0xFF800000u});
  ASSERT_EQ(D3DX::LoadSurfaceFromSurface(single.Get(), nullptr, nullptr, source.Get(), nullptr, nullptr,
                                         D3DX::FILTER_NONE, 0),
            OK);
  float value = 0.0f;
  const uint32_t word = Words(single.Get())[0];
  // The bits are copied because reading a uint32_t through a float pointer is undefined in C++.
  std::memcpy(&value, &word, 4);
  EXPECT_FLOAT_EQ(value, 128.0f / 255.0f);
}

TEST_F(eD3DXLoad, AFlatEightByEightImageThroughDxt5ComesBackExactly) {
  tRef<eSurface9> source = Plain(8, 8, FMT_A8R8G8B8), packed = Plain(8, 8, FMT_DXT5), back = Plain(8, 8, FMT_A8R8G8B8);
  Fill(source.Get(), std::vector<uint32_t>(64, 0x806090B0u));
  ASSERT_EQ(D3DX::LoadSurfaceFromSurface(packed.Get(), nullptr, nullptr, source.Get(), nullptr, nullptr,
                                         D3DX::FILTER_NONE, 0),
            OK);
  ASSERT_EQ(
      D3DX::LoadSurfaceFromSurface(back.Get(), nullptr, nullptr, packed.Get(), nullptr, nullptr, D3DX::FILTER_NONE, 0),
      OK);
  // Exact equality, alpha included, is stricter than the one unit that the general round trip
  // allows this format.
  EXPECT_EQ(Words(back.Get()), std::vector<uint32_t>(64, 0x806090B0u));
}

TEST_F(eD3DXLoad, APartRectangleOfABlockSurfaceKeepsTheTexelsAroundIt) {
  tRef<eSurface9> red = Plain(8, 8, FMT_A8R8G8B8), blue = Plain(2, 2, FMT_A8R8G8B8), packed = Plain(8, 8, FMT_DXT1),
                  back = Plain(8, 8, FMT_A8R8G8B8);
  Fill(red.Get(), std::vector<uint32_t>(64, 0xFFFF0000u));
  Fill(blue.Get(), std::vector<uint32_t>(4, 0xFF0000FFu));
  ASSERT_EQ(
      D3DX::LoadSurfaceFromSurface(packed.Get(), nullptr, nullptr, red.Get(), nullptr, nullptr, D3DX::FILTER_NONE, 0),
      OK);
  // Right and bottom are exclusive, so this covers four texels, all inside the first 4 x 4 block.
  // A DXT1 block shares its colours among 16 texels, so the load has to take the block's old
  // texels into account and encode it anew. Pure red and pure blue are exact in 5:6:5, which lets
  // the test demand exact values.
  const eRect rect{1, 1, 3, 3};
  ASSERT_EQ(
      D3DX::LoadSurfaceFromSurface(packed.Get(), nullptr, &rect, blue.Get(), nullptr, nullptr, D3DX::FILTER_NONE, 0),
      OK);
  ASSERT_EQ(
      D3DX::LoadSurfaceFromSurface(back.Get(), nullptr, nullptr, packed.Get(), nullptr, nullptr, D3DX::FILTER_NONE, 0),
      OK);
  const std::vector<uint32_t> result = Words(back.Get());
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
      EXPECT_EQ(result[y * 8 + x], inside ? 0xFF0000FFu : 0xFFFF0000u) << x << "," << y;
    }
  }
}

TEST_F(eD3DXLoad, FiltersScaleAndNoFilterLeavesTheRestTransparentBlack) {
  tRef<eSurface9> source = Plain(4, 2, FMT_A8R8G8B8);
  Fill(source.Get(), {0xFF000000u, 0xFF040404u, 0xFF080808u, 0xFF0C0C0Cu,  //
                      0xFF101010u, 0xFF141414u, 0xFF181818u, 0xFF1C1C1Cu});
  tRef<eSurface9> half = Plain(2, 1, FMT_A8R8G8B8);
  ASSERT_EQ(
      D3DX::LoadSurfaceFromSurface(half.Get(), nullptr, nullptr, source.Get(), nullptr, nullptr, D3DX::FILTER_BOX, 0),
      OK);
  EXPECT_EQ(Words(half.Get()), (std::vector<uint32_t>{0xFF0A0A0Au, 0xFF121212u}));
  ASSERT_EQ(
      D3DX::LoadSurfaceFromSurface(half.Get(), nullptr, nullptr, source.Get(), nullptr, nullptr, D3DX::FILTER_POINT, 0),
      OK);
  EXPECT_EQ(Words(half.Get()), (std::vector<uint32_t>{0xFF141414u, 0xFF1C1C1Cu}));

  tRef<eSurface9> wide = Plain(6, 2, FMT_A8R8G8B8);
  // A filling other than zero shows that texels beyond the source are really cleared and not just
  // left as they were.
  Fill(wide.Get(), std::vector<uint32_t>(12, 0x55555555u));
  ASSERT_EQ(
      D3DX::LoadSurfaceFromSurface(wide.Get(), nullptr, nullptr, source.Get(), nullptr, nullptr, D3DX::FILTER_NONE, 0),
      OK);
  const std::vector<uint32_t> result = Words(wide.Get());
  // Rows are 6 wide: index 3 is the last texel copied in the first row, 4 the first one past the
  // source, and 11 the last of the surface.
  EXPECT_EQ(result[3], 0xFF0C0C0Cu);
  EXPECT_EQ(result[4], 0u);
  EXPECT_EQ(result[11], 0u);
}

TEST_F(eD3DXLoad, TheColourKeyTurnsItsColourTransparent) {
  tRef<eSurface9> source = Plain(2, 1, FMT_A8R8G8B8), target = Plain(2, 1, FMT_A8R8G8B8);
  Fill(source.Get(), {0xFFFF00FFu, 0xFF123456u});
  ASSERT_EQ(D3DX::LoadSurfaceFromSurface(target.Get(), nullptr, nullptr, source.Get(), nullptr, nullptr,
                                         D3DX::FILTER_NONE, 0xFFFF00FFu),
            OK);
  // The keyed texel becomes 0 in all channels, not just in alpha. The key is compared in the same
  // A8R8G8B8 order as the pixels.
  EXPECT_EQ(Words(target.Get()), (std::vector<uint32_t>{0u, 0xFF123456u}));
}

// The pixels take three hops: into a plain render target, from there into a render target texture
// of another format, and back to a lockable surface. This covers such surfaces as source, as
// destination and as both at once.
TEST_F(eD3DXLoad, RenderTargetsAreWrittenAndReadThroughSystemMemory) {
  tRef<eSurface9> target, texture;
  ASSERT_EQ(device_->CreateRenderTarget(4, 4, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false, target), OK);
  tRef<eTexture9> renderTexture;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, renderTexture), OK);
  ASSERT_EQ(renderTexture->GetSurfaceLevel(0, texture), OK);
  tRef<eSurface9> source = Plain(4, 4, FMT_A8R8G8B8), back = Plain(4, 4, FMT_A8R8G8B8);
  Fill(source.Get(), Pattern(4, 4));
  // The bottom edge equals the height, so the check below needs no upper limit for y.
  const eRect part{1, 1, 3, 4};
  ASSERT_EQ(D3DX::LoadSurfaceFromSurface(target.Get(), nullptr, nullptr, source.Get(), nullptr, nullptr,
                                         D3DX::FILTER_NONE, 0),
            OK);
  ASSERT_EQ(
      D3DX::LoadSurfaceFromSurface(texture.Get(), nullptr, &part, target.Get(), nullptr, &part, D3DX::FILTER_NONE, 0),
      OK);
  ASSERT_EQ(
      D3DX::LoadSurfaceFromSurface(back.Get(), nullptr, nullptr, texture.Get(), nullptr, nullptr, D3DX::FILTER_NONE, 0),
      OK);
  const std::vector<uint32_t> pattern = Pattern(4, 4), result = Words(back.Get());
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool inside = x >= 1 && x < 3 && y >= 1;
      // Nothing here writes the texels outside the rectangle, so the test relies on a new texture
      // reading as black. The alpha is 0xFF because X8R8G8B8 has none.
      EXPECT_EQ(result[y * 4 + x], inside ? pattern[y * 4 + x] : 0xFF000000u) << x << "," << y;
    }
  }
}

TEST_F(eD3DXLoad, BadRectanglesFiltersAndSurfacesAreRefusedWithAReason) {
  tRef<eSurface9> source = Plain(4, 4, FMT_A8R8G8B8), target = Plain(4, 4, FMT_A8R8G8B8), depth;
  ASSERT_EQ(device_->CreateDepthStencilSurface(4, 4, FMT_D24S8, MULTISAMPLE_NONE, 0, false, depth), OK);
  // The first reaches to x = 6 on a surface 4 wide; the second has equal left and right edges and
  // so no texels.
  const eRect outside{2, 2, 6, 3}, empty{1, 1, 1, 3};
  EXPECT_EQ(D3DX::LoadSurfaceFromSurface(target.Get(), nullptr, &outside, source.Get(), nullptr, nullptr,
                                         D3DX::FILTER_BOX, 0),
            ERR_INVALIDCALL);
  // The reason must name which rectangle was wrong and its four edges. It is read right after the
  // failing call, before another one can replace it.
  EXPECT_NE(D3DX::LastError().find("destination rectangle (2, 2, 6, 3)"), std::string::npos) << D3DX::LastError();
  EXPECT_EQ(
      D3DX::LoadSurfaceFromSurface(target.Get(), nullptr, nullptr, source.Get(), nullptr, &empty, D3DX::FILTER_BOX, 0),
      ERR_INVALIDCALL);
  // The value 9 names no filter, so the call is refused although both surfaces and rectangles are
  // fine.
  EXPECT_EQ(D3DX::LoadSurfaceFromSurface(target.Get(), nullptr, nullptr, source.Get(), nullptr, nullptr, 9, 0),
            ERR_INVALIDCALL);
  EXPECT_EQ(
      D3DX::LoadSurfaceFromSurface(target.Get(), nullptr, nullptr, depth.Get(), nullptr, nullptr, D3DX::FILTER_NONE, 0),
      ERR_INVALIDCALL);
  EXPECT_NE(D3DX::LastError().find("holds no image pixels"), std::string::npos) << D3DX::LastError();
}

// A same-size load converts row by row; it must give exactly the pixels of
// reading the rectangle into colours and writing those, whatever the formats
// and however the rectangles sit on the blocks.
TEST_F(eD3DXLoad, ASameSizeLoadGivesThePixelsOfReadingThenWriting) {
  const eFormat sources[] = {FMT_DXT1, FMT_DXT5, FMT_X8R8G8B8, FMT_A8R8G8B8, FMT_R5G6B5, FMT_A4R4G4B4};
  const eFormat targets[] = {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_A8B8G8R8};
  // Both rectangles of a pair have the same size, 12 x 8, 10 x 5 and 1 x 1, so no load here has to
  // scale.
  struct eRects {
    eRect from;
    eRect to;
  } const placements[] = {
      {{0, 0, 12, 8}, {0, 0, 12, 8}},  // whole images
      {{1, 2, 11, 7}, {3, 1, 13, 6}},  // off the blocks at both ends
      {{5, 3, 6, 4}, {0, 0, 1, 1}},    // one texel inside a block
  };
  tRef<eSurface9> pattern = Plain(12, 8, FMT_A8R8G8B8);
  // An alpha of 0x9C is neither opaque nor exact in 4 bits, so a format's handling of alpha shows
  // in the result.
  Fill(pattern.Get(), Pattern(12, 8, 0x9C));
  for (const eFormat sourceFormat : sources) {
    tRef<eSurface9> source = Plain(12, 8, sourceFormat);
    ASSERT_EQ(D3DX::LoadSurfaceFromSurface(source.Get(), nullptr, nullptr, pattern.Get(), nullptr, nullptr,
                                           D3DX::FILTER_NONE, 0),
              OK);
    for (const eFormat targetFormat : targets) {
      if (targetFormat == sourceFormat) continue;  // copied as bytes
      for (const eRects& r : placements) {
        // The targets are larger than any rectangle, leaving a border on the right and below. Both
        // start with the same filling, so comparing whole surfaces also catches writes outside the
        // rectangle.
        tRef<eSurface9> target = Plain(14, 9, targetFormat), expected = Plain(14, 9, targetFormat);
        Fill(target.Get(), std::vector<uint32_t>(14 * 9, 0x12345678u));
        Fill(expected.Get(), std::vector<uint32_t>(14 * 9, 0x12345678u));
        ASSERT_EQ(D3DX::LoadSurfaceFromSurface(target.Get(), nullptr, &r.to, source.Get(), nullptr, &r.from,
                                               D3DX::DEFAULT, 0),
                  OK);
        // The reference result is made by hand once the load has finished, with both surfaces
        // locked. The pointers are valid only until UnlockRect, so reading and writing must happen
        // before it. For the block formats the pitch is the size of a row of blocks, not of
        // texels.
        eLockedRect in, out;
        ASSERT_EQ(source->LockRect(in, nullptr, LOCK_READONLY), OK);
        ASSERT_EQ(expected->LockRect(out, nullptr, 0), OK);
        const D3DX::eMappedPixels from{sourceFormat, static_cast<uint8_t*>(in.bits), static_cast<uint32_t>(in.pitch),
                                       12, 8};
        const D3DX::eMappedPixels to{targetFormat, static_cast<uint8_t*>(out.bits), static_cast<uint32_t>(out.pitch),
                                     14, 9};
        D3DX::WritePixels(to, r.to, D3DX::ReadPixels(from, r.from));
        source->UnlockRect();
        expected->UnlockRect();
        // The expected surface is unlocked by now, so its words can be read like those of the
        // target.
        EXPECT_EQ(Words(target.Get()), Words(expected.Get()))
            << sourceFormat << " into " << targetFormat << " from " << r.from.left << "," << r.from.top;
      }
    }
  }
}

}  // namespace

}  // namespace SurfaceLoadingTests
