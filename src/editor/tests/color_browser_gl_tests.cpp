// A colour browser over a test palette drawn through GUI::Draw on the OpenGL
// back end in the sample skin and read back: the palette under its marker
// cross, and the brightness strip from black through the colour to white
// with its marker line. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "editor/browser/color_browser.h"
#include "gui/tests/widget_test_support.h"
#include "gui/tests/widgets_gl_fixture.h"

namespace ColorBrowserGlTests {

constexpr int kPalette = 32;
// Red along x, green along y, a fixed blue.
uint32_t PalettePixel(int x, int y) {
  return 0xFF000000u | (static_cast<uint32_t>(x * 8) << 16) | (static_cast<uint32_t>(y * 8) << 8) | 0x40u;
}

class ColorBrowserGl : public GuiTests::eWidgetsGlTest {
 protected:
  ColorBrowserGl() { side_ = 256; }
  void PutFiles() override {
    GuiTests::PutStrip("/interface/editor/", "pickrgb", 1, kPalette, kPalette,
                       [](int, int x, int y) { return PalettePixel(x, y); });
    GuiTests::PutStrip("/interface/cursor/", "pick", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
  }
};

TEST_F(ColorBrowserGl, ThePaletteShowsItsMarkerAndTheStripRunsFromBlackThroughTheColourToWhite) {
  if (!Opened()) return;
  auto* browser = new SceneEditor::eColorBrowser(desktop_, {10, 10});
  browser->SetColor(eRGBAColor(0xFF804020u), true);
  const SceneEditor::eColorPicker& picker = *browser->picker;
  // Red 0x80 and green 0x40 lie at (16, 8); the blue is off by 0x20.
  ASSERT_EQ(picker.markerX, 16);
  ASSERT_EQ(picker.markerY, 8);

  const std::vector<uint32_t> pixels = DrawAndRead();
  auto at = [&](const tPoint2<int>& p) { return pixels[static_cast<size_t>(p.y) * side_ + static_cast<size_t>(p.x)]; };
  const tPoint2<int> palette = picker.ToScreen({0, 0});
  auto onPalette = [&](int x, int y) { return at({palette.x + x, palette.y + y}); };
  EXPECT_EQ(onPalette(3, 27), PalettePixel(3, 27)) << std::hex << onPalette(3, 27);
  EXPECT_EQ(onPalette(16, 8), PalettePixel(16, 8)) << "the cross leaves its centre free";
  // (0x40 + 3 x 0x40 + 0x80) / 3 = 128: a black cross on a bright pixel.
  for (const auto& [dx, dy] : {std::pair{0, -3}, {0, 3}, {-3, 0}, {3, 0}}) {
    EXPECT_EQ(onPalette(16 + dx, 8 + dy), 0xFF000000u) << dx << ", " << dy;
  }

  const tPoint2<int> strip = browser->bright->ToScreen({0, 0});
  const int height = browser->bright->GetSize().y;
  ASSERT_EQ(height, kPalette);
  auto onStrip = [&](int row) { return at({strip.x + 4, strip.y + row}); };
  EXPECT_EQ(onStrip(0), 0xFF000000u);
  EXPECT_EQ(onStrip(8), SceneEditor::GradientRow(0xFF804020u, 8, height));
  EXPECT_EQ(onStrip(height / 2 + 1), SceneEditor::GradientRow(0xFF804020u, height / 2 + 1, height));
  EXPECT_EQ(onStrip(height - 1), SceneEditor::GradientRow(0xFF804020u, height - 1, height));
  EXPECT_NE(onStrip(8), onStrip(24)) << "a gradient, not one colour";
  // (0x20 + 3 x 0x40 + 0x80) / 3 = 117: a white marker line in the middle.
  EXPECT_EQ(onStrip(height / 2), 0xFFFFFFFFu);
}

}  // namespace ColorBrowserGlTests
