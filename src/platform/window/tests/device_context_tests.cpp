/*
 * Draws through eDC on small bitmaps and reads single pixels back, covering clipping, pixel
 * storage made on demand, text and both stretch modes. Picture supplies the source contexts, with
 * each pixel computed by a function. Colours go into the drawing calls as 0xRRGGBB and are read
 * back as 0xAARRGGBB with full alpha.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/window/device_context.h"

namespace DeviceContextTests {

namespace {

using namespace Platform::Window;

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// One channel is enough to compare greys, where all three are equal.
uint32_t Red(uint32_t pixel) { return (pixel >> 16) & 0xFF; }

// The caller keeps only the context and reaches the bitmap through it. The plain function pointer
// accepts lambdas without captures only.
std::unique_ptr<eDC> Picture(int width, int height, uint32_t (*pixel)(int x, int y)) {
  auto bitmap = std::make_shared<eBitmap>(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bitmap->At(x, y) = pixel(x, y);
  }
  auto dc = eDC::CreateCompatibleDC();
  dc->SelectBitmap(bitmap);
  return dc;
}

TEST(DeviceContext, DrawingStaysInsideTheClipRectangle) {
  auto target = std::make_shared<eBitmap>(10, 10);
  // The right and bottom edges are outside: {2, 2, 6, 6} lets columns and rows 2 to 5 through, so
  // (5, 5) turns white and (6, 5) stays black.
  eDC dc(target, {2, 2, 6, 6});
  dc.FillRect({0, 0, 10, 10}, 0xFFFFFF);
  EXPECT_EQ(target->At(2, 2), kWhite);
  EXPECT_EQ(target->At(5, 5), kWhite);
  EXPECT_EQ(target->At(1, 2), kBlack);
  EXPECT_EQ(target->At(6, 5), kBlack);

  // Copies reaching past the target's or the source's edges are cut.
  auto source = Picture(4, 4, [](int, int) { return 0xFF00FF00u; });
  eDC whole(target);
  whole.BitBlt(8, 8, 4, 4, *source, 0, 0);
  // Starts at source row 2, so only rows 2 and 3 exist and land on target rows 0 and 1; of the
  // columns -2 to 1 only 0 and 1 are on the target.
  whole.BitBlt(-2, 0, 4, 4, *source, 0, 2);
  EXPECT_EQ(target->At(9, 9), 0xFF00FF00u);
  EXPECT_EQ(target->At(0, 1), 0xFF00FF00u);
  EXPECT_EQ(target->At(0, 2), kBlack) << "the source has no row 4";
}

TEST(DeviceContext, ABitmapMakesItsPixelsOnlyWhenSomethingIsDrawn) {
  auto target = std::make_shared<eBitmap>(640, 480);
  eDC dc(target);
  dc.FillRect({0, 0, 640, 480}, 0x000000);
  EXPECT_FALSE(target->HasPixels()) << "black on black is no drawing";
  EXPECT_EQ(target->At(639, 479), kBlack);

  dc.FillRect({1, 1, 2, 2}, 0xFFFFFF);
  EXPECT_TRUE(target->HasPixels());
  EXPECT_EQ(target->Pixels().size(), 640u * 480u);
  EXPECT_EQ(target->At(1, 1), kWhite);
  EXPECT_EQ(target->At(0, 0), kBlack);
  dc.FillRect({0, 0, 1, 1}, 0x000000);
  EXPECT_EQ(target->At(1, 1), kWhite) << "a bitmap drawn on takes black like any colour";

  target->Resize(8, 4);
  EXPECT_FALSE(target->HasPixels());
  EXPECT_EQ(target->At(7, 3), kBlack);
  // Reading all the pixels of an undrawn bitmap still gives its full 8 x 4 = 32 black ones.
  EXPECT_EQ(target->Pixels(), std::vector<uint32_t>(32, kBlack));
}

TEST(DeviceContext, TransparentTextDrawsOnlyTheGlyphs) {
  auto target = std::make_shared<eBitmap>(32, 20);
  eDC dc(target);
  dc.SetBkMode(eBackgroundMode::Transparent);
  dc.SetTextColor(0x808080);
  dc.TextOut(5, 0, "..");
  int ink = 0;
  for (uint32_t pixel : target->Pixels()) ink += pixel == 0xFF808080;
  EXPECT_EQ(ink, 8) << "two periods of 2 x 2 pixels";
  // The period's ink starts 3 columns into its cell, on rows 11 and 12; the second period lies one
  // character width further on.
  EXPECT_EQ(target->At(5 + 3, 11), 0xFF808080);
  EXPECT_EQ(target->At(5 + eDC::kCharWidth + 3, 12), 0xFF808080);

  dc.SetBkMode(eBackgroundMode::Opaque);
  dc.SetBkColor(0x0000FF);
  dc.TextOut(0, 0, ".");
  EXPECT_EQ(target->At(0, 0), 0xFF0000FF) << "an opaque background fills the cell";
}

TEST(DeviceContext, HalftoneStretchIsSmoothWhereColourOnColourIsBlocky) {
  auto source = Picture(2, 1, [](int x, int) { return x == 0 ? kBlack : kWhite; });
  auto target = std::make_shared<eBitmap>(8, 1);
  eDC dc(target);

  dc.StretchBlt(0, 0, 8, 1, *source, 0, 0, 2, 1);
  for (int x = 0; x < 8; ++x) EXPECT_TRUE(target->At(x, 0) == kBlack || target->At(x, 0) == kWhite);

  dc.SetStretchBltMode(eStretchMode::Halftone);
  dc.StretchBlt(0, 0, 8, 1, *source, 0, 0, 2, 1);
  // Smoothing must not bleed into the ends: the outermost pixels keep the pure source colours.
  EXPECT_EQ(target->At(0, 0), kBlack);
  EXPECT_EQ(target->At(7, 0), kWhite);
  int greys = 0;
  for (int x = 1; x < 8; ++x) {
    EXPECT_GE(Red(target->At(x, 0)), Red(target->At(x - 1, 0))) << "the ramp never steps back";
    greys += target->At(x, 0) != kBlack && target->At(x, 0) != kWhite;
  }
  EXPECT_GE(greys, 2);

  // Reducing averages every covered pixel: a fine checker becomes grey.
  auto checker = Picture(8, 8, [](int x, int y) { return (x + y) % 2 ? kWhite : kBlack; });
  auto small = std::make_shared<eBitmap>(2, 2);
  eDC reduce(small);
  reduce.SetStretchBltMode(eStretchMode::Halftone);
  // Each target pixel covers a 4 x 4 block with 8 black and 8 white pixels, a mean of 127.5; the
  // tolerance of 20 leaves room for how the filter weighs them.
  reduce.StretchBlt(0, 0, 2, 2, *checker, 0, 0, 8, 8);
  for (uint32_t pixel : small->Pixels()) EXPECT_NEAR(static_cast<int>(Red(pixel)), 128, 20);

  // At the same size the filter copies exactly.
  auto same = std::make_shared<eBitmap>(8, 8);
  eDC copy(same);
  copy.SetStretchBltMode(eStretchMode::Halftone);
  copy.StretchBlt(0, 0, 8, 8, *checker, 0, 0, 8, 8);
  EXPECT_EQ(same->Pixels(), checker->Bitmap().Pixels());
}

}  // namespace

}  // namespace DeviceContextTests
