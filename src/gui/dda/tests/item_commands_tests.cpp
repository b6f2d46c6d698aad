// The item commands of the property editor on a vector of named items: what
// a delete selects afterwards, the confirmation and Alt+Delete, typed adds
// in the context menu, the option that hides structural entries, a refused
// turn-off, and a folder delete that the server refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dda/generic_vector.h"
#include "dda/item_request.h"
#include "device/key_code.h"
#include "gui/context_menu.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/widgets/standard_boxes.h"

namespace ItemCommandsTests {

using DdaTestSupport::eDdaTest;
using DdaTestSupport::eHolder;
using DdaTestSupport::ItemNames;
using GUI::eDDAEditor;
using Vector = DDA::eGenericVector;

// Item commands are sent as offsets from this base: here 8 fills the context menu, 15 turns an
// item off, and 18 plus an index adds an item of that type.
constexpr int32_t kBase = eDDAEditor::kItemCommandBase;
constexpr int32_t kDeleteKey = 211;

// A holder whose vector claims every delete and keeps its items.
class eStubborn : public eHolder {
 public:
  // The delete request is marked as handled while the items stay, so the editor cannot take
  // "handled" to mean "deleted". Other requests, and a plain pass with no current request, go to
  // the holder as usual.
  void DDA_Handle() override {
    DDA::eRequest* request = DDA::CurrentRequest();
    if (request && request->Mode() == DDA::VectorDelete) {
      request->MarkHandled();
      return;
    }
    eHolder::DDA_Handle();
  }
};

class ItemCommands : public eDdaTest {
 protected:
  // The options are assigned afresh on each call, so nothing carries over from an earlier editor
  // of the same test. The description is shared, though: a second call changes it while the first
  // editor may still exist.
  eDDAEditor* Make(DDA::eServer& server, uint8_t extraOptions = 0) {
    desc_.abilities = 0x0F;
    desc_.options = eDDAEditor::eDesc::kWholeNames | extraOptions;
    eDDAEditor* editor = MakeEditor(&desc_, {300, 300});
    editor->SetServer(&server);
    return editor;
  }
  // Gives "none" when no row is selected, so a test can compare that case as text too.
  static std::string Selected(eDDAEditor& editor) {
    const eTreeViewItem* row = editor.GetTree()->GetRow(-1);
    return row ? row->path.ToString() : std::string("none");
  }
  template <class T>
  T* Find() const {
    // Looks at the desktop's direct children and returns the first of the type; dialogs nested
    // deeper are not found.
    for (eDialog* child : desktop_->GetChildren()) {
      if (auto* found = dynamic_cast<T*>(child)) return found;
    }
    return nullptr;
  }
  // Texts are copied while the entries are pending. Showing and destroying the menu afterwards
  // leaves none behind for the next call. With no entries there may be no menu, hence the null
  // check.
  std::vector<std::string> MenuTexts(eDDAEditor& editor) {
    editor.SendNotify(kBase + 8, nullptr);
    std::vector<std::string> texts;
    for (const GUI::eContextMenuEntry& entry : GUI::PendingContextMenu()) texts.push_back(entry.text);
    GUI::ShowContextMenu();
    if (auto* menu = Find<eContextMenu>()) menu->Destroy();
    GUI::DestroyDeferredDialogs();
    return texts;
  }

  eDDAEditor::eDesc desc_;
};

// After deleting "c" at index 2 nothing is at that place, so "b" before it is selected. After
// deleting "a" at index 0, "b" has moved there. With the only item gone, the folder "items/" is
// left.
TEST_F(ItemCommands, DeletingSelectsTheItemNowAtThatPlaceTheOneBeforeOrTheVectorsFolder) {
  const struct {
    std::initializer_list<const char*> items;
    const char* deleted;
    std::vector<std::string> left;
    const char* selected;
  } cases[] = {
      {{"a", "b", "c"}, "items/c/", {"a", "b"}, "items/b/"},
      {{"a", "b", "c"}, "items/a/", {"b", "c"}, "items/b/"},
      {{"a"}, "items/a/", {}, "items/"},
  };
  for (const auto& c : cases) {
    eHolder holder;
    holder.items.Set(Vector::CapExpanded | Vector::CapNamed | Vector::CapDelete, 0);
    DdaTestSupport::AddItems(holder.items, c.items);
    eDDAEditor* editor = Make(holder);
    Select(*editor, c.deleted);
    editor->SendNotify(kBase + 0, nullptr);
    EXPECT_EQ(ItemNames(holder.items), c.left) << c.deleted;
    EXPECT_EQ(Selected(*editor), c.selected) << c.deleted;
    editor->Destroy();
  }
}

// Both ways of deleting run on one vector that has CapConfirmDelete set throughout, so the
// difference comes from the Alt key alone.
TEST_F(ItemCommands, DeleteAsksUnderConfirmationAndAltDeleteDoesNot) {
  eHolder holder;
  holder.items.Set(Vector::CapExpanded | Vector::CapNamed | Vector::CapDelete | Vector::CapConfirmDelete, 0);
  DdaTestSupport::AddItems(holder.items, {"a", "b", "c"});
  eDDAEditor* editor = Make(holder);
  Select(*editor, "items/b/");
  // Key presses go to the focused dialog, so the tree needs the focus before Press.
  GUI::SetKeyboardFocus(editor->GetTree());
  Press(kDeleteKey);
  auto* question = Find<eConfirmBox>();
  ASSERT_NE(question, nullptr);
  bool asked = false;
  // The question's text may sit in any nested child, so the whole box is searched with a stack of
  // dialogs still to visit.
  std::vector<eDialog*> stack{question};
  while (!stack.empty()) {
    eDialog* dialog = stack.back();
    stack.pop_back();
    if (dialog->GetCaption().find("Are you sure to delete item \"b\"") != std::string::npos) asked = true;
    for (eDialog* child : dialog->GetChildren()) stack.push_back(child);
  }
  EXPECT_TRUE(asked);
  EXPECT_EQ(ItemNames(holder.items).size(), 3u) << "nothing is deleted before Yes";
  // Ending the box with Yes carries out the delete within this call; the list is checked right
  // after.
  question->EndDialog(eDialogBox::kYes);
  EXPECT_EQ(ItemNames(holder.items), (std::vector<std::string>{"a", "c"}));

  Select(*editor, "items/a/");
  // Focus is set again so that the key does not depend on where closing the question left it.
  GUI::SetKeyboardFocus(editor->GetTree());
  Press(kDeleteKey, Device::Input::kAlt);
  EXPECT_EQ(ItemNames(holder.items), std::vector<std::string>{"c"}) << "Alt+Delete does not ask";
}

// Each type in the list gets its own add entry in place of the general one. The second half uses
// the same vector, which by then holds "a" and "pistol".
TEST_F(ItemCommands, TypedAddsReplaceAddAndTheNoStructureOptionShowsNothing) {
  eHolder holder;
  holder.items.Set(Vector::CapExpanded | Vector::CapNamed | Vector::CapAdd | Vector::CapDelete, Vector::OptAddFromList);
  holder.items.types = {"rifle", "pistol"};
  DdaTestSupport::AddItems(holder.items, {"a"});
  eDDAEditor* editor = Make(holder);
  Select(*editor, "items/");
  const std::vector<std::string> texts = MenuTexts(*editor);
  EXPECT_EQ(texts, (std::vector<std::string>{"+ rifle", "+ pistol"})) << "no \"Add..\" beside the typed adds";
  // Offset 18 is the first typed add, so 18 + 1 picks index 1, "pistol".
  editor->SendNotify(kBase + 18 + 1, nullptr);
  EXPECT_EQ(ItemNames(holder.items), (std::vector<std::string>{"a", "pistol"}));
  EXPECT_EQ(Selected(*editor), "items/pistol/") << "the new item is selected";
  editor->Destroy();

  eDDAEditor* plain = Make(holder, eDDAEditor::eDesc::kNoStructure);
  Select(*plain, "items/");
  EXPECT_TRUE(MenuTexts(*plain).empty());
  Select(*plain, "items/a/");
  // Sent directly, past the menu, to show that the option blocks the command itself and not just
  // its entry.
  plain->SendNotify(kBase + 1, nullptr);
  EXPECT_EQ(ItemNames(holder.items).size(), 2u) << "the keys do nothing";
}

// The vector has only CapExpanded and CapNamed, and the turn-off is refused; the row must then
// show the item's real state again.
TEST_F(ItemCommands, ARefusedTurnOffTurnsTheRowOnAgain) {
  eHolder holder;
  holder.items.Set(Vector::CapExpanded | Vector::CapNamed, 0);
  DdaTestSupport::AddItems(holder.items, {"a"});
  eDDAEditor* editor = Make(holder);
  Select(*editor, "items/a/");
  editor->SendNotify(kBase + 15, nullptr);
  EXPECT_TRUE(Row(*editor, "items/a/")->on);
}

// Deleting a folder has to stop when a delete removes nothing; otherwise it would try the same
// item for ever. The second half shows the ordinary case, where both items go.
TEST_F(ItemCommands, AFolderDeleteThatTheServerRefusesEnds) {
  eStubborn stubborn;
  stubborn.items.Set(Vector::CapExpanded | Vector::CapNamed | Vector::CapDelete, 0);
  DdaTestSupport::AddItems(stubborn.items, {"a", "b"});
  eDDAEditor* editor = Make(stubborn, eDDAEditor::eDesc::kDeleteFolders);
  Select(*editor, "items/");
  editor->SendNotify(kBase + 1, nullptr);
  EXPECT_EQ(ItemNames(stubborn.items).size(), 2u);
  EXPECT_NE(Find<eMessageBox>(), nullptr) << "the refusal is told";

  eHolder holder;
  holder.items.Set(Vector::CapExpanded | Vector::CapNamed | Vector::CapDelete, 0);
  DdaTestSupport::AddItems(holder.items, {"a", "b"});
  eDDAEditor* other = Make(holder, eDDAEditor::eDesc::kDeleteFolders);
  Select(*other, "items/");
  other->SendNotify(kBase + 1, nullptr);
  EXPECT_TRUE(ItemNames(holder.items).empty()) << "every item below the folder";
  // Unlike deleting the last item by itself, which selects "items/", deleting through the folder
  // moves to its parent. That is the root, which has no row, so nothing is selected.
  EXPECT_EQ(Selected(*other), "none") << "the folder's parent, the root";
}

}  // namespace ItemCommandsTests
