// The environment manager: the preset tree over the scene's presets, the
// parameter editor of the selected preset, applying on every selection and
// every edit, a folder applying nothing, a preset gone from the collection
// falling back to the defaults with a warning, event 1011 moving the tree's
// selection, Cancel's prompt whose "No" reads the presets again, OK writing
// only the changed presets with one event 1061, and `value`.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/eventable.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/mission/environment_manager.h"
#include "editor/tests/history_marks.h"
#include "editor/tests/shell_fixture.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/tree_view.h"
#include "io/repository.h"
#include "scene/environment/environment.h"
#include "scene/environment/environment_parameters.h"
#include "scene/environment/environment_presets.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/temp_folder.h"

namespace EnvironmentManagerTests {

using Scene::Environment::ePreset;
using Scene::Environment::Presets;
using SceneEditor::eEnvironmentManager;
using SceneEditor::eEnvironmentManagerWindow;

// Counts the saved events from its construction on, so a test creates it before pressing OK.
class eSavedEvents : public eEventable {
 public:
  eSavedEvents() { Subscribe(Scene::Environment::kEventPresetsSaved); }
  void HandleEvent(eEvent& event) override {
    if (event.id == Scene::Environment::kEventPresetsSaved) ++count;
  }
  int count = 0;
};

// Receives the window's notices and keeps their codes in order, which shows both how the window
// closed and that it did so once.
class eCloser : public eDialog {
 public:
  void OnNotify(eNotifyInfo& info) override { codes.push_back(info.code); }
  std::vector<int32_t> codes;
};

// The alphas 0.7 and 0.2 differ from each other and from the default 0.3, so the scene's shadow
// alpha tells which preset is applied. The texts also serve to check that a file was left as it
// was.
constexpr const char* kDusk = "{environment {shadow {alpha 0.7}}}";
constexpr const char* kNight = "{environment {shadow {alpha 0.2}}}";

class EnvironmentManager : public ShellTests::ShellTest {
 protected:
  // The files are put in place and mounted before Load reads them, and the window opens last, over
  // a loaded collection and with no preset applied.
  void SetUp() override {
    ShellTest::SetUp();
    Put("set/environment/dusk.set", kDusk);
    Put("set/environment/night.set", kNight);
    Put("set/environment/sub/deep.set", kDusk);
    IO::Repository::Mount("resource/set/environment/", "resource/set/environment/");
    Presets().Load();
    ASSERT_NE(Presets().FindPreset("night"), nullptr);
    (void)Scene::Environment::ApplyPreset(eTag::Empty());
    Open();
  }
  void TearDown() override {
    // A test may end with the window or a prompt still open; these are cancelled and given time to
    // run before the base fixture is taken down.
    for (eDialog* child : desktop_->GetChildren()) {
      if (auto* box = dynamic_cast<eDialogBox*>(child)) box->EndDialog(eDialogBox::kCancel);
    }
    RunMs(10);
    Presets().SetCurrentName(eTag::Empty());
    ShellTest::TearDown();
  }
  void Open() {
    // The cast gives null both when no dialog is made and when it is of another class, and the
    // assertion catches either.
    box_ = dynamic_cast<eEnvironmentManagerWindow*>(GUI::CreateDialog("environment_manager", desktop_));
    ASSERT_NE(box_, nullptr);
    box_->MapNotify(&closer_, -1, 0);
  }
  // A path ending in a slash, such as "sub/", names a folder; "dusk" names a preset.
  void Select(const std::string& path) const {
    // The tree's selection notice selects the preset.
    box_->tree->GetTree()->SelectPath(DDA::ePath(path), false);
  }
  // Answers the latest confirm box and returns what it asked. With no box it returns a marker
  // text, so the caller's comparison fails with a readable message instead of a crash.
  std::string Confirm(int32_t code) {
    eConfirmBox* box = LastBox<eConfirmBox>();
    if (box == nullptr) return "<no confirm box>";
    // The text is copied before EndDialog, after which the box is not touched.
    const std::string text = BoxText(box);
    box->EndDialog(code);
    return text;
  }
  static std::string Current() { return Scene::Environment::GetCurrentPresetName().GetText(); }
  // What the parameter editor does after a value change of the shown preset.
  void EditShadowAlpha(const char* preset, float alpha) const {
    // Writes straight into the preset, which the window cannot notice by itself; the notice after
    // it is what makes the window reapply the preset. The preset must be in the collection, since
    // the lookup's result is used directly.
    Presets().FindPreset(preset)->Get<Scene::Environment::eShadowParameters>().alpha = alpha;
    box_->parameters->RaiseNotify(4);
  }

  eEnvironmentManagerWindow* box_ = nullptr;
  eCloser closer_;
};

TEST_F(EnvironmentManager, SelectingAPresetShowsAndAppliesItAndAFolderAppliesNothing) {
  Select("dusk");
  EXPECT_EQ(box_->parameters->GetServer(), Presets().FindPreset("dusk"));
  EXPECT_EQ(Current(), "dusk");
  EXPECT_FLOAT_EQ(Scene::Environment::GetShadowAlpha(), 0.7f);
  EXPECT_EQ(box_->GetFileName(), "/set/environment/dusk.set");

  // A folder empties the parameter editor, but the scene keeps the preset chosen before it.
  Select("sub/");
  EXPECT_EQ(box_->parameters->GetServer(), nullptr);
  EXPECT_EQ(Current(), "dusk");
  EXPECT_FLOAT_EQ(Scene::Environment::GetShadowAlpha(), 0.7f);
}

TEST_F(EnvironmentManager, EveryEditReappliesThePresetAndMarksItChanged) {
  RunMs(10);
  EXPECT_EQ(box_->GetTitle(), "Environment");
  Select("night");
  EditShadowAlpha("night", 0.45f);
  EXPECT_FLOAT_EQ(Scene::Environment::GetShadowAlpha(), 0.45f);
  // A second edit, when the preset is already marked changed, shows that reapplying does not
  // depend on the mark being new.
  EditShadowAlpha("night", 0.55f);
  EXPECT_FLOAT_EQ(Scene::Environment::GetShadowAlpha(), 0.55f);
  EXPECT_TRUE(Presets().IsItemModified(Presets().FindPreset("night")));
  EXPECT_FALSE(Presets().IsItemModified(Presets().FindPreset("dusk")));
  // The scene and the modified mark are checked right after the edit, the title only after the
  // window has had time to run.
  RunMs(200);
  EXPECT_EQ(box_->GetTitle(), "Environment *");
}

TEST_F(EnvironmentManager, APresetGoneFromTheCollectionFallsBackToTheDefaultsWithAWarning) {
  Select("dusk");
  // Capturing starts after "dusk" is selected, so the count covers only what selecting "night"
  // logs.
  const CoreTests::eWarnings warnings;
  // Another part of the editor removes "night" while the tree still lists it.
  const int index = Presets().FindByName("night");
  // A negative index means not found, and the casts below would turn it into a huge one.
  ASSERT_GE(index, 0);
  // The pointer is fetched first, because after EraseItem the index no longer leads to this
  // preset, and DeleteItem still needs it.
  DDA::eServer* gone = Presets().ItemAt(static_cast<size_t>(index));
  Presets().EraseItem(static_cast<size_t>(index));
  Presets().DeleteItem(gone);
  Select("night");
  EXPECT_EQ(warnings.Count("Can't apply environment preset \"night\", using defaults"), 1u);
  EXPECT_EQ(Current(), "");
  // 0.3 is neither the 0.7 of "dusk", applied until now, nor the 0.2 of "night": the defaults were
  // really applied.
  EXPECT_FLOAT_EQ(Scene::Environment::GetShadowAlpha(), 0.3f);
  EXPECT_EQ(box_->parameters->GetServer(), nullptr);
}

TEST_F(EnvironmentManager, ASceneChangeOfThePresetMovesTheTreeSelection) {
  Select("dusk");
  (void)Scene::Environment::ApplyPreset(eTag("night"));
  // The preset was applied past the window, so this event is what tells the window to bring its
  // tree in line.
  eEvent initialised;
  initialised.id = eEnvironmentManager::kEventSceneInitialised;
  eEvent::Send(initialised);
  EXPECT_EQ(box_->SelectedTreePath(), "night");
}

TEST_F(EnvironmentManager, CancelWithChangesAsksAndNoReadsThePresetsAgain) {
  Select("dusk");
  EditShadowAlpha("dusk", 0.9f);
  box_->FindByPath("cancel")->RaiseNotify(3);
  // The window must not close while the question is still open.
  EXPECT_TRUE(closer_.codes.empty());
  EXPECT_EQ(Confirm(eDialogBox::kNo), "Environment presets was changed. Save all changes?");
  // Answering No drops the edit: 0.9 goes back to the 0.7 of the file, in the preset and, on the
  // next line, in the scene.
  EXPECT_FLOAT_EQ(Presets().FindPreset("dusk")->Get<Scene::Environment::eShadowParameters>().alpha, 0.7f);
  EXPECT_FLOAT_EQ(Scene::Environment::GetShadowAlpha(), 0.7f);
  EXPECT_FALSE(box_ != nullptr && DDA::IsModified(Presets()));
  EXPECT_EQ(TestSupport::ReadFile(Disk("set/environment/dusk.set")), kDusk);
  EXPECT_EQ(closer_.codes, (std::vector<int32_t>{eDialogBox::kCancel}));
}

TEST_F(EnvironmentManager, OkWritesOnlyTheChangedPresetsAndSendsTheEventOnce) {
  const eSavedEvents events;
  Select("dusk");
  EditShadowAlpha("dusk", 0.25f);
  box_->FindByPath("ok")->RaiseNotify(3);
  EXPECT_EQ(events.count, 1);
  // The changed file is searched for its new value only, while the untouched one must still match
  // its text exactly.
  EXPECT_NE(TestSupport::ReadFile(Disk("set/environment/dusk.set")).find("alpha 0.25"), std::string::npos);
  EXPECT_EQ(TestSupport::ReadFile(Disk("set/environment/night.set")), kNight);
  EXPECT_FALSE(DDA::IsModified(Presets()));
  EXPECT_EQ(closer_.codes, (std::vector<int32_t>{eDialogBox::kOk}));
}

TEST_F(EnvironmentManager, OkWithoutChangesSendsNoEvent) {
  const eSavedEvents events;
  // OK closes the window with the same code as after a save, but nothing was written, so no event
  // goes out.
  box_->FindByPath("ok")->RaiseNotify(3);
  EXPECT_EQ(events.count, 0);
  EXPECT_EQ(closer_.codes, (std::vector<int32_t>{eDialogBox::kOk}));
}

TEST_F(EnvironmentManager, ValueIsTheScenesCurrentPresetName) {
  Select("night");
  DDA::eValue value;
  ASSERT_TRUE(DDA::Get(*box_, DDA::ePath("value"), value, &typeid(std::string)));
  EXPECT_EQ(std::string(value.UnpackStr(&typeid(std::string))), "night");
  // Writing goes the other way: setting the window's value changes the scene's current preset
  // without a selection in the tree.
  DDA::eValue written;
  written.PackStr("dusk", &typeid(std::string));
  ASSERT_TRUE(DDA::Set(*box_, DDA::ePath("value"), written, &typeid(std::string)));
  EXPECT_EQ(Current(), "dusk");
}

// The mission stores the name of the scene's preset, and no operation
// records it: choosing another preset, or writing another name, marks the
// mission changed; the same one again, a folder and an edit of a preset's
// values (the presets' own files) do not.
TEST_F(EnvironmentManager, AnotherPresetForTheSceneMarksTheMission) {
  // Returns nothing because ASSERT_TRUE leaves the enclosing function with a plain return; a
  // failure ends only this lambda, not the test.
  const auto write = [&](const char* name) {
    DDA::eValue written;
    written.PackStr(name, &typeid(std::string));
    ASSERT_TRUE(DDA::Set(*box_, DDA::ePath("value"), written, &typeid(std::string)));
  };
  // One action, with the documents it should leave marked; the edit text names the case in a
  // failure.
  struct eCase {
    const char* edit;
    std::function<void()> run;
    const char* marked;
  };
  const eCase cases[] = {
      {"another preset chosen", [&] { Select("night"); }, "mission"},
      {"the same preset chosen", [&] { Select("dusk"); }, "none"},
      {"a folder chosen", [&] { Select("sub/"); }, "none"},
      {"another name written", [&] { write("night"); }, "mission"},
      {"the same name written", [&] { write("dusk"); }, "none"},
      {"a preset's value edited", [&] { EditShadowAlpha("dusk", 0.3f); }, "none"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    // Every case starts from "dusk", chosen before the clean scope begins. After a case that ended
    // on "night" this selection changes the scene's preset and would itself mark the mission. It
    // also makes "dusk" the same name and "night" another one in each case.
    Select("dusk");
    const EditorTests::eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(EditorTests::MarkedDocuments(), c.marked);
  }
}

}  // namespace EnvironmentManagerTests
