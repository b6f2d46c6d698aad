// The direction picker in angle mode drawn through GUI::Draw on the OpenGL
// back end and read back: a ray from the half sphere's centre along the
// angle, in ten segments that each contrast with the picture under their
// inner end, and no cross. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "editor/browser/direction_browser.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"
#include "gui/tests/widgets_gl_fixture.h"

namespace DirectionBrowserGlTests {

constexpr int kSphere = 64;
// Lit from above: white in the middle, darker towards the rim.
uint32_t SpherePixel(int x, int y) {
  const int dx = x - kSphere / 2;
  const int dy = y - kSphere / 2;
  const int grey = std::max(0, 255 - (dx * dx + dy * dy) * 255 / (kSphere * kSphere / 4));
  return 0xFF000000u | static_cast<uint32_t>(grey * 0x010101);
}

class DirectionBrowserGl : public GuiTests::eWidgetsGlTest {
 protected:
  DirectionBrowserGl() { side_ = 256; }
  void PutFiles() override {
    GuiTests::PutStrip("/interface/editor/", "pickdir", 1, kSphere, kSphere,
                       [](int, int x, int y) { return SpherePixel(x, y); });
  }
};

TEST_F(DirectionBrowserGl, AngleModeDrawsARayOfContrastingSegmentsInsteadOfTheCross) {
  if (!Opened()) return;
  auto* box = dynamic_cast<SceneEditor::eBrowserDirectionBox*>(GUI::CreateDialogOnDesktop("direction_browser"));
  ASSERT_NE(box, nullptr);
  box->SetLocation({10, 10});
  SceneEditor::eBrowserDirection& picker = *box->picker;
  picker.mode = SceneEditor::eBrowserDirection::kModeAngle;
  // 90 degrees: straight down the picture from its centre.
  picker.direction = Vec3(0.0f, 1.0f, 0.0f);
  picker.Apply();
  const std::vector<uint32_t> pixels = DrawAndRead();
  const tPoint2<int> origin = picker.ToScreen({0, 0});
  auto at = [&](int x, int y) {
    return pixels[static_cast<size_t>(origin.y + y) * side_ + static_cast<size_t>(origin.x + x)];
  };
  // The ray runs down column 32; where the float cosine of 90 degrees (a
  // hair below zero) pulls it under 32, it truncates to column 31.
  auto onRay = [&](int y, uint32_t colour) { return at(32, y) == colour || at(31, y) == colour; };
  // Segments are 3.2 pixels long; the brightness rule weighs green thrice,
  // so a grey g counts 5 g / 3. Up to the ninth segment (inner end 25
  // pixels out, grey 100) they start on bright picture and are black; the
  // tenth (28 out, grey 60) is white.
  for (const int y : {33, 36, 45, 53, 58}) EXPECT_TRUE(onRay(y, 0xFF000000u)) << y;
  for (const int y : {61, 63}) EXPECT_TRUE(onRay(y, 0xFFFFFFFFu)) << y;
  // Nothing on the other side of the centre, nor beside the ray, nor where
  // direction mode's cross would be.
  for (const auto& [x, y] : {std::pair{32, 20}, {32, 28}, {28, 32}, {36, 32}, {40, 45}}) {
    EXPECT_EQ(at(x, y), SpherePixel(x, y)) << x << ", " << y << std::hex << " " << at(x, y);
  }
}

}  // namespace DirectionBrowserGlTests
