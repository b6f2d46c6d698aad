// The scene view and the keyboard, as the editor page sets them up: the scene
// view filling the desktop beneath the map editor's shell, whose entity bar
// holds the entity browser (with its Find box) and the property browser of
// the selected entity. A click in the scene gives the scene view the
// keyboard, whichever field held it, and the property browser's refill for
// the new selection does not take it back: Delete then deletes the selected
// crate, through the desktop as the designer presses it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/control/scene_control.h"
#include "editor/control/scene_view.h"
#include "editor/entities/entity_manager.h"
#include "editor/history.h"
#include "editor/map_editor.h"
#include "editor/tests/shell_fixture.h"
#include "gui/event_queue.h"
#include "gui/input_root.h"
#include "gui/dda/dda_editor.h"
#include "gui/widgets/tree_view.h"
#include "scene/id_registries.h"
#include "scene/scene_object.h"

namespace EditorTests {
namespace {

using SceneEditor::eEntityManager;
namespace History = SceneEditor::History;

class SceneViewKeyboard : public ShellTests::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    view_ = new eSceneView();
    view_->Create();
    view_->SetName("scene_view");
    view_->SetParent(desktop_);
    view_->Resize(desktop_->GetSize().x, desktop_->GetSize().y);
    shell_ = MakeShell<SceneEditor::eMapEditor>("map_editor");
    ASSERT_NE(shell_, nullptr);
    mode_ = SceneEditor::EntityManager();
    ASSERT_NE(mode_, nullptr);
    ASSERT_EQ(eSceneControl::Current(), mode_) << "the map editor opens in the entity mode";
  }
  void TearDown() override {
    if (shell_) shell_->Destroy();
    if (view_) view_->Destroy();
    GUI::FlushEvents();
    eSceneControl::Remove(eTag(eEntityManager::kModeName));
    ShellTest::TearDown();
  }

  static eGameEntity* Crate() { return Scene::FindEntity(0x11); }
  // The crate selected as a click on it selects it, and the bars told.
  void SelectCrate() {
    mode_->Selection().Clear();
    mode_->Selection().Select(static_cast<eResource*>(Crate()), true);
    GUI::FlushEvents();
    RunMs(20);
  }
  eDialog* Find(const std::string& path) { return desktop_->FindByPath(path); }
  // The first dialog of the class below the dialog, depth first.
  template <class T>
  static T* Below(eDialog* dialog) {
    for (int i = 0; dialog && i < dialog->GetChildCount(); ++i) {
      eDialog* child = dialog->GetChild(i);
      if (auto* found = dynamic_cast<T*>(child)) return found;
      if (T* found = Below<T>(child)) return found;
    }
    return nullptr;
  }
  // A left click on the scene, left of the shell's panel.
  void ClickScene() {
    mouse_ = tPoint2<int>(100, 200);
    LeftDown();
    LeftUp();
    GUI::FlushEvents();
  }

  eSceneView* view_ = nullptr;
  SceneEditor::eMapEditor* shell_ = nullptr;
  eEntityManager* mode_ = nullptr;
};

TEST_F(SceneViewKeyboard, AClickInTheSceneGivesItTheKeyboardAndDeleteDeletesTheSelection) {
  const std::string bar = "map_editor/panel/se_map_entity_manager/";
  struct eCase {
    const char* holder;
    std::function<void()> focus;
  };
  const eCase cases[] = {
      {"the entity browser's Find box",
       [&] {
         eDialog* mask = Find(bar + "entity_browser/bar/mask");
         ASSERT_NE(mask, nullptr);
         GUI::SetKeyboardFocus(mask);
       }},
      // The crate's properties shown, the designer works in their list.
      {"the property browser",
       [&] {
         SelectCrate();
         auto* properties = Below<GUI::eDDAEditor>(Find(bar + "property_browser"));
         ASSERT_NE(properties, nullptr);
         GUI::SetKeyboardFocus(properties->GetTree());
       }},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.holder);
    History::Clear(6);
    c.focus();
    ASSERT_NE(GUI::GetKeyboardFocus(), nullptr);
    ASSERT_NE(GUI::GetKeyboardFocus(), view_);

    ClickScene();
    EXPECT_EQ(GUI::GetKeyboardFocus(), view_);
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
    // The designer picks the crate; the property browser fills for it and
    // leaves the keyboard where it is.
    SelectCrate();
    EXPECT_EQ(GUI::GetKeyboardFocus(), view_);
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);

    Press(eEntityManager::kKeyDelete);
    Release(eEntityManager::kKeyDelete);
    GUI::FlushEvents();
    Scene::GetCurrent()->PurgeRemovedEntities();
    EXPECT_EQ(Crate(), nullptr) << "Delete reached the mode";
    ASSERT_GE(History::GetCount(), 1u);
    EXPECT_STREQ(History::GetOperation(History::GetCount() - 1)->GetName(), "Delete");
    History::Undo();
    ASSERT_NE(Crate(), nullptr) << "back for the next case";
    mode_->Selection().Clear();
    GUI::FlushEvents();
  }
}

}  // namespace
}  // namespace EditorTests
