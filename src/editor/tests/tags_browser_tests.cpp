// The tags browser: opened from a game entity's "tags" in the property
// group, it lists the selected entities' tags merged, adds typed tags in
// lower case and never twice (staying open after a typed add), removes the
// selected tag from all of them, and puts v_tags back when it closes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/tags.h"
#include "dda/path.h"
#include "editor/control/scene_control.h"
#include "editor/property_browser.h"
#include "editor/selection.h"
#include "editor/tags_browser.h"
#include "editor/tests/dialog_boxes.h"
#include "editor/tests/editor_pictures.h"
#include "editor/tests/history_marks.h"
#include "editor/tests/shell_fixture.h"
#include "entity/game_entity/game_entity.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/tree_view.h"
#include "scene/id_registries.h"

namespace TagsBrowserTests {

using SceneEditor::eTagsBrowser;

eTags Tags(const std::string& text) {
  eTags tags;
  tags.FromString(text, ' ');
  return tags;
}

std::vector<std::string> Rows(const eListbox& list) {
  std::vector<std::string> rows;
  for (const eListboxItem* item : list.GetItems()) rows.push_back(item->GetCaption());
  return rows;
}

class TagsBrowser : public ShellTests::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    EditorTests::PutPropertyEditorPictures();
    crate_ = dynamic_cast<eGameEntity*>(Scene::FindEntity(0x11));
    ASSERT_NE(crate_, nullptr);
    other_ = tRef<eGameEntity>(new eGameEntity(), kAdoptRef);
    crate_->SetTags(Tags("alpha"));
    other_->SetTags(Tags("bravo alpha"));
    eSceneControl::SetCurrent("entity_manager");
    Managed().Select(static_cast<eResource*>(crate_), true);
    Managed().Select(static_cast<eResource*>(other_.Get()), true);
    showTags_ = Core::FindVariable("v_tags");
    ASSERT_NE(showTags_, nullptr);
    showTags_->SetBool(false);
  }
  void TearDown() override {
    Managed().Clear();
    other_.Reset();
    ShellTest::TearDown();
  }
  static SceneEditor::eSelectionAbstract& Managed() { return eSceneControl::Get("entity_manager")->GetSelection(); }
  eTagsBrowser* Open() {
    try {
      return dynamic_cast<eTagsBrowser*>(GUI::CreateDialog("tags_browser", desktop_));
    } catch (const Error::eCustom& error) {
      ADD_FAILURE() << error.message << " " << error.location;
      return nullptr;
    }
  }
  static void Type(eTagsBrowser& box, const std::string& text) {
    box.tagLine->SetText(text);
    box.tagLine->RaiseNotify(3);
  }
  static bool Enabled(eTagsBrowser& box, const char* name) {
    eDialog* button = box.FindByPath(name);
    EXPECT_NE(button, nullptr) << name;
    return button && (button->flags & eDialog::kEnabled) != 0;
  }
  bool IsOpen() const { return LastBox<eTagsBrowser>() != nullptr; }

  eGameEntity* crate_ = nullptr;
  tRef<eGameEntity> other_;
  Core::eConsoleVariable* showTags_ = nullptr;
};

TEST_F(TagsBrowser, OpenedFromTheTagsPropertyItShowsTheMergedTagsAndLabelsTheScene) {
  auto* group = dynamic_cast<SceneEditor::ePropertyBrowser*>(GUI::CreateDialog("property_browser", desktop_));
  ASSERT_NE(group, nullptr);
  group->Resize(240, 300);
  group->Rebuild();
  group->editor->GetTree()->SelectPath(DDA::ePath("tags"), true);
  group->editor->SendNotify(GUI::eDDAEditor::kCommandActivate, nullptr);
  eTagsBrowser* box = LastBox<eTagsBrowser>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetTitle(), "tagdialog/tags") << "the localised text's key without a language file";
  EXPECT_EQ(box->GetSize(), tPoint2<int>(220, 200));
  EXPECT_EQ(Rows(*box->list), (std::vector<std::string>{"alpha", "bravo"})) << "each tag once, in the order first met";
  EXPECT_TRUE(showTags_->GetBool());
  EXPECT_FALSE(Enabled(*box, "remove"));
  EXPECT_FALSE(Enabled(*box, "add"));
  box->SendNotify(eDialogBox::kCancel, nullptr);
  GUI::DestroyDeferredDialogs();
  EXPECT_FALSE(IsOpen());
  EXPECT_FALSE(showTags_->GetBool()) << "put back as it was";
}

TEST_F(TagsBrowser, ATypedTagIsAddedLowerCasedOnceAndOkStaysOpenUntilTheLineIsEmpty) {
  showTags_->SetBool(true);  // restored to what it was, not to false
  eTagsBrowser* box = Open();
  ASSERT_NE(box, nullptr);
  Type(*box, "Charlie");
  EXPECT_TRUE(Enabled(*box, "add"));
  box->SendNotify(eDialogBox::kOk, nullptr);
  ASSERT_TRUE(IsOpen());
  EXPECT_EQ(crate_->GetTags().ToString(' '), "alpha charlie");
  EXPECT_EQ(other_->GetTags().ToString(' '), "bravo alpha charlie");
  EXPECT_EQ(box->tagLine->GetCaption(), "");
  EXPECT_FALSE(Enabled(*box, "add"));

  Type(*box, "ALPHA");
  box->SendNotify(eTagsBrowser::kCommandAdd, nullptr);
  EXPECT_EQ(crate_->GetTags().ToString(' '), "alpha charlie") << "never twice";
  EXPECT_EQ(Rows(*box->list), (std::vector<std::string>{"alpha", "charlie", "bravo"}));

  box->SendNotify(eDialogBox::kOk, nullptr);
  GUI::DestroyDeferredDialogs();
  EXPECT_FALSE(IsOpen()) << "an empty line closes";
  EXPECT_TRUE(showTags_->GetBool());
}

TEST_F(TagsBrowser, RemovingTheLastRowSelectsTheNewLastRowAndAddOnARowSpreadsIt) {
  eTagsBrowser* box = Open();
  ASSERT_NE(box, nullptr);
  box->list->Select(1);  // "bravo", the other entity's only
  EXPECT_EQ(box->tagLine->GetCaption(), "bravo");
  EXPECT_TRUE(Enabled(*box, "remove"));
  box->tagLine->SetText("");
  box->SendNotify(eTagsBrowser::kCommandAdd, nullptr);
  EXPECT_EQ(crate_->GetTags().ToString(' '), "alpha bravo") << "the selected row's tag, to every entity";

  box->SendNotify(eTagsBrowser::kCommandRemove, nullptr);
  EXPECT_EQ(crate_->GetTags().ToString(' '), "alpha");
  EXPECT_EQ(other_->GetTags().ToString(' '), "alpha");
  EXPECT_EQ(Rows(*box->list), std::vector<std::string>{"alpha"});
  EXPECT_EQ(box->list->selection, 0);
  EXPECT_TRUE(Enabled(*box, "remove"));

  // Nothing selected in the editor: an empty list, and adding changes nothing.
  Managed().Clear();
  box->RefreshList();
  EXPECT_TRUE(Rows(*box->list).empty());
  EXPECT_FALSE(Enabled(*box, "remove"));
  Type(*box, "delta");
  box->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_EQ(crate_->GetTags().ToString(' '), "alpha");
}

// A saved tag that begins with '-' reads back as "remove that tag": such a
// tag is refused with a message, by OK and by Add alike; nothing changes,
// the browser stays open and the line keeps the text to be corrected.
TEST_F(TagsBrowser, ATagBeginningWithMinusIsRefusedWithAMessage) {
  eTagsBrowser* box = Open();
  ASSERT_NE(box, nullptr);
  for (const int32_t command : {int32_t{eDialogBox::kOk}, eTagsBrowser::kCommandAdd}) {
    SCOPED_TRACE(command);
    const EditorTests::eCleanHistoryScope clean;
    Type(*box, "-Delta");
    box->SendNotify(command, nullptr);
    EXPECT_NE(EditorTests::TakeMessage(*desktop_).find(eTagsBrowser::kRefusedMinus), std::string::npos);
    GUI::DestroyDeferredDialogs();
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(box->tagLine->GetCaption(), "-Delta");
    EXPECT_EQ(crate_->GetTags().ToString(' '), "alpha");
    EXPECT_EQ(other_->GetTags().ToString(' '), "bravo alpha");
    EXPECT_EQ(EditorTests::MarkedDocuments(), "none");
  }
  // Elsewhere in the tag a '-' is a plain character.
  Type(*box, "north-east");
  box->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_EQ(crate_->GetTags().ToString(' '), "alpha north-east");
}

// Every entity's tags are stored with the mission, those of the map's
// entities too (the crate is one), and no operation records them: a tag
// added or removed marks the mission changed; one every entity has already
// does not.
TEST_F(TagsBrowser, AddingAndRemovingATagMarksTheMission) {
  eTagsBrowser* box = Open();
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(crate_->GetLayer(), 1) << "a map entity";
  struct eCase {
    const char* edit;
    std::function<void()> run;
    const char* marked;
  };
  const eCase cases[] = {
      {"a tag added", [&] { Type(*box, "charlie"); box->SendNotify(eDialogBox::kOk, nullptr); }, "mission"},
      {"a tag both have", [&] { Type(*box, "alpha"); box->SendNotify(eTagsBrowser::kCommandAdd, nullptr); }, "none"},
      {"a tag removed",
       [&] {
         box->list->Select(0);
         box->SendNotify(eTagsBrowser::kCommandRemove, nullptr);
       },
       "mission"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    const EditorTests::eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(EditorTests::MarkedDocuments(), c.marked);
  }
}

}  // namespace TagsBrowserTests
