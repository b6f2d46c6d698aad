// The function dialogs: the picker lists every registered kind in byte order
// and hands back the object of the chosen kind with its edited arguments;
// the call dialog lists the selected entities' functions once each, takes
// the arguments from the first entity that declares the function, calls it
// on every entity that declares it, and opens again on the last call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/control/scene_control.h"
#include "editor/function_dialogs.h"
#include "editor/selection.h"
#include "editor/tests/editor_pictures.h"
#include "editor/tests/shell_fixture.h"
#include "entity/game_entity/game_entity.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/listbox.h"

namespace FunctionDialogsTests {

using SceneEditor::eFunctionCallDialog;
using SceneEditor::eRegisteredFunctionsDialog;

// The two kinds that locomotion registers, as doubles.
struct eGearDouble : DDA::eFunction {
  using eFunction::eFunction;
  // The name given here is also the path under which the tests find the argument in the property
  // editor.
  void DeclareArguments() { DDA::Parameter<int>("gear", &gear); }
  int gear = 0;
};
struct eLinkStateDouble : DDA::eFunction {
  using eFunction::eFunction;
  void DeclareArguments() { DDA::Parameter<bool>("linked", &linked); }
  bool linked = false;
};
// Registered during static initialisation, so both kinds are in the registry before a test opens
// the picker and appear in its expected rows.
const DDA::tFunctionRegistration<eGearDouble> g_gearDouble("chassis/Gear");
const DDA::tFunctionRegistration<eLinkStateDouble> g_linkStateDouble("chassis/LinkState");

// A game entity with a counter: "counter/Add" (step, described with the
// entity's own default) adds to it; with `resets`, "counter/Reset" too.
class eCounter : public eGameEntity {
 public:
  eCounter(int defaultStep, bool resets) : defaultStep_(defaultStep), resets_(resets) {}
  // One pass serves both describing and calling: the same declarations run for either, and
  // EndFunction decides whether the body takes effect. A group that doesn't open returns at once,
  // without EndGroup.
  void DDA_Handle() override {
    eGameEntity::DDA_Handle();
    if (!DDA::BeginGroup("counter")) return;
    switch (DDA::DeclareFunction("Add", nullptr)) {
      case DDA::FunctionDescribe:
      case DDA::FunctionCall: {
        // Preset with the entity's own default, which is what a description shows; in a call the
        // passed argument replaces it, so a step of 2 adds 2 even where the default is 7.
        int step = defaultStep_;
        DDA::Parameter<int>("step", &step);
        // The total changes only behind EndFunction, so showing the function in the dialog adds
        // nothing.
        if (DDA::EndFunction()) total += step;
        break;
      }
      default:
        break;
    }
    if (resets_) {
      switch (DDA::DeclareFunction("Reset", nullptr)) {
        case DDA::FunctionDescribe:
        case DDA::FunctionCall:
          if (DDA::EndFunction()) total = 0;
          break;
        default:
          break;
      }
    }
    DDA::EndGroup();
  }
  int total = 0;

 private:
  int defaultStep_;
  bool resets_;
};

std::vector<std::string> Rows(const eListbox& list) {
  std::vector<std::string> rows;
  for (const eListboxItem* item : list.GetItems()) rows.push_back(item->GetCaption());
  return rows;
}

// Takes the function text of the box's "value" whenever it raises 3.
class eOpener : public eDialog {
 public:
  // With no source, or when "value" can't be read as a function, `taken` keeps its former text.
  // The holder lives to the end of the method, so the object is still there when its text is made.
  void OnNotify(eNotifyInfo& info) override {
    DDA::eValue value;
    if (!info.source || !DDA::Get(*info.source, DDA::ePath("value"), value, &typeid(DDA::eFunction*))) return;
    DDA::eFunctionHolder object;
    DDA::FunctionFromValue(object, value);
    DDA::FunctionText(object.get(), taken);
  }
  std::string taken;
};

class FunctionDialogs : public ShellTests::ShellTest {
 protected:
  // The last call is static and outlives a dialog, so it is emptied here and again in TearDown;
  // otherwise one test's call would be preselected in the next. The mode is made current before a
  // test selects entities or opens a dialog.
  void SetUp() override {
    ShellTest::SetUp();
    EditorTests::PutPropertyEditorPictures();
    eFunctionCallDialog::LastCall() = {};
    eSceneControl::SetCurrent("entity_manager");
  }
  void TearDown() override {
    // The selected entities are held by locals of the test body, which are gone by now, so the
    // selection is emptied before the shell is torn down.
    Managed().Clear();
    eFunctionCallDialog::LastCall() = {};
    ShellTest::TearDown();
  }
  static SceneEditor::eSelectionAbstract& Managed() { return eSceneControl::Get("entity_manager")->GetSelection(); }
  eFunctionCallDialog* LastLeftOpen() const { return LastBox<eFunctionCallDialog>(); }
  // Gives null both when creation throws, which is also recorded as a failure, and when the dialog
  // is of another type. Callers therefore assert the result before using it.
  template <class T>
  T* Open(const char* name) {
    try {
      return dynamic_cast<T*>(GUI::CreateDialog(name, desktop_));
    } catch (const Error::eCustom& error) {
      ADD_FAILURE() << error.message << " " << error.location;
      return nullptr;
    }
  }
  // Looks the argument up by its full path on each use, because choosing another function changes
  // what the editor shows. Null when no entry has that path.
  static GUI::eDDAProperties::eEntry* Entry(GUI::eDDAEditor& editor, const std::string& path) {
    for (GUI::eDDAProperties::eEntry& entry : editor.GetProperties()->entries) {
      if (entry.entry.path.ToString() == path) return &entry;
    }
    return nullptr;
  }
  // A missing entry or a value of another type is a non-fatal failure, and the caller gets a
  // value-initialised T, such as 0 for int.
  template <class T>
  static T ValueOf(GUI::eDDAEditor& editor, const std::string& path) {
    T value{};
    GUI::eDDAProperties::eEntry* entry = Entry(editor, path);
    EXPECT_NE(entry, nullptr) << path;
    if (entry) {
      EXPECT_TRUE(entry->entry.value.Get(value)) << path;
    }
    return value;
  }
  // Stands in for a user's edit: the value goes straight into the entry, so the modified flag has
  // to be set by hand. The ASSERT leaves only this helper, not the calling test.
  template <class T>
  static void Edit(GUI::eDDAEditor& editor, const std::string& path, const T& value) {
    GUI::eDDAProperties::eEntry* entry = Entry(editor, path);
    ASSERT_NE(entry, nullptr) << path;
    entry->entry.value.Set(value);
    entry->state |= GUI::eDDAProperties::kModified;
  }
};

// Byte order puts capitals before small letters, so "Clone" comes ahead of "bone_rotator/Watch".
// Rows count from 0, which makes "chassis/Gear" row 4 and "chassis/LinkState" row 5.
TEST_F(FunctionDialogs, ThePickerListsTheKindsInByteOrderAndHandsBackTheChosenKindWithItsArguments) {
  auto* box = Open<eRegisteredFunctionsDialog>("function_browser");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetTitle(), "Select function");
  EXPECT_EQ(box->GetSize(), tPoint2<int>(400, 260));
  // Every kind the registry holds: the entities', the mine extender's and
  // the two doubles.
  EXPECT_EQ(Rows(*box->list),
            (std::vector<std::string>{"AniPlay", "AniStop", "Clone", "bone_rotator/Watch", "chassis/Gear",
                                      "chassis/LinkState", "mine/AddSeener", "speaker/Switch"}));
  EXPECT_EQ(box->list->selection, -1);

  // A written value selects its kind and shows its arguments.
  eGearDouble written(DDA::FindFunction("chassis/Gear"));
  written.gear = 3;
  DDA::eValue value;
  DDA::FunctionToValue(&written, value);
  ASSERT_TRUE(DDA::Set(*box, DDA::ePath("value"), value, &typeid(DDA::eFunction*)));
  EXPECT_EQ(box->list->selection, 4);
  EXPECT_EQ(ValueOf<int>(*box->editor, "gear"), 3);

  // Another kind: a fresh object of it, whose edited argument OK writes.
  box->list->Select(5);
  ASSERT_NE(box->function, nullptr);
  EXPECT_STREQ(box->function->Name(), "chassis/LinkState");
  Edit(*box->editor, "linked", true);
  eOpener opener;
  box->MapNotify(&opener, 3, 3);
  box->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_EQ(opener.taken, "chassis/LinkState(1)");
  // Runs while `opener` still exists, since the box was mapped to notify that local.
  GUI::DestroyDeferredDialogs();
}

TEST_F(FunctionDialogs, TheCallDialogListsSharedFunctionsOnceCallsEveryEntityAndRemembersTheLastCall) {
  // The defaults differ, 5 and 7, so the step shown later tells which entity described the
  // function. Only the second declares "counter/Reset".
  tRef<eCounter> first(new eCounter(5, false), kAdoptRef);
  tRef<eCounter> second(new eCounter(7, true), kAdoptRef);
  Managed().Select(static_cast<eResource*>(first.Get()), true);
  Managed().Select(static_cast<eResource*>(second.Get()), true);

  auto* box = Open<eFunctionCallDialog>("function_call");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetTitle(), "Call function");
  EXPECT_EQ(box->FindByPath("ok")->GetCaption(), "Call");
  EXPECT_EQ(box->FindByPath("cancel")->GetCaption(), "Close");
  const std::vector<std::string> rows = Rows(*box->list);
  // Names are counted instead of comparing the whole list, because the base entity adds functions
  // of its own, such as "Clone".
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "counter/Add"), 1) << "declared by both, listed once";
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "counter/Reset"), 1);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "Clone"), 1);
  EXPECT_EQ(box->list->selection, -1);

  box->list->Select(box->list->FindItem("counter/Add", false));
  EXPECT_EQ(ValueOf<int>(*box->editor, "step"), 5) << "described by the first entity that declares it";
  // 2 is neither entity's default, so totals of 2 + 2 = 4 on both show that the edited argument
  // reached each of them in both calls.
  Edit(*box->editor, "step", 2);
  box->SendNotify(eDialogBox::kOk, nullptr);
  box->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_EQ(first->total, 4) << "called twice, the dialog staying open";
  EXPECT_EQ(second->total, 4);
  EXPECT_EQ(LastLeftOpen(), box);

  // Reset only the second declares: the first is passed over.
  box->list->Select(box->list->FindItem("counter/Reset", false));
  box->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_EQ(first->total, 4);
  EXPECT_EQ(second->total, 0);

  box->list->Select(box->list->FindItem("counter/Add", false));
  // 9 differs from the described default of 5, so the reopened dialog can show it only if the last
  // call's arguments were kept.
  Edit(*box->editor, "step", 9);
  box->SendNotify(eDialogBox::kOk, nullptr);
  box->SendNotify(eDialogBox::kCancel, nullptr);
  // Cancel leaves the destruction to this call, so the check that no dialog is open has to follow
  // it.
  GUI::DestroyDeferredDialogs();
  EXPECT_EQ(LastLeftOpen(), nullptr);

  box = Open<eFunctionCallDialog>("function_call");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->list->selection, box->list->FindItem("counter/Add", false)) << "the last function";
  EXPECT_EQ(ValueOf<int>(*box->editor, "step"), 9) << "with the values used last";
  GUI::DestroyDeferredDialogs();
}

TEST_F(FunctionDialogs, WithNothingSelectedTheCallDialogIsEmptyAndCallDoesNothing) {
  auto* box = Open<eFunctionCallDialog>("function_call");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(Rows(*box->list).empty());
  box->SendNotify(eDialogBox::kOk, nullptr);
  // SetUp emptied the last call, so an empty name here means that Call with no function chosen
  // recorded nothing.
  EXPECT_EQ(eFunctionCallDialog::LastCall().function, "");
  EXPECT_EQ(LastLeftOpen(), box);
}

}  // namespace FunctionDialogsTests
