// Context menus through the desktop's routing: built from the pending
// entries at the mouse and kept inside the desktop, chosen by a click on a
// row or an entry's key, never by a separator or a greyed entry, closed
// without choosing by Escape or a press outside, and opened by a list box
// whose owner fills them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/soft_link.h"
#include "device/input_event.h"
#include "device/key_code.h"
#include "gui/context_menu.h"
#include "gui/draw_context.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/listbox.h"
#include "render/sprite/sprite.h"

namespace ContextMenuTests {

namespace {

using namespace GuiTests;

constexpr int32_t kKeyS = 31;
constexpr int32_t kEscape = 1;

class ContextMenuTest : public eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    PutScrollerPictures();
    owner_ = Probe(desktop_, "owner", Rect(0, 0, 10, 10));
    // Runs after the probe has recorded the notification, so each one leaves two entries in a
    // fixed order. The second tells whether the command came with the target itself as its source.
    owner_->onNotify = [](eDialog::eNotifyInfo& info) {
      Heard().push_back(info.source == info.source->FindByPath("/owner") ? "from itself" : "from elsewhere");
    };
  }
  void TearDown() override {
    // Runs the deferred deletions while the desktop still exists, so no menu is left over for the
    // next test.
    GUI::FlushEvents();
    eWidgetTest::TearDown();
  }
  // Open, Cut (greyed), a separator, Save with Ctrl+S: commands 11, -1, 12.
  void AddEntries() {
    // The third argument is the command, where -1 greys the entry, and the last is the key, 0 for
    // none.
    GUI::AddContextMenuItem("Open", owner_, 11, 0);
    GUI::AddContextMenuItem("Cut", owner_, -1, 0);
    GUI::AddContextMenuSeparator();
    GUI::AddContextMenuItem("Save", owner_, 12, Device::Input::StringToKey("CTRL+KEY_S"));
  }
  // The open menu, its rows attached as its drawing attaches them.
  eContextMenu* Menu() {
    // Finds the menu among the desktop's children, null if there is none. A list gets its rows as
    // children only when it draws, so without this drawing a click would find no row to hit. The
    // tests must therefore call this before they click.
    for (eDialog* child : desktop_->GetChildren()) {
      if (auto* menu = dynamic_cast<eContextMenu*>(child)) {
        tRef<eSprite> canvas = RenderTests::eTextTest::Target(menu->GetSize().x, menu->GetSize().y);
        GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
        menu->list->DrawContent(drawing);
        return menu;
      }
    }
    return nullptr;
  }
  eContextMenu* Open(int x, int y) {
    // The order matters: the menu opens where the mouse is, so the mouse moves first. Whatever was
    // heard up to the opening is dropped, and the tests see only what follows.
    MoveTo(x, y);
    AddEntries();
    GUI::ShowContextMenu();
    Heard().clear();
    return Menu();
  }
  // Whether the menu is gone once the deferred deletions ran; the pending
  // list goes with it.
  bool Closed(const SoftLink<eDialog>& menu) {
    // Closing only queues the deletion, so the link becomes null after the flush and not before.
    GUI::FlushEvents();
    return !menu && !GUI::HasPendingContextMenu();
  }
  // The mouse on row `row` of the menu, pressed and released.
  void ClickRow(eDialog& menu, int row) {
    // Five pixels in and eight down, the middle of a row 16 high: row 2 is hit at y 40 of the
    // menu.
    const tPoint2<int> at = menu.ToScreen({5, row * eContextMenu::kRowHeight + 8});
    Click(at.x, at.y);
  }

  eProbe* owner_ = nullptr;
};

TEST_F(ContextMenuTest, AMenuOpensAtTheMouseInsideTheDesktopAndOnlyWithPendingEntries) {
  GUI::ShowContextMenu();
  EXPECT_EQ(Menu(), nullptr) << "no pending entries, no menu";

  const struct {
    tPoint2<int> mouse;
    bool right, bottom;  // clamped to the desktop's edge
  } cases[] = {{{20, 30}, false, false}, {{630, 30}, true, false}, {{20, 475}, false, true}, {{639, 479}, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mouse.x) + "," + std::to_string(c.mouse.y));
    eContextMenu* menu = Open(c.mouse.x, c.mouse.y);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->flags & eDialog::kModal);
    EXPECT_EQ(GUI::GetKeyboardFocus(), menu->list);
    EXPECT_EQ(menu->GetSize().y, 4 * eContextMenu::kRowHeight);
    const tPoint2<int> at = menu->GetLocation();
    const tPoint2<int> size = menu->GetSize();
    // The desktop is 640 by 480. Four rows of 16 make the menu 64 high, so with the mouse at y 475
    // it moves up to 416, while at y 30 it stays at the mouse. The two axes are clamped
    // independently.
    EXPECT_EQ(at.x, c.right ? 640 - size.x : c.mouse.x);
    EXPECT_EQ(at.y, c.bottom ? 480 - size.y : c.mouse.y);
    // A list box asking meanwhile finds a menu pending and opens none.
    desktop_->OpenContextMenu();
    int menus = 0;
    // Each comparison adds 0 or 1, so this counts the menus.
    for (eDialog* child : desktop_->GetChildren()) menus += dynamic_cast<eContextMenu*>(child) != nullptr;
    EXPECT_EQ(menus, 1);
    // Taken before the key, since the plain pointer is of no use once the menu is deleted.
    const SoftLink<eDialog> link(menu);
    Press(kEscape);
    EXPECT_TRUE(Closed(link)) << "Escape closes it";
    EXPECT_TRUE(Heard().empty());
  }
}

TEST_F(ContextMenuTest, AClickedRowOrAnEntrysKeySendsItsCommandToItsTargetAndCloses) {
  {
    eContextMenu* menu = Open(100, 100);
    ASSERT_NE(menu, nullptr);
    const SoftLink<eDialog> link(menu);
    const tPoint2<int> row = menu->ToScreen({5, 8});
    // Moving alone selects the row, before any button is pressed.
    MoveTo(row.x, row.y);
    EXPECT_EQ(menu->list->selection, 0) << "the row under the mouse shows selected";
    ClickRow(*menu, 0);
    EXPECT_TRUE(Closed(link));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"owner:notify 11 code 0", "from itself"}));
  }
  Heard().clear();
  {
    eContextMenu* menu = Open(100, 100);
    ASSERT_NE(menu, nullptr);
    const SoftLink<eDialog> link(menu);
    // The key works without the mouse on a row, as the menu has the focus while it is open.
    Press(kKeyS, Device::Input::kCtrl);
    EXPECT_TRUE(Closed(link));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"owner:notify 12 code 0", "from itself"}));
  }
}

TEST_F(ContextMenuTest, ASeparatorOrAGreyedEntryIsNeverChosenAndLeavesTheMenuOpen) {
  eContextMenu* menu = Open(100, 100);
  ASSERT_NE(menu, nullptr);
  const SoftLink<eDialog> link(menu);
  ClickRow(*menu, 1);  // Cut, greyed
  ClickRow(*menu, 2);  // the separator
  // Sends the choice directly, as kFirstEntry plus the entry's index, so the menu itself has to
  // refuse it and not only its rows. With four entries, index 9 lies past the end.
  menu->SendNotify(eContextMenu::kFirstEntry + 1, nullptr);
  menu->SendNotify(eContextMenu::kFirstEntry + 2, nullptr);
  menu->SendNotify(eContextMenu::kFirstEntry + 9, nullptr);  // past the last
  GUI::FlushEvents();
  // Fatal, because the link is followed next.
  ASSERT_TRUE(link);
  EXPECT_EQ(link->GetParent(), desktop_);
  EXPECT_TRUE(Heard().empty());
  // The separator counts as an entry, so the indices of rows and pending entries agree.
  EXPECT_EQ(GUI::PendingContextMenu().size(), 4u);
  const eDialog* separator = menu->list->GetItem(2)->FindByPath("separator");
  ASSERT_NE(separator, nullptr);
  EXPECT_TRUE(separator->flags & eDialog::kFrame);
  // Drawn as a frame one pixel high across the whole row.
  EXPECT_EQ(separator->GetSize(), tPoint2<int>(menu->list->GetItem(2)->GetSize().x, 1));
}

TEST_F(ContextMenuTest, APressOutsideOrAGoneTargetClosesTheMenuWithoutSendingAnything) {
  // The left and the right button behave alike.
  for (int32_t button : {0x100, 0x200}) {
    SCOPED_TRACE(button);
    eContextMenu* menu = Open(100, 100);
    ASSERT_NE(menu, nullptr);
    const SoftLink<eDialog> link(menu);
    MoveTo(400, 300);
    GUI::SendInputToDesktop(Mouse(eMessage::kPress, button));
    GUI::SendInputToDesktop(Mouse(eMessage::kRelease, button));
    EXPECT_TRUE(Closed(link));
    EXPECT_TRUE(Heard().empty());
  }
  eContextMenu* menu = Open(100, 100);
  ASSERT_NE(menu, nullptr);
  const SoftLink<eDialog> link(menu);
  // The menu is a child of the desktop and not of its target, so it is still there to be clicked.
  owner_->Destroy();
  owner_ = nullptr;
  ClickRow(*menu, 0);
  EXPECT_TRUE(Closed(link)) << "choosing closes even when the target is gone";
  EXPECT_TRUE(Heard().empty());
}

TEST_F(ContextMenuTest, AChoiceEscapeOrAPressOutsideEndsTheMenuAtOnce) {
  eProbe* field = Probe(desktop_, "field", Rect(500, 0, 510, 10));
  field->flags2 |= eDialog::kFocusable;
  const struct {
    const char* what;
    std::vector<std::string> heard;
  } cases[] = {
      // The focus is back before the command runs.
      {"a click on a row", {"field:focus", "owner:notify 11 code 0", "from itself"}},
      {"an entry's key", {"field:focus", "owner:notify 12 code 0", "from itself"}},
      {"Escape", {"field:focus"}},
      {"a press outside", {"field:focus"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew in each round. Open clears what this leaves in the record, so the "field:focus"
    // expected below comes from the closing.
    GUI::SetKeyboardFocus(field);
    eContextMenu* menu = Open(100, 100);
    ASSERT_NE(menu, nullptr);
    const SoftLink<eDialog> link(menu);
    const std::string how = c.what;
    if (how == "a click on a row") {
      ClickRow(*menu, 0);
    } else if (how == "an entry's key") {
      Press(kKeyS, Device::Input::kCtrl);
    } else if (how == "Escape") {
      Press(kEscape);
    } else {
      Click(400, 300);
    }
    // Before any flush: nothing of the menu is left in the input's way.
    EXPECT_EQ(Menu(), nullptr);
    EXPECT_TRUE(GUI::ModalDialogs().Empty());
    EXPECT_FALSE(GUI::HasPendingContextMenu());
    EXPECT_EQ(GUI::GetKeyboardFocus(), field) << "the focus from before the menu";
    // The same choice again reaches nothing.
    Press(28);
    Press(kKeyS, Device::Input::kCtrl);
    // Compared after the repeated keys, so a command sent twice would show up here.
    EXPECT_EQ(Heard(), c.heard);
    EXPECT_TRUE(Closed(link));
    Heard().clear();
  }
}

TEST_F(ContextMenuTest, TheChosenCommandMayOpenTheNextMenu) {
  // A request for entries, code 7, reaches the owner as command 70, which the handler below
  // answers by adding one.
  owner_->MapNotify(owner_, 7, 70);
  owner_->onNotify = [this](eDialog::eNotifyInfo& info) {
    // This opens a menu only if the first one's entries are already gone, since no menu opens
    // while entries are pending. The closing therefore has to come before the command.
    if (info.command == 11) owner_->OpenContextMenu();
    if (info.command == 70) GUI::AddContextMenuItem("Next", owner_, 21, 0);
  };
  eContextMenu* first = Open(100, 100);
  ASSERT_NE(first, nullptr);
  ClickRow(*first, 0);
  eContextMenu* next = Menu();
  ASSERT_NE(next, nullptr) << "the command's menu opened";
  EXPECT_NE(next, first);
  EXPECT_EQ(next->list->GetCount(), 1);
  EXPECT_EQ(GUI::ModalDialogs().Top(), next);
  // The first menu is deleted while the second is open, and must not take the pending entries or
  // the modal place of its successor with it.
  GUI::FlushEvents();
  EXPECT_EQ(Menu(), next) << "the first menu's deletion leaves the next one whole";
  ASSERT_EQ(GUI::PendingContextMenu().size(), 1u);
  Heard().clear();
  ClickRow(*next, 0);
  // Only one entry, because the handler that added "from itself" was replaced above.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"owner:notify 21 code 0"}));
}

TEST_F(ContextMenuTest, AListBoxAsksItsOwnerForEntriesOnARightClickAndShowsThem) {
  eListbox* list = GUI::CreateListbox(desktop_, {100, 100}, 16, {200, 200});
  list->AddItem("a", -1);
  // The list box asks with code 7 and the owner hears it as 70, which gives "notify 70 code 7"
  // below.
  list->MapNotify(owner_, 7, 70);
  owner_->onNotify = [this](eDialog::eNotifyInfo& info) {
    if (info.command == 70) GUI::AddContextMenuItem("Rename", owner_, 13, 0);
  };
  tRef<eSprite> canvas = RenderTests::eTextTest::Target(100, 100);
  GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
  // Attaches the row, so that the click at y 205 falls on the item, whose row covers 200 to 216.
  list->DrawContent(drawing);
  Heard().clear();
  MoveTo(210, 205);
  GUI::SendInputToDesktop(Mouse(eMessage::kPress, 0x200));
  GUI::SendInputToDesktop(Mouse(eMessage::kRelease, 0x200));
  // The owner is asked just once for the whole click, press and release together.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"owner:notify 70 code 7"}));
  eContextMenu* menu = Menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetLocation(), tPoint2<int>(210, 205));
  EXPECT_EQ(menu->list->GetCount(), 1);
}

}  // namespace

}  // namespace ContextMenuTests
