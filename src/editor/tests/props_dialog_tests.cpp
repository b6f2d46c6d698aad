// The breed editor's properties dialog: the shown object's properties in
// an editable tree; showing another object first writes the pending edits
// into the one shown so far; an edit in the tree is told to the parent.
#include <gtest/gtest.h>

#include "editor/units/props_dialog.h"
#include "gui/dda/dda_editor.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dda/value_editors.h"

namespace PropsDialogTests {

using SceneEditor::ePropsDialog;

class PropsDialog : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    parent_ = Probe(desktop_, "parent", Rect(0, 0, 400, 400));
    dialog_ = new ePropsDialog();
    dialog_->Create();
    dialog_->SetParent(parent_);
    dialog_->MapNotify(parent_, ePropsDialog::kNotifyEdited, 77);
  }

  GuiTests::eProbe* parent_ = nullptr;
  ePropsDialog* dialog_ = nullptr;
};

TEST_F(PropsDialog, ShowingAnotherObjectCommitsThePendingEditsFirst) {
  DdaTestSupport::eSample first;
  DdaTestSupport::eSample second;
  GUI::eDDAEditor* editor = dialog_->GetEditor();
  EXPECT_EQ(editor->GetSize().x, 230);
  EXPECT_GT(editor->GetSize().y, 300) << "320 high, trimmed to whole rows";
  EXPECT_LE(editor->GetSize().y, 320);
  EXPECT_GE(dialog_->GetSize().x, 230);
  dialog_->SetServer(&first);
  EXPECT_EQ(editor->GetServer(), &first);
  Entry(*editor, "count").entry.value.Set(7);
  Entry(*editor, "count").state |= GUI::eDDAProperties::kModified;
  EXPECT_EQ(first.count, 3) << "pending";

  dialog_->SetServer(&second);
  EXPECT_EQ(first.count, 7);
  EXPECT_EQ(second.count, 3);
  EXPECT_EQ(editor->GetServer(), &second);
  EXPECT_FALSE(editor->IsModified());
  dialog_->SetServer(nullptr);
  EXPECT_EQ(editor->GetServer(), nullptr);
}

TEST_F(PropsDialog, AnEditInTheTreeIsToldToTheParent) {
  DdaTestSupport::eSample sample;
  dialog_->SetServer(&sample);
  GuiTests::Heard().clear();
  dialog_->GetEditor()->RaiseNotify(4);  // a value changed
  EXPECT_EQ(GuiTests::Heard(), std::vector<std::string>{"parent:notify 77 code 3"});
}

}  // namespace PropsDialogTests
