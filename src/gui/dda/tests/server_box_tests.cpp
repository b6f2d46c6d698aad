// Server boxes and the document editor: the box's title, OK writing every
// entry and Cancel none, the shared place of "server_box" windows, and the
// document editor's title, its save, overwrite and change questions, its
// keys and a document written and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dda/handlers.h"
#include "dda/request.h"
#include "device/key_code.h"
#include "gui/coordinates.h"
#include "gui/dda/server_box.h"
#include "gui/dda/server_editor.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/standard_boxes.h"
#include "io/resource_name.h"
#include "platform/posix_files.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"
#include "testsupport/temp_folder.h"

namespace ServerBoxTests {

using DdaTestSupport::eDdaTest;
using DdaTestSupport::eSample;
using GUI::eDDAEditor;
using GUI::eDDAServerBox;
using GUI::eDDAServerEditor;

// The file dialog the document editor opens: its properties, and OK with
// the name a test chose.
class eFakeFileBrowser : public eDialogBox {
 public:
  // The properties below are what the document editor fills in when it opens the dialog, and the
  // tests read them back from the fields.
  eFakeFileBrowser() : eDialogBox(true) {}
  // The opener reaches these fields by name. A name missing here would leave its field at the
  // initial value, and a test would see that instead of what the editor sent.
  void DDA_Handle() override {
    DDA::Parameter<eResourceName>("root_folder", &root);
    DDA::Parameter<eResourceName>("value", &value);
    DDA::Parameter<std::string>("exts", &exts);
    DDA::Parameter<bool>("file_must_exists", &mustExist);
    DDA::Parameter<std::string>("title", &title);
  }
  // The name is stored before the dialog ends, because the editor reacts to the result inside
  // EndDialog: the tests look for the next box, or the written file, right after this call.
  void Choose(const std::string& name) {
    value = name.c_str();
    EndDialog(kOk);
  }
  eResourceName root;
  eResourceName value;
  std::string exts;
  bool mustExist = false;
  std::string title;
};

const GUI::eDialogRegistrar g_fakeFileBrowser("file_browser", []() -> eDialog* {
  auto* browser = new eFakeFileBrowser();
  browser->SetName("file_browser");
  return browser;
});

// A document that tracks its own changes.
class eDocument : public DDA::eServer {
 public:
  // One method answers three kinds of request. The two about changes return before the parameters,
  // so asking whether the document was changed, or clearing its mark, does not read or write a
  // property.
  void DDA_Handle() override {
    DDA::eRequest* request = DDA::CurrentRequest();
    if (request && request->Mode() == DDA::eRequest::IsModified) {
      // An unchanged document leaves the request unhandled instead of answering 0. The sample used
      // by eSampleEditor behaves the same way at all times, which is why the editor has to track
      // its edits itself.
      if (modified) {
        request->result = 1;
        request->MarkHandled();
      }
      return;
    }
    if (request && request->Mode() == DDA::eRequest::ClearModified) {
      modified = false;
      return;
    }
    // A true result from Parameter is taken as a write of that property, and this is how an edit
    // made through the property editor sets the mark. Tests that assign the fields directly have
    // to set it by hand.
    if (DDA::Parameter<int>("count", &count)) modified = true;
    if (DDA::Parameter<std::string>("name", &name)) modified = true;
  }
  // The defaults serve as the sign of a fresh document: Ctrl+N is expected to bring count back to
  // 1, and opening a file that names only count is expected to give the name "first".
  int count = 1;
  std::string name = "first";
  bool modified = false;
};

// The four strings are the whole setup of a document type. The signature is the outer name in a
// file, as in "{fx {count 7}}", and the extension is added to the proposed name and cut from the
// one in the title.
class eFxEditor : public eDDAServerEditor {
 public:
  eFxEditor() {
    documentName = "FX";
    fileExtension = ".def";
    fileDialogName = "file_browser";
    fileSignature = "fx";
  }
  void NewDocument() override { SetDocument(new eDocument()); }
  // The cast is unchecked, so it holds only while the editor's documents are the eDocument objects
  // that NewDocument makes.
  eDocument* Document() const { return static_cast<eDocument*>(GetDocument()); }
};

// A document editor over the plain sample, which keeps no marks of its own.
class eSampleEditor : public eDDAServerEditor {
 public:
  eSampleEditor() {
    documentName = "Sample";
    fileExtension = ".smp";
    fileDialogName = "file_browser";
    fileSignature = "sample";
  }
  void NewDocument() override { SetDocument(new eSample()); }
  eSample* Document() const { return static_cast<eSample*>(GetDocument()); }
};

// The boxes an editor opens are looked up among the desktop's children, so a test needs no pointer
// from the editor to answer them.
class ServerBoxes : public eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    GuiTests::LoadButtonCaptions();
  }
  // Gives the first direct child of the desktop that has the type, or null. Destruction is
  // deferred, so a closed dialog stays among the children for a while; without the check of
  // kDestroyPending a question already answered would be found again.
  template <class T>
  T* Find() const {
    for (eDialog* child : desktop_->GetChildren()) {
      auto* found = dynamic_cast<T*>(child);
      if (found && (found->flags & eDialog::kDestroyPending) == 0) return found;
    }
    return nullptr;
  }
  // Every caption in the dialog's subtree, joined.
  static std::string Texts(eDialog* dialog) {
    // The parent's caption comes first and then each child's subtree, as in "title|Yes|No". A
    // searched text has to lie within one caption, since the bar separates neighbours.
    std::string text = dialog->GetCaption();
    for (eDialog* child : dialog->GetChildren()) text += "|" + Texts(child);
    return text;
  }
  // The document written under the name, read back into a fresh one.
  static eDocument ReadBack(const std::string& name) {
    // Reads the file with the signature of eFxEditor and without going through an editor, so the
    // tests see what was really stored and not what a window still holds.
    eDocument document;
    GUI::ReadDocument(document, eResourceName(name), "fx");
    return document;
  }
  // Create also gives the editor its first, untitled document: the tests use Document() straight
  // after this call.
  eFxEditor* MakeFxEditor() {
    auto* editor = new eFxEditor();
    editor->Create();
    return editor;
  }
};

// An empty title in the description makes the box build its own from the text of the object, which
// for a plain eServer is "DDA server". A title in the description wins over that.
TEST_F(ServerBoxes, ABoxIsTitledAfterItsObjectUnlessItsDescriptionNamesOne) {
  DDA::eServer plain;
  for (const char* title : {"", "Mine"}) {
    auto* box = new eDDAServerBox();
    box->desc.title = title;
    box->Create();
    box->SetServer(&plain);
    EXPECT_EQ(box->GetTitle(), *title ? std::string(title) : std::string("Properties for \"DDA server\""));
    box->Destroy();
  }
}

// The sample starts with count 3 and the entry is set to 11 without its modified mark. A box that
// wrote back only marked entries would leave 3 on OK, so the test tells "every entry" from "the
// changed ones".
TEST_F(ServerBoxes, OkWritesEveryEntryBackAndCancelNone) {
  for (int32_t result : {eDialogBox::kOk, eDialogBox::kCancel}) {
    eSample sample;
    auto* box = new eDDAServerBox();
    box->Create();
    box->SetServer(&sample);
    for (GUI::eDDAProperties::eEntry& entry : box->editor->GetProperties()->entries) {
      if (entry.entry.path.ToString() == "count") entry.entry.value.Set(11);  // not marked modified
    }
    box->SendNotify(result, nullptr);
    EXPECT_EQ(sample.count, result == eDialogBox::kOk ? 11 : 3) << result;
    // The box still refers to the sample, which dies at the end of this pass, so the closed box
    // has to be gone before that.
    GUI::DestroyDeferredDialogs();
  }
}

// The second window is a new dialog, so the place and size it shows can have come only through the
// state that outlives the first.
TEST_F(ServerBoxes, ServerBoxWindowsShareOnePlaceAndSize) {
  eSample sample;
  eDialog* first = GUI::CreateDialogOnDesktop("server_box");
  ASSERT_NE(first, nullptr);
  first->SetLocation({40, 30});
  first->Resize(420, 330);
  first->Destroy();
  GUI::DestroyDeferredDialogs();
  auto* second = dynamic_cast<GUI::eServerWindow*>(GUI::CreateDialogOnDesktop("server_box"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetLocation(), tPoint2<int>(40, 30));
  EXPECT_EQ(second->GetSize(), tPoint2<int>(420, 330));
  EXPECT_EQ(second->editor->GetName(), "editor");
  // The shared state carries place and size between windows, but a server box on the desktop does
  // not count as opened there.
  EXPECT_FALSE(GUI::ServerWindowState().opened);
  second->Destroy();
}

TEST_F(ServerBoxes, APlaceAndSizeAtTheIntLimitsAreReadIntoTheCoordinatesRange) {
  GUI::eWindowState& state = GUI::ServerWindowState();
  // The state is shared by the whole program, so its values are kept here and put back at the end;
  // otherwise server boxes made by later tests would appear at the limits.
  const tPoint2<int> location = state.location;
  const tPoint2<int> size = state.size;
  // The two ends of the int range are used in both orders, so that each coordinate meets a limit:
  // -2147483648 has to become -kCoordinateLimit and 2147483647 has to become kCoordinateLimit.
  IoTests::eTextReader reader("{location -2147483648 2147483647} {size 2147483647 -2147483648}");
  DDA::Unpack(state, *reader);
  constexpr int32_t kLimit = GUI::kCoordinateLimit;
  EXPECT_EQ(state.location, tPoint2<int>(-kLimit, kLimit));
  EXPECT_EQ(state.size, tPoint2<int>(kLimit, -kLimit));
  state.location = location;
  state.size = size;
}

// The test sets the mark and the path directly, without telling the editor. The title therefore
// has to be worked out again by the editor itself as time passes, and RunMs gives it 200 ms to do
// so.
TEST_F(ServerBoxes, TheTitleShowsTheDocumentAndItsChangesWithin200Ms) {
  eFxEditor* editor = MakeFxEditor();
  EXPECT_EQ(editor->GetTitle(), "Editor - [FX Untitled]");
  editor->Document()->count = 5;
  editor->Document()->modified = true;
  RunMs(200);
  EXPECT_EQ(editor->GetTitle(), "Editor - [FX Untitled] *");
  editor->filePath = "fx/smoke.def";
  editor->Document()->modified = false;
  RunMs(200);
  EXPECT_EQ(editor->GetTitle(), "Editor - [FX fx/smoke]");
}

TEST_F(ServerBoxes, SaveOnAnUntitledDocumentProposesUntitledAndOverwritingAsksFirst) {
  // The name "/taken.def" used below leads to this memory file. Its count of 7 differs from the
  // editor's 9, so each read tells which of the two documents is stored.
  IoTests::PutMemoryFile("resource/taken.def", "{fx {count 7}}");
  eFxEditor* editor = MakeFxEditor();
  editor->Document()->count = 9;
  Press(31, Device::Input::kCtrl);  // Ctrl+S
  auto* browser = Find<eFakeFileBrowser>();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(std::string(browser->value), "untitled.def");
  EXPECT_EQ(browser->exts, ".def");
  EXPECT_FALSE(browser->mustExist);
  EXPECT_EQ(browser->title, "Save as..");
  // The file exists, so the choice leads to a question and not to a write. The path is taken and
  // the 9 stored only after Yes.
  browser->Choose("/taken.def");
  auto* question = Find<eConfirmBox>();
  ASSERT_NE(question, nullptr);
  EXPECT_NE(Texts(question).find("File \"/taken.def\" is already exists. Overwrite?"), std::string::npos);
  EXPECT_EQ(ReadBack("/taken.def").count, 7) << "nothing is written before Yes";
  question->EndDialog(eDialogBox::kYes);
  EXPECT_EQ(ReadBack("/taken.def").count, 9);
  EXPECT_EQ(editor->filePath, "/taken.def");
}

TEST_F(ServerBoxes, ASaveAsOutsideTheGameFolderIsRefused) {
  eFxEditor* editor = MakeFxEditor();
  // Names starting with "//" lead into the test's folder. The first name climbs out of it with
  // "..", and the second has a third slash, which would turn the rest into an absolute path.
  for (const char* name : {"//../outside.def", "///etc/outside.def"}) {
    editor->SendNotify(eDDAServerEditor::kCommandSaveAs, nullptr);
    Find<eFakeFileBrowser>()->Choose(name);
    EXPECT_NE(Find<eMessageBox>(), nullptr) << name;
    // The message is closed in each pass, so the next pass finds its own message and not this one.
    Find<eMessageBox>()->EndDialog(eDialogBox::kOk);
    EXPECT_NE(editor->filePath, name);
  }
}

TEST_F(ServerBoxes, AFailingWriteKeepsTheModifiedMark) {
  // A folder stands where the file should go, so opening it for writing fails. The path is already
  // set below, which makes the save go straight to the write with no file dialog.
  ASSERT_TRUE(Platform::MakeDirectory(folder_ / "blocked.def"));
  eFxEditor* editor = MakeFxEditor();
  editor->Document()->modified = true;
  editor->filePath = "//blocked.def";
  editor->SendNotify(eDDAServerEditor::kCommandSave, nullptr);
  EXPECT_TRUE(editor->Document()->modified);
  auto* message = Find<eMessageBox>();
  ASSERT_NE(message, nullptr);
  EXPECT_NE(Texts(message).find("Can't save \"//blocked.def\""), std::string::npos);
}

// Yes on an untitled document starts a chain of three steps: the question, the file dialog, then
// the write. The window may close only at the end of it, so the test breaks the chain in the first
// pass and completes it in the second.
TEST_F(ServerBoxes, YesOnClosingAnUntitledDocumentClosesOnlyAfterSaveAs) {
  for (bool cancel : {true, false}) {
    eFxEditor* editor = MakeFxEditor();
    // The link turns null once the editor is destroyed, whereas the raw pointer would dangle; it
    // is how the test asks whether the window is still there.
    SoftLink<eDialog> alive(editor);
    editor->Document()->modified = true;
    editor->SendNotify(eDDAServerEditor::kCommandClose, nullptr);
    auto* question = Find<eConfirmBox>();
    ASSERT_NE(question, nullptr);
    EXPECT_NE(Texts(question).find("FX was changed. Save changes?"), std::string::npos);
    question->EndDialog(eDialogBox::kYes);
    // Carries out pending destruction now, so an editor that had already asked to close would be
    // caught by the next check.
    GUI::DestroyDeferredDialogs();
    ASSERT_TRUE(alive.Get()) << "still open while the save dialog is";
    auto* browser = Find<eFakeFileBrowser>();
    ASSERT_NE(browser, nullptr);
    if (cancel) {
      browser->EndDialog(eDialogBox::kCancel);
      GUI::DestroyDeferredDialogs();
      ASSERT_TRUE(alive.Get()) << "a cancelled save keeps the window";
      EXPECT_TRUE(editor->Document()->modified);
      EXPECT_TRUE(editor->filePath.empty()) << "the proposed name was not taken";
      // The cancelled save also ended the closing, so the test has to remove the window itself
      // before the second pass.
      editor->Destroy();
    } else {
      // Changed while the file dialog is open: finding 12 in the file shows that the document is
      // written when the name is chosen.
      editor->Document()->count = 12;
      browser->Choose("/closed.def");
      GUI::DestroyDeferredDialogs();
      EXPECT_FALSE(alive.Get()) << "closed once written";
      EXPECT_EQ(ReadBack("/closed.def").count, 12);
    }
    GUI::DestroyDeferredDialogs();
  }
}

// The sample does not answer questions about changes, so the mark in the title and the question on
// closing have to come from the editor noticing the edit. The first pass closes without saving and
// the second saves first.
TEST_F(ServerBoxes, AnEditedPlainValueMarksTheDocumentAndClosingAsksFirst) {
  constexpr int32_t kEnter = 28;
  constexpr int32_t kNine = 10;
  for (bool save : {false, true}) {
    auto* editor = new eSampleEditor();
    editor->Create();
    SoftLink<eDialog> alive(editor);
    Select(*editor->editor, "count");
    auto* line = dynamic_cast<eInputLine*>(Row(*editor->editor, "count")->FindByPath("background/browser"));
    ASSERT_NE(line, nullptr);
    Paint(*editor->editor);
    line->Activate();
    // The typed 9 replaces the 3, and Enter takes it through to the document with no separate
    // apply.
    Press(kNine);
    Press(kEnter);
    Settle();
    EXPECT_EQ(editor->Document()->count, 9) << "the edit reached the document";
    RunMs(200);
    EXPECT_EQ(editor->GetTitle(), "Editor - [Sample Untitled] *");
    if (save) {
      // With a path set, the save writes there directly and opens no file dialog.
      editor->filePath = "//edited.smp";
      editor->SendNotify(eDDAServerEditor::kCommandSave, nullptr);
      RunMs(200);
      EXPECT_EQ(editor->GetTitle(), "Editor - [Sample //edited]") << "saved: no longer modified";
    }

    editor->SendNotify(eDDAServerEditor::kCommandClose, nullptr);
    GUI::DestroyDeferredDialogs();
    auto* question = Find<eConfirmBox>();
    if (save) {
      EXPECT_EQ(question, nullptr);
      EXPECT_FALSE(alive.Get()) << "a saved document closes at once";
      // The editor is already gone in this pass, and there is no question to answer.
      continue;
    }
    ASSERT_NE(question, nullptr) << "closing would drop the edit";
    EXPECT_NE(Texts(question).find("Sample was changed. Save changes?"), std::string::npos);
    ASSERT_TRUE(alive.Get());
    // No drops the edit and lets the window close.
    question->EndDialog(eDialogBox::kNo);
    GUI::DestroyDeferredDialogs();
    EXPECT_FALSE(alive.Get());
  }
}

TEST_F(ServerBoxes, TheKeysStartOpenAndSaveAndADocumentReadsBackEqual) {
  eFxEditor* editor = MakeFxEditor();
  editor->Document()->count = 42;
  editor->Document()->name = "with \"quotes\" and spaces";
  editor->filePath = "//round.def";
  Press(31, Device::Input::kCtrl);  // Ctrl+S writes a titled document at once
  EXPECT_EQ(Find<eFakeFileBrowser>(), nullptr);
  // The raw text is kept, so the save at the end can be compared with it character by character:
  // writing, reading and writing again must change nothing, the quotes in the name included.
  const std::string written = TestSupport::ReadFile(folder_ / "round.def");
  ASSERT_FALSE(written.empty());

  // The document carries no modified mark at this point, so it is replaced with no question in
  // between.
  Press(49, Device::Input::kCtrl);  // Ctrl+N
  EXPECT_EQ(editor->Document()->count, 1);
  EXPECT_TRUE(editor->filePath.empty());

  Press(24, Device::Input::kCtrl);  // Ctrl+O
  auto* browser = Find<eFakeFileBrowser>();
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->mustExist);
  EXPECT_EQ(browser->title, "Open..");
  browser->Choose("//round.def");
  EXPECT_EQ(editor->Document()->count, 42);
  EXPECT_EQ(editor->Document()->name, "with \"quotes\" and spaces");
  // Opening the file also set the path, so this save goes back to the same file without a dialog.
  editor->SendNotify(eDDAServerEditor::kCommandSave, nullptr);
  EXPECT_EQ(TestSupport::ReadFile(folder_ / "round.def"), written) << "a second write is the same";
}

TEST_F(ServerBoxes, OpenReadsIntoANewDocumentKeptOnlyWhenTheWholeFileWasRead) {
  IoTests::PutMemoryFile("resource/count.def", "{fx {count 5}}");
  // The text breaks off inside the name, after a complete count of 5. Reading straight into the
  // shown document would have changed count before the damage was met.
  IoTests::PutMemoryFile("resource/damaged.def", "{fx {count 5} {name \"cut");
  const struct {
    const char* file;
    bool read;
  } cases[] = {{"/count.def", true}, {"/damaged.def", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    eFxEditor* editor = MakeFxEditor();
    editor->Document()->count = 7;
    editor->Document()->name = "mine";
    editor->filePath = "//mine.def";
    // Kept for its address alone. After a successful open the old document may be gone, so it must
    // not be looked into.
    const eDocument* shown = editor->Document();
    editor->SendNotify(eDDAServerEditor::kCommandOpen, nullptr);
    Find<eFakeFileBrowser>()->Choose(c.file);
    if (c.read) {
      EXPECT_NE(editor->Document(), shown);
      EXPECT_EQ(editor->Document()->count, 5);
      EXPECT_EQ(editor->Document()->name, "first") << "a property the file does not name keeps no old value";
      EXPECT_EQ(editor->filePath, c.file);
      EXPECT_EQ(Find<eMessageBox>(), nullptr);
    } else {
      EXPECT_EQ(editor->Document(), shown);
      EXPECT_EQ(editor->Document()->count, 7) << "no mixture of the two";
      EXPECT_EQ(editor->Document()->name, "mine");
      EXPECT_EQ(editor->filePath, "//mine.def") << "the shown document keeps its own file";
      auto* message = Find<eMessageBox>();
      ASSERT_NE(message, nullptr);
      EXPECT_NE(Texts(message).find("damaged.def"), std::string::npos) << Texts(message);
      message->Destroy();
    }
    // Both the document and the property editor's pointer have to move together on success and
    // stay together on failure; otherwise the rows would show, and write to, another object.
    EXPECT_EQ(editor->editor->GetServer(), editor->Document()) << "the editor shows the document kept";
    editor->Destroy();
    GUI::DestroyDeferredDialogs();
  }
}

TEST_F(ServerBoxes, AFileOfAnotherSignatureLeavesAnUntitledDocumentAndSaysWhy) {
  // The file is complete and readable, but its outer name is "other" where the editor expects
  // "fx". The untitled document has to stay untitled, so that a later save cannot land on the
  // foreign file.
  IoTests::PutMemoryFile("resource/other.def", "{other {count 5}}");
  eFxEditor* editor = MakeFxEditor();
  editor->SendNotify(eDDAServerEditor::kCommandOpen, nullptr);
  Find<eFakeFileBrowser>()->Choose("/other.def");
  EXPECT_TRUE(editor->filePath.empty());
  auto* message = Find<eMessageBox>();
  ASSERT_NE(message, nullptr);
  EXPECT_NE(Texts(message).find("signature"), std::string::npos) << Texts(message);
}

}  // namespace ServerBoxTests
