// The property editor: what the listing makes of an object's properties
// (one row per path, disagreement between listed objects, names with a
// slash, node properties on their folder rows), the size the editor fits
// itself to, the name column's restored width, what a rebuild keeps, the
// context entries of an object's editor actions, and applying.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dda/generic_vector.h"
#include "dda/type_registry.h"
#include "gui/context_menu.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/dialog_handlers.h"
#include "gui/widgets/scroller.h"

namespace DdaEditorTests {

using DdaTestSupport::eDdaTest;
using DdaTestSupport::eHolder;
using DdaTestSupport::eSample;
using GUI::eDDAEditor;
using GUI::eDDAProperties;

// Several objects listed as one, as a selection of objects is shown.
class eFloats : public DDA::eServer {
 public:
  // Each value is declared under the same path "gain", which is how several listed objects reach
  // the editor: two values make two declarations but a single entry.
  void DDA_Handle() override {
    for (float& value : values) DDA::Parameter<float>("gain", &value);
  }
  std::vector<float> values;
};

// The slash is part of one property's name; no group is opened, so a folder "a/" can come only
// from the editor splitting the name.
class eSlashed : public DDA::eServer {
 public:
  void DDA_Handle() override { DDA::Parameter<int>("a/b", &value); }
  int value = 1;
};

class eActions : public DDA::eServer {
 public:
  // The same pass serves listing and running. DeclareEditorAction returns true for the action that
  // is to run, so `ran` stays empty while actions are merely listed.
  void DDA_Handle() override {
    DDA::Parameter<int>("value", &value);
    for (int i = 0; i < count; ++i) {
      // Names carry the index, so a test can tell which action a command reached. Action 0 has an
      // empty key text, the others "KEY_F1".
      const std::string name = "action " + std::to_string(i);
      if (DDA::DeclareEditorAction(name.c_str(), i == 0 ? "" : "KEY_F1")) ran.push_back(name);
    }
  }
  int value = 0;
  // More than the 30 entries the context menu takes, so the limit is actually reached.
  int count = 40;
  std::vector<std::string> ran;
};

using DdaEditor = eDdaTest;

// Two floats are listed under one path. The pair 1.0 and 1.000004 differs by about 0.000004 and
// counts as equal, so the row shows "1"; 1.0 and 1.1 differ by 0.1 and give the red question mark.
TEST_F(DdaEditor, ListedObjectsAgreeOnFloatsWithinTheToleranceAndOtherwiseShowARedQuestionMark) {
  const struct {
    float second;
    bool disagrees;
  } cases[] = {{1.000004f, false}, {1.1f, true}};
  for (const auto& c : cases) {
    eFloats floats;
    floats.values = {1.0f, c.second};
    eDDAEditor* editor = MakeEditor();
    editor->SetServer(&floats);
    ASSERT_EQ(editor->GetProperties()->entries.size(), 1u) << "one row per path";
    const uint8_t state = editor->GetProperties()->entries[0].state;
    // kRepeated is set in both cases, since it says that the path was declared more than once;
    // kDisagrees alone depends on the values.
    EXPECT_TRUE(state & eDDAProperties::kRepeated);
    EXPECT_EQ((state & eDDAProperties::kDisagrees) != 0, c.disagrees) << c.second;
    // The value part is a child of the row, reached by its path below it. It is checked for null
    // first because its caption is read next.
    eDialog* view = Row(*editor, "gain")->FindByPath("background/view");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetCaption(), c.disagrees ? "<c(ff0000)>?" : "1");
    editor->Destroy();
  }
}

TEST_F(DdaEditor, ANameWithASlashIsALeafInAFolderUnlessNamesStayWhole) {
  eSlashed slashed;
  for (bool whole : {false, true}) {
    eDDAEditor::eDesc desc;
    // Assigned rather than combined, so no default option can influence how the name is split.
    desc.options = whole ? eDDAEditor::eDesc::kWholeNames : 0;
    eDDAEditor* editor = MakeEditor(&desc);
    editor->SetServer(&slashed);
    eTreeView* tree = editor->GetTree();
    if (whole) {
      ASSERT_EQ(tree->ItemCount(), 1);
      // The whole name is one path element that contains a slash. Comparing the element and not
      // the path's text matters here, because the text "a/b" would look the same for two elements.
      EXPECT_EQ(tree->GetRow(0)->path.Size(), 1u);
      EXPECT_EQ(tree->GetRow(0)->path[0].Name(), "a/b");
    } else {
      ASSERT_EQ(tree->ItemCount(), 2);
      EXPECT_TRUE(tree->GetRow(0)->IsFolderLike());
      EXPECT_EQ(tree->GetRow(0)->path.ToString(), "a/");
      EXPECT_EQ(tree->GetRow(1)->path.ToString(), "a/b");
      // Entry indices start at 0, so -1 marks a row without an entry. The folder exists just to
      // hold "b", whereas the leaf maps to entry 0, the only one.
      EXPECT_EQ(eDDAProperties::EntryOfRow(tree->GetRow(0)), -1) << "a folder no entry made";
      EXPECT_EQ(eDDAProperties::EntryOfRow(tree->GetRow(1)), 0);
    }
    editor->Destroy();
  }
}

// eHolder declares a group item inside "items", so this folder has an entry of its own, unlike a
// folder that comes from splitting a name.
TEST_F(DdaEditor, ANodePropertySitsOnItsFolderRowWithItsValue) {
  eHolder holder;
  DdaTestSupport::AddItems(holder.items, {"first"});
  eDDAEditor* editor = MakeEditor();
  editor->SetServer(&holder);
  eTreeViewItem* folder = Row(*editor, "items/");
  ASSERT_NE(folder, nullptr);
  EXPECT_TRUE(folder->IsFolderLike());
  // The index has to be checked before the cast to size_t below; -1 would turn into a huge index.
  const int32_t entry = eDDAProperties::EntryOfRow(folder);
  ASSERT_GE(entry, 0) << "the group's own entry names its folder row";
  EXPECT_TRUE(editor->GetProperties()->entries[static_cast<size_t>(entry)].entry.value.hints.GetFlag(
      DDA::eParamHints::FlagNode));
  EXPECT_NE(folder->FindByPath("background/view"), nullptr) << "the value part is on the folder row";
  EXPECT_NE(Row(*editor, "items/first/delay"), nullptr);
}

// The height is rounded down to whole rows: of the 100 asked for, 5 rows of 17 make 85, a sixth
// would need 102, and the editor adds 2 around the tree, giving 87.
TEST_F(DdaEditor, TheEditorFitsWholeRowsAndTheSplitterKeepsTheNameColumnInBounds) {
  eDDAEditor::eDesc desc;  // separators: a pitch of 17
  eDDAEditor* editor = MakeEditor(&desc, {200, 100});
  EXPECT_EQ(desc.GetRowHeight(), 17);
  EXPECT_EQ(editor->GetTree()->GetSize().y, 85);
  EXPECT_EQ(editor->GetSize().y, 87);

  eSample sample;
  const struct {
    int32_t editorWidth;
    int32_t restored;
    // At width 200 a restored 20 is raised to 45 and 100 is kept. At width 80 a restored 60 is
    // lowered to 30, which is below 45, so the room available wins over that minimum.
    int32_t expected;
  } cases[] = {{200, 20, 45}, {80, 60, 30}, {200, 100, 100}};
  for (const auto& c : cases) {
    eDDAEditor* sized = MakeEditor(&desc, {c.editorWidth, 100});
    sized->SetServer(&sample);
    eDDAEditor::eState state;
    state.nameWidth = c.restored;
    // The width is handed over as saved state, the way a stored layout comes back, and the limits
    // are applied during this refresh.
    sized->Refresh(&state);
    EXPECT_EQ(sized->GetProperties()->nameWidth, c.expected) << c.editorWidth << " " << c.restored;
    eDDAEditor::eState saved;
    sized->SaveState(&saved);
    // A width equal to the description's is saved as -1, so a later change of the default still
    // takes effect; a width that differs is saved as it is.
    EXPECT_EQ(saved.nameWidth, c.expected == desc.nameWidth ? -1 : c.expected) << "only a width of its own";
    sized->Destroy();
  }
  editor->Destroy();
}

// The height of 104 is 6 rows of 17, which is 102, plus the 2 around the tree, so no rounding
// disturbs the row count.
TEST_F(DdaEditor, ARebuildKeepsClosedFoldersTheSelectionAndTheFirstRow) {
  eHolder holder;
  DdaTestSupport::AddItems(holder.items, {"a", "b", "c", "d", "e", "f", "g", "h"});
  eDDAEditor::eDesc desc;
  desc.options |= eDDAEditor::eDesc::kWholeNames;
  eDDAEditor* editor = MakeEditor(&desc, {300, 104});  // 6 rows of 17
  editor->SetServer(&holder);
  eTreeView* tree = editor->GetTree();
  Row(*editor, "items/b/")->SetOpen(false);
  Select(*editor, "items/g/delay");
  // Set after the selection, so that selecting cannot move it. Six rows from row 3 end at row 8,
  // while "items/g/delay" lies further down: the rebuild must keep the scroll position without
  // bringing the selected row into view.
  tree->topRow = 3;
  editor->Rebuild(true);
  EXPECT_FALSE(Row(*editor, "items/b/")->open);
  EXPECT_TRUE(Row(*editor, "items/c/")->open);
  // Index -1 asks for the selected row, which is null when nothing is selected.
  ASSERT_NE(tree->GetRow(-1), nullptr);
  EXPECT_EQ(tree->GetRow(-1)->path.ToString(), "items/g/delay");
  EXPECT_EQ(tree->topRow, 3);
  // Without keeping the state, the folders open again.
  editor->Rebuild(false);
  EXPECT_TRUE(Row(*editor, "items/b/")->open);
  editor->Destroy();
}

// The object declares 40 actions and the menu takes the first 30. The test covers the listing, the
// key texts and the way back from a command to an action's name.
TEST_F(DdaEditor, EditorActionsBecomeAtMostThirtyContextEntriesAndRunByName) {
  eActions actions;
  eDDAEditor* editor = MakeEditor();
  editor->SetServer(&actions);
  Select(*editor, "value");
  eDialog::eNotifyInfo rightClick;
  // The notification is built by hand with the tree as its source, so OnNotify fills the pending
  // menu without any mouse input.
  rightClick.code = 7;
  rightClick.command = eDDAEditor::kCommandContextMenu;
  rightClick.source = editor->GetTree();
  editor->OnNotify(rightClick);
  // The entries are examined while still pending, before ShowContextMenu turns them into a menu
  // dialog.
  const std::vector<GUI::eContextMenuEntry>& entries = GUI::PendingContextMenu();
  ASSERT_EQ(entries.size(), 30u);
  EXPECT_EQ(entries[0].text, "action 0");
  EXPECT_EQ(entries[0].key, 0u) << "an empty key text gives no key";
  EXPECT_NE(entries[1].key, 0u);
  // An entry's command is kFirstFunction plus its index, so the last of 30 has offset 29.
  EXPECT_EQ(entries[29].command, eDDAEditor::kFirstFunction + 29);
  GUI::ShowContextMenu();
  // The menu is closed without a choice, and the deferred destruction is run at once so that
  // nothing of it is left for the commands sent below.
  for (eDialog* child : desktop_->GetChildren()) {
    if (auto* menu = dynamic_cast<eContextMenu*>(child)) menu->Destroy();
  }
  GUI::DestroyDeferredDialogs();
  EXPECT_FALSE(GUI::HasPendingContextMenu());

  editor->SendNotify(eDDAEditor::kFirstFunction + 2, nullptr);
  // Exactly one name is expected, which also proves that listing the object and building the menu
  // ran no action.
  EXPECT_EQ(actions.ran, std::vector<std::string>{"action 2"});
  // Offset 30 is the first one past the menu. The object does declare an "action 30", so the limit
  // must hold for running as well as for listing.
  editor->SendNotify(eDDAEditor::kFirstFunction + 30, nullptr);
  EXPECT_EQ(actions.ran.size(), 1u) << "command 40 runs nothing";
}

// Values are put straight into the entries, past the widgets, so the test decides which entry
// carries kModified: "count" does, "volume" does not.
TEST_F(DdaEditor, ApplyingWritesOnlyModifiedEntriesAndWriteAllWritesEveryOne) {
  eSample sample;
  eDDAEditor* editor = MakeEditor();
  editor->SetServer(&sample);
  Entry(*editor, "count").entry.value.Set(7);
  // Setting a value does not mark its entry; without this flag ApplyModified would leave count at
  // 3.
  Entry(*editor, "count").state |= eDDAProperties::kModified;
  Entry(*editor, "volume").entry.value.Set(0.75f);
  EXPECT_TRUE(editor->IsModified());
  EXPECT_TRUE(editor->ApplyModified(nullptr));
  EXPECT_EQ(sample.count, 7);
  EXPECT_FLOAT_EQ(sample.volume, 0.5f) << "an unmodified entry is not written";
  // WriteAll ignores the flag, so the 0.75 that was held back above now reaches the object.
  editor->WriteAll();
  EXPECT_FLOAT_EQ(sample.volume, 0.75f);
  editor->ClearModified();
  EXPECT_FALSE(editor->IsModified());

  // Entries a caller made by hand come back edited.
  std::vector<DDA::eListEntry> entries;
  // An empty vector goes in and comes back with as many entries as the editor holds.
  editor->GetEntries(entries);
  EXPECT_EQ(entries.size(), editor->GetProperties()->entries.size());
}

// Plain properties (one split at its slash, one a check box, one a slider)
// beside a vector of items under a folder; listed twice, as two objects
// that disagree on the count, the check box and the nested value.
class eMixed : public DDA::eServer {
 public:
  eMixed() {
    DdaTestSupport::AddItems(holder.items, {"a", "b", "c", "d"});
    loudHints.SetEditor(DDA::eParamHints::EditorCheck);
    volumeHints.SetEditor(DDA::eParamHints::EditorSlider);
  }
  void DDA_Handle() override {
    // The second pass repeats the first three paths with the other object's members. Both passes
    // share the same hints, so a changed hint applies to both declarations.
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      DDA::Parameter<int>("count", i == 0 ? &count : &otherCount, &countHints);
      DDA::Parameter<bool>("loud", i == 0 ? &loud : &otherLoud, &loudHints);
      DDA::Parameter<int>("a/b", i == 0 ? &nested : &otherNested);
    }
    DDA::Parameter<float>("volume", &volume, &volumeHints);
    // Handled in place, without a group around it, so the items appear at "items/..." beside the
    // plain properties.
    holder.DDA_Handle();
  }
  // Every property's hints.
  void ForAllHints(const std::function<void(DDA::eParamHints&)>& change) {
    // These three are the properties declared with hints. "a/b" and the items' "delay" have none
    // and stay as they were in the steps that change flags.
    for (DDA::eParamHints* hints : {&countHints, &loudHints, &volumeHints}) change(*hints);
  }
  int count = 3;
  int otherCount = 4;
  int nested = 1;
  int otherNested = 2;
  bool loud = false;
  bool otherLoud = true;
  float volume = 0.25f;
  bool twice = false;
  DDA::eParamHints countHints;
  DDA::eParamHints loudHints;
  DDA::eParamHints volumeHints;
  eHolder holder;
};

// Everything a row shows and holds, its children's too, then the tree's
// selection and scroll and the entries' texts: two editors that agree on
// this look and act alike.
std::vector<std::string> Shown(eDDAEditor& editor) {
  std::vector<std::string> lines;
  // A std::function and not auto, because the lambda calls itself to describe the children of each
  // child.
  std::function<std::string(const eDialog&)> children = [&](const eDialog& dialog) {
    std::string text;
    for (const eDialog* child : dialog.GetChildren()) {
      // An unnamed dialog's name is its address, which differs anyway.
      const std::string& name = child->GetName();
      // Eight or more characters, all lower-case hex digits, count as an address and become "-". A
      // name such as "background" is kept because of its "k"; a widget named "deadbeef" would be
      // masked too.
      const bool address = name.size() >= 8 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
      text += " [" + (address ? std::string("-") : name) + " '" + child->GetCaption() + "' " + child->GetHintText();
      text += (child->flags & eDialog::kEnabled) ? " enabled" : " disabled";
      if (const auto* box = dynamic_cast<const eCheckbox*>(child)) {
        // The picture's size tells which picture it shows.
        const tPoint2<int> picture = const_cast<eCheckbox*>(box)->GetPreferredSize();
        text += " state " + std::to_string(box->state) + " picture " + std::to_string(picture.x) + "x" +
                std::to_string(picture.y);
      }
      if (const auto* slider = dynamic_cast<const eSlider*>(child)) text += " slider " + std::to_string(slider->value);
      text += " at " + std::to_string(child->GetLocation().x) + "," + std::to_string(child->GetLocation().y) +
              " size " + std::to_string(child->GetSize().x) + "," + std::to_string(child->GetSize().y);
      text += std::string((child->flags & eDialog::kVisible) ? " shown" : " hidden") + children(*child) + "]";
    }
    return text;
  };
  eTreeView* tree = editor.GetTree();
  for (const eListboxItem* item : tree->GetItems()) {
    const auto* row = static_cast<const eTreeViewItem*>(item);
    // Attachment is compared as well, because drawing attaches rows to the tree and a refresh must
    // end in the same state as a new editor.
    lines.push_back(row->path.ToString() + " name " + row->GetName() + " '" + row->GetCaption() + "' hint " +
                    row->GetHintText() + " value " + std::to_string(row->value) + (row->open ? " open" : "") +
                    (row->on ? " on" : " off") + (row->selected ? " selected" : "") +
                    (row->GetParent() ? " attached" : "") + children(*row));
  }
  lines.push_back("selection " + std::to_string(tree->selection) + " top " + std::to_string(tree->topRow) + " shown " +
                  std::to_string(tree->shownRows));
  for (const eDDAProperties::eEntry& entry : editor.GetProperties()->entries) {
    lines.push_back(entry.entry.path.ToString() + " = " + entry.entry.text.c_str() + " state " +
                    std::to_string(entry.state));
  }
  return lines;
}

// The steps run one after another on one editor and one object. After each, the long-lived editor
// must match one made from scratch, so a row or value part that was kept but is out of date shows
// up as a differing line.
TEST_F(DdaEditor, ARefreshOrRebuildShowsWhatAFreshEditorShows) {
  for (const bool game : {false, true}) {
    SCOPED_TRACE(game ? "game look" : "standard look");
    // Loaded for each look, because a late step replaces the skin with one that uses "check2"; the
    // second look must start from the original again.
    GuiTests::LoadKeyTree(GuiTests::WidgetSkinText());
    eMixed mixed;
    eDDAEditor::eDesc desc;
    // Names have to be split here, so that "a/b" gets a folder row and a nested leaf.
    desc.options &= static_cast<uint8_t>(~eDDAEditor::eDesc::kWholeNames);
    if (game) desc.look |= eDDAEditor::eDesc::kGameLook;
    eDDAEditor* editor = MakeEditor(&desc, {300, 104});
    editor->SetServer(&mixed);
    eTreeView* tree = editor->GetTree();
    // Built from a copy of the description, on the object as it is at the time of the call. It has
    // to be called after the step's change.
    auto fresh = [&] {
      eDDAEditor::eDesc freshDesc = desc;
      eDDAEditor* other = MakeEditor(&freshDesc, {300, 104});
      other->SetServer(&mixed);
      std::vector<std::string> shown = Shown(*other);
      other->Destroy();
      return shown;
    };
    // What the user left behind: a closed folder, a row turned off, another
    // selection (its value editor shown), the list scrolled. The check box
    // and the slider keep their parts, the selected plain view makes its
    // part again.
    auto disturb = [&] {
      // A row that is not found is silently skipped. "b" and "d" exist up to the last step, since
      // this runs before each change; renaming or removing them earlier would weaken the later
      // steps.
      if (eTreeViewItem* row = Row(*editor, "items/b/")) row->SetOpen(false);
      if (eTreeViewItem* row = Row(*editor, "items/d/")) row->SetOn(false);
      Select(*editor, "a/b");
      tree->topRow = 2;
      // Rows are renumbered for the new top row before painting, which then attaches the rows in
      // view.
      tree->Renumber();
      Paint(*editor);
    };
    // The changes add up, so the order matters: the list starts as a, b, c, d, then becomes b, c,
    // d, e, and "c" at index 1 is the one renamed.
    const struct {
      const char* what;
      std::function<void()> change;
      bool rebuild;
    } cases[] = {
        {"nothing changed, refreshed", [] {}, false},
        {"nothing changed, rebuilt", [] {}, true},
        {"values changed",
         [&] {
           mixed.count = 9;
           mixed.loud = true;
           mixed.holder.items.Item(2)->delay = 5;
         },
         true},
        {"an item added and one removed",
         [&] {
           DdaTestSupport::AddItems(mixed.holder.items, {"e"});
           // EraseItem takes the item out of the vector but does not free it, so the pointer is
           // fetched first and deleted by hand.
           DdaTestSupport::eItem* first = mixed.holder.items.Item(0);
           mixed.holder.items.EraseItem(0);
           delete first;
         },
         true},
        {"items renamed", [&] { mixed.holder.items.Item(1)->name = "renamed"; }, true},
        // What a kept value part was made from changes.
        {"objects disagree",
         [&] {
           mixed.twice = true;
           // An earlier step made `loud` true, the same as the initial otherLoud. Without this
           // line the check boxes would agree and their disagreement would go untested.
           mixed.otherLoud = !mixed.loud;
         },
         true},
        {"objects agree again", [&] { mixed.twice = false; }, true},
        {"read-only",
         [&] { mixed.ForAllHints([](auto& hints) { hints.SetFlag(DDA::eParamHints::FlagGroupItem, true); }); }, true},
        {"applied at once",
         [&] { mixed.ForAllHints([](auto& hints) { hints.SetFlag(DDA::eParamHints::FlagApplyAtOnce, true); }); }, true},
        {"editor kinds swapped",
         [&] {
           // Each property gets an editor of another kind, so value parts made for the old kind
           // cannot be reused. The kinds stay swapped for the remaining steps.
           mixed.countHints.SetEditor(DDA::eParamHints::EditorCheck);
           mixed.loudHints.SetEditor(DDA::eParamHints::EditorInput);
           mixed.volumeHints.SetEditor(DDA::eParamHints::EditorCombo);
         },
         true},
        {"writable again, values changed",
         [&] {
           // Clears the flag of the "read-only" step; apply-at-once and the swapped editor kinds
           // remain in force.
           mixed.ForAllHints([](auto& hints) { hints.SetFlag(DDA::eParamHints::FlagGroupItem, false); });
           mixed.count = 1;
           mixed.volume = 0.75f;
         },
         true},
        // The same skin's data read again, with another check picture.
        {"skin data read again",
         [&] {
           GuiTests::PutStrip("/interface/test/", "check2", 10, 14, 14, [](int, int, int) { return 0xFF00FF00u; });
           std::string skin = GuiTests::WidgetSkinText();
           // The closing quote belongs to the search text, so longer names that begin with "check"
           // are not hit. If the text were absent, replace would throw std::out_of_range.
           const std::string check = "/interface/test/check\"";
           skin.replace(skin.find(check), check.size(), "/interface/test/check2\"");
           GuiTests::LoadKeyTree(skin);
         },
         false},
        {"all items removed", [&] { mixed.holder.items.Clear(); }, true},
    };
    for (const auto& step : cases) {
      SCOPED_TRACE(step.what);
      disturb();
      step.change();
      if (step.rebuild) {
        // State is not kept, so the closed folder, the selection and the scroll position left by
        // disturb must all be gone, as in a new editor.
        editor->Rebuild(false);
      } else {
        editor->Refresh(nullptr);
      }
      // Whole lists of lines are compared, so an extra, absent or reordered row fails as surely as
      // a wrong value.
      EXPECT_EQ(Shown(*editor), fresh());
      // A second refresh changes nothing.
      editor->Refresh(nullptr);
      EXPECT_EQ(Shown(*editor), fresh());
    }
    editor->Destroy();
  }
}

}  // namespace DdaEditorTests
