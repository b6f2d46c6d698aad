// The buildings' bar over the mission's edifices and the entity manager's
// selection (the double this binary registers as "entity_manager",
// entity_operations_tests.cpp): choosing, the caption, "Add", "Delete" by the
// row's own entity, and "Show interiors".
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/console.h"
#include "editor/mission/edifice_manager_bar.h"
#include "editor/selection.h"
#include "editor/tests/history_marks.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "gui/dda/dda_editor.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/group.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/tree_view.h"
#include "mission/objects/edifices.h"
#include "render/camera.h"

namespace EditorTests {
namespace {

using SceneEditor::eEdificeManagerBar;

// Tests the buildings' bar by sending it the commands and events it would get in the editor and
// comparing its list, caption, buttons and selection with the edifices behind them. The fixture
// owns the entities through references, so a test destroys one by dropping its reference, and the
// edifice then holds a null entry that the list leaves out. Edifices, selection, camera and
// console variables are shared state outside the bar, so they are cleared or restored after use. A
// test makes its entities and edifices first, then calls Choose, and only then acts on rows or
// buttons.
class EdificeManagerBar : public DdaTestSupport::eDdaTest {
 protected:
  // The mode's registration is checked before the bar is made, since the bar binds to it on
  // creation and the helpers reach the selection through it. The camera is saved because choosing
  // an edifice moves it.
  void SetUp() override {
    eDdaTest::SetUp();
    GuiTests::PutStrip("/interface/skin/editor/", "treeitem_turn", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    ASSERT_TRUE(eSceneControl::IsRegistered(eTag(eEdificeManagerBar::kModeName)));
    bar_ = dynamic_cast<eEdificeManagerBar*>(GUI::CreateDialog("se_edifice_manager", desktop_));
    ASSERT_NE(bar_, nullptr);
    ASSERT_NE(bar_->mode, nullptr);
    savedCamera_.Assign(eCamera::Perspective());
  }
  // Selection and edifices are emptied while the entities still live, and the references are
  // dropped after that. The checks on bar_ and its mode cover a SetUp that stopped at a failed
  // assertion. The scene control is removed last, after the base class has torn down.
  void TearDown() override {
    if (bar_ && bar_->mode) Selection().Clear();
    Helper::Edifices().Clear();
    entities_.clear();
    eCamera::Perspective().Assign(savedCamera_);
    eDdaTest::TearDown();
    eSceneControl::Remove(eTag(eEdificeManagerBar::kModeName));
  }

  // Needs a bound mode: a test that sets bar_->mode to null has to put it back before this is
  // called again.
  SceneEditor::eSelectionAbstract& Selection() const { return bar_->mode->GetSelection(); }
  // entities_ adopts the new entity's first reference, so removing the entry can destroy the
  // entity. The returned pointer owns nothing and must not be used after that.
  eGameEntity* Make(float x, float y) {
    auto* entity = new eGameEntity();
    entities_.emplace_back(entity, kAdoptRef);
    entity->WorldMatrix().T = Vec3(x, y, 0.0f);
    return entity;
  }
  // Parts are added in the order given, which later comparisons rely on. A name already in use
  // gives the existing edifice, so its parts would be added to those it has.
  Helper::eEdifice* MakeEdifice(const char* name, const std::vector<eGameEntity*>& parts) {
    auto* edifice = static_cast<Helper::eEdifice*>(Helper::Edifices().FindOrCreate(name, nullptr));
    for (eGameEntity* part : parts) edifice->AddEntity(part);
    return edifice;
  }
  // The scene event comes first so that the tree lists edifices made since the bar was created;
  // without it the path might name a row that is not there yet.
  void Choose(const char* name) {
    eEvent initialised;
    initialised.id = eEdificeManagerBar::kEventSceneInitialised;
    bar_->HandleEvent(initialised);
    bar_->GetTree()->GetTree()->SelectPath(DDA::ePath(name), false);
  }
  // Replaces the whole selection and then hands the bar the change event directly, so its buttons
  // are updated before the test looks at them. An empty list leaves nothing selected.
  void Select(const std::vector<eGameEntity*>& entities) {
    Selection().Clear();
    for (eGameEntity* entity : entities) Selection().Select(static_cast<eResource*>(entity), true);
    eEvent changed;
    changed.id = eEdificeManagerBar::kEventSelectionChanged;
    bar_->HandleEvent(changed);
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const eListboxItem* item : bar_->GetItems()->GetItems()) rows.push_back(item->GetCaption());
    return rows;
  }
  // Gives the captions expected for these entities, so Rows() can be compared without spelling out
  // any name.
  static std::vector<std::string> Names(const std::vector<eGameEntity*>& entities) {
    std::vector<std::string> names;
    for (const eGameEntity* entity : entities) names.push_back(Entity::GetDebugName(entity));
    return names;
  }
  std::vector<eGameEntity*> SelectedEntities() const {
    std::vector<eGameEntity*> out;
    for (int i = 0; i < Selection().GetCount(); ++i) out.push_back(Selection().GetGameEntity(i));
    return out;
  }
  // Keeps null entries for destroyed entities, so positions here can differ from the rows of the
  // list.
  static std::vector<eGameEntity*> Parts(const Helper::eEdifice& edifice) {
    std::vector<eGameEntity*> parts;
    for (size_t i = 0; i < edifice.GetEntityCount(); ++i) parts.push_back(edifice.GetEntity(i));
    return parts;
  }

  eEdificeManagerBar* bar_ = nullptr;
  std::vector<tRef<eGameEntity>> entities_;
  eCamera savedCamera_;
};

TEST_F(EdificeManagerBar, ChoosingAnEdificeSelectsItsLiveItemsAndCentresTheView) {
  EXPECT_EQ(bar_->GetItemsGroup()->GetCaption(), " Items ");
  eGameEntity* a = Make(100.0f, 0.0f);
  eGameEntity* b = Make(300.0f, 200.0f);
  Helper::eEdifice* house = MakeEdifice("house", {a, b});
  // An unrelated entity is selected beforehand, to show that choosing replaces the selection
  // instead of adding to it.
  Select({Make(0.0f, 0.0f)});
  Choose("house");
  EXPECT_EQ(bar_->GetChosen(), house);
  EXPECT_EQ(bar_->GetItemsGroup()->GetCaption(), " Items of \"house\" ");
  EXPECT_EQ(SelectedEntities(), (std::vector<eGameEntity*>{a, b}));
  EXPECT_EQ(Rows(), Names({a, b}));
  // The middle of (100, 0) and (300, 200) is (200, 100).
  EXPECT_FLOAT_EQ(eCamera::Perspective().GetTarget().x, 200.0f);
  EXPECT_FLOAT_EQ(eCamera::Perspective().GetTarget().y, 100.0f);
  // An edifice whose items are all gone: nothing selected, the view stays.
  eGameEntity* gone = Make(-500.0f, -500.0f);
  MakeEdifice("ruin", {gone});
  // Make appends, so the last reference is that of the entity just made, and dropping it leaves
  // the edifice with a dead item. Its far position would show in the camera if it were still
  // counted.
  entities_.pop_back();
  Choose("ruin");
  EXPECT_EQ(bar_->GetItemsGroup()->GetCaption(), " Items of \"ruin\" ");
  EXPECT_TRUE(SelectedEntities().empty());
  EXPECT_TRUE(Rows().empty());
  EXPECT_FLOAT_EQ(eCamera::Perspective().GetTarget().x, 200.0f);
  // A folder row names no edifice.
  bar_->GetTree()->GetTree()->Select(-1);
  bar_->SendNotify(eEdificeManagerBar::kCommandChooseEdifice, nullptr);
  EXPECT_EQ(bar_->GetChosen(), nullptr);
  EXPECT_EQ(bar_->GetItemsGroup()->GetCaption(), " Items ");
  EXPECT_FALSE(bar_->GetDeleteButton()->IsEnabledInChain());
}

TEST_F(EdificeManagerBar, AddNeedsAnEdificeAndASelectionAndAddsEachEntityOnce) {
  eGameEntity* a = Make(0.0f, 0.0f);
  eGameEntity* b = Make(10.0f, 0.0f);
  Helper::eEdifice* house = MakeEdifice("house", {a});
  Select({b});
  EXPECT_FALSE(bar_->GetAddButton()->IsEnabledInChain());  // no edifice
  Choose("house");
  EXPECT_TRUE(bar_->GetAddButton()->IsEnabledInChain());  // its own item is selected
  Select({});
  EXPECT_FALSE(bar_->GetAddButton()->IsEnabledInChain());
  // One entity is already a part and one is new, so the result must be {a, b} and not {a, a, b}.
  Select({a, b});
  EXPECT_TRUE(bar_->GetAddButton()->IsEnabledInChain());
  bar_->SendNotify(eEdificeManagerBar::kCommandAdd, nullptr);
  EXPECT_EQ(Parts(*house), (std::vector<eGameEntity*>{a, b}));
  EXPECT_EQ(Rows(), Names({a, b}));
  // Again: nothing changes.
  bar_->SendNotify(eEdificeManagerBar::kCommandAdd, nullptr);
  EXPECT_EQ(Parts(*house), (std::vector<eGameEntity*>{a, b}));
  // Without the entity manager there is no selection to add.
  eSceneControl* bound = bar_->mode;
  bar_->mode = nullptr;
  // Changing the field raises no event, so the buttons are updated by hand.
  bar_->UpdateButtons();
  EXPECT_FALSE(bar_->GetAddButton()->IsEnabledInChain());
  // TearDown clears the selection through the mode, so it is bound again here.
  bar_->mode = bound;
}

TEST_F(EdificeManagerBar, DeleteRemovesTheRowsOwnEntityAndChoosesANeighbour) {
  eGameEntity* dead = Make(0.0f, 0.0f);
  eGameEntity* a = Make(10.0f, 0.0f);
  eGameEntity* b = Make(20.0f, 0.0f);
  eGameEntity* c = Make(30.0f, 0.0f);
  Helper::eEdifice* house = MakeEdifice("house", {dead, a, b, c});
  entities_.erase(entities_.begin());  // the first item is destroyed
  Choose("house");
  ASSERT_EQ(Rows(), Names({a, b, c}));
  EXPECT_FALSE(bar_->GetDeleteButton()->IsEnabledInChain());
  // Row 2 of the list is b, the edifice's third entry.
  bar_->GetItems()->Select(1);
  EXPECT_TRUE(bar_->GetDeleteButton()->IsEnabledInChain());
  bar_->SendNotify(eEdificeManagerBar::kCommandDelete, nullptr);
  // The entries were {null, a, b, c} and the rows {a, b, c}. Row 1 used directly as an entry index
  // would have removed a; going by the row's entity removes b, and the null entry stays.
  EXPECT_EQ(Parts(*house), (std::vector<eGameEntity*>{nullptr, a, c}));
  EXPECT_EQ(Rows(), Names({a, c}));
  // The index stays at 1, which is now c, so the next delete takes c without a new choice.
  EXPECT_EQ(bar_->GetItems()->selection, 1);
  // The last row: the new last is chosen.
  bar_->SendNotify(eEdificeManagerBar::kCommandDelete, nullptr);
  EXPECT_EQ(Parts(*house), (std::vector<eGameEntity*>{nullptr, a}));
  EXPECT_EQ(bar_->GetItems()->selection, 0);
  bar_->SendNotify(eEdificeManagerBar::kCommandDelete, nullptr);
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(bar_->GetDeleteButton()->IsEnabledInChain());
}

TEST_F(EdificeManagerBar, AnEdificeDeletedFromTheTreeIsLetGo) {
  eGameEntity* a = Make(0.0f, 0.0f);
  MakeEdifice("house", {a});
  Choose("house");
  bar_->GetItems()->Select(0);
  Helper::eEdifices& edifices = Helper::Edifices();
  // The pointer is fetched before the erase, because index 0 no longer leads to this edifice
  // afterwards.
  DDA::eServer* deleted = edifices.ItemAt(0);
  edifices.EraseItem(0);
  edifices.DeleteItem(deleted);
  bar_->SendNotify(eEdificeManagerBar::kCommandEdificesChanged, nullptr);
  EXPECT_EQ(bar_->GetChosen(), nullptr);
  EXPECT_EQ(bar_->GetItemsGroup()->GetCaption(), " Items ");
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(bar_->GetDeleteButton()->IsEnabledInChain());
  EXPECT_FALSE(bar_->GetAddButton()->IsEnabledInChain());
  // Both commands arrive with nothing chosen and have to return without touching the deleted
  // edifice.
  bar_->SendNotify(eEdificeManagerBar::kCommandDelete, nullptr);
  bar_->SendNotify(eEdificeManagerBar::kCommandAdd, nullptr);
}

TEST_F(EdificeManagerBar, DeletingTheLastOfThreeChoosesTheNewLast) {
  eGameEntity* a = Make(0.0f, 0.0f);
  eGameEntity* b = Make(10.0f, 0.0f);
  eGameEntity* c = Make(20.0f, 0.0f);
  Helper::eEdifice* house = MakeEdifice("house", {a, b, c});
  Choose("house");
  bar_->GetItems()->Select(2);
  bar_->SendNotify(eEdificeManagerBar::kCommandDelete, nullptr);
  EXPECT_EQ(Parts(*house), (std::vector<eGameEntity*>{a, b}));
  // Index 2 is past the end of the two rows left, so the choice moves back to 1.
  EXPECT_EQ(bar_->GetItems()->selection, 1);
  // The first: the new first.
  bar_->GetItems()->Select(0);
  bar_->SendNotify(eEdificeManagerBar::kCommandDelete, nullptr);
  EXPECT_EQ(Parts(*house), (std::vector<eGameEntity*>{b}));
  EXPECT_EQ(bar_->GetItems()->selection, 0);
}

TEST_F(EdificeManagerBar, ShowInteriorsMirrorsTheConsoleVariable) {
  Core::eConsoleVariable* interior = Core::FindVariable("v_interior");
  ASSERT_NE(interior, nullptr);
  // The variable outlives the test, so its value is kept and put back at the end.
  const int before = interior->GetInt();
  for (const int value : {0, 1}) {
    SCOPED_TRACE(value);
    // Made while the variable holds the value: the box shows it.
    interior->SetInt(value);
    // A fresh bar for each value, since the box takes its state from the variable when the bar is
    // made.
    auto* bar = dynamic_cast<eEdificeManagerBar*>(GUI::CreateDialog("se_edifice_manager", desktop_));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetShowInteriors()->state, value ? eCheckbox::kChecked : eCheckbox::kUnchecked);
    // Turned, the variable follows.
    bar->GetShowInteriors()->state = value ? eCheckbox::kUnchecked : eCheckbox::kChecked;
    // Writing the state raises nothing by itself, so the command a click would send is sent here.
    bar->SendNotify(eEdificeManagerBar::kCommandShowInteriors, nullptr);
    EXPECT_EQ(interior->GetInt(), value ? 0 : 1);
    bar->Destroy();
  }
  interior->SetInt(before);
}

// The buildings are written with the map and no operation records their
// edits: adding a part, deleting one and the tree's changes mark the map
// changed (not the mission); choosing, and adding what is there, do not.
TEST_F(EdificeManagerBar, EdificeEditsMarkTheMap) {
  eGameEntity* a = Make(0.0f, 0.0f);
  eGameEntity* b = Make(10.0f, 0.0f);
  struct eCase {
    const char* edit;
    std::function<void()> run;
    const char* marked;
  };
  // Every case starts with a as the one part of "house", already chosen. Adding b therefore
  // changes the edifice, while adding a leaves it as it was and must mark nothing.
  const eCase cases[] = {
      {"a part added", [&] { Select({b}); bar_->SendNotify(eEdificeManagerBar::kCommandAdd, nullptr); }, "map"},
      {"a part added again", [&] { Select({a}); bar_->SendNotify(eEdificeManagerBar::kCommandAdd, nullptr); },
       "none"},
      {"a part deleted",
       [&] {
         // Delete acts on the chosen row, and choosing an edifice leaves none chosen.
         bar_->GetItems()->Select(0);
         bar_->SendNotify(eEdificeManagerBar::kCommandDelete, nullptr);
       },
       "map"},
      {"an edifice changed in the tree", [&] { bar_->GetTree()->RaiseNotify(4); }, "map"},
      {"an edifice chosen", [&] { Choose("house"); }, "none"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    // The edifice is rebuilt for each case, so a part added or deleted by one does not reach the
    // next.
    Selection().Clear();
    Helper::Edifices().Clear();
    MakeEdifice("house", {a});
    Choose("house");
    // Opened after the set-up, so that marks come from the edit alone, and still open when they
    // are read.
    const eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(MarkedDocuments(), c.marked);
  }
}

}  // namespace
}  // namespace EditorTests
