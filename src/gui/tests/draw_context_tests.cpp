// The drawing context on a recording device: clip frames, fills and lines
// on the screen (queued at the dialog layer) and into a texture (written at
// once), bevels, and the text functions with the block font.
#include <gtest/gtest.h>

#include "gui/draw_context.h"
#include "gui/tests/gui_test_support.h"
#include "gui/text_functions.h"
#include "render/clear_rect.h"
#include "render/context.h"
#include "render/layer_registry.h"
#include "render/sprite/sprite.h"
#include "render/text/font.h"

namespace DrawContextTests {

namespace {

using namespace GuiTests;

// Runs each test on a context_ of its own. Fills and lines for the screen are checked through the
// operations waiting in the dialog layer, those for a texture by reading its texels.
class DrawContextTest : public eGuiTest {
 protected:
  // The context is initialised after the base fixture and destroyed before it, so context_ lives
  // wholly within what the base sets up.
  void SetUp() override {
    eGuiTest::SetUp();
    context_.Init(false);
  }
  void TearDown() override {
    context_.Destroy();
    eGuiTest::TearDown();
  }
  // Hands out a reference to the layer's own list, so a call made after further drawing sees the
  // added operations. The layer must exist, as the pointer is not checked.
  const std::vector<std::unique_ptr<Render::eOperation>>& Queued() {
    return context_.FindLayer(Render::LAYER_DIALOG)->GetOperations();
  }
  // The texels of a rectangle of the sprite's texture that are not 0.
  static int Painted(eSprite& sprite, const Rect& rect) {
    // Right and bottom are excluded, so Rect(0, 0, 32, 32) covers a 32 x 32 texture exactly.
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) count += Texel(*sprite.GetSurface(), x, y) != 0;
    }
    return count;
  }

  Render::eContext context_;
};

TEST_F(DrawContextTest, AChildHangingOffItsParentIsClippedInTheTargetButNotOnTheScreen) {
  GUI::eDrawContext drawing = GUI::eDrawContext::ForScreen(context_, Render::LAYER_DIALOG);
  drawing.PushClip(Rect(200, 100, 300, 200), true);
  // The screen rectangle keeps the overhang: 200 - 10 = 190 and 100 - 10 = 90. Only the target is
  // cut at the parent's edge.
  drawing.PushClip(Rect(-10, -10, 20, 20), true);
  EXPECT_EQ(drawing.Top().target, Rect(200, 100, 220, 120)) << "(0, 0, 20, 20) moved by the parent's origin";
  EXPECT_EQ(drawing.Top().screen, Rect(190, 90, 220, 120));
  drawing.Pop();
  drawing.Pop();
  // The frame ForScreen starts with stays after both pops.
  EXPECT_EQ(drawing.Depth(), 1u);
}

TEST_F(DrawContextTest, FillsAreClampedIntoTheFrame) {
  GUI::eDrawContext drawing = GUI::eDrawContext::ForScreen(context_, Render::LAYER_DIALOG);
  drawing.PushClip(Rect(100, 100, 200, 200), true);
  // Coordinates are relative to the frame: cut to (0, 0, 5, 5), then moved by 100 on both axes.
  drawing.FillRect(Rect(-5, -5, 5, 5), 0xFF112233u);
  drawing.FillRect(Rect(-5, -5, 0, 50), 0xFF112233u);  // nothing left of it
  ASSERT_EQ(Queued().size(), 1u);
  // The cast is unchecked. It holds because the single queued operation is the first fill, which
  // the assertion above makes sure of.
  const auto& clear = static_cast<const Render::eClearRect&>(*Queued()[0]);
  EXPECT_EQ(clear.rect, Rect(100, 100, 105, 105));
  EXPECT_EQ(clear.colour, 0xFF112233u);

  tRef<eSprite> target = Target(32, 32);
  GUI::eDrawContext into = GUI::eDrawContext::ForSurface(*target);
  into.PushClip(Rect(10, 10, 30, 30), false);
  into.FillRect(Rect(-5, -5, 5, 5), 0xFF445566u);
  EXPECT_EQ(Texel(*target->GetSurface(), 10, 10), 0xFF445566u);
  EXPECT_EQ(Texel(*target->GetSurface(), 14, 14), 0xFF445566u);
  // 5 x 5 texels, from 10 to 14 on each axis. The total shows that nothing was painted outside
  // that square.
  EXPECT_EQ(Painted(*target, Rect(0, 0, 32, 32)), 25);
}

TEST_F(DrawContextTest, ABevelWithFlag0x4002FillsTheInsideInsetByThree) {
  tRef<eSprite> target = Target(20, 20);
  GUI::eDrawContext into = GUI::eDrawContext::ForSurface(*target);
  // Three texels in from each edge of a 20 x 20 rectangle leaves 3 to 16, a 14 x 14 block.
  into.DrawBevel(Rect(0, 0, 20, 20), 0xFF808080u, 0x4002);
  EXPECT_EQ(Texel(*target->GetSurface(), 0, 0), 0xFFFFFFFFu) << "raised: light top-left";
  EXPECT_EQ(Texel(*target->GetSurface(), 19, 19), 0xFF404040u) << "dark bottom-right";
  EXPECT_EQ(Texel(*target->GetSurface(), 3, 3), 0xFF808080u);
  EXPECT_EQ(Texel(*target->GetSurface(), 16, 16), 0xFF808080u);
  EXPECT_EQ(Texel(*target->GetSurface(), 2, 10), 0u);
  EXPECT_EQ(Texel(*target->GetSurface(), 17, 10), 0u);
  // The counted area leaves out the outermost ring, where the light and dark edges lie. Exactly 14
  // * 14 inside it means the rings at 1 and 2 stay empty.
  EXPECT_EQ(Painted(*target, Rect(1, 1, 19, 19)), 14 * 14);
}

TEST_F(DrawContextTest, ASlantedLineDrawsNothingIntoATexture) {
  tRef<eSprite> target = Target(16, 16);
  GUI::eDrawContext into = GUI::eDrawContext::ForSurface(*target);
  into.DrawLine({1, 1}, {10, 8}, 0xFFFFFFFFu);
  EXPECT_EQ(Painted(*target, Rect(0, 0, 16, 16)), 0);
  // The start is drawn and the end is not: columns 2 to 8, seven pixels.
  into.DrawLine({2, 3}, {9, 3}, 0xFFFFFFFFu);
  into.DrawLine({12, 20}, {12, -4}, 0xFFFFFFFFu);  // clamped to (12, 16)-(12, 0): 16 pixels upwards from row 16
  EXPECT_EQ(Painted(*target, Rect(2, 3, 9, 4)), 7);
  EXPECT_EQ(Painted(*target, Rect(12, 1, 13, 16)), 15) << "row 16 lies outside the texture and is skipped";
  // Row 0 is the end point after clamping, so it stays empty like the end of any straight line
  // here.
  EXPECT_EQ(Painted(*target, Rect(12, 0, 13, 1)), 0);
}

TEST_F(DrawContextTest, ATextDrawnIntoATextureAgainShowsItsStyleAndTheFontsOfTheMoment) {
  // The block font's glyphs are 10 x 10; drawn in red, then the same text in
  // green, then in green again after the fonts were replaced by 4 x 4 ones.
  auto draw = [](const char* style) {
    // A new texture for each call, so no pixels of an earlier draw can be counted.
    tRef<eSprite> target = Target(64, 16);
    GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*target);
    drawing.DrawText("ab", style);
    return target;
  };
  auto count = [](eSprite& sprite, uint32_t colour) {
    int n = 0;
    for (int y = 0; y < 16; ++y) {
      // Alpha is masked off, so only red, green and blue decide a match.
      for (int x = 0; x < 64; ++x) n += (Texel(*sprite.GetSurface(), x, y) & 0x00FFFFFFu) == colour;
    }
    return n;
  };
  tRef<eSprite> red = draw("c(ff0000)");
  EXPECT_EQ(count(*red, 0xFF0000u), 2 * 10 * 10);
  tRef<eSprite> green = draw("c(00ff00)");
  EXPECT_EQ(count(*green, 0x00FF00u), 2 * 10 * 10);
  // The text is the same and only the style differs, so a result kept by text alone would show up
  // here as red.
  EXPECT_EQ(count(*green, 0xFF0000u), 0);
  // The old font kept alive: a text laid out with it would still draw.
  const tRef<eFont> old = Render::GetFonts()[0];
  // Both files have to be in place before LoadFonts is called, or the new glyphs would not be
  // picked up.
  Put("/interface/font/block.bin", RenderTests::BlockGlyphs(4, 4));
  Put("/interface/font/arial.font",
      "{font {name \"Arial\"} {size 8} {height 4} {binary_data \"/interface/font/block.bin\"}}");
  Render::LoadFonts();
  tRef<eSprite> small = draw("c(00ff00)");
  // Two glyphs of 4 x 4 give 32 texels. A layout left over from the old font would give 200.
  EXPECT_EQ(count(*small, 0x00FF00u), 2 * 4 * 4);
}

TEST_F(DrawContextTest, TextsAreFittedAndStripped) {
  std::string fits = "abc";
  GUI::FitText(fits, 100, "", 1, nullptr);
  EXPECT_EQ(fits, "abc");
  tPoint2<int> size;
  GUI::MeasureText(size, "abcdefghij", "");
  const int width = size.x;
  // The limit is the exact width of the expected six characters, so a text that just fits must be
  // accepted. The earlier width only serves as a failure message.
  GUI::MeasureText(size, "abcd..", "");
  std::string middle = "abcdefghij";
  // The fourth argument picks the part cut away: 0 the middle, 1 the end, -1 the beginning. With a
  // null mark two dots stand for the missing part.
  GUI::FitText(middle, size.x, "", 0, nullptr);
  EXPECT_EQ(middle, "ab..ij") << width;
  std::string tail = "abcdefghij";
  GUI::FitText(tail, size.x, "", 1, nullptr);
  EXPECT_EQ(tail, "abcd..");
  std::string head = "abcdefghij";
  // A mark of one character leaves room for five letters instead of four.
  GUI::FitText(head, size.x, "", -1, "~");
  EXPECT_EQ(head, "~fghij");

  const struct {
    const char* in;
    const char* out;
  } tags[] = {{"<c(ffffff)>x", "x"}, {"<", "<"}, {"<c(ff)", "<c(ff)"}, {"x<c>", "x<c>"}, {"<>y", "y"}};
  // Only a closed tag at the very start goes, even an empty one. An unclosed tag, or one further
  // in, stays as text.
  for (const auto& c : tags) {
    std::string text = c.in;
    GUI::StripLeadingTag(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

}  // namespace

}  // namespace DrawContextTests
