/*
 * Checks the undo history's list window against a real history. The fixture records three
 * operations, undoes the last and only then opens the dialog, so each test starts with the cursor
 * at 2 and one undone row. From there the tests step the history directly, by clicks on rows or by
 * key strokes, and compare the rows, the selection and the cursor. The history is reached through
 * static calls and outlives a test, which is why it is cleared at both ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/history.h"
#include "editor/history_dialog.h"
#include "gui/dialog_factory.h"
#include "gui/draw_context.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/listbox.h"

namespace HistoryDialogTests {

using namespace SceneEditor;

// An operation of the map that may refuse to be applied.
class eNamedOperation : public History::eOperation {
 public:
  explicit eNamedOperation(const std::string& text) {
    kind = 1;
    // The leading space separates the name from the description: a row reads "Placement" plus "
    // \"a\"", that is Placement "a".
    description = " " + text;
  }
  const char* GetName() const override { return "Placement"; }
  bool CanApply() override { return !refuse; }
  void Undo() override {}
  void Redo() override {}
  void Commit() override {}
  void PrepareUndo() override {}
  bool refuse = false;
};

class HistoryDialog : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutScrollerPictures();
    GuiTests::PutStrip("/interface/cursor/", "resizer", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    History::Clear(6);
    for (const char* text : {"\"a\"", "\"b\"", "\"c\""}) {
      auto* operation = new eNamedOperation(text);
      operations_.push_back(operation);
      History::Add(operation);
    }
    // Leaves a and b applied and c undone before the dialog exists, so its first fill must already
    // show an undone row.
    History::Undo();
    dialog_ = dynamic_cast<eHistoryDialog*>(GUI::CreateDialog("se_history", desktop_));
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    History::Clear(6);
    eWidgetTest::TearDown();
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const eListboxItem* item : dialog_->GetList()->GetItems()) rows.push_back(item->GetCaption());
    return rows;
  }
  // A left click on the row as the user makes it: the list is drawn (which
  // places its rows) and the row pressed and released.
  void ClickRow(int row) {
    eListbox* list = dialog_->GetList();
    tRef<eSprite> canvas = RenderTests::eTextTest::Target(list->GetSize().x, list->GetSize().y);
    GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
    list->DrawContent(drawing);
    // Eight pixels into a row of 16 is its middle, so row 2 is pressed at y = 2 * 16 + 8 = 40
    // within the list.
    const tPoint2<int> at = list->ToScreen(tPoint2<int>(20, row * list->RowPitch() + 8));
    Click(at.x, at.y);
  }
  void Stroke(int32_t key, uint32_t modifiers) {
    Press(key, modifiers);
    Release(key, modifiers);
  }

  // Plain pointers to operations handed over to the history; the fixture does not delete them, and
  // they are of use only while the history still holds them.
  std::vector<eNamedOperation*> operations_;
  eHistoryDialog* dialog_ = nullptr;
};

TEST_F(HistoryDialog, ListsTheOperationsOldestFirstWithTheUndoneInRed) {
  EXPECT_EQ(dialog_->GetTitle(), "Operation History");
  EXPECT_EQ(dialog_->GetList()->GetLocation(), tPoint2<int>(5, 30));
  // 250 x 300, the height trimmed to whole rows of 16.
  EXPECT_EQ(dialog_->GetList()->GetSize(), tPoint2<int>(250, 288));
  EXPECT_EQ(dialog_->GetLocation().x, 0);
  EXPECT_EQ(dialog_->GetLocation().y + dialog_->GetSize().y, desktop_->GetSize().y) << "on the bottom edge";
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Placement \"a\"", "Placement \"b\"", "<c(FF0000)>Placement \"c\""}));
  EXPECT_EQ(dialog_->GetList()->GetItem(2)->GetHintText(), "Placement \"c\"") << "the tooltip is the plain text";
  // The selected row is the cursor less one: 2 gives row 1, and the two undos below give row 0 and
  // then -1.
  EXPECT_EQ(dialog_->GetList()->selection, 1) << "the last applied operation's row";
  // The list follows the history.
  History::Undo();
  EXPECT_EQ(Rows()[1], "<c(FF0000)>Placement \"b\"");
  EXPECT_EQ(dialog_->GetList()->selection, 0);
  History::Undo();
  EXPECT_EQ(dialog_->GetList()->selection, -1) << "nothing applied";
}

TEST_F(HistoryDialog, AClickWalksToTheRowAndARefusedStepEndsTheWalk) {
  // Each step redraws the screen at once; this test draws no frames.
  active_ = false;
  ClickRow(0);
  // Only b is undone here, since c already was; the clicked row itself stays applied.
  EXPECT_EQ(History::GetCursor(), 1u) << "everything after the applied row undone";
  ClickRow(2);
  EXPECT_EQ(History::GetCursor(), 3u) << "the undone row redone, and all before it";
  operations_[1]->refuse = true;
  ClickRow(0);
  // From 3, c is undone and the cursor reaches 2; b then refuses, so it stays the last applied and
  // a is not reached.
  EXPECT_EQ(History::GetCursor(), 2u) << "the walk stops at the refused step";
  EXPECT_EQ(History::LastApplied(), operations_[1]);
}

TEST_F(HistoryDialog, CtrlZAndCtrlYStepAndZCloses) {
  Stroke(0x2C, Device::Input::kCtrl);
  EXPECT_EQ(History::GetCursor(), 1u);
  Stroke(0x15, Device::Input::kCtrl);
  EXPECT_EQ(History::GetCursor(), 2u);
  Stroke(0x2C, 0);
  // The closed dialog is destroyed late, so the lookup by path has to wait for this call.
  GUI::DestroyDeferredDialogs();
  EXPECT_EQ(desktop_->FindByPath("se_history"), nullptr);
}

}  // namespace HistoryDialogTests
