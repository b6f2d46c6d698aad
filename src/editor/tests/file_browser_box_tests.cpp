// The file and folder pickers: typed names taking an extension and staying
// under the root, the "$/" prefix, one rebuild for several writes, folders
// that exist only on disk, the folder picker's one item per folder, the
// picker protocol through the property editor's browse button, and a
// document editor saving under a name typed into the real picker.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/browser/file_browser_box.h"
#include "gui/dda/server_editor.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/event_queue.h"
#include "gui/input_root.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/tree_view.h"
#include "io/repository.h"
#include "platform/posix_files.h"
#include "startup/mod.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/temp_folder.h"

namespace FileBrowserBoxTests {

using SceneEditor::eFileBrowserBox;

// A picker that counts its rebuilds.
class eCountingBox : public eFileBrowserBox {
 public:
  void OnTimer(int key) override {
    if (key == kRebuildTimer) ++rebuilds;
    eFileBrowserBox::OnTimer(key);
  }
  void Populate(const std::string& ext) override {
    populated.push_back(ext);
    eFileBrowserBox::Populate(ext);
  }
  int rebuilds = 0;
  std::vector<std::string> populated;
};

// An opener that reads "value" while the picker's code 3 is dispatched.
class eOpener : public eDialog {
 public:
  void OnNotify(eNotifyInfo& info) override {
    DDA::eValue value;
    if (info.source && DDA::Get(*info.source, DDA::ePath("value"), value, &typeid(eResourceName))) {
      taken.push_back(value.UnpackStr(&typeid(eResourceName)));
    }
  }
  std::vector<std::string> taken;
};

// An object with one file property that a browse button edits.
class eSoundHolder : public DDA::eServer {
 public:
  void DDA_Handle() override { DDA::Parameter<eResourceName>("file", &file, &hints); }
  eResourceName file = "/pics/a/one.a";
  DDA::eParamHints hints;
};

class FileBrowser : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    for (const char* name : {"pics/a/one.a", "pics/a/two.b", "pics/b.a", "pics/c.txt", "pics/d/e.c"}) {
      IoTests::PutMemoryFile(std::string("resource/") + name, "x");
    }
  }
  static void Write(eDialog& box, const char* property, const std::string& text, const std::type_info* type) {
    DDA::eValue value;
    value.PackStr(text.c_str(), type);
    EXPECT_TRUE(DDA::Set(box, DDA::ePath(property), value, nullptr)) << property;
  }
  static void WriteBool(eDialog& box, const char* property, bool flag) {
    DDA::eValue value;
    value.Set(flag);
    EXPECT_TRUE(DDA::Set(box, DDA::ePath(property), value, nullptr)) << property;
  }
  static std::string Read(eDialog& box, const char* property) {
    DDA::eValue value;
    EXPECT_TRUE(DDA::Get(box, DDA::ePath(property), value, &typeid(eResourceName))) << property;
    return value.UnpackStr(&typeid(eResourceName));
  }
  // The picker by name, its properties written as an opener writes them,
  // filled on its timer.
  eFileBrowserBox* Open(const char* name, const std::string& root, const std::string& exts, bool mustExist,
                        const std::string& value = "") {
    auto* box = dynamic_cast<eFileBrowserBox*>(GUI::CreateDialogOnDesktop(name));
    EXPECT_NE(box, nullptr);
    if (!box) return nullptr;
    Write(*box, "root_folder", root, &typeid(eResourceName));
    Write(*box, "value", value, &typeid(eResourceName));
    Write(*box, "exts", exts, &typeid(std::string));
    WriteBool(*box, "file_must_exists", mustExist);
    RunMs(10);
    return box;
  }
  static void Type(eFileBrowserBox& box, const std::string& text) {
    GUI::SetKeyboardFocus(box.nameLine);
    box.nameLine->SetText(text);
    box.nameLine->RaiseNotify(3);
  }
  static bool OkEnabled(eDialog& box) {
    eDialog* ok = box.FindByPath("ok");
    return ok && (ok->flags & eDialog::kEnabled) != 0;
  }
  // The tree's rows as names relative to the root (folders with '/').
  static std::vector<std::string> Rows(const eFileBrowserBox& box) {
    std::vector<std::string> rows;
    for (eListboxItem* item : box.tree->GetItems()) {
      rows.push_back(eFileBrowserBox::NameOf(static_cast<eTreeViewItem*>(item)->path));
    }
    return rows;
  }
};

TEST_F(FileBrowser, ATypedNameTakesTheFirstExtensionUnlessItHasOneAndMustStayUnderTheRoot) {
  struct eCase {
    const char* typed;
    const char* value;  // null: "ok" stays disabled
  };
  const eCase cases[] = {
      {"x", "/pics/x.a"},         {"x.b", "/pics/x.b"},        {"x.c", "/pics/x.c.a"}, {"Sub/X", "/pics/sub/x.a"},
      {"a", "/pics/a.a"},  // begins like the folder "a", which the tree's type-ahead finds
      {"../x", nullptr},          {"/x", nullptr},             {"\\x", nullptr},       {"c:x", nullptr},
      {"a/../../x", nullptr},     {"a\\..\\..\\x", nullptr},   {"", nullptr},
  };
  eFileBrowserBox* box = Open("file_browser", "/pics/", ".a .b", false);
  ASSERT_NE(box, nullptr);
  for (const eCase& c : cases) {
    Type(*box, c.typed);
    EXPECT_EQ(OkEnabled(*box), c.value != nullptr) << c.typed;
    if (c.value) {
      EXPECT_EQ(Read(*box, "value"), c.value) << c.typed;
    }
  }
  // OK while disabled does nothing; the box stays.
  Type(*box, "../x");
  box->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_EQ(desktop_->FindByPath("file_browser"), box);
}

TEST_F(FileBrowser, TheSubstitutionPrefixStandsForTheRootAndComesBackOnRead) {
  eFileBrowserBox* box = Open("file_browser", "/pics/", ".a .b", true, "$/a/one.a");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->useSubst);
  EXPECT_EQ(box->value.str(), "/pics/a/one.a");
  EXPECT_EQ(Read(*box, "value"), "$/a/one.a");
  EXPECT_EQ(Rows(*box), (std::vector<std::string>{"a/", "a/one.a", "a/two.b"})) << "the value's folder is shown";
  EXPECT_TRUE(OkEnabled(*box)) << "and its file selected";
  Write(*box, "value", "/pics/b.a", &typeid(eResourceName));
  EXPECT_FALSE(box->useSubst);
  EXPECT_EQ(Read(*box, "value"), "/pics/b.a");
  EXPECT_EQ(Rows(*box), (std::vector<std::string>{"a/", "b.a"}));

  // Enter on the selected file accepts it: the opener reads the value while
  // the box raises 3, and the box goes afterwards.
  auto* opener = new eOpener();
  opener->Create();
  opener->SetParent(desktop_);
  box->MapNotify(opener, 3, 3);
  box->tree->SendNotify(eTreeView::kCommandAccept, nullptr);
  EXPECT_EQ(opener->taken, (std::vector<std::string>{"/pics/b.a"}));
  GUI::DestroyDeferredDialogs();
  EXPECT_EQ(desktop_->FindByPath("file_browser"), nullptr);
}

TEST_F(FileBrowser, FilesAModBringsShowInTheModsColour) {
  IO::Repository::RegisterFile("mods/x/resource/pics/m.a", "resource/pics/m.a", 1);
  eFileBrowserBox* box = Open("file_browser", "/pics/", ".a .b", true);
  ASSERT_NE(box, nullptr);
  std::vector<std::string> captions;
  for (eListboxItem* item : box->tree->GetItems()) captions.push_back(item->GetCaption());
  EXPECT_EQ(captions, (std::vector<std::string>{"a", "b.a", std::string("<c(") + Mod::GetClassColour(1).ToString() +
                                                                 ")>m.a"}));
  box->tree->SelectPath(eFileBrowserBox::TreePath("m.a"), false);
  EXPECT_EQ(box->nameLine->GetCaption(), "m.a") << "the name without the mark";
  EXPECT_EQ(Read(*box, "value"), "/pics/m.a");
}

// The rows (names with their labels) of the folder shown.
std::vector<std::string> Labelled(const eFileBrowserBox& box) {
  std::vector<std::string> rows;
  for (eListboxItem* item : box.tree->GetItems()) {
    rows.push_back(eFileBrowserBox::NameOf(static_cast<eTreeViewItem*>(item)->path) + " " + item->GetCaption());
  }
  return rows;
}

TEST_F(FileBrowser, ARebuildListsAsOneWalkPerExtensionWould) {
  // Extensions in other cases, repeated, one the end of another, one
  // without a dot; files with several dots, in sub-folders, from mods.
  const char* const stems[] = {"a", "b", "B", "c.d", "s/e", "s/t/f", "g.a"};
  const char* const endings[] = {".a", ".b", "b.a", ".A", ".tga", "", ".a.b", ".ba"};
  const char* const lists[] = {".a .b", ".b .a .a", ".tga .a b.a", ".A .B", "a .a", ".a.b .b .ba"};
  const char* const origins[] = {"", "mods/new/", "mods/old_one/"};
  std::mt19937 random(93);
  for (int round = 0; round < 25; ++round) {
    IO::Repository::Remove(eResourceName("/walk/"));
    for (int i = static_cast<int>(random() % 40); i >= 0; --i) {
      const std::string name = std::string("walk/") + stems[random() % std::size(stems)] +
                               (random() % 2 == 0 ? std::to_string(i) : "") + endings[random() % std::size(endings)];
      const std::string origin = origins[random() % std::size(origins)];
      if (origin.empty()) {
        IoTests::PutMemoryFile("resource/" + name, "x");
      } else {
        IO::Repository::RegisterFile(origin + "resource/" + name, "resource/" + name, 1);
      }
    }
    for (const char* picker : {"file_browser", "map_browser"}) {
      for (const char* exts : lists) {
        eFileBrowserBox* box = Open(picker, "/walk/", exts, true);
        ASSERT_NE(box, nullptr);
        const std::vector<std::string> listed = Labelled(*box);
        // The same fill with a walk per extension: Populate outside a
        // rebuild walks for itself.
        box->tree->Clear();
        box->tree->options |= eListbox::kKeepValues;
        std::istringstream words(exts);
        for (std::string ext; words >> ext;) box->Populate(ext);
        box->tree->options &= static_cast<uint16_t>(~eListbox::kKeepValues);
        box->tree->UpdateLayout();
        EXPECT_EQ(listed, Labelled(*box)) << picker << " " << exts << " round " << round;
        box->EndDialog(eDialogBox::kCancel);
      }
    }
  }
}

TEST_F(FileBrowser, AFillCutsItsNamesAsANameCutOutsideAFillIsNormalised) {
  // Names in other cases, with accented letters of both cases, several
  // dots or none; a root written in another case. The fill takes
  // its names from the repository, normal already: they must come out as a
  // name handed over outside a fill (normalised on its way) does.
  const char* const pieces[] = {"a", "B", "\xC0", "\xE0", "\xDE", "c.D", ".A", "x", "\xD7", "Z.b"};
  const char* const lists[] = {"", ".a .b", ".A"};
  std::mt19937 random(94);
  for (int round = 0; round < 12; ++round) {
    IO::Repository::Remove(eResourceName("/cut/"));
    std::vector<std::string> raw;
    for (int i = static_cast<int>(random() % 30); i >= 0; --i) {
      std::string name;
      for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) name += pieces[random() % std::size(pieces)];
      raw.push_back(name);
      // Filed under its key, as a mounted file is.
      IoTests::PutMemoryFile(eResourceName("/cut/" + name).GetRepositoryKey(), "x");
    }
    for (const char* exts : lists) {
      eFileBrowserBox* box = Open("file_browser", "/Cut/", exts, true);
      ASSERT_NE(box, nullptr);
      std::vector<std::string> listed = Rows(*box);
      std::vector<std::string> expected;
      std::istringstream words(exts);
      std::vector<std::string> suffixes;
      for (std::string ext; words >> ext;) suffixes.push_back(eResourceName(ext).str());
      for (const std::string& name : raw) {
        const std::string relative = box->MakeRelative("/CUT/" + name, "");
        bool wanted = suffixes.empty();
        for (const std::string& suffix : suffixes) wanted = wanted || relative.ends_with(suffix);
        if (wanted) expected.push_back(relative);
      }
      std::sort(listed.begin(), listed.end());
      std::sort(expected.begin(), expected.end());
      expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
      EXPECT_EQ(listed, expected) << exts << " round " << round;
      box->EndDialog(eDialogBox::kCancel);
    }
  }
}

TEST_F(FileBrowser, SeveralWritesRebuildOnceAndUseSubstAloneNever) {
  auto* box = new eCountingBox();
  box->Create();
  for (int round = 0; round < 2; ++round) {
    Write(*box, "root_folder", "/pics/", &typeid(eResourceName));
    Write(*box, "exts", ".a .b", &typeid(std::string));
    Write(*box, "value", "/pics/b.a", &typeid(eResourceName));
    WriteBool(*box, "file_must_exists", true);
  }
  EXPECT_EQ(box->rebuilds, 0) << "nothing before the timer";
  RunMs(30);
  EXPECT_EQ(box->rebuilds, 1);
  EXPECT_EQ(box->populated, (std::vector<std::string>{".a", ".b"})) << "once per extension";
  WriteBool(*box, "use_subst", true);
  RunMs(30);
  EXPECT_EQ(box->rebuilds, 1);
  EXPECT_EQ(Read(*box, "value"), "$/b.a");
}

TEST_F(FileBrowser, FoldersOnDiskAreListedOnlyWhenTheFileNeedNotExist) {
  ASSERT_TRUE(Platform::MakeDirectory(folder_ / "resource"));
  ASSERT_TRUE(Platform::MakeDirectory(folder_ / "resource/pics"));
  ASSERT_TRUE(Platform::MakeDirectory(folder_ / "resource/pics/fresh"));
  for (bool mustExist : {false, true}) {
    eFileBrowserBox* box = Open("file_browser", "/pics/", ".a .b", mustExist);
    ASSERT_NE(box, nullptr);
    const std::vector<std::string> rows = Rows(*box);
    const bool listed = std::find(rows.begin(), rows.end(), "fresh/") != rows.end();
    EXPECT_EQ(listed, !mustExist);
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "d/"), rows.end()) << "no matching file in d";
    if (!mustExist) {
      box->tree->SelectPath(eFileBrowserBox::TreePath("fresh/"), true);
      EXPECT_EQ(box->ShownFolder(), "fresh/");
      EXPECT_EQ(box->folderLine->GetCaption(), "/pics/fresh/");
      Type(*box, "new");
      EXPECT_TRUE(OkEnabled(*box));
      EXPECT_EQ(Read(*box, "value"), "/pics/fresh/new.a");
    } else {
      Type(*box, "new");
      EXPECT_FALSE(OkEnabled(*box)) << "an unlisted name needs an existing file";
      Type(*box, "b");
      EXPECT_TRUE(OkEnabled(*box));
      EXPECT_EQ(Read(*box, "value"), "/pics/b.a");
      // A folder's name is no file, even where no extension is asked for.
      Write(*box, "exts", "", &typeid(std::string));
      RunMs(10);
      Type(*box, "a");
      EXPECT_FALSE(OkEnabled(*box));
    }
    box->EndDialog(eDialogBox::kCancel);
  }
}

TEST_F(FileBrowser, TheFolderPickerListsAFolderOfMatchingFilesAsOneItem) {
  for (const char* name : {"one/map.ply", "one/map.net", "one/map.grs", "two/map.ply", "top.ply", "one/deep/x.txt"}) {
    IoTests::PutMemoryFile(std::string("resource/maps/") + name, "x");
  }
  eFileBrowserBox* box = Open("map_browser", "/maps/", ".ply .net .grs", true);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Rows(*box), (std::vector<std::string>{"one", "two"}));
  box->tree->SelectPath(eFileBrowserBox::TreePath("one"), false);
  EXPECT_TRUE(OkEnabled(*box));
  EXPECT_EQ(Read(*box, "value"), "/maps/one");
  Type(*box, "two");
  EXPECT_TRUE(OkEnabled(*box)) << "a typed folder takes no extension";
  EXPECT_EQ(Read(*box, "value"), "/maps/two");
}

// The protocol as the property editor's browse button runs it: the value
// goes in, OK brings the chosen one back, Cancel and a disabled OK keep it,
// an unknown picker and a kept value change nothing.
TEST_F(FileBrowser, TheBrowseButtonHandsTheValueToThePickerAndTakesItBackOnOk) {
  struct eCase {
    const char* what;
    const char* picker;
    bool keepsValue;
    const char* typed;  // then OK; null: Cancel
    const char* after;
  };
  const eCase cases[] = {
      {"OK takes the typed file, in the value's folder", "file_browser", false, "two.b", "/pics/a/two.b"},
      {"Cancel keeps the value", "file_browser", false, nullptr, "/pics/a/one.a"},
      {"a disabled OK does nothing", "file_browser", false, "missing", "/pics/a/one.a"},
      {"an unknown picker does nothing", "no_such_browser", false, nullptr, "/pics/a/one.a"},
      {"a kept value is neither given nor taken", "file_browser", true, "b.a", "/pics/a/one.a"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    eSoundHolder holder;
    DDA::MakeBrowserHints(holder.hints, c.picker);
    // The browse button hands the allowed extensions over with the value.
    static const char kExtensions[] = ".a .b";
    holder.hints.sourceArgument = reinterpret_cast<intptr_t>(kExtensions);
    holder.hints.SetFlag(DDA::eParamHints::FlagBrowserKeepsValue, c.keepsValue);
    // Straight to the object, without the editor's Apply.
    holder.hints.SetFlag(DDA::eParamHints::FlagApplyAtOnce, true);
    GUI::eDDAEditor* editor = MakeEditor();
    editor->SetServer(&holder);
    Select(*editor, "file");
    editor->SendNotify(GUI::eDDAEditor::kCommandActivate, nullptr);
    auto* box = dynamic_cast<eFileBrowserBox*>(desktop_->FindByPath("file_browser"));
    if (std::string(c.picker) != "file_browser") {
      EXPECT_EQ(box, nullptr);
      EXPECT_EQ(holder.file.str(), c.after);
      editor->Destroy();
      continue;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->value.str(), c.keepsValue ? "" : "/pics/a/one.a");
    EXPECT_EQ(box->exts, c.keepsValue ? "" : ".a .b");
    Write(*box, "root_folder", "/pics/", &typeid(eResourceName));
    if (c.keepsValue) Write(*box, "exts", ".a .b", &typeid(std::string));
    RunMs(10);
    if (c.typed) {
      Type(*box, c.typed);
      box->SendNotify(eDialogBox::kOk, nullptr);
    } else {
      box->SendNotify(eDialogBox::kCancel, nullptr);
    }
    Settle();
    EXPECT_EQ(holder.file.str(), c.after);
    // Only a refused OK leaves the picker open.
    const bool disabled = std::string(c.typed ? c.typed : "") == "missing";
    GUI::DestroyDeferredDialogs();
    auto* left = dynamic_cast<eFileBrowserBox*>(desktop_->FindByPath("file_browser"));
    EXPECT_EQ(left != nullptr, disabled);
    if (left) left->EndDialog(eDialogBox::kCancel);
    GUI::DestroyDeferredDialogs();
    editor->Destroy();
  }
}

// The document editor's own save flow, with the real picker in place of a
// stand-in: Save As opens it, a typed name is taken, the document written
// there and read back.
class eCountDocument : public DDA::eServer {
 public:
  void DDA_Handle() override { DDA::Parameter<int>("count", &count); }
  int count = 1;
};

class eCountEditor : public GUI::eDDAServerEditor {
 public:
  eCountEditor() {
    documentName = "Count";
    fileExtension = ".def";
    fileDialogName = "file_browser";
    fileSignature = "fx";
  }
  void NewDocument() override { SetDocument(new eCountDocument()); }
  eCountDocument* Document() const { return static_cast<eCountDocument*>(GetDocument()); }
};

TEST_F(FileBrowser, ADocumentIsSavedUnderANameTypedIntoThePicker) {
  ASSERT_TRUE(Platform::MakeDirectory(folder_ / "resource"));
  auto* editor = new eCountEditor();
  editor->Create();
  editor->Document()->count = 9;
  editor->SendNotify(GUI::eDDAServerEditor::kCommandSaveAs, nullptr);
  auto* box = dynamic_cast<eFileBrowserBox*>(desktop_->FindByPath("file_browser"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->exts, ".def");
  EXPECT_FALSE(box->fileMustExist);
  RunMs(10);
  Type(*box, "saved");
  ASSERT_TRUE(OkEnabled(*box));
  box->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_EQ(editor->filePath, "/saved.def");
  eCountDocument back;
  back.count = 0;
  GUI::ReadDocument(back, eResourceName("/saved.def"), "fx");
  EXPECT_EQ(back.count, 9);
  EXPECT_FALSE(TestSupport::ReadFile(folder_ / "resource/saved.def").empty());
}

}  // namespace FileBrowserBoxTests
