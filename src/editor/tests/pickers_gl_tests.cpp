// The colour and direction pickers drawn through GUI::Draw on the OpenGL
// back end in the sample skin and read back: the colour browser's palette
// under its marker cross and the brightness strip from black through the
// colour to white with its marker line; the direction picker's shaded half
// sphere with a cross that contrasts with it. Skipped where no OpenGL
// context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "editor/browser/color_browser.h"
#include "editor/browser/direction_browser.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"
#include "gui/tests/widgets_gl_fixture.h"

namespace PickersGlTests {

constexpr int kPalette = 32;
// Red along x, green along y, a fixed blue.
uint32_t PalettePixel(int x, int y) {
  return 0xFF000000u | (static_cast<uint32_t>(x * 8) << 16) | (static_cast<uint32_t>(y * 8) << 8) | 0x40u;
}

class PickersGl : public GuiTests::eWidgetsGlTest {
 protected:
  PickersGl() { side_ = 256; }
  void PutFiles() override {
    GuiTests::PutStrip("/interface/editor/", "pickrgb", 1, kPalette, kPalette,
                       [](int, int x, int y) { return PalettePixel(x, y); });
    GuiTests::PutStrip("/interface/cursor/", "pick", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    GuiTests::PutStrip("/interface/editor/", "pickdir", 1, kSphere, kSphere,
                       [](int, int x, int y) { return SpherePixel(x, y); });
  }
  // A half sphere lit from above: white in the middle, black past the rim.
  static constexpr int kSphere = 64;
  static uint32_t SpherePixel(int x, int y) {
    const int dx = x - kSphere / 2;
    const int dy = y - kSphere / 2;
    const int grey = std::max(0, 255 - (dx * dx + dy * dy) * 255 / (kSphere * kSphere / 4));
    return 0xFF000000u | static_cast<uint32_t>(grey * 0x010101);
  }
};

TEST_F(PickersGl, ThePaletteShowsItsMarkerAndTheStripRunsFromBlackThroughTheColourToWhite) {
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

TEST_F(PickersGl, TheHalfSphereIsShadedAndCarriesAContrastingMarker) {
  if (!Opened()) return;
  auto* box = dynamic_cast<SceneEditor::eBrowserDirectionBox*>(GUI::CreateDialogOnDesktop("direction_browser"));
  ASSERT_NE(box, nullptr);
  box->SetLocation({10, 10});
  SceneEditor::eBrowserDirection& picker = *box->picker;
  // Straight down: the marker in the bright middle, a black cross.
  picker.direction = Vec3(0.0f, 0.0f, -1.0f);
  picker.Apply();
  std::vector<uint32_t> pixels = DrawAndRead();
  const tPoint2<int> origin = picker.ToScreen({0, 0});
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(origin.y + y) * side_ + static_cast<size_t>(origin.x + x)]; };
  EXPECT_EQ(at(32, 32), SpherePixel(32, 32)) << "the centre is left free";
  EXPECT_EQ(at(32, 32), 0xFFFFFFFFu);
  EXPECT_EQ(at(32, 28), 0xFF000000u);
  EXPECT_EQ(at(36, 32), 0xFF000000u);
  EXPECT_EQ(at(1, 1), SpherePixel(1, 1)) << "the rim is dark";
  EXPECT_EQ(at(20, 44), SpherePixel(20, 44)) << std::hex << at(20, 44);
  // Towards the dark rim the cross turns white.
  picker.direction = Vec3(-0.9f, 0.0f, -0.436f);
  picker.Apply();
  ASSERT_LT(picker.markerX, 6);
  pixels = DrawAndRead();
  EXPECT_EQ(at(picker.markerX, picker.markerY - 3), 0xFFFFFFFFu);
}

}  // namespace PickersGlTests
