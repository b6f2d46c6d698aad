// The map editor as the user sees it, read back from the OpenGL back end
// (SDL's offscreen driver) with the sample folder's skin: its four mode
// buttons in a column left of the panel, from pictures the test writes (the
// current mode's button pressed, the land button disabled without a level
// that allows land editing), and the title, whose modified mark is drawn in
// its red. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "editor/control/scene_control.h"
#include "editor/history.h"
#include "editor/map_editor.h"
#include "gui/tests/widget_test_support.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/radio_button.h"
#include "scene/editing_layer.h"
#include "testsupport/io/memory_storage.h"

namespace MapEditorGlTests {

using SceneEditor::eMapEditor;

constexpr int kSide = 512;
constexpr int kButton = 32;
// The colours of the pictures the test writes, one per state.
constexpr uint32_t kNormal = 0xFF2040A0u;
constexpr uint32_t kPressed = 0xFFC0A020u;
constexpr uint32_t kFocused = 0xFF40A0E0u;
constexpr uint32_t kDisabled = 0xFF606060u;

class eChange : public SceneEditor::History::eOperation {
 public:
  eChange() { kind = 1; }
  const char* GetName() const override { return "Change"; }
  void Undo() override {}
  void Redo() override {}
  void Commit() override {}
  void PrepareUndo() override {}
};

class MapEditorGl : public GuiTests::eWidgetsGlTest {
 protected:
  MapEditorGl() { side_ = kSide; }
  void PutFiles() override {
    const struct {
      const char* suffix;
      uint32_t colour;
    } states[] = {{"normal", kNormal}, {"pressed", kPressed}, {"focused", kFocused}, {"disabled", kDisabled}};
    for (const char* picture : {"entity_map", "land", "clip", "edifice"}) {
      for (const auto& state : states) {
        IoTests::PutMemoryFile(std::string("resource/interface/editor/") + picture + "_" + state.suffix + ".tga",
                               GuiTests::MakeArgbTga(kButton, kButton, [&](int, int) { return state.colour; }));
      }
    }
  }
  void SetUp() override {
    eWidgetsGlTest::SetUp();
    if (!Opened()) return;
    SceneEditor::History::Clear(6);
  }
  void TearDown() override {
    SceneEditor::History::Clear(6);
    eWidgetsGlTest::TearDown();
    // What the shown shell set for the whole program: the map's editing
    // layer, and the modes its bars made (they would hear a later test's
    // scene events).
    Scene::SetEditingLayer(0);
    eSceneControl::ShutdownAll();
  }
  static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y) * kSide + x];
  }
  // Pixels of the mark's red (255, 128, 128, blended a little at the
  // glyph's edges) inside the rectangle.
  static int RedMarkPixels(const std::vector<uint32_t>& pixels, const Rect& rect) {
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) {
        const uint32_t p = At(pixels, x, y);
        const int r = (p >> 16) & 0xFF;
        const int g = (p >> 8) & 0xFF;
        const int b = p & 0xFF;
        if (r >= 200 && g >= 90 && g <= 170 && b >= 90 && b <= 170 && r - g >= 60) ++count;
      }
    }
    return count;
  }
};

TEST_F(MapEditorGl, TheModeButtonsAndTheModifiedTitleAreDrawn) {
  if (!Opened()) return;
  auto* shell = dynamic_cast<eMapEditor*>(GUI::CreateDialog("map_editor", desktop_));
  ASSERT_NE(shell, nullptr);
  shell->Show(true);
  shell->UpdateTitle();
  // The buttons stand in a column at the right of the bar, left of the
  // 200-pixel panel; the first (the current mode) is pressed, land is
  // disabled (no level allows land editing), the others normal.
  const int left = kSide - 200 - kButton;
  ASSERT_EQ(shell->GetModeButton(0)->ToScreen(tPoint2<int>(0, 0)), tPoint2<int>(left, 0));
  const Rect title(kSide - 200, 0, kSide, shell->GetTitleButton()->GetSize().y);
  std::vector<uint32_t> pixels = DrawAndRead();
  EXPECT_EQ(At(pixels, left + kButton / 2, kButton / 2), kPressed);
  EXPECT_EQ(At(pixels, left + kButton / 2, kButton + kButton / 2), kDisabled);
  EXPECT_EQ(At(pixels, left + kButton / 2, 2 * kButton + kButton / 2), kNormal);
  EXPECT_EQ(At(pixels, left + kButton / 2, 3 * kButton + kButton / 2), kNormal);
  EXPECT_EQ(RedMarkPixels(pixels, title), 0) << "an unchanged map has no mark";

  // Another mode chosen: its button is pressed, the first normal again.
  shell->SelectMode(2);
  SceneEditor::History::Add(new eChange());
  shell->UpdateTitle();
  pixels = DrawAndRead();
  EXPECT_EQ(At(pixels, left + kButton / 2, kButton / 2), kNormal);
  EXPECT_EQ(At(pixels, left + kButton / 2, 2 * kButton + kButton / 2), kPressed);
  EXPECT_GT(RedMarkPixels(pixels, title), 0) << "the modified mark is drawn in its red";
  EXPECT_EQ(RedMarkPixels(pixels, Rect(0, 0, title.left, kSide)), 0) << "and only in the title";
}

}  // namespace MapEditorGlTests
