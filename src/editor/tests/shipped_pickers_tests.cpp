// The pickers' pictures the sample game folder ships, read as the program
// reads them: the colour palette (pure hues along its top row, fading to
// grey downwards), the direction picker's half sphere (brightest in the
// middle, dark outside the rim) and the colour picker's cursor.
#include <gtest/gtest.h>

#include <string>

#include "editor/browser/color_browser.h"
#include "editor/browser/direction_browser.h"
#include "gui/cursors.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "io/repository.h"
#include "render/sprite/sprite.h"

namespace ShippedPickersTests {

class ShippedPickers : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    const std::string interface = std::string(KESTRAND_SAMPLE_DATA) + "/resource/interface/";
    IO::Repository::MountFolder(interface + "editor/", "resource/interface/editor/");
    IO::Repository::MountFolder(interface + "cursor/", "resource/interface/cursor/");
  }
};

TEST_F(ShippedPickers, ThePaletteTheHalfSphereAndTheCursorAreThere) {
  auto* colour = new SceneEditor::eColorBrowser(desktop_, {10, 10});
  const SceneEditor::eColorPicker& palette = *colour->picker;
  ASSERT_EQ(palette.PaletteWidth(), 128);
  ASSERT_EQ(palette.PaletteHeight(), 128);
  EXPECT_EQ(palette.PaletteAt(0, 0), 0xFFFF0000u) << std::hex << palette.PaletteAt(0, 0);
  EXPECT_EQ(palette.PaletteAt(43, 0) & 0x00FFFF00u, 0x0000FF00u) << "green a third along";
  EXPECT_EQ(palette.PaletteAt(0, 127), 0xFF808080u) << std::hex << palette.PaletteAt(0, 127);

  auto* box = dynamic_cast<SceneEditor::eBrowserDirectionBox*>(GUI::CreateDialogOnDesktop("direction_browser"));
  ASSERT_NE(box, nullptr);
  SceneEditor::eBrowserDirection& sphere = *box->picker;
  ASSERT_EQ(sphere.PictureWidth(), 128);
  const uint32_t centre = sphere.PixelAt(64, 64) & 0xFF;
  const uint32_t nearRim = sphere.PixelAt(64, 124) & 0xFF;
  const uint32_t outside = sphere.PixelAt(2, 2) & 0xFF;
  EXPECT_GT(centre, 240u);
  EXPECT_LT(nearRim, centre);
  EXPECT_LT(outside, nearRim);

  const tRef<eSprite> cursor = GUI::CreateSprite("/interface/cursor/pick");
  const Rect& frame = cursor->GetFrame().rect;
  EXPECT_EQ(frame.right - frame.left, 16);
  EXPECT_EQ(frame.bottom - frame.top, 16);
}

}  // namespace ShippedPickersTests
