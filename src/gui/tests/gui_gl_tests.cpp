// One GUI frame drawn through GUI::Draw on the OpenGL back end (SDL's
// offscreen driver) with the sample game folder's shaders and the block font
// of the text tests, then read back: a filled, framed panel holding a child
// with a text and a level line, the child buffered (drawn into its pooled
// surface, then shown as a sprite) and unbuffered (a text label and a queued
// line): the face, the frame, the glyphs and the line are where the layout
// puts them, and both ways give the same pixels. Skipped where no OpenGL
// context can be made.
#include <gtest/gtest.h>

#include "gui/coordinates.h"
#include "gui/draw_context.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "render/tests/text_fixture.h"
#include "render/text/font.h"
#include "testsupport/io/memory_storage.h"

namespace {

constexpr int kSize = 64;
constexpr uint32_t kFace = 0xFF2040A0u;
constexpr uint32_t kFrameColour = 0xFFFFFF00u;
constexpr uint32_t kLine = 0xFF00FF00u;
constexpr uint32_t kInk = 0xFFFFFFFFu;  // the text's default colour
constexpr uint32_t kBackground = 0xFF000000u;

// The panel's colours: face (parameter 0) and frame (parameter 1).
class ePanelColours : public GUI::eSkinner {
 public:
  const GUI::eSkinParameter* GetParameter(const eDialog*, int32_t index) override {
    return index == 1 ? &frame_ : &face_;
  }

 private:
  GUI::eSkinParameter face_{static_cast<int32_t>(kFace), ""};
  GUI::eSkinParameter frame_{static_cast<int32_t>(kFrameColour), ""};
};

// Draws "ab" at its top-left corner and a level line 30 pixels long on row 15.
class eCaptionChild : public eDialog {
 public:
  void DrawContent(GUI::eDrawContext& context) override {
    context.DrawText("ab", "");
    context.DrawLine({0, 15}, {30, 15}, kLine);
  }
};

// Draws "abc" in a red style, "b" in green: "</c>" takes the colour back
// from the style.
class eStyledCaptionChild : public eDialog {
 public:
  void DrawContent(GUI::eDrawContext& context) override { context.DrawText("a<c(00ff00)>b</c>c", "c(ff0000)"); }
};

// Draws "ab" aligned to its right edge.
class eRightAlignedCaptionChild : public eDialog {
 public:
  void DrawContent(GUI::eDrawContext& context) override { context.DrawText("ab", "x+"); }
};

class GuiGl : public GuiTests::eWidgetsGlTest {
 protected:
  GuiGl() {
    side_ = kSize;
    mouse_ = tPoint2<int>(0, 0);
    sampleKeyTree_ = false;
  }
  // The block font beside the sample folder's own; the default style asks
  // for its family.
  void PutFiles() override {
    IoTests::PutMemoryFile("resource/interface/font/block.bin", RenderTests::BlockGlyphs(10, 10));
    IoTests::PutMemoryFile("resource/interface/font/arial.font",
                           "{font {name \"Arial\"} {size 8} {height 10} {binary_data \"/interface/font/block.bin\"}}");
  }

  ePanelColours colours_;
};

TEST_F(GuiGl, APanelWithABufferedChildShowsFaceFrameGlyphsAndLineWhereTheLayoutSays) {
  if (!Opened()) return;
  // The panel covers (8, 8)-(56, 48) of the screen; its child (12, 20)-(48, 40).
  eDialog* panel = GUI::CreatePanel(desktop_, {48, 40}, {8, 8});
  panel->SetSkinner(&colours_);
  panel->flags |= eDialog::kFill | eDialog::kFrame;
  auto* child = new eCaptionChild();
  child->Create();
  child->SetParent(panel);
  child->Resize(36, 20);
  child->SetLocation({4, 12});
  child->flags |= eDialog::kAlphaSurface;  // a see-through cache: the panel's face shows around the ink
  child->SetBuffered(true);

  const std::vector<uint32_t> buffered = DrawAndRead();
  ASSERT_NE(child->GetSurface(), nullptr);
  EXPECT_TRUE(child->flags & eDialog::kPooledSurface) << "36 x 20 comes from the pool";
  auto at = [&](const std::vector<uint32_t>& pixels, int x, int y) { return pixels[y * kSize + x]; };
  // Each block glyph is 10 x 10 with an advance of 11: "a" covers x 0-9, "b"
  // 11-20 of the child, rows 0-9.
  const struct {
    int x, y;
    uint32_t colour;
    const char* what;
  } probes[] = {
      {4, 4, kBackground, "outside the panel"},
      {8, 8, kFrameColour, "the frame's top-left corner"},
      {55, 47, kFrameColour, "the frame's bottom-right corner"},
      {30, 8, kFrameColour, "the top edge"},
      {8, 30, kFrameColour, "the left edge"},
      {55, 30, kFrameColour, "the right edge"},
      {30, 47, kFrameColour, "the bottom edge"},
      {9, 9, kFace, "just inside the frame"},
      {56, 30, kBackground, "just right of the panel"},
      {12, 20, kInk, "the first glyph's top-left"},
      {21, 29, kInk, "the first glyph's bottom-right"},
      {22, 25, kFace, "the gap between the glyphs"},
      {23, 20, kInk, "the second glyph"},
      {32, 25, kInk, "the second glyph's last column"},
      {33, 25, kFace, "right of the text"},
      {16, 30, kFace, "below the text"},
      {12, 35, kLine, "the line's first pixel"},
      {41, 35, kLine, "the line's last pixel"},
      {42, 35, kFace, "past the line's end"},
      {20, 34, kFace, "above the line"},
      {20, 36, kFace, "below the line"},
      {47, 39, kFace, "the child's bottom-right: transparent"},
  };
  for (const auto& probe : probes) {
    EXPECT_EQ(at(buffered, probe.x, probe.y), probe.colour)
        << probe.what << " at " << probe.x << "," << probe.y << ": " << std::hex << at(buffered, probe.x, probe.y);
  }
  // The cache is reused: a second frame draws nothing into it and looks the same.
  EXPECT_TRUE(child->IsContentValid());
  EXPECT_EQ(DrawAndRead(), buffered);

  child->SetBuffered(false);
  const std::vector<uint32_t> live = DrawAndRead();
  EXPECT_EQ(child->GetSurface(), nullptr);
  int differ = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (at(live, x, y) == at(buffered, x, y)) continue;
      if (++differ <= 8) {
        ADD_FAILURE() << "unbuffered " << std::hex << at(live, x, y) << " != buffered " << at(buffered, x, y)
                      << std::dec << " at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST_F(GuiGl, ChainsOfDialogsAtTheEndsOfTheCoordinatesShowOnlyTheirCornersOnTheScreen) {
  if (!Opened()) return;
  constexpr int32_t kLimit = GUI::kCoordinateLimit;
  eDialog* panel = GUI::CreatePanel(desktop_, {48, 40}, {8, 8});
  panel->SetSkinner(&colours_);
  panel->flags |= eDialog::kFill | eDialog::kFrame;
  const std::vector<uint32_t> alone = DrawAndRead();

  // Filled dialogs as large as the range allows: one reaching the top-left
  // 4 x 4 pixels from far up and left, one from (60, 60) far down and
  // right, each holding a chain of descendants still further out (their
  // screen positions, summed, would be far beyond an int).
  const auto filled = [&](eDialog* parent, const tPoint2<int>& at) {
    eDialog* dialog = GUI::CreatePanel(parent, {kLimit, kLimit}, at);
    dialog->SetSkinner(&colours_);
    dialog->flags |= eDialog::kFill;
    return dialog;
  };
  eDialog* upLeft = filled(desktop_, {4 - kLimit, 4 - kLimit});
  eDialog* downRight = filled(desktop_, {60, 60});
  const eDialog* const reachingUpLeft = upLeft;
  const eDialog* const reachingDownRight = downRight;
  for (int level = 0; level < 8; ++level) {
    upLeft = filled(upLeft, {-kLimit, -kLimit});
    downRight = filled(downRight, {kLimit, kLimit});
  }
  const std::vector<uint32_t> pixels = DrawAndRead();
  int differ = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const bool corner = (x < 4 && y < 4) || (x >= 60 && y >= 60);
      const uint32_t expected = corner ? kFace : alone[y * kSize + x];
      if (pixels[y * kSize + x] == expected) continue;
      if (++differ <= 8) {
        ADD_FAILURE() << std::hex << pixels[y * kSize + x] << " != " << expected << std::dec << " at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(differ, 0);
  // Hit where they show; their far descendants nowhere.
  EXPECT_EQ(desktop_->FindDialogAt({2, 2}), reachingUpLeft);
  EXPECT_EQ(desktop_->FindDialogAt({61, 61}), reachingDownRight);
}

TEST_F(GuiGl, ClosingTagsReturnToTheTextStyleBufferedOrNot) {
  if (!Opened()) return;
  eDialog* panel = GUI::CreatePanel(desktop_, {48, 40}, {8, 8});
  panel->SetSkinner(&colours_);
  panel->flags |= eDialog::kFill;
  auto* child = new eStyledCaptionChild();
  child->Create();
  child->SetParent(panel);
  child->Resize(36, 20);
  child->SetLocation({4, 12});
  child->flags |= eDialog::kAlphaSurface;
  auto at = [](const std::vector<uint32_t>& pixels, int x, int y) { return pixels[y * kSize + x]; };
  // The glyphs start at (12, 20) with an advance of 11.
  for (const bool buffered : {true, false}) {
    child->SetBuffered(buffered);
    const std::vector<uint32_t> pixels = DrawAndRead();
    const char* way = buffered ? "buffered" : "unbuffered";
    EXPECT_EQ(at(pixels, 15, 25), 0xFFFF0000u) << way << ": the first glyph in the style's colour";
    EXPECT_EQ(at(pixels, 26, 25), 0xFF00FF00u) << way << ": the second glyph in its own";
    EXPECT_EQ(at(pixels, 37, 25), 0xFFFF0000u) << way << ": the third glyph back in the style's";
  }
}

TEST_F(GuiGl, AnAlignedTextOnTheScreenIsPlacedByTheFontsOfTheMoment) {
  if (!Opened()) return;
  eDialog* panel = GUI::CreatePanel(desktop_, {48, 40}, {8, 8});
  auto* child = new eRightAlignedCaptionChild();
  child->Create();
  child->SetParent(panel);
  child->Resize(36, 20);
  child->SetLocation({4, 12});
  child->SetBuffered(false);  // a text label on the screen
  auto at = [](const std::vector<uint32_t>& pixels, int x, int y) { return pixels[y * kSize + x]; };
  // The child spans x 12-47 of the screen. "ab" is 22 wide with 10 x 10
  // glyphs (advance 11): x 26-35 and 37-46.
  std::vector<uint32_t> pixels = DrawAndRead();
  EXPECT_EQ(at(pixels, 26, 21), kInk) << "the first glyph's left column";
  EXPECT_EQ(at(pixels, 46, 21), kInk) << "the second glyph's right column";
  EXPECT_NE(at(pixels, 36, 21), kInk) << "the gap";
  // Fonts read again with 4 x 4 glyphs (advance 5): "ab" is 10 wide, x 38-41
  // and 43-46.
  IoTests::PutMemoryFile("resource/interface/font/block.bin", RenderTests::BlockGlyphs(4, 4));
  IoTests::PutMemoryFile("resource/interface/font/arial.font",
                         "{font {name \"Arial\"} {size 8} {height 4} {binary_data \"/interface/font/block.bin\"}}");
  Render::LoadFonts();
  pixels = DrawAndRead();
  EXPECT_NE(at(pixels, 26, 21), kInk) << "nothing left where the wider glyphs began";
  EXPECT_EQ(at(pixels, 38, 21), kInk) << "the first glyph's left column";
  EXPECT_NE(at(pixels, 42, 21), kInk) << "the gap";
  EXPECT_EQ(at(pixels, 46, 21), kInk) << "the second glyph's right column";
  EXPECT_NE(at(pixels, 38, 25), kInk) << "below the smaller glyphs";
}

}  // namespace
