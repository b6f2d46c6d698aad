/*
 * Drives the effect editor window through its commands and checks what becomes of the model, the
 * files on disk, the console lines and the preview entity. The fixture provides a template, a
 * dummy and one effect definition, opens the window through the dialog factory and holds it by a
 * soft link. Tests load a file by setting the window's path, then send commands such as Save,
 * Refresh or Close as notifications. The model and the template root are global, so closing the
 * window has to empty them. Dialogs are freed in a deferred step that the tests run before
 * checking that a window is gone.
 */
#include "efx/fx_editor_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/console.h"
#include "core/eventable.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/tests/editor_pictures.h"
#include "editor/tests/shell_fixture.h"
#include "efx/efx_model.h"
#include "efx/efx_template.h"
#include "efx/efx_values.h"
#include "efx/texture_presentation.h"
#include "efx/tests/efx_test_template.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/standard_boxes.h"
#include "render/camera.h"
#include "scene/scene_object.h"
#include "testsupport/core/log_capture.h"

namespace {

using EFX::Model::eBase;
using GUI::eFXEditorWindow;

// Counts the events of one id sent to every subscriber.
class eEventCounter : public eEventable {
 public:
  explicit eEventCounter(int id) { Subscribe(id); }
  void HandleEvent(eEvent& event) override { count += event.id != 0; }
  int count = 0;
};

class FxEditorWindow : public ShellTests::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    EditorTests::PutPropertyEditorPictures();
    // The mark of a block switched off.
    GuiTests::PutStrip("/interface/skin/editor/", "treeitem_turn", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    PutMounted("interface/editor/efx/def.tpl", EfxTests::kTemplate);
    PutMounted("entity/fx_dummy.def", "{game_entity}\n");
    PutMounted("entity/fx/spark.def", "{fx}\n");
    Entity::Raw::AddDesc("/entity/fx_dummy.def");
    Entity::Raw::AddDesc("/entity/fx/spark.def");
    eCamera::Perspective().SetLookAt(Vec3(120.0f, 80.0f, 300.0f), kLookAt, 0.0f, false);
  }
  void TearDown() override {
    // The soft link is empty if the test already got rid of its window, so it is not destroyed
    // twice. The deferred dialogs go before the base fixture is torn down, and the console
    // variable is reset so that its value does not reach the next test.
    if (window_.Get()) window_->Destroy();
    GUI::DestroyDeferredDialogs();
    Core::FindVariable("efx_openall")->SetInt(0);
    ShellTest::TearDown();
  }

  // A game data file on disk that the repository knows (the fixture's
  // folders were mounted before).
  void PutMounted(const std::string& name, const std::string& content) const {
    (void)Put(name, content);
    IO::Repository::Mount("resource/" + name, "resource/" + name);
  }
  eFXEditorWindow* Open() {
    eFXEditorWindow* window = nullptr;
    // An error thrown while the dialog is built becomes a test failure with its message and
    // location, and the function then returns null.
    try {
      window = dynamic_cast<eFXEditorWindow*>(GUI::CreateDialog("fx_editor", desktop_));
    } catch (const Error::eCustom& error) {
      ADD_FAILURE() << error.message << " " << error.location;
    }
    EXPECT_NE(window, nullptr);
    window_.Set(window);
    return window;
  }
  // Reads the file into the window as its Open command does once a file
  // was picked.
  static void Load(eFXEditorWindow& window, const std::string& file) {
    // The load result is dropped so that the helper also serves files that are meant to fail; the
    // tests judge by the console lines and the model instead.
    window.filePath = file;
    (void)window.LoadDocument();
  }
  static eBase& Model() { return eBase::Get(); }
  static void MarkModified() { Model().Top()->SetModifiedBit(true); }

  // The height of 25 lies above the ground at 0, so a preview placed on the ground can be told
  // from one placed at the point itself.
  static inline const Vec3 kLookAt{40.0f, 60.0f, 25.0f};
  SoftLink<eFXEditorWindow> window_;
};

TEST_F(FxEditorWindow, TheRegisteredWindowEditsTheModelAgainstTheTemplateItReadAndFreesBothOnClosing) {
  eFXEditorWindow* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetName(), "fx_editor");
  EXPECT_EQ(window->GetDocument(), &Model().Atom());
  EXPECT_NE(EFX::eTemplateItem::Find("fx/rate", false), nullptr) << "the template was read";
  EXPECT_TRUE(Model().IsEmpty());
  EXPECT_EQ(window->GetTitle(), "Editor - [FX Untitled]");

  // " Refresh " stands 7 pixels in from the right of the top row and
  // rebuilds the preview.
  eDialog* refresh = nullptr;
  for (eDialog* child : window->GetChildren()) {
    if (child->GetCaption() == " Refresh ") refresh = child;
  }
  ASSERT_NE(refresh, nullptr);
  const Rect client = window->GetClientRect();
  EXPECT_EQ(refresh->GetLocation().y, client.top);
  EXPECT_LT(refresh->GetLocation().x + refresh->GetSize().x, client.right);
  SoftLink<eEntity> first(window->GetPreview());
  ASSERT_TRUE(first.Get());
  refresh->RaiseNotify(3);
  // The old preview may be freed at once or merely marked as removed; either is accepted, and the
  // soft link allows the check even after it is gone.
  EXPECT_TRUE(!first.Get() || first->HasState(eEntity::StateRemoved)) << "replaced by a new preview";
  EXPECT_NE(window->GetPreview(), nullptr);

  window->Destroy();
  // The freeing is deferred, so this step has to run before the link is expected to be empty.
  GUI::DestroyDeferredDialogs();
  EXPECT_FALSE(window_.Get());
  EXPECT_TRUE(EFX::eTemplateItem::Root().children.empty());
  EXPECT_EQ(Model().ChildCount(), 0u) << "the model outlives the window, empty; the window did not delete it";
}

TEST_F(FxEditorWindow, ADefinitionLoadsAndSavesWithItsMessagesAndTheCachedPrototypeIsDropped) {
  eFXEditorWindow* window = Open();
  CoreTests::eConsoleLines lines({"con_messages", "con_errors"});
  Load(*window, "/entity/fx/spark.def");
  EXPECT_EQ(lines.Count("[EFX] Loaded ok(/entity/fx/spark.def)"), 1u);
  EXPECT_FALSE(window->IsModified()) << "a definition just read has no changes";
  // Asking for the prototype first makes sure one is cached; otherwise the check after the save
  // would pass without anything having been dropped.
  ASSERT_NE(Entity::Raw::GetPrototype("spark"), nullptr);
  ASSERT_TRUE(Entity::Raw::FindDesc("spark")->prototype);

  PutMounted("entity/fx/spark.def", "{fx {rate 20}}\n");
  Load(*window, "/entity/fx/spark.def");
  MarkModified();
  window->SendNotify(eFXEditorWindow::kCommandSave, nullptr);
  EXPECT_TRUE(window->saved);
  EXPECT_FALSE(window->IsModified());
  EXPECT_EQ(lines.Count("[EFX] Save entity ok(/entity/fx/spark.def)"), 1u);
  EXPECT_FALSE(Entity::Raw::FindDesc("spark")->prototype) << "the next spawn reads the new file";
  // The file held "rate 20" before the save too, so this shows that the parameter survived being
  // read and written back.
  EXPECT_NE(TestSupport::ReadFile(Disk("entity/fx/spark.def")).find("rate 20"), std::string::npos);
}

TEST_F(FxEditorWindow, AReadOnlyFileIsNotWrittenAndTheDocumentStaysModifiedEvenForTheSuperuser) {
  eFXEditorWindow* window = Open();
  Load(*window, "/entity/fx/spark.def");
  const std::string before = TestSupport::ReadFile(Disk("entity/fx/spark.def"));
  // Permission bits do not stop the superuser from opening a file for writing, so the refusal
  // cannot rest on a failed open alone. The mode is put back at the end of the test.
  ASSERT_EQ(chmod(Disk("entity/fx/spark.def").c_str(), 0444), 0);
  MarkModified();
  CoreTests::eConsoleLines lines({"con_errors"});
  window->SendNotify(eFXEditorWindow::kCommandSave, nullptr);
  EXPECT_FALSE(window->saved);
  EXPECT_TRUE(window->IsModified());
  EXPECT_EQ(lines.Count("Can't write to /entity/fx/spark.def"), 1u);
  EXPECT_EQ(TestSupport::ReadFile(Disk("entity/fx/spark.def")), before);

  // Saving before closing stops there: the window stays open.
  for (eDialog* child : desktop_->GetChildren()) {
    if (auto* message = dynamic_cast<eMessageBox*>(child)) message->EndDialog(eDialogBox::kOk);
  }
  window->SendNotify(eFXEditorWindow::kCommandClose, nullptr);
  auto* question = LastBox<eConfirmBox>();
  ASSERT_NE(question, nullptr);
  EXPECT_NE(BoxText(question).find("FX was changed. Save changes?"), std::string::npos);
  question->EndDialog(eDialogBox::kYes);
  // Running the deferred step lets a window that did close disappear; without it the link could
  // still be set and the next check would prove little.
  GUI::DestroyDeferredDialogs();
  EXPECT_TRUE(window_.Get());
  EXPECT_TRUE(window->IsModified());
  (void)chmod(Disk("entity/fx/spark.def").c_str(), 0644);
}

TEST_F(FxEditorWindow, SavingUnderANewNameRegistersTheDescriptionAndTellsThePickers) {
  eFXEditorWindow* window = Open();
  eEventCounter changes(eFXEditorWindow::kEventDescriptionsChanged);
  const struct {
    const char* file;
    int events;  // 1071 sent
  } cases[] = {{"/entity/fx/fresh.def", 1}, {"/entity/fx/spark.def", 0}, {"/entity/fx/fresh.def", 0}};
  // The order of the cases matters: "fresh.def" is new the first time and sends one event,
  // "spark.def" was registered by the fixture, and by the third case "fresh.def" is registered as
  // well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    changes.count = 0;
    Model().Reset();
    MarkModified();
    window->newFilePath = c.file;
    window->SendNotify(GUI::eDDAServerEditor::kCommandWrite, nullptr);
    EXPECT_TRUE(window->saved);
    EXPECT_EQ(window->filePath, c.file);
    EXPECT_EQ(changes.count, c.events);
  }
  const Entity::Raw::eDesc* fresh = Entity::Raw::FindDesc("fresh");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->file, "/entity/fx/fresh.def");
}

TEST_F(FxEditorWindow, ALoadErrorIsLoggedAndLeavesAnEmptyUntitledModelThatCannotOverwriteTheFile) {
  eFXEditorWindow* window = Open();
  const std::string damaged = "{fx {rate 5}\n";
  PutMounted("entity/fx/damaged.def", damaged);
  // Loading a good file first gives the window a path, so the empty path found later is the result
  // of the failed load and not just the initial state.
  Load(*window, "/entity/fx/spark.def");
  CoreTests::eConsoleLines lines({"con_errors"});
  Load(*window, "/entity/fx/damaged.def");
  EXPECT_EQ(lines.Count("[EFX] Load error: "), 1u);
  EXPECT_TRUE(Model().IsEmpty());
  EXPECT_EQ(window->GetDocument(), &Model().Atom());
  EXPECT_TRUE(window->filePath.empty());
  // The failed load left no path, so Save has no target. Had the path stayed, the empty model
  // could replace the damaged text on disk.
  window->SendNotify(eFXEditorWindow::kCommandSave, nullptr);
  EXPECT_EQ(TestSupport::ReadFile(Disk("entity/fx/damaged.def")), damaged);
}

TEST_F(FxEditorWindow, NewThenRefreshShowsTheDummyAtTheCameraLookAtPointOnTheGround) {
  eFXEditorWindow* window = Open();
  eEntity* first = window->GetPreview();
  ASSERT_NE(first, nullptr) << "the empty model's preview";
  EXPECT_EQ(first->GetDescName(), "fx_dummy");

  // A definition the entity cannot be made of falls back to the dummy; one
  // it can be made of is shown itself, an effect (which the scene does not
  // hold) as well as a definition of another type, whose blocks the
  // template does not know and passes on as they were read. Each stands
  // where the previous preview stood.
  const struct {
    const char* definition;
    const char* shown;
    size_t errors;
  } cases[] = {{"{fx {rate 20}}\n", "fx_dummy", 1},
               {"{fx {Constrain none}}\n", "", 0},
               {"{game_entity {Constrain none}}\n", "", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    PutMounted("entity/fx/spark.def", c.definition);
    Load(*window, "/entity/fx/spark.def");
    // Capturing starts after the load, so the count covers messages from the refresh alone.
    CoreTests::eConsoleLines errors({"con_errors"});
    window->SendNotify(eFXEditorWindow::kCommandRefresh, nullptr);
    ASSERT_NE(window->GetPreview(), nullptr);
    // An entity built from the model in the window has an empty description name, which tells it
    // apart from the dummy.
    EXPECT_EQ(window->GetPreview()->GetDescName(), c.shown);
    EXPECT_EQ(errors.Count("[EFX] Preview error: "), c.errors);
    EXPECT_FLOAT_EQ(window->GetPreview()->GetPosition().x, kLookAt.x);
    EXPECT_FLOAT_EQ(window->GetPreview()->GetPosition().y, kLookAt.y);
  }

  CoreTests::eConsoleLines lines({"con_messages"});
  window->SendNotify(GUI::eDDAServerEditor::kCommandNew, nullptr);
  EXPECT_EQ(lines.Count("[EFX] New entity ok"), 1u);
  window->SendNotify(eFXEditorWindow::kCommandRefresh, nullptr);
  eEntity* preview = window->GetPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetDescName(), "fx_dummy");
  EXPECT_FLOAT_EQ(preview->GetPosition().x, kLookAt.x);
  EXPECT_FLOAT_EQ(preview->GetPosition().y, kLookAt.y);
  // The camera looks at (40, 60, 25); x and y are taken over and the height becomes 0.
  EXPECT_FLOAT_EQ(preview->GetPosition().z, 0.0f);

  // A rebuild keeps the state of the preview it replaces: where it stood.
  const Vec3 moved(300.0f, 20.0f, 7.0f);
  // The new place differs from the look-at point in x and y, so a rebuild that placed the entity
  // afresh would be noticed.
  preview->SetPlacement(&moved, nullptr, 1 | 2);
  window->SendNotify(eFXEditorWindow::kCommandRefresh, nullptr);
  ASSERT_NE(window->GetPreview(), nullptr);
  EXPECT_FLOAT_EQ(window->GetPreview()->GetPosition().x, moved.x);
  EXPECT_FLOAT_EQ(window->GetPreview()->GetPosition().y, moved.y);

  // The scene going away takes the preview with it.
  eEvent destroying;
  // The test sends just the event and tears down no scene itself, so the null preview shows the
  // reaction to the event.
  destroying.id = eScene::kEventDestroying;
  eEvent::Send(destroying);
  EXPECT_EQ(window->GetPreview(), nullptr);
}

TEST_F(FxEditorWindow, ThePickerStartsInTheEffectsFolderOrInEveryEntityFolderWithOpenAll) {
  eFXEditorWindow* window = Open();
  const struct {
    int openAll;
    const char* root;
  } cases[] = {{0, "/entity/fx/"}, {1, "/entity/"}};
  for (const auto& c : cases) {
    // The folder is asked for after each change on the same open window, so the variable has to
    // take effect at the time of the call, not when the window opens.
    Core::FindVariable("efx_openall")->SetInt(c.openAll);
    EXPECT_EQ(window->GetRootFolder(), c.root);
  }
}

TEST_F(FxEditorWindow, ATextureParameterBrowsesTheEffectsTexturesWithSubstitutionNames) {
  // The presentation opens the picker itself, without an editor window. The picker's settings are
  // then read by name through the reflection layer, so the test needs no access to its class.
  eDialog* picker = EFX::eItemPresentationTextureBrowser::Get().Open(DDA::eParamHints(), 0);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->GetName(), "texture_browser");
  DDA::eValue root;
  ASSERT_TRUE(DDA::Get(*picker, DDA::ePath("root_folder"), root, nullptr));
  std::string folder;
  DDA::UnpackResourceName(root, folder);
  EXPECT_EQ(folder, "/texture/fx/");
  DDA::eValue substitution;
  ASSERT_TRUE(DDA::Get(*picker, DDA::ePath("use_subst"), substitution, nullptr));
  bool on = false;
  ASSERT_TRUE(substitution.Get(on));
  EXPECT_TRUE(on);
  // The fixture's link does not hold the picker, so the test has to destroy it; the teardown then
  // runs the deferred step.
  picker->Destroy();
}

}  // namespace
