// The mission text browser: tags of the current mission listed from the
// text table, added (the first free number proposed, lower-cased, checked),
// renamed, deleted and edited in their escaped one-line form; saved to the
// mission's language file, or thrown away with the added tags.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/mission/text_browser.h"
#include "editor/tests/dialog_boxes.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "io/key_tree.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "mission/objects/tasks.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/temp_folder.h"

namespace TextBrowserTests {

using SceneEditor::eTextBrowserBox;

// Drives the text browser through its own buttons, list and edit line, then checks the text table,
// the rows, the title and the language file on disk. The fixture writes a small mission file to a
// temporary folder, mounts it, makes the mission current, loads the texts and opens the browser,
// in that order. A test raises a button's notification, answers the input, message or confirm box
// that appears on the desktop, and reads the result back with Text() or Rows(). The text table and
// the scene manager are global, so TearDown resets both. An opener object records what the browser
// reports when it closes.
constexpr const char* kFile = "interface/text/mission/m1.lng";

// Takes the box's closing code and its "value" then.
class eOpener : public eDialog {
 public:
  // Each notification adds a code, but a value is added only when there is a source whose "value"
  // can be read as a string. The two lists can therefore differ in length, and equal indexes need
  // not belong together.
  void OnNotify(eNotifyInfo& info) override {
    codes.push_back(info.code);
    DDA::eValue value;
    if (info.source && DDA::Get(*info.source, DDA::ePath("value"), value, &typeid(std::string))) {
      values.push_back(value.UnpackStr(&typeid(std::string)));
    }
  }
  std::vector<int32_t> codes;
  std::vector<std::string> values;
};

class TextBrowser : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutScrollerPictures();
    GuiTests::LoadButtonCaptions();
    GuiTests::PutStrip("/interface/cursor/", "resizer", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    eRegistry::eKey("editor/text_path").GetOrCreateNode()->value = "/interface/text/";
    ASSERT_TRUE(workingFolder_.Enter(folder_.Path()));
    // The numbers leave a gap at 02, which the add test relies on, and "sub" holds a nested tag so
    // that the list has a folder to show. The doubled backslash puts a backslash and an n in the
    // file, which load as a line break.
    folder_.Write(kFile,
                  "{tags {\"00\" \"zero\"} {\"01\" \"line one\\nline two\"} {\"03\" \"three\"}"
                  " {\"sub\" {\"x\" \"deep\"}}}");
    // A text outside the mission, used to check that throwing away the mission's changes leaves
    // other files' texts alone.
    folder_.Write("interface/text/menu.lng", "{tags {\"title\" \"Start\"}}");
    IO::Repository::Mount(folder_.Path() + "/", "resource/");
    ASSERT_NE(Scene::CreateManager("default", true), nullptr);
    Scene::eLevelLocation location;
    location.mapName = "test";
    // Upper case here, while the tags and the file name use "m1".
    location.missionName = "M1";
    Scene::SetLevelLocation(location);
    // Loads the texts once the folder is mounted; the browser opens after this because its rows
    // come from the loaded table.
    Core::ReloadTexts();
    Open();
  }
  void TearDown() override {
    Core::ResetTextsForTests();
    Scene::SetManager(nullptr);
    eWidgetTest::TearDown();
  }
  // A failed assertion returns from Open alone, so SetUp calls it last; the fatal failure then
  // keeps the test body from running with a null box_.
  void Open() {
    box_ = dynamic_cast<eTextBrowserBox*>(GUI::CreateDialog("text_browser", desktop_));
    ASSERT_NE(box_, nullptr);
    box_->MapNotify(&opener_, -1, 0);
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const eListboxItem* item : box_->list->list->GetItems()) rows.push_back(item->GetCaption());
    return rows;
  }
  // Takes the caption of a row in the folder on show, such as "01", not the full tag
  // "mission/m1/01".
  void SelectRow(const std::string& name) const { box_->list->list->Select(box_->list->list->FindItem(name, false)); }
  // Searches from the last child back and skips hidden boxes, because a box that was ended can
  // stay on the desktop until the deferred dialogs are destroyed. Returns null when no visible box
  // of the type is left.
  template <class T>
  T* LastBox() const {
    const std::vector<eDialog*>& children = desktop_->GetChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (auto* box = dynamic_cast<T*>(*it); box && (box->flags & eDialog::kVisible)) return box;
    }
    return nullptr;
  }
  static std::string BoxText(const eDialog* box) { return EditorTests::BoxText(*box); }
  // The text of the last message box, closing it; empty without one.
  std::string TakeMessage() {
    eMessageBox* box = LastBox<eMessageBox>();
    if (box == nullptr) return "";
    // The text is copied before the box is ended, and ending it keeps the next call from finding
    // the same message again.
    const std::string text = BoxText(box);
    box->EndDialog(eDialogBox::kOk);
    return text;
  }
  // The last input box's proposal; then answers it with the text.
  std::string Answer(const std::string& text) {
    eInputBox* box = LastBox<eInputBox>();
    // The marker fails a comparison with an expected proposal, but a caller that ignores the
    // result goes on as if it had answered.
    if (box == nullptr) return "<no input box>";
    std::string proposal;
    for (eDialog* child : box->GetChildren()) {
      if (auto* line = dynamic_cast<eInputLine*>(child)) {
        // The proposal has to be read before SetText replaces it.
        proposal = line->GetCaption();
        line->SetText(text);
      }
    }
    box->EndDialog(eDialogBox::kOk);
    return proposal;
  }
  // Answers the last confirm box; returns its question.
  std::string Confirm(int32_t code) {
    eConfirmBox* box = LastBox<eConfirmBox>();
    if (box == nullptr) return "<no confirm box>";
    const std::string text = BoxText(box);
    box->EndDialog(code);
    return text;
  }
  // Types into the edit line as the user does: the text, then Enter.
  void TypeAndEnter(const std::string& typed) const {
    box_->editLine->SetText(typed);
    // The edit line gets code 3 after the text is set, then a closing code: 7 stores the text as
    // Enter does, while 8, used in the listing test, drops it as Escape does.
    box_->editLine->RaiseNotify(3);
    box_->editLine->RaiseNotify(7);
  }
  static std::string Text(const std::string& key) {
    const char* text = Core::FindText(key.c_str());
    return text ? text : "<none>";
  }
  // The name must belong to a child of the box, since the result of the lookup is used unchecked.
  bool Enabled(const char* name) const { return (box_->FindByPath(name)->flags & eDialog::kEnabled) != 0; }

  // Declared before workingFolder_ and so destroyed after it: the folder outlives the object that
  // entered it.
  TestSupport::eTempFolder folder_;
  IoTests::eWorkingFolder workingFolder_;
  // Not owned by the fixture; the pointer is stale once the closed box has been destroyed.
  eTextBrowserBox* box_ = nullptr;
  eOpener opener_;
};

TEST_F(TextBrowser, ListsTheMissionsTagsAndShowsTheSelectedTextEscapedInOneLine) {
  EXPECT_EQ(box_->GetTitle(), "Text browser");
  EXPECT_EQ(box_->GetFileName(), "/interface/text/mission/m1.lng");
  // The folder row comes before the tags, and "x" is not listed because it lies inside "sub".
  EXPECT_EQ(Rows(), (std::vector<std::string>{"sub", "00", "01", "03"}));
  // With no row selected there is nothing to accept or delete, and with no change there is nothing
  // to save or undo.
  EXPECT_FALSE(Enabled("ok"));
  EXPECT_FALSE(Enabled("delete"));
  EXPECT_FALSE(Enabled("save"));
  EXPECT_FALSE(Enabled("undo"));

  SelectRow("01");
  EXPECT_EQ(box_->GetCaption(), "mission/m1/01");
  EXPECT_EQ(box_->previewText, "line one\nline two");
  // The wrapped preview shows two lines; the edit line keeps one with \n.
  EXPECT_EQ(box_->preview->GetCaption(), "line one\nline two");
  EXPECT_EQ(box_->editLine->GetCaption(), "line one\\nline two");
  EXPECT_TRUE(Enabled("ok"));
  EXPECT_TRUE(Enabled("rename"));

  // "\t" typed and Enter store a tab; the table has it at once.
  TypeAndEnter("a\\tb \\\"q\\\"");
  // The ten typed characters a\tb \"q\" become seven stored ones: a, a tab, b, a blank and q
  // between two plain quotes.
  EXPECT_EQ(Text("mission/m1/01"), "a\tb \"q\"");
  EXPECT_EQ(box_->GetTitle(), "Text browser [changed]");
  EXPECT_TRUE(Enabled("save"));
  EXPECT_TRUE(Enabled("undo"));
  // Escape drops what was typed.
  box_->editLine->SetText("dropped");
  box_->editLine->RaiseNotify(3);
  box_->editLine->RaiseNotify(8);
  // The line goes back to the escaped form of the stored text.
  EXPECT_EQ(box_->editLine->GetCaption(), "a\\tb \\\"q\\\"");
  EXPECT_EQ(Text("mission/m1/01"), "a\tb \"q\"");
}

TEST_F(TextBrowser, AddProposesTheFirstFreeNumberAndStoresTypedTagsLowerCase) {
  box_->FindByPath("add")->RaiseNotify(3);
  // 00, 01 and 03 are taken, so the proposal is the gap 02 and not 04. The typed answer replaces
  // it.
  EXPECT_EQ(Answer("New/Tag"), "02");
  EXPECT_EQ(Text("mission/m1/new/tag"), "");
  EXPECT_EQ(box_->GetCaption(), "mission/m1/new/tag");
  // The list moves into the folder of the new tag.
  EXPECT_EQ(box_->list->folder, "mission/m1/new/");
  EXPECT_EQ(box_->GetTitle(), "Text browser [changed]");

  // An existing tag is only selected.
  box_->Reload();
  // The first add left the list in mission/m1/new/. Filling it from its root puts it back, and the
  // next answer "03" comes out as mission/m1/03.
  box_->list->Fill(box_->list->root, true);
  box_->FindByPath("add")->RaiseNotify(3);
  Answer("03");
  EXPECT_EQ(box_->GetCaption(), "mission/m1/03");
  // Adding an existing tag must not replace its text with an empty one.
  EXPECT_EQ(Text("mission/m1/03"), "three");
  EXPECT_FALSE(box_->IsModified());
}

// A tag becomes nested block names of the language file: a blank, a brace
// or a quote would make the file unreadable, an empty name would come back
// under another tag.
TEST_F(TextBrowser, TagsOutsideTheAllowedCharactersAreRefusedAndChangeNothing) {
  // Taken once and compared after each refused input, so a tag that slipped in during an earlier
  // pass would fail the later ones too.
  const std::vector<std::string> before = Core::TextKeys("");
  // The slash cases each hold an empty name: in the middle of "a//b", before "/a" and after "b/".
  for (const char* typed : {"a b", "x{", "q\"", "", "a//b", "/a", "b/", "a\\b", "x}"}) {
    box_->FindByPath("add")->RaiseNotify(3);
    Answer(typed);
    EXPECT_NE(TakeMessage().find("Invalid tag"), std::string::npos) << typed;
    EXPECT_EQ(Core::TextKeys(""), before) << typed;
    EXPECT_FALSE(box_->IsModified()) << typed;

    // Rename works on the selected row, so one is selected before each try.
    SelectRow("00");
    box_->FindByPath("rename")->RaiseNotify(3);
    Answer(typed);
    EXPECT_NE(TakeMessage().find("Invalid tag"), std::string::npos) << typed;
    EXPECT_EQ(Core::TextKeys(""), before) << typed;
  }
  // Dot, minus, underscore, digits and slashes pass, and the capital D is stored as d.
  for (const char* typed : {"a.b-c_D/9"}) {
    box_->FindByPath("add")->RaiseNotify(3);
    Answer(typed);
    EXPECT_EQ(TakeMessage(), "") << typed;
    EXPECT_EQ(Text("mission/m1/a.b-c_d/9"), "");
  }
}

TEST_F(TextBrowser, RenameKeepsTheTextAndRefusesAnExistingTag) {
  SelectRow("03");
  box_->FindByPath("rename")->RaiseNotify(3);
  // The proposal is the row's present name; the answer "00" belongs to another tag.
  EXPECT_EQ(Answer("00"), "03");
  EXPECT_NE(TakeMessage().find("Can't rename, path already exists."), std::string::npos);
  EXPECT_EQ(Text("mission/m1/03"), "three");
  EXPECT_EQ(Text("mission/m1/00"), "zero");
  EXPECT_FALSE(box_->IsModified());

  // The refused rename left row 03 selected, so it can be tried again at once.
  box_->FindByPath("rename")->RaiseNotify(3);
  Answer("Sub/Renamed");
  // The old tag must be gone: a rename moves the text and does not copy it.
  EXPECT_EQ(Text("mission/m1/03"), "<none>");
  EXPECT_EQ(Text("mission/m1/sub/renamed"), "three");
  EXPECT_EQ(box_->GetCaption(), "mission/m1/sub/renamed");
  EXPECT_TRUE(box_->IsModified());
}

TEST_F(TextBrowser, DeleteAsksAndSelectsTheRowThatTookItsPlace) {
  SelectRow("03");
  box_->FindByPath("delete")->RaiseNotify(3);
  EXPECT_EQ(Confirm(eDialogBox::kNo), "Do you wish to delete \"mission/m1/03\"");
  EXPECT_EQ(Text("mission/m1/03"), "three");
  box_->FindByPath("delete")->RaiseNotify(3);
  Confirm(eDialogBox::kYes);
  EXPECT_EQ(Text("mission/m1/03"), "<none>");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"sub", "00", "01"}));
  // The deleted row had index 3 of sub, 00, 01, 03. Three rows remain, so the selection falls back
  // to index 2, which is 01.
  EXPECT_EQ(box_->GetCaption(), "mission/m1/01") << "the last row at most";
  EXPECT_TRUE(box_->IsModified());
}

TEST_F(TextBrowser, OkWithChangesAsksAndNoThrowsThemAwayAndClosesAsCancel) {
  box_->FindByPath("add")->RaiseNotify(3);
  Answer("added");
  TypeAndEnter("new text");
  ASSERT_EQ(Text("mission/m1/added"), "new text");
  box_->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_TRUE(opener_.codes.empty()) << "the box stays while it asks";
  EXPECT_EQ(Confirm(eDialogBox::kNo), "Save the changes?");
  // The opener gets the cancel code although OK started the closing, so it does not take a tag
  // that was just thrown away.
  EXPECT_EQ(opener_.codes, std::vector<int32_t>{eDialogBox::kCancel});
  EXPECT_EQ(Text("mission/m1/added"), "<none>") << "an added tag goes with the changes";
  EXPECT_EQ(Text("mission/m1/00"), "zero");
  EXPECT_EQ(Text("menu/title"), "Start");
  GUI::DestroyDeferredDialogs();
}

TEST_F(TextBrowser, OkWithoutChangesClosesOnlyWithAnItemRow) {
  // Nothing is selected yet, so OK is ignored and the opener hears nothing.
  box_->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_TRUE(opener_.codes.empty());
  SelectRow("00");
  box_->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_EQ(opener_.codes, std::vector<int32_t>{eDialogBox::kOk});
  // The value is the full tag, not the row's caption.
  EXPECT_EQ(opener_.values, std::vector<std::string>{"mission/m1/00"});
  GUI::DestroyDeferredDialogs();
}

TEST_F(TextBrowser, SavedTextsReadBackEqualAndAnUnwritableFileKeepsTheChangedMark) {
  SelectRow("00");
  TypeAndEnter("edited\\nzero");
  box_->FindByPath("add")->RaiseNotify(3);
  Answer("Later/One");
  TypeAndEnter("tab\\there");
  const std::string path = folder_.Path() + "/" + kFile;
  const std::string old = folder_.Read(kFile);

  // Read-only by its mode bits (as the superuser too): nothing written.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  {
    // Collects the error lines only within this block, around the save that must fail.
    const CoreTests::eConsoleLines errors({"con_errors"});
    box_->FindByPath("save")->RaiseNotify(3);
    bool said = false;
    for (const std::string& line : errors.Lines()) {
      said |= line.find("Can't write to /interface/text/mission/m1.lng") != std::string::npos;
    }
    EXPECT_TRUE(said) << testing::PrintToString(errors.Lines());
  }
  EXPECT_EQ(box_->GetTitle(), "Text browser [changed]");
  EXPECT_EQ(folder_.Read(kFile), old);
  // "yes" to "Save the changes?" then leaves the box open.
  box_->SendNotify(eDialogBox::kOk, nullptr);
  // Yes tries the save again while the file is still read-only; closing now would lose the
  // changes.
  Confirm(eDialogBox::kYes);
  EXPECT_TRUE(opener_.codes.empty());

  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  // Taken after the edits and before the save, so the comparison after the reload covers the added
  // tag as well as the old ones.
  const std::vector<std::string> keys = Core::TextKeys("");
  box_->FindByPath("save")->RaiseNotify(3);
  EXPECT_EQ(box_->GetTitle(), "Text browser");
  EXPECT_NE(folder_.Read(kFile), old);
  Core::ReloadTexts();
  EXPECT_EQ(Core::TextKeys(""), keys);
  EXPECT_EQ(Text("mission/m1/00"), "edited\nzero");
  EXPECT_EQ(Text("mission/m1/later/one"), "tab\there");
  // A nested tag that was not edited must survive the rewriting of the whole file.
  EXPECT_EQ(Text("mission/m1/sub/x"), "deep");
}

TEST_F(TextBrowser, AValueWithTheSubstitutionPrefixSelectsTheMissionsTag) {
  // Goes straight into the table, past the browser, after the list was filled.
  Core::SetText("mission/m1/05", "five");
  ASSERT_TRUE(DDA::Set(
      *box_, DDA::ePath("value"),
      [] {
        DDA::eValue value;
        // "$/" stands for the current mission's folder, so "$/05" selects mission/m1/05.
        value.PackStr("$/05", &typeid(std::string));
        return value;
      }(),
      &typeid(std::string)));
  EXPECT_EQ(box_->GetCaption(), "mission/m1/05");
  EXPECT_EQ(box_->previewText, "five");
  EXPECT_TRUE(Enabled("ok"));

  // A tag that is not in the table shows the mission's folder, nothing
  // selected.
  ASSERT_TRUE(DDA::Set(
      *box_, DDA::ePath("value"),
      [] {
        DDA::eValue value;
        value.PackStr("$/sub/none", &typeid(std::string));
        return value;
      }(),
      &typeid(std::string)));
  // The folder "sub" exists, yet the list shows the mission's folder and not mission/m1/sub/.
  EXPECT_EQ(box_->list->folder, "mission/m1/");
  EXPECT_FALSE(Enabled("ok"));
}

// A task's description is a text tag picked with this browser: activating
// its row in a property editor opens the browser on the task's tag, and the
// tag chosen there comes back to the task.
TEST_F(TextBrowser, ATasksTextPropertyOpensTheBrowserOnItsTag) {
  // The fixture's own browser is closed and destroyed first, so that the later lookup by name can
  // find only the one the property editor opens. box_ must not be used after this.
  box_->EndDialog(eDialogBox::kCancel);
  GUI::DestroyDeferredDialogs();
  ASSERT_EQ(desktop_->FindByPath("text_browser"), nullptr);

  // The property editor's pictures.
  for (const char* name : {"separator", "connector_horizontal", "connector_vertical"}) {
    GuiTests::PutStrip("/interface/test/treeview/", name, 1, 1, 1, [](int, int, int) { return 0xFFFFFFFFu; });
  }
  auto grey = [](int, int, int) { return 0xFF808080u; };
  GuiTests::PutStrip("/interface/test/splitter/", "splitter_vertical", 1, 1, 4, grey);
  GuiTests::PutStrip("/interface/test/splitter/", "splitter_horizontal", 1, 4, 1, grey);
  GuiTests::PutStrip("/interface/cursor/", "splitter", 1, 8, 8, grey);
  GuiTests::PutStrip("/interface/test/", "combo_button", 5, 16, 16, grey);
  Helper::eTask task;
  task.desc = "mission/m1/03";
  auto* editor = new GUI::eDDAEditor(nullptr);
  editor->Create();
  editor->SetParent(desktop_);
  editor->Resize(300, 200);
  // The editor is given the address of a local task, so it is destroyed at the end of the test,
  // before the task goes out of scope.
  editor->SetServer(&task);
  editor->GetTree()->SelectPath(DDA::ePath("desc"), true);
  editor->SendNotify(GUI::eDDAEditor::kCommandActivate, nullptr);
  RunMs(10);

  auto* browser = dynamic_cast<eTextBrowserBox*>(desktop_->FindByPath("text_browser"));
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->GetCaption(), "mission/m1/03");
  const eListboxItem* row = browser->list->list->GetItem(-1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->GetCaption(), "03");
  EXPECT_EQ(browser->previewText, "three");

  browser->list->list->Select(browser->list->list->FindItem("00", false));
  browser->SendNotify(eDialogBox::kOk, nullptr);
  RunMs(10);
  GUI::DestroyDeferredDialogs();
  EXPECT_EQ(desktop_->FindByPath("text_browser"), nullptr);
  EXPECT_TRUE(editor->ApplyModified(&task));
  // The full tag of the row picked in the browser has replaced mission/m1/03 in the task.
  EXPECT_EQ(task.desc, "mission/m1/00");
  editor->Destroy();
}

}  // namespace TextBrowserTests
