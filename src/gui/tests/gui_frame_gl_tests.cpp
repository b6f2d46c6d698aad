// The GUI's frame as the program draws it, on the OpenGL back end in the
// sample game folder's skin: the scene view's frame beneath the desktop
// (here a fill of the whole screen in the background layer, standing in for
// the level) shows wherever no dialog is, the closed console's overlay
// shows its fresh line over it, and after the grave key the open console
// (its canvas drawn again, in the frame it opens) covers the level's upper
// part while the rest still shows below. Skipped where no OpenGL context
// can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/rect.h"
#include "device/input_event.h"
#include "gui/console.h"
#include "gui/services.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "render/clear_rect.h"
#include "render/context.h"
#include "render/layer_registry.h"

namespace {

constexpr uint32_t kLevel = 0xFF3C8A30u;        // what the scene view draws
constexpr uint32_t kConsoleFace = 0xFF101820u;  // the sample skin's console face

class GuiFrameGl : public GuiTests::eWidgetsGlTest {
 protected:
  GuiFrameGl() { side_ = 384; }
  void SetUp() override {
    GuiTests::eWidgetsGlTest::SetUp();
    if (!Opened()) return;
    GUI::Services::GameControl().drawSceneView.Bind([this](Render::eContext& context) {
      ++sceneFrames_;
      Render::eLayer* layer = context.FindLayer(Render::LAYER_BACKGROUND);
      ASSERT_NE(layer, nullptr);
      auto fill = std::make_unique<Render::eClearRect>();
      fill->rect = Rect(0, 0, side_, side_);
      fill->colour = kLevel;
      layer->Add(std::move(fill));
    });
  }
  void TearDown() override {
    GUI::Services::GameControl().drawSceneView.Unbind();
    GUI::ResetConsoleBuffer();
    GuiTests::eWidgetsGlTest::TearDown();
  }
  static void PressGrave() {
    Device::Input::eInputEvent press;
    press.kind = Device::Input::eInputEvent::kKeyboard;
    press.key = 41;
    press.flags = Device::Input::eInputEvent::kPress;
    GUI::SendInputToDesktop(press);
    press.flags = Device::Input::eInputEvent::kRelease;
    GUI::SendInputToDesktop(press);
  }

  int sceneFrames_ = 0;
};

TEST_F(GuiFrameGl, TheSceneViewDrawsBeneathTheDesktopAndTheGraveKeyOpensTheConsoleOverIt) {
  if (!Opened()) return;
  auto* console = dynamic_cast<GUI::eConsole*>(desktop_->FindByPath("console"));
  ASSERT_NE(console, nullptr);
  const int height = console->GetSize().y;
  ASSERT_GT(height, 0);
  ASSERT_LT(height + 20, side_);
  GUI::ResetConsoleBuffer();
  GUI::WriteConsole(0, "Patches mounted: 0\n");

  // Closed, with a fresh line: the line over the level, which fills the
  // rest of the screen. The console's canvas has now been drawn once.
  const std::vector<uint32_t> closed = DrawAndRead();
  EXPECT_EQ(sceneFrames_, 1);
  auto at = [this](const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y) * side_ + static_cast<size_t>(x)];
  };
  int ink = 0;
  for (int y = 0; y < console->GetLineHeight(); ++y) {
    for (int x = 0; x < 100; ++x) ink += at(closed, x, y) != kLevel;
  }
  EXPECT_GT(ink, 20) << "the fresh line's glyphs";
  for (const int y : {1, height / 2, height + 10, side_ - 2}) {
    EXPECT_EQ(at(closed, side_ - 2, y), kLevel) << "row " << y << ": " << std::hex << at(closed, side_ - 2, y);
  }

  // Open: the console's face over the level's upper part, the level below.
  PressGrave();
  ASSERT_TRUE(console->flags & eDialog::kEnabled);
  const std::vector<uint32_t> open = DrawAndRead();
  EXPECT_EQ(sceneFrames_, 2);
  for (const int y : {1, height / 2, height - 1}) {
    EXPECT_EQ(at(open, side_ - 2, y), kConsoleFace) << "row " << y << ": " << std::hex << at(open, side_ - 2, y);
  }
  for (const int y : {height + 10, side_ - 2}) {
    EXPECT_EQ(at(open, side_ / 2, y), kLevel) << "row " << y << ": " << std::hex << at(open, side_ / 2, y);
  }

  // Closed again, the level shows where the console was.
  PressGrave();
  const std::vector<uint32_t> again = DrawAndRead();
  EXPECT_EQ(at(again, side_ - 2, height / 2), kLevel) << std::hex << at(again, side_ - 2, height / 2);
}

}  // namespace
