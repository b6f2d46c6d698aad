// The property group: its caption over the current mode's selection (and
// game control's active unit), and an edit that is recorded as one "Props"
// operation before it is written, so that undo brings the value back.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "dda/handlers.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/control/scene_control.h"
#include "editor/history.h"
#include "editor/property_browser.h"
#include "editor/selection.h"
#include "editor/tests/editor_pictures.h"
#include "editor/tests/shell_fixture.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "mission/mine_services.h"
#include "scene/editing_layer.h"
#include "scene/id_registries.h"

namespace PropertyBrowserTests {

using SceneEditor::ePropertyBrowser;

// Game control's mode as the group sees it: current, selecting nothing.
const eSceneControl::eRegistration g_gameManager("game_manager", [] { return new eSceneControl(); });

// Two plain objects behind a mode of their own: the first can stop
// declaring "count", so that a write of it is refused.
class eFickle : public DDA::eServer {
 public:
  void DDA_Handle() override {
    DDA::Parameter<std::string>("name", &name);
    if (declaresCount) DDA::Parameter<int>("count", &count);
  }
  std::string name = "before";
  int count = 1;
  bool declaresCount = true;
};
class eFickleSelection : public SceneEditor::eSelectionAbstract {
 public:
  int GetCount() override { return static_cast<int>(objects.size()); }
  DDA::eServer* GetServer(int index) override { return objects[static_cast<size_t>(index)]; }
  std::vector<eFickle*> objects;
};
class eFickleMode : public eSceneControl {
 public:
  SceneEditor::eSelectionAbstract& GetSelection() override { return selection; }
  eFickleSelection selection;
};
const eSceneControl::eRegistration g_fickleMode("property_test_mode", [] {
  return static_cast<eSceneControl*>(new eFickleMode());
});

// Counts the group's code 3.
class eListener : public eDialog {
 public:
  void OnNotify(eNotifyInfo& info) override {
    if (info.command == 3) ++applied;
  }
  int applied = 0;
};

bool Discovered(eEntity* entity) {
  DDA::eValue value;
  bool discovered = false;
  EXPECT_TRUE(DDA::Get(*entity, DDA::ePath("discovered"), value, &typeid(bool)));
  EXPECT_TRUE(value.Get(discovered));
  return discovered;
}

class PropertyGroup : public ShellTests::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    EditorTests::PutPropertyEditorPictures();
    try {
      group_ = dynamic_cast<ePropertyBrowser*>(GUI::CreateDialog("property_browser", desktop_));
    } catch (const Error::eCustom& error) {
      FAIL() << error.message << " " << error.location;
    }
    ASSERT_NE(group_, nullptr);
    group_->Resize(240, 300);
  }
  void TearDown() override {
    Managed().Clear();
    Helper::GameControlSelectionCalls().getActiveUnit.Unbind();
    ShellTest::TearDown();
  }
  static SceneEditor::eSelectionAbstract& Managed() { return eSceneControl::Get("entity_manager")->GetSelection(); }

  ePropertyBrowser* group_ = nullptr;
};

TEST_F(PropertyGroup, TheCaptionCountsTheSelectionAndNamesItsTypeOrObjects) {
  tRef<eGameEntity> soldier(new eGameEntity(), kAdoptRef);
  tRef<eGameEntity> other(new eGameEntity(), kAdoptRef);
  tRef<eEntity> vehicle(new eEntity(), kAdoptRef);
  struct eCase {
    const char* what;
    std::vector<eEntity*> selected;
    const char* caption;
  };
  const eCase cases[] = {
      {"nothing selected", {}, " Properties "},
      {"one", {soldier.Get()}, " Properties for 'game entity' "},
      {"two of one type", {soldier.Get(), other.Get()}, " Properties for 2 'game entity' "},
  };
  eSceneControl::SetCurrent("entity_manager");
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    Managed().Clear();
    for (eEntity* entity : c.selected) Managed().Select(static_cast<eResource*>(entity), true);
    group_->Rebuild();
    EXPECT_EQ(group_->GetCaption(), c.caption);
  }
  Managed().Clear();
  // The entity selection holds game entities only: two types side by side.
  EXPECT_EQ(ePropertyBrowser::Caption({soldier.Get(), vehicle.Get(), other.Get()}), " Properties for 3 'objects' ");
}

TEST_F(PropertyGroup, UnderGameControlTheActiveUnitIsShownWhenNothingIsSelected) {
  eEntity* crate = Scene::FindEntity(0x11);
  ASSERT_NE(crate, nullptr);
  Helper::GameControlSelectionCalls().getActiveUnit.Bind([crate] { return crate; });
  eSceneControl::SetCurrent("entity_manager");
  group_->Rebuild();
  EXPECT_EQ(group_->GetCaption(), " Properties ") << "the active unit belongs to game control";
  eSceneControl::SetCurrent("game_manager");
  group_->Rebuild();
  EXPECT_EQ(group_->GetCaption(), " Properties for 'game entity' ");
  EXPECT_EQ(ePropertyBrowser::SelectedObjects(), std::vector<DDA::eServer*>{crate});
}

TEST_F(PropertyGroup, AnEditIsRecordedBeforeItIsWrittenAndUndoRestoresTheValue) {
  eEntity* crate = Scene::FindEntity(0x11);
  ASSERT_NE(crate, nullptr);
  const bool before = Discovered(crate);
  // The entity mode of the map editor, which edits under the map's layer.
  Scene::SetEditingLayer(1);
  eSceneControl::SetCurrent("entity_manager");
  Managed().Select(static_cast<eResource*>(crate), true);
  eListener listener;
  group_->MapNotify(&listener, 3, 3);
  group_->Rebuild();
  ASSERT_EQ(group_->GetCaption(), " Properties for 'game entity' ");

  GUI::eDDAEditor& editor = *group_->editor;
  bool found = false;
  for (GUI::eDDAProperties::eEntry& entry : editor.GetProperties()->entries) {
    if (entry.entry.path.ToString() != "discovered") continue;
    entry.entry.value.Set(!before);
    entry.state |= GUI::eDDAProperties::kModified;
    found = true;
  }
  ASSERT_TRUE(found);
  editor.SendNotify(GUI::eDDAEditor::kCommandApplyAsked, nullptr);

  ASSERT_EQ(SceneEditor::History::GetCount(), 1u);
  EXPECT_STREQ(SceneEditor::History::GetOperation(0)->GetName(), "Props");
  EXPECT_EQ(Discovered(crate), !before);
  EXPECT_FALSE(editor.IsModified()) << "written, so no longer pending";
  EXPECT_EQ(listener.applied, 1);

  Managed().Clear();
  SceneEditor::History::Undo();
  eEntity* restored = Scene::FindEntity(0x11);
  Scene::SetEditingLayer(0);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(Discovered(restored), before);
}

// The document an edit belongs to: the one the editing layer names (the map
// editor, the mission's actors), else, in the mission editor's other modes,
// the one that stores what was edited: a map entity the map, a mission
// entity or a mission object (a waypoint, a cover) the mission. The other
// document stays as saved.
TEST_F(PropertyGroup, AnEditBelongsToTheDocumentOfWhatItChanged) {
  eEntity* crate = Scene::FindEntity(0x11);
  ASSERT_NE(crate, nullptr);
  const int crateLayer = crate->GetLayer();
  eFickle helper;
  const struct {
    const char* what;
    int editingLayer;
    int entityLayer;  // -1: the plain object is edited, not the crate
    int kind;
    int editorMode;
  } cases[] = {
      {"map editor, map entity", 1, 1, 1, 0},
      {"actors, mission entity", 2, 2, 2, 1},
      {"view mode, map unit", 0, 1, 1, 0},
      {"view mode, mission unit", 0, 2, 2, 1},
      {"waypoint mode, a mission object", 0, -1, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SceneEditor::History::Clear(6);
    Scene::SetEditingLayer(c.editingLayer);
    std::string path;
    if (c.entityLayer < 0) {
      eSceneControl::SetCurrent("property_test_mode");
      static_cast<eFickleMode*>(eSceneControl::Current())->selection.objects = {&helper};
      path = "count";
    } else {
      crate->SetLayer(c.entityLayer);
      Helper::GameControlSelectionCalls().getActiveUnit.Bind([crate] { return crate; });
      eSceneControl::SetCurrent("game_manager");
      path = "discovered";
    }
    group_->Rebuild();
    GUI::eDDAEditor& editor = *group_->editor;
    for (GUI::eDDAProperties::eEntry& entry : editor.GetProperties()->entries) {
      if (entry.entry.path.ToString() != path) continue;
      if (c.entityLayer < 0) {
        entry.entry.value.Set(helper.count + 1);
      } else {
        entry.entry.value.Set(!Discovered(crate));
      }
      entry.state |= GUI::eDDAProperties::kModified;
    }
    editor.SendNotify(GUI::eDDAEditor::kCommandApplyAsked, nullptr);
    ASSERT_EQ(SceneEditor::History::GetCount(), 1u);
    const SceneEditor::History::eOperation* recorded = SceneEditor::History::GetOperation(0);
    EXPECT_EQ(recorded->kind, c.kind);
    EXPECT_EQ(recorded->editorMode, c.editorMode);
    EXPECT_FALSE(SceneEditor::History::IsClean(c.kind)) << "marked through the history";
    EXPECT_TRUE(SceneEditor::History::IsClean(3 - c.kind)) << "the other document stays as saved";
    static_cast<eFickleMode*>(eSceneControl::Get("property_test_mode"))->selection.objects.clear();
    Helper::GameControlSelectionCalls().getActiveUnit.Unbind();
  }
  crate->SetLayer(crateLayer);
  Scene::SetEditingLayer(0);
  SceneEditor::History::Clear(6);
  eSceneControl::SetCurrent(eTag());
}

// A field that only lost the focus is marked edited with the value it had:
// that changes nothing, so nothing is recorded and the map stays as saved.
TEST_F(PropertyGroup, AnEditThatKeepsTheValueIsNotRecorded) {
  eEntity* crate = Scene::FindEntity(0x11);
  ASSERT_NE(crate, nullptr);
  const bool before = Discovered(crate);
  eSceneControl::SetCurrent("entity_manager");
  Managed().Select(static_cast<eResource*>(crate), true);
  SceneEditor::History::Clear(6);
  group_->Rebuild();
  GUI::eDDAEditor& editor = *group_->editor;
  for (GUI::eDDAProperties::eEntry& entry : editor.GetProperties()->entries) {
    if (entry.entry.path.ToString() == "discovered") entry.state |= GUI::eDDAProperties::kModified;
  }
  editor.SendNotify(GUI::eDDAEditor::kCommandApplyAsked, nullptr);
  EXPECT_EQ(SceneEditor::History::GetCount(), 0u);
  EXPECT_TRUE(SceneEditor::History::IsClean(1));
  EXPECT_FALSE(editor.IsModified());
  EXPECT_EQ(Discovered(crate), before);
}

// Every object is written, and a refusal by any of them, not only by the
// last, shows the objects' actual values again.
TEST_F(PropertyGroup, AWriteRefusedByAnyObjectRebuildsFromTheObjects) {
  eFickle refusing;
  eFickle accepting;
  eSceneControl::SetCurrent("property_test_mode");
  static_cast<eFickleMode*>(eSceneControl::Current())->selection.objects = {&refusing, &accepting};
  group_->Rebuild();
  EXPECT_EQ(group_->GetCaption(), " Properties for 2 'DDA server' ");

  refusing.declaresCount = false;
  refusing.name = accepting.name = "after";  // changed behind the editor's back
  GUI::eDDAEditor& editor = *group_->editor;
  for (GUI::eDDAProperties::eEntry& entry : editor.GetProperties()->entries) {
    if (entry.entry.path.ToString() != "count") continue;
    entry.entry.value.Set(5);
    entry.state |= GUI::eDDAProperties::kModified;
  }
  editor.SendNotify(GUI::eDDAEditor::kCommandApplyAsked, nullptr);
  EXPECT_EQ(accepting.count, 5);
  EXPECT_EQ(refusing.count, 1);
  std::string shown;
  for (GUI::eDDAProperties::eEntry& entry : editor.GetProperties()->entries) {
    if (entry.entry.path.ToString() == "name") shown = entry.entry.value.UnpackStr(&typeid(std::string));
  }
  EXPECT_EQ(shown, "after") << "rebuilt after the refusal";
  static_cast<eFickleMode*>(eSceneControl::Current())->selection.objects.clear();
  eSceneControl::SetCurrent(eTag());
}

}  // namespace PropertyBrowserTests
