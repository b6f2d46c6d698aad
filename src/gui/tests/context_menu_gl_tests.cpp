// An open context menu of three entries in the sample game folder's
// "default_skin", drawn through GUI::Draw on the OpenGL back end and read
// back: at the mouse, one row of 16 pixels for each entry on the list's
// face, each row with its text's glyphs, the greyed entry's in grey, the
// entry with a key with the key's text at the row's right end, and its frame
// around the list. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include "device/key_code.h"
#include "gui/context_menu.h"
#include "gui/tests/widgets_gl_fixture.h"
#include "gui/widgets/listbox.h"

namespace {

constexpr int kMenuSide = 256;
constexpr uint32_t kMenuNothingDrawn = 0xFF000000u;
// The sample skin's list face and its frame colour ("dialog/frame_color").
constexpr uint32_t kMenuListFace = 0xFF1C2230u;
constexpr uint32_t kMenuFrameColour = 0xFF7A8699u;
// The rows' text colour ("listbox/item/text_style/normal"), and the light
// edge of the greyed entries' (77, 77, 77) in the "disabled" effect: each
// channel doubled.
constexpr uint32_t kMenuInk = 0xFFDDE3EAu;
constexpr uint32_t kMenuGreyed = 0xFF9A9A9Au;
constexpr tPoint2<int> kMenuMouse{10, 12};

class ContextMenuGl : public GuiTests::eWidgetsGlTest {
 protected:
  ContextMenuGl() {
    side_ = kMenuSide;
    mouse_ = kMenuMouse;
  }
};

TEST_F(ContextMenuGl, AnOpenMenuShowsARowForEachEntryWithItsGlyphsAtTheMouse) {
  if (!Opened()) return;
  GUI::AddContextMenuItem("Open", desktop_, 11, 0);
  GUI::AddContextMenuItem("Cut", desktop_, -1, 0);
  GUI::AddContextMenuItem("Save", desktop_, 12, Device::Input::StringToKey("CTRL+KEY_S"));
  GUI::ShowContextMenu();
  eContextMenu* menu = nullptr;
  for (eDialog* child : desktop_->GetChildren()) {
    if (auto* found = dynamic_cast<eContextMenu*>(child)) menu = found;
  }
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->GetLocation(), kMenuMouse);
  const int width = menu->GetSize().x;
  ASSERT_EQ(menu->GetSize().y, 3 * eContextMenu::kRowHeight);
  ASSERT_LT(kMenuMouse.x + width + 4, kMenuSide);
  const int frame = menu->list->GetSkinParameter(3)->value;

  const std::vector<uint32_t> pixels = DrawAndRead();
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kMenuSide + static_cast<size_t>(x)]; };
  // What each row holds: the ink (not the face) in its left and right
  // halves, and its brightest pixel (the glyphs' edges are blended with the
  // face; their cores show the text's colour).
  struct eRow {
    int left = 0, right = 0, face = 0;
    uint32_t brightest = 0;
  };
  auto brightness = [](uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
  std::vector<eRow> rows(3);
  for (int r = 0; r < 3; ++r) {
    for (int y = 0; y < eContextMenu::kRowHeight; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t c = at(kMenuMouse.x + x, kMenuMouse.y + r * eContextMenu::kRowHeight + y);
        if (c == kMenuListFace) {
          ++rows[r].face;
          continue;
        }
        (x < width / 2 ? rows[r].left : rows[r].right) += 1;
        if (brightness(c) > brightness(rows[r].brightest)) rows[r].brightest = c;
      }
    }
  }
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_GT(rows[r].face, width * eContextMenu::kRowHeight / 2) << "the row shows the list's face";
    EXPECT_GT(rows[r].left, 5) << "the entry's text";
  }
  EXPECT_EQ(rows[0].right, 0) << "nothing at the right of an entry without a key";
  EXPECT_EQ(rows[0].brightest, kMenuInk) << std::hex << rows[0].brightest;
  EXPECT_EQ(rows[1].brightest, kMenuGreyed) << "the greyed entry's glyphs: " << std::hex << rows[1].brightest;
  EXPECT_GT(rows[2].right, 5) << "the key's text, right-aligned";

  // The frame around the list, the given margin outside it; nothing past it.
  EXPECT_EQ(at(kMenuMouse.x - frame, kMenuMouse.y + 20), kMenuFrameColour)
      << std::hex << at(kMenuMouse.x - frame, kMenuMouse.y + 20);
  EXPECT_EQ(at(kMenuMouse.x + width + frame - 1, kMenuMouse.y + 20), kMenuFrameColour);
  EXPECT_EQ(at(kMenuMouse.x + width + frame + 2, kMenuMouse.y + 20), kMenuNothingDrawn);
  EXPECT_EQ(at(kMenuMouse.x + 20, kMenuMouse.y + 3 * eContextMenu::kRowHeight + frame + 2), kMenuNothingDrawn);
}

}  // namespace
