// The effect viewer's tiling on the OpenGL back end, read back from the
// screen: pictures of one pixel, one row, one column and odd sizes tiled
// over odd-sized areas, some hanging over the dialog's edges, show the same
// pixels as the tiling drawn a tile at a time (kept here as the reference),
// in a buffered dialog (where the tiles are copied), its buffer a place on
// the pool's shared pages or a texture of its own, and on the screen.
// Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gui/fx_dialog.h"
#include "gui/tests/widget_test_support.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "render/sprite/sprite.h"

namespace FxViewerGlTests {

namespace {

// The tiling drawn a tile at a time, each tile its own blit or quad: the
// columns left to right, each top to bottom, the last column and row
// showing the left or top part of the frame.
void TileByTile(GUI::eFXViewer& viewer, GUI::eDrawContext& context, int x, int y, int width, int height, int32_t id) {
  const GUI::eFXViewer::eSlot* slot = viewer.GetFX(id);
  if (!slot || !slot->sprite) return;
  eSprite& sprite = *slot->sprite;
  const Rect frameRect = sprite.GetFrame().rect;
  const int fw = frameRect.right - frameRect.left;
  const int fh = frameRect.bottom - frameRect.top;
  if (fw <= 0 || fh <= 0) return;
  const double nx = static_cast<double>(width) / fw;
  const double ny = static_cast<double>(height) / fh;
  if (nx <= 0.0) return;
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      const int tw = static_cast<int>(fw * std::min(nx - i, 1.0) + 0.5);
      const int th = static_cast<int>(fh * std::min(ny - j, 1.0) + 0.5);
      const Rect shown(frameRect.left, frameRect.top, frameRect.left + tw, frameRect.top + th);
      if (!(sprite.GetVisible() == shown)) {
        sprite.SetVisible(shown);
        sprite.Invalidate();
      }
      const int px = fw * i + x;
      const int py = fh * j + y;
      viewer.DrawSprite(context, sprite, Rect(px, py, px + tw, py + th));
    }
  }
  sprite.SetVisible(frameRect);
  sprite.Invalidate();
}

struct eArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int32_t slot = 0;
};

// A dialog that tiles its slots over its areas, through the viewer or tile
// by tile.
class eTilingDialog : public eFXDialog<eDialog> {
 public:
  void DrawContent(GUI::eDrawContext& context) override {
    for (const eArea& a : areas) {
      if (byTile) {
        TileByTile(*this, context, a.x, a.y, a.width, a.height, a.slot);
      } else {
        DrawTiled(context, a.x, a.y, a.width, a.height, a.slot);
      }
    }
  }
  std::vector<eArea> areas;
  bool byTile = false;
};

// Frame sizes: one pixel, a row, a column, odd and even blocks.
struct eTileSize {
  int width;
  int height;
};
constexpr eTileSize kTiles[] = {{1, 1}, {5, 1}, {1, 7}, {3, 5}, {7, 3}, {2, 2}, {13, 9}, {4, 1}};
constexpr int kSlots = static_cast<int>(std::size(kTiles));

constexpr int kSide = 256;
constexpr int kHalf = kSide / 2;
constexpr tPoint2<int> kDialogSize(61, 47);

class FxViewerGl : public GuiTests::eWidgetsGlTest {
 protected:
  FxViewerGl() {
    side_ = kSide;
    sampleKeyTree_ = false;
  }

  void PutFiles() override {
    std::mt19937 random(85);
    for (int t = 0; t < kSlots; ++t) {
      IoTests::PutMemoryFile("resource/interface/test/tile" + std::to_string(t) + ".tga",
                             GuiTests::MakeArgbTga(kTiles[t].width, kTiles[t].height,
                                                   [&](int, int) { return 0xFF000000u | (random() & 0xFFFFFFu); }));
    }
  }

  eTilingDialog* MakeDialog(const tPoint2<int>& at, bool buffered, bool byTile) {
    auto* dialog = new eTilingDialog();
    dialog->Create();
    dialog->SetParent(desktop_);
    dialog->SetLocation(at);
    dialog->Resize(kDialogSize.x, kDialogSize.y);
    dialog->SetBuffered(buffered);
    dialog->byTile = byTile;
    for (int t = 0; t < kSlots; ++t) {
      EXPECT_TRUE(dialog->SetFX(t, "/interface/test/tile" + std::to_string(t), 0));
    }
    return dialog;
  }
};

TEST_F(FxViewerGl, TiledPicturesShowWhatTheirTilesDrawnOneByOneShow) {
  if (!Opened()) return;
  // Left the viewer's tiling, right the reference; above in buffers, below
  // on the screen.
  const tPoint2<int> buffered(30, 20);
  const tPoint2<int> onScreen(30, kHalf + 20);
  eTilingDialog* tiled[] = {MakeDialog(buffered, true, false), MakeDialog(onScreen, false, false)};
  eTilingDialog* reference[] = {MakeDialog({buffered.x + kHalf, buffered.y}, true, true),
                                MakeDialog({onScreen.x + kHalf, onScreen.y}, false, true)};

  std::mt19937 random(1085);
  const auto pick = [&](int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); };
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each slot over an area of its own, the first rounds with the fixed
    // awkward cases: the whole dialog, past every edge, one pixel, nothing.
    for (int which = 0; which < 2; ++which) {
      std::vector<eArea> areas;
      for (int32_t slot = 0; slot < kSlots; ++slot) {
        eArea a;
        a.slot = slot;
        if (round == 0) {
          a = {0, 0, kDialogSize.x, kDialogSize.y, slot};
        } else if (round == 1) {
          a = {-7, -5, kDialogSize.x + 19, kDialogSize.y + 13, slot};
        } else if (round == 2) {
          a = {slot * 7, slot * 5, slot % 3 == 0 ? 1 : 0, slot % 2 == 0 ? 1 : 0, slot};
        } else if (which == 0) {
          // In the buffer, anywhere around the dialog: the buffer cuts it.
          a = {pick(-20, kDialogSize.x), pick(-20, kDialogSize.y), pick(0, 45), pick(0, 37), slot};
        } else {
          // On the screen sprites are not cut to the dialog: kept within
          // its half of the screen.
          a = {pick(-20, 30), pick(-15, 20), pick(0, 45), pick(0, 37), slot};
        }
        if (which == 1) {
          a.x = std::max(a.x, -25);
          a.width = std::min(a.width, 90 - a.x);
          a.y = std::max(a.y, -15);
          a.height = std::min(a.height, 85 - a.y);
        }
        areas.push_back(a);
      }
      for (eTilingDialog* dialog : {tiled[which], reference[which]}) {
        dialog->areas = areas;
        dialog->MarkInvalid();
        // The later rounds draw into buffers of their own rather than
        // into places on the pool's shared pages.
        if (round == 6 && which == 0) {
          dialog->flags2 &= static_cast<uint16_t>(~eDialog::kMayPool);
          dialog->ReleaseSurface();
        }
      }
    }
    const std::vector<uint32_t> screen = DrawAndRead();
    int differ = 0;
    int drawn = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kHalf; ++x) {
        const uint32_t shown = screen[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)];
        const uint32_t expected = screen[static_cast<size_t>(y) * kSide + static_cast<size_t>(x + kHalf)];
        if (shown != GuiTests::kNothingDrawn) ++drawn;
        if (shown != expected && ++differ <= 3) {
          ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << shown << " != " << expected;
        }
      }
    }
    EXPECT_EQ(differ, 0);
    if (round != 2) {
      EXPECT_GT(drawn, kDialogSize.x * kDialogSize.y / 2) << "the pictures are on the screen";
    }
  }
}

}  // namespace

}  // namespace FxViewerGlTests
