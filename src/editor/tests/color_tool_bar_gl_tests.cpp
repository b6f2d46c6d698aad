// The colour tool's bar drawn through GUI::Draw on the OpenGL back end in
// the sample game folder's skin, with its shipped palette, and clicked as
// the user clicks it: the mouse's left button as the device reports it,
// through the desktop. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "device/input_event.h"
#include "device/key_code.h"
#include "editor/browser/color_browser.h"
#include "editor/control/scene_control.h"
#include "editor/land/color_tool.h"
#include "editor/land/color_tool_bar.h"
#include "editor/land/land_editor.h"
#include "gui/input_root.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/color_view.h"

namespace ColorToolBarGlTests {

using SceneEditor::eLandEditor;
using SceneEditor::eLE_ColorTool;

constexpr int kSide = 256;

class ColorToolBarGl : public GuiTests::eWidgetsGlTest {
 protected:
  ColorToolBarGl() { side_ = kSide; }
  void SetUp() override {
    eWidgetsGlTest::SetUp();
    if (!Opened()) return;
    reads_.mouseButtons = [this] { return buttons_; };
    eSceneControl::SetCurrent(eLandEditor::kModeName);
    editor_ = dynamic_cast<eLandEditor*>(eSceneControl::Current());
    ASSERT_NE(editor_, nullptr);
    bar_ = dynamic_cast<SceneEditor::eLE_ColorToolBar*>(GUI::CreateDialog("se_le_color", desktop_));
    ASSERT_NE(bar_, nullptr);
    // Shown as the land editor bar shows the current tool's bar.
    bar_->SetVisible(true);
    bar_->SetEnabled(true);
  }
  void TearDown() override {
    if (Opened()) {
      eSceneControl::SetCurrent(eTag());
      eSceneControl::Remove(eTag(eLandEditor::kModeName));
    }
    eWidgetsGlTest::TearDown();
  }
  eLE_ColorTool& Tool() { return *static_cast<eLE_ColorTool*>(editor_->GetTool(eLandEditor::kToolColor)); }
  // The mouse moves to the point, then the left button goes down and up
  // there, each reaching the desktop as the device's events do.
  void ClickAt(const tPoint2<int>& point) {
    mouse_ = point;
    const uint32_t left = Device::Input::MouseButtonCode(0);
    for (const uint16_t flags : {Device::Input::eInputEvent::kMotion, Device::Input::eInputEvent::kPress,
                                 Device::Input::eInputEvent::kRelease}) {
      buttons_ = flags == Device::Input::eInputEvent::kPress ? left : 0u;
      Device::Input::eInputEvent message;
      message.kind = Device::Input::eInputEvent::kMouse;
      message.flags = flags;
      message.key = flags == Device::Input::eInputEvent::kMotion ? 0 : static_cast<int32_t>(left);
      GUI::SendInputToDesktop(message);
    }
  }
  static uint32_t At(const std::vector<uint32_t>& pixels, const tPoint2<int>& p) {
    return pixels[static_cast<size_t>(p.y) * kSide + static_cast<size_t>(p.x)] | 0xFF000000u;
  }

  uint32_t buttons_ = 0;
  eLandEditor* editor_ = nullptr;
  SceneEditor::eLE_ColorToolBar* bar_ = nullptr;
};

// A click on the palette makes the clicked colour the tool's: the channels
// show its values and the swatch below the palette is drawn in it.
TEST_F(ColorToolBarGl, APaletteClickSetsTheChannelsTheSwatchAndTheTool) {
  if (!Opened()) return;
  SceneEditor::eColorBrowser& browser = *bar_->GetPicker();
  const SceneEditor::eColorPicker& palette = *browser.picker;
  ASSERT_EQ(palette.PaletteWidth(), 128);
  const tPoint2<int> swatch = browser.view->ToScreen(tPoint2<int>(16, 16));
  std::vector<uint32_t> pixels = DrawAndRead();
  ASSERT_EQ(At(pixels, swatch), eLE_ColorTool::kDefaultColor) << std::hex << At(pixels, swatch);

  // A strong orange in the palette's top row, as drawn on the screen.
  const tPoint2<int> onPalette(12, 3);
  const uint32_t colour = palette.PaletteAt(onPalette.x, onPalette.y) | 0xFF000000u;
  const tPoint2<int> point = palette.ToScreen(onPalette);
  ASSERT_EQ(At(pixels, point), colour) << std::hex << At(pixels, point);
  ASSERT_GT((colour >> 16) & 0xFF, 0xC0u) << std::hex << colour;
  ASSERT_LT(colour & 0xFF, 0x40u) << std::hex << colour;

  ClickAt(point);
  EXPECT_EQ(Tool().color, colour) << std::hex << Tool().color;
  EXPECT_EQ(browser.red->value, static_cast<int32_t>((colour >> 16) & 0xFF));
  EXPECT_EQ(browser.green->value, static_cast<int32_t>((colour >> 8) & 0xFF));
  EXPECT_EQ(browser.blue->value, static_cast<int32_t>(colour & 0xFF));
  pixels = DrawAndRead();
  EXPECT_EQ(At(pixels, swatch), colour) << std::hex << At(pixels, swatch);
}

}  // namespace ColorToolBarGlTests
