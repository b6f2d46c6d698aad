// An open context menu of three entries in the sample game folder's
// "default_skin", drawn through GUI::Draw on the OpenGL back end and read
// back: at the mouse, one row of 16 pixels for each entry on the list's
// face, each row with its text's glyphs, the greyed entry's in grey, the
// entry with a key with the key's text at the row's right end, and its frame
// around the list; and after a click on an entry whose command opens the
// next menu, that menu alone, drawn before the first one's deferred
// deletion. Skipped where no OpenGL context can be made.
#include <gtest/gtest.h>

#include "device/input_event.h"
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

// Opens the next menu when its "Open" entry is chosen; asked for entries
// (its code 7), it adds one.
class eOpener : public eDialog {
 public:
  void OnNotify(eNotifyInfo& info) override {
    eDialog::OnNotify(info);
    if (info.command == 11) OpenContextMenu();
    if (info.command == 70) GUI::AddContextMenuItem("Next", this, 21, 0);
  }
};

TEST_F(ContextMenuGl, AChosenEntrysCommandOpensTheNextMenuAndOnlyItShows) {
  if (!Opened()) return;
  auto* opener = new eOpener();
  opener->Create();
  opener->SetParent(desktop_);
  opener->MapNotify(opener, 7, 70);
  GUI::AddContextMenuItem("Open", opener, 11, 0);
  GUI::AddContextMenuItem("Cut", opener, -1, 0);
  GUI::AddContextMenuItem("Save", opener, 12, 0);
  GUI::ShowContextMenu();
  auto at = [&](const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y) * kMenuSide + static_cast<size_t>(x)];
  };
  // The first menu's third row, left of where the next menu opens.
  const tPoint2<int> thirdRow{kMenuMouse.x + 2, kMenuMouse.y + 2 * eContextMenu::kRowHeight + 8};
  ASSERT_EQ(at(DrawAndRead(), thirdRow.x, thirdRow.y), kMenuListFace) << "the first menu, its rows attached";

  // The user clicks "Open", the first row.
  mouse_ = tPoint2<int>(kMenuMouse.x + 5, kMenuMouse.y + 8);
  for (const uint16_t flags : {Device::Input::eInputEvent::kMotion, Device::Input::eInputEvent::kPress,
                               Device::Input::eInputEvent::kRelease}) {
    Device::Input::eInputEvent message;
    message.kind = Device::Input::eInputEvent::kMouse;
    message.flags = flags;
    message.key = flags == Device::Input::eInputEvent::kMotion ? 0 : 0x100;
    GUI::SendInputToDesktop(message);
  }
  eContextMenu* next = nullptr;
  for (eDialog* child : desktop_->GetChildren()) {
    if (auto* found = dynamic_cast<eContextMenu*>(child)) next = found;
  }
  ASSERT_NE(next, nullptr) << "the command's menu opened";
  ASSERT_EQ(next->GetLocation(), *mouse_);
  ASSERT_EQ(next->list->GetCount(), 1);

  // Drawn before any flush: the next menu's one row at the mouse, nothing
  // of the first.
  const std::vector<uint32_t> pixels = DrawAndRead();
  int face = 0;
  for (int y = 0; y < eContextMenu::kRowHeight; ++y) {
    for (int x = 0; x < next->GetSize().x; ++x) face += at(pixels, mouse_->x + x, mouse_->y + y) == kMenuListFace;
  }
  EXPECT_GT(face, next->GetSize().x * eContextMenu::kRowHeight / 2) << "the next menu's row";
  EXPECT_EQ(at(pixels, thirdRow.x, thirdRow.y), kMenuNothingDrawn) << "the first menu is gone";
}

}  // namespace
