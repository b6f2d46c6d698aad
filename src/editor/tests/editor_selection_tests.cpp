// The editor's selection rule: the entity manager's selection, else game
// control's, else its active unit alone, else nothing. The entity manager
// is the double this test binary registers (entity_operations_tests.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/control/scene_control.h"
#include "editor/editor_selection.h"
#include "editor/selection.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "mission/mine_services.h"

namespace EditorSelectionTests {

// Each row sets up all three sources at once, so an expected result also shows which sources were
// passed over. The manager's selection is filled through its own Select, while game control's two
// answers come from callbacks bound to local variables.
TEST(EditorSelection, TheManagersSelectionElseGameControlsElseItsActiveUnit) {
  ASSERT_TRUE(eSceneControl::IsRegistered(eTag("entity_manager")));
  SceneEditor::eSelectionAbstract& managed = eSceneControl::Get("entity_manager")->GetSelection();
  std::vector<tRef<eGameEntity>> made;
  // The references in made keep the four entities alive; the plain pointers below only name them
  // for the table.
  for (int i = 0; i < 4; ++i) made.emplace_back(new eGameEntity(), kAdoptRef);
  eEntity* a = made[0].Get();
  eEntity* b = made[1].Get();
  eEntity* c = made[2].Get();
  eEntity* unit = made[3].Get();
  std::vector<eEntity*> controlSelection;
  eEntity* activeUnit = nullptr;
  // Both callbacks capture by reference, so assigning controlSelection or activeUnit in the loop
  // changes the next answer without binding again.
  Helper::GameControlSelectionCalls().getSelection.Bind([&] { return controlSelection; });
  Helper::GameControlSelectionCalls().getActiveUnit.Bind([&] { return activeUnit; });

  struct eCase {
    const char* what;
    std::vector<eEntity*> managed;
    std::vector<eEntity*> control;
    eEntity* active;
    std::vector<eEntity*> expected;
  };
  // In the first row c is selected before a, and {c, a} must come back in that order, with b and
  // unit left out. In the second, {b, nullptr, a} gives {b, a}, and the active unit is not added.
  const eCase cases[] = {
      {"the manager's selection, in selection order", {c, a}, {b}, unit, {c, a}},
      {"an empty one: game control's, nulls skipped", {}, {b, nullptr, a}, unit, {b, a}},
      {"both empty: the active unit alone", {}, {}, unit, {unit}},
      {"nothing at all", {}, {}, nullptr, {}},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    managed.Clear();
    for (eEntity* entity : c.managed) managed.Select(static_cast<eResource*>(entity), true);
    controlSelection = c.control;
    activeUnit = c.active;
    // With a already in it, the last row's empty result shows that the list is cleared even when
    // no source has an entity.
    std::vector<eEntity*> out = {a};  // emptied first
    SceneEditor::GetEditorSelection(out);
    EXPECT_EQ(out, c.expected);
  }
  // The selection is reached through a reference obtained from the control, so it is emptied
  // before the control is removed.
  managed.Clear();
  eSceneControl::Remove(eTag("entity_manager"));
  // The callbacks refer to this test's locals and must not stay bound after it returns.
  Helper::GameControlSelectionCalls().getSelection.Unbind();
  Helper::GameControlSelectionCalls().getActiveUnit.Unbind();
}

// The tags browser's variant: an active unit that is no game entity is not
// taken; a game entity is, and selections are taken as they are.
TEST(EditorSelection, TheGameVariantTakesTheActiveUnitOnlyWhenItIsAGameEntity) {
  tRef<eGameEntity> soldier(new eGameEntity(), kAdoptRef);
  tRef<eEntity> plain(new eEntity(), kAdoptRef);
  std::vector<eEntity*> controlSelection;
  eEntity* activeUnit = nullptr;
  Helper::GameControlSelectionCalls().getSelection.Bind([&] { return controlSelection; });
  Helper::GameControlSelectionCalls().getActiveUnit.Bind([&] { return activeUnit; });
  std::vector<eEntity*> out;

  // With nothing selected, the same plain entity goes through both functions, so the differing
  // results come from the game variant's type check alone.
  activeUnit = plain.Get();
  SceneEditor::GetEditorGameSelection(out);
  EXPECT_TRUE(out.empty());
  SceneEditor::GetEditorSelection(out);
  EXPECT_EQ(out, std::vector<eEntity*>{plain.Get()}) << "the plain rule takes any active unit";

  // The list still holds the plain entity from the call before, so this also shows that the game
  // variant replaces old contents.
  activeUnit = soldier.Get();
  SceneEditor::GetEditorGameSelection(out);
  EXPECT_EQ(out, std::vector<eEntity*>{soldier.Get()});

  // The soldier is still the active unit, yet the selected plain entity wins: the type check
  // applies to the active unit, not to a selection.
  controlSelection = {plain.Get()};
  SceneEditor::GetEditorGameSelection(out);
  EXPECT_EQ(out, std::vector<eEntity*>{plain.Get()}) << "a selection is taken whole";
  Helper::GameControlSelectionCalls().getSelection.Unbind();
  Helper::GameControlSelectionCalls().getActiveUnit.Unbind();
}

}  // namespace EditorSelectionTests
