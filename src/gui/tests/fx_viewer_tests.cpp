// The effect viewer: slots filled from one cached sprite, the current slot,
// preferred sizes, hit masks from the picture's alpha (each frame its own),
// and drawing the current slot plainly and tiled, read back from a texture
// it draws into.
#include <gtest/gtest.h>

#include <set>

#include "gui/draw_context.h"
#include "gui/fx_viewer.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/picture_dialog.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"
#include "testsupport/core/raised_errors.h"

namespace FxViewerTests {

namespace {

using namespace GuiTests;

// The colour of a test picture's pixel: where it lies in its frame.
uint32_t Position(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y); }

class FxViewerTest : public eWidgetTest {
 protected:
  // A 32-bit texture of its own, cleared to 0.
  static tRef<eSprite> Canvas(int width, int height) { return RenderTests::eTextTest::Target(width, height); }
  static uint32_t Pixel(eSprite& canvas, int x, int y) { return Texel(*canvas.GetSurface(), x, y); }
};

TEST_F(FxViewerTest, FramesOfOnePictureShareOneSpriteAndOnlySlotZeroBecomesCurrentByItself) {
  PutStrip("/interface/test/", "strip", 5, 8, 8,
           [](int f, int, int) { return 0xFF000000u + static_cast<uint32_t>(f); });
  GUI::eFXViewer viewer;
  for (uint32_t frame = 0; frame < 5; ++frame) {
    EXPECT_TRUE(
        viewer.SetFX(10 + static_cast<int32_t>(frame), "/interface/test/strip", GUI::eFXViewer::kSelectFrame | frame));
  }
  std::set<eSprite*> sprites;
  for (int32_t id = 10; id < 15; ++id) {
    ASSERT_TRUE(viewer.HasFX(id));
    EXPECT_EQ(viewer.GetFX(id)->frame, id - 10);
    sprites.insert(viewer.GetFX(id)->sprite);
  }
  EXPECT_EQ(sprites.size(), 1u) << "one sprite loaded for the five slots";
  EXPECT_EQ(viewer.GetCurrent(), -1) << "no slot 0: nothing became current";
  EXPECT_EQ(viewer.GetPreferredSize(), (tPoint2<int>(0, 0)));

  // A frame the picture lacks, or an empty name, leaves the slot removed.
  EXPECT_FALSE(viewer.SetFX(12, "/interface/test/strip", GUI::eFXViewer::kSelectFrame | 5));
  EXPECT_FALSE(viewer.HasFX(12));
  EXPECT_FALSE(viewer.SetFX(13, "", 0));
  EXPECT_FALSE(viewer.HasFX(13));

  viewer.SetCurrent(14);
  EXPECT_EQ(viewer.GetCurrent(), 14);
  EXPECT_EQ((*sprites.begin())->GetCurrentFrame(), 4) << "the slot's frame shows";
  viewer.SetCurrent(99);
  EXPECT_EQ(viewer.GetCurrent(), -1);

  // Slot 0 becomes current when added to a viewer with none; removing it
  // leaves none, adding it again makes it current again.
  EXPECT_TRUE(viewer.SetFX(0, "/interface/test/strip", GUI::eFXViewer::kSelectFrame | 2));
  EXPECT_EQ(viewer.GetCurrent(), 0);
  viewer.RemoveFX(0);
  EXPECT_EQ(viewer.GetCurrent(), -1);
  viewer.RemoveFX(42);
  EXPECT_TRUE(viewer.SetFX(0, "/interface/test/strip", 0));
  EXPECT_EQ(viewer.GetCurrent(), 0);
}

TEST_F(FxViewerTest, AnAnimatedSlotHandsItsAnimatorToTheSpriteWhenItBecomesCurrent) {
  PutStrip("/interface/test/", "glow", 2, 8, 8, [](int, int, int) { return ~0u; });
  IoTests::PutMemoryFile("resource/interface/test/glow.fx",
                         "{Animator {timer {mode loop} {duration 2}} {highlight 0xFF808080}}");
  IoTests::PutMemoryFile("resource/interface/test/wrong.fx", "{Picture {highlight 0xFF808080}}");
  GUI::eFXViewer viewer;
  ASSERT_TRUE(viewer.SetFXAnimated(1, "/interface/test/glow", "/interface/test/glow.fx"));
  ASSERT_TRUE(viewer.SetFX(2, "/interface/test/glow", GUI::eFXViewer::kSelectFrame | 1));
  const GUI::eFXViewer::eSlot* animated = viewer.GetFX(1);
  ASSERT_NE(animated->animator, nullptr);
  EXPECT_EQ(animated->animator->baseColour, 0xFF808080u);
  EXPECT_EQ(animated->frame, 0);
  eSprite& sprite = *animated->sprite;
  viewer.SetCurrent(1);
  EXPECT_EQ(sprite.GetAnimator(), animated->animator.Get());
  viewer.SetCurrent(2);
  EXPECT_EQ(sprite.GetAnimator(), nullptr) << "the other slot of the sprite has none";
  EXPECT_EQ(sprite.GetCurrentFrame(), 1);
  EXPECT_FALSE(viewer.SetFXAnimated(3, "", "/interface/test/glow.fx"));
  EXPECT_NE(CoreTests::FatalMessage([&] {
              (void)viewer.SetFXAnimated(3, "/interface/test/glow", "/interface/test/wrong.fx");
            }).find("File signature mismatch"),
            std::string::npos);
}

TEST_F(FxViewerTest, PreferredSizesTakeTheLargestFrameOnEachAxis) {
  IoTests::PutMemoryFile("resource/interface/test/tall.tga", MakeArgbTga(20, 50, [](int, int) { return ~0u; }));
  IoTests::PutMemoryFile("resource/interface/test/wide.tga", MakeArgbTga(40, 10, [](int, int) { return ~0u; }));
  GUI::eFXViewer viewer;
  (void)viewer.SetFX(0, "/interface/test/tall", 0);
  (void)viewer.SetFX(1, "/interface/test/wide", 0);
  EXPECT_EQ(viewer.GetPreferredSize(), (tPoint2<int>(40, 50)));

  // A picture dialog made at (0, 0) size takes its first picture's size.
  ePictureDialog* picture = GUI::CreatePicture(desktop_, "/interface/test/wide", {5, 6});
  EXPECT_EQ(picture->GetSize(), (tPoint2<int>(40, 10)));
  EXPECT_EQ(picture->GetLocation(), (tPoint2<int>(5, 6)));
  EXPECT_FALSE(picture->flags2 & eDialog::kHitTestable);
}

TEST_F(FxViewerTest, HitMasksTakeAlphaAbove0x40AndEachFrameHasItsOwn) {
  // Frame 0: alphas 0x40, 0x41, 0x00, 0xff along its row; frame 1: all clear.
  const uint32_t alphas[4] = {0x40, 0x41, 0x00, 0xFF};
  PutStrip("/interface/test/", "masked", 2, 4, 1,
           [&](int f, int x, int) { return f == 0 ? alphas[x] << 24 | 0x123456u : 0x00FFFFFFu; });
  auto* picture = new ePictureDialog();
  picture->Create();
  picture->SetParent(desktop_);
  picture->displayFlags |= GUI::eFXViewer::kHitMasks;
  ASSERT_TRUE(picture->SetFX(0, "/interface/test/masked", GUI::eFXViewer::kSelectFrame | 0));
  ASSERT_TRUE(picture->SetFX(1, "/interface/test/masked", GUI::eFXViewer::kSelectFrame | 1));
  ASSERT_EQ(picture->GetSize(), (tPoint2<int>(4, 1)));
  const struct {
    tPoint2<int> point;
    bool hit;
  } cases[] = {{{0, 0}, false},  {{1, 0}, true},  {{2, 0}, false},  {{3, 0}, true},
               {{-1, 0}, false}, {{4, 0}, false}, {{1, -1}, false}, {{1, 1}, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(picture->GUI::eFXViewer::HitTest(c.point), c.hit) << c.point.x << "," << c.point.y;
  }
  EXPECT_TRUE(picture->HitTest({1, 0}));
  EXPECT_FALSE(picture->HitTest({0, 0})) << "the dialog's hit test asks the mask too";

  // Slot 1 shows frame 1 of the same texture: its own, clear mask.
  picture->SetCurrent(1);
  EXPECT_FALSE(picture->GUI::eFXViewer::HitTest({3, 0}));
  picture->SetCurrent(0);
  EXPECT_TRUE(picture->GUI::eFXViewer::HitTest({3, 0}));

  // Without masks every point hits.
  GUI::eFXViewer plain;
  (void)plain.SetFX(0, "/interface/test/masked", 0);
  EXPECT_TRUE(plain.HitTest({0, 0}));
}

TEST_F(FxViewerTest, TheCurrentSlotIsDrawnAtTheTopLeftAndNothingWithoutOne) {
  IoTests::PutMemoryFile("resource/interface/test/block.tga", MakeArgbTga(6, 4, Position));
  GUI::eFXViewer viewer;
  (void)viewer.SetFX(3, "/interface/test/block", 0);
  tRef<eSprite> canvas = Canvas(16, 8);
  GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
  viewer.Draw(drawing);
  EXPECT_EQ(Pixel(*canvas, 0, 0), 0u) << "slot 3 alone is not current: nothing drawn";

  viewer.SetCurrent(3);
  viewer.Draw(drawing);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) EXPECT_EQ(Pixel(*canvas, x, y), x < 6 && y < 4 ? Position(x, y) : 0u) << x << "," << y;
  }
}

TEST_F(FxViewerTest, TilingRepeatsTheFrameAndCutsTheLastColumnAndRow) {
  IoTests::PutMemoryFile("resource/interface/test/tile.tga", MakeArgbTga(64, 32, Position));
  GUI::eFXViewer viewer;
  (void)viewer.SetFX(0, "/interface/test/tile", 0);
  tRef<eSprite> canvas = Canvas(128, 64);
  GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
  viewer.DrawTiled(drawing, 0, 0, 100, 40, 0);
  // Four tiles: 64 x 32 and 64 x 8 in the first column, 36 x 32 and 36 x 8
  // in the second; nothing beyond 100 x 40.
  int wrong = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 128; ++x) {
      const uint32_t expected = x < 100 && y < 40 ? Position(x % 64, y % 32) : 0u;
      if (Pixel(*canvas, x, y) != expected && ++wrong <= 5) ADD_FAILURE() << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);
  const eSprite& sprite = *viewer.GetFX(0)->sprite;
  EXPECT_EQ(sprite.GetVisible(), sprite.GetFrame().rect) << "the sprite shows its whole frame again";

  // Tiled as the current slot over the whole clip frame.
  tRef<eSprite> whole = Canvas(80, 40);
  GUI::eDrawContext wholeDrawing = GUI::eDrawContext::ForSurface(*whole);
  viewer.displayFlags |= GUI::eFXViewer::kTile;
  viewer.Draw(wholeDrawing);
  EXPECT_EQ(Pixel(*whole, 70, 35), Position(6, 3));
}

TEST_F(FxViewerTest, AFrameWithoutWidthOrHeightTilesAndStretchesNothing) {
  tRef<eSprite> empty = eSprite::CreateBlank();
  empty->SetFrameRect(Rect(0, 0, 0, 0));
  GUI::eFXViewer viewer;
  viewer.SetSprite(0, empty.Get());
  tRef<eSprite> canvas = Canvas(8, 8);
  GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
  viewer.DrawTiled(drawing, 0, 0, 100, 40, 0);  // returns: no endless loop, no division by zero
  viewer.displayFlags |= GUI::eFXViewer::kStretch;
  viewer.Draw(drawing);
  viewer.DrawSlot(drawing, 0, 0, 10, 10, 0);
  EXPECT_EQ(Pixel(*canvas, 0, 0), 0u);
}

}  // namespace

}  // namespace FxViewerTests
