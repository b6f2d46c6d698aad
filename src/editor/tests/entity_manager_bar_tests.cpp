// The entity manager's bars: the map bar's rotation lock and season, its
// desktop state node, and how both fit the picker and the property browser
// to the bar.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/browser/entity_browser.h"
#include "editor/browser/entity_tree.h"
#include "editor/desktop_state.h"
#include "editor/entities/entity_manager.h"
#include "editor/entities/entity_manager_bar.h"
#include "editor/property_browser.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "io/key_tree.h"
#include "testsupport/io/text_data.h"

namespace EditorTests {
namespace {

using SceneEditor::eEntityManager;
using SceneEditor::eEntityManagerBar;

// Fixture for the bars and the mode they work on. SetUp puts the registry in a known state and
// fetches the mode, Make builds a bar and records it for TearDown, and the tests change a widget
// or the mode, pass a command straight to the bar, then read the other side. Both bars share one
// mode, so its lock and selection carry over from one bar to the next within a test.
class EntityManagerBar : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    // Exactly three seasons, in this order: the map bar's test relies on the count and on index 1
    // being winter.
    eRegistry::eKey seasons("editor/seasons");
    seasons.GetOrCreateNode()->Clear();
    for (const char* season : {"default", "winter", "autumn"}) seasons.GetNode()->AddChild(season, true);
    // Emptied so that no season key is left from before; the season box is then expected to fall
    // back to "default".
    eRegistry::eKey map("scene/map");
    if (map.Exists()) map.GetNode()->Clear();
    mode_ = SceneEditor::EntityManager();
    ASSERT_NE(mode_, nullptr);
  }
  // The bars go first, with a short run of the loop after Destroy, and only then is the mode they
  // point to removed. A bar that was not made is null and skipped.
  void TearDown() override {
    for (eEntityManagerBar* bar : {map_, mission_}) {
      if (bar) bar->Destroy();
    }
    RunMs(10);
    eSceneControl::Remove(eTag(eEntityManager::kModeName));
    SceneEditor::State::ResetLoadedForTests();
    eDdaTest::TearDown();
  }
  // The size matters to the layout test: its 700 and 248 come from this height and width. A second
  // bar of the same kind would overwrite the recorded pointer, and TearDown would miss the first.
  eEntityManagerBar* Make(bool map) {
    auto* bar = new eEntityManagerBar(map ? "map_entity_manager" : "mission_entity_manager", map);
    bar->Resize(250, 700);
    bar->SetParent(desktop_);
    bar->Create();
    (map ? map_ : mission_) = bar;
    return bar;
  }
  static std::string Written() {
    // As SaveDesktop: the nodes take the program's state first.
    SceneEditor::State::Root().Notify(2);
    return IoTests::Written([](eSDLWriter& writer) { SceneEditor::State::WriteDesktop(writer); });
  }
  // Calls the handler directly, so a test sets the widget's state beforehand and the bar reads it
  // from there.
  void Command(eEntityManagerBar* bar, int32_t command) {
    eDialog::eNotifyInfo info;
    info.command = command;
    bar->OnNotify(info);
  }

  eEntityManager* mode_ = nullptr;
  eEntityManagerBar* map_ = nullptr;
  eEntityManagerBar* mission_ = nullptr;
};

// The catalogue is built with the game data, before the editor's bars: each
// bar's picker lists it as soon as the bar is made, with nothing else asking.
TEST_F(EntityManagerBar, ThePickerListsTheCatalogueFromTheStart) {
  // Only the three descriptions added below may be listed, as the rows are compared as a whole.
  Entity::Raw::eDescs::Clear(true);
  for (const char* file : {"/entity/sample/hut.def", "/entity/sample/tree.def", "/entity/house.def"}) {
    Entity::Raw::AddDesc(file);
  }
  SceneEditor::BuildEntityTree();
  for (const bool map : {true, false}) {
    SCOPED_TRACE(map);
    eEntityManagerBar* bar = Make(map);
    std::vector<std::string> rows;
    for (eListboxItem* item : bar->GetPicker()->tree->GetItems()) {
      rows.push_back(static_cast<eTreeViewItem*>(item)->path.ToString());
    }
    // The rows are sorted, not in the order added: house was added last and comes first. A folder
    // has a row of its own, ending in a slash, ahead of its contents.
    EXPECT_EQ(rows, (std::vector<std::string>{"house", "sample/", "sample/hut", "sample/tree"}));
  }
  SceneEditor::ClearEntityTree();
  Entity::Raw::eDescs::Clear(true);
}

TEST_F(EntityManagerBar, TheMapBarCarriesTheLockAndTheSeasonAndTheMissionBarDoesNot) {
  eEntityManagerBar* bar = Make(true);
  ASSERT_EQ(bar->mode, mode_);
  ASSERT_NE(bar->GetLockBox(), nullptr);
  EXPECT_EQ(bar->GetLockBox()->GetCaption(), "Rotation lock angle :");
  ASSERT_NE(bar->GetSeasonLabel(), nullptr);
  EXPECT_EQ(bar->GetSeasonLabel()->GetCaption(), "<y.>Season:");
  ASSERT_NE(bar->GetSeasons(), nullptr);
  EXPECT_EQ(bar->GetSeasons()->GetCount(), 3);
  EXPECT_EQ(bar->GetSeasons()->GetText(), "default") << "no season key yet";
  EXPECT_EQ(bar->GetLockLine()->GetCaption(), "10") << "the default lock in degrees";
  EXPECT_EQ(bar->GetPicker()->GetLocation().y,
            bar->GetSeasons()->GetLocation().y + bar->GetSeasons()->GetSize().y + 15);

  // Selections count from zero, so 1 is winter. The key is checked after the command, which
  // follows the selection.
  bar->GetSeasons()->SetSelection(1);
  Command(bar, eEntityManagerBar::kCommandSeason);
  eRegistry::eKey season("scene/map/season");
  ASSERT_TRUE(season.Exists());
  EXPECT_EQ(season.GetNode()->value, "winter");

  bar->GetLockBox()->state = eCheckbox::kChecked;
  Command(bar, eEntityManagerBar::kCommandLock);
  EXPECT_TRUE(mode_->IsLockEnabled());
  bar->GetLockLine()->SetText("15");
  Command(bar, eEntityManagerBar::kCommandLockAngle);
  // The line takes degrees and the mode keeps radians: 15 degrees is about 0.2618.
  EXPECT_NEAR(mode_->GetLockAngle(), 15.0f * 0.017453292f, 1e-6f);

  eEntityManagerBar* other = Make(false);
  EXPECT_EQ(other->GetLockBox(), nullptr);
  EXPECT_EQ(other->GetSeasons(), nullptr);
  EXPECT_EQ(other->GetPicker()->GetLocation().y, 0);
}

// Goes both ways: the mode's lock is written as text, then other text is read back and must reach
// the mode and the bar's widgets without a command being sent.
TEST_F(EntityManagerBar, TheMapStateNodeKeepsTheLock) {
  eEntityManagerBar* bar = Make(true);
  mode_->SetLockEnabled(true);
  mode_->SetLockAngle(0.5f);
  const std::string written = Written();
  EXPECT_NE(written.find("map_entity_manager"), std::string::npos) << written;
  EXPECT_NE(written.find("{lock_enable}"), std::string::npos) << written;
  EXPECT_NE(written.find("lock_angle 0.5"), std::string::npos) << written;

  IoTests::eTextReader text("{editor_desktop {map_entity_manager {lock_enable 0} {lock_angle 0.25}}}");
  ASSERT_TRUE(SceneEditor::State::ReadDesktop(*text, "text"));
  EXPECT_FALSE(mode_->IsLockEnabled());
  EXPECT_FLOAT_EQ(mode_->GetLockAngle(), 0.25f);
  EXPECT_EQ(bar->GetLockBox()->state, eCheckbox::kUnchecked);
  // The node stores radians and the line shows degrees: 0.25 * 57.29578 is 14.3239.
  EXPECT_EQ(bar->GetLockLine()->GetCaption(), "14.3239");
}

TEST_F(EntityManagerBar, RelayoutGivesThePickerAThirdInWholeRowsWhenThereIsAnEntity) {
  for (const bool map : {false, true}) {
    SCOPED_TRACE(map);
    // Emptied before the bar is made, since the first checks expect the layout without an entity,
    // with the browser hidden.
    mode_->Selection().Clear();
    eEntityManagerBar* bar = Make(map);
    const int32_t top = bar->GetPicker()->GetLocation().y;
    // For the mission bar top is 0, so room is 680 and the picker gets 37 rows of 18, or 666.
    const int32_t room = 700 - top - 20;
    EXPECT_EQ(bar->GetPicker()->GetSize().y, room / 18 * 18);
    EXPECT_EQ(bar->GetPicker()->GetSize().x, 248);
    EXPECT_FALSE((bar->GetBrowser()->flags & eDialog::kVisible) != 0);

    tRef<eGameEntity> entity(new eGameEntity(), kAdoptRef);
    mode_->Selection().Select(static_cast<eResource*>(entity.Get()), true);
    Command(bar, eEntityManagerBar::kCommandRelayout);
    // With the same 680, 35 percent is about 238, cut to 13 whole rows: 234. The browser then
    // starts at 244 and is 436 high, ending at 680.
    const int32_t h = static_cast<int32_t>(std::floor(room * 0.35f)) / 18 * 18;
    EXPECT_EQ(bar->GetPicker()->GetSize().y, h);
    EXPECT_EQ(h % 18, 0);
    EXPECT_EQ(bar->GetBrowser()->GetLocation().y, top + h + 10);
    EXPECT_EQ(bar->GetBrowser()->GetSize().y, room - h - 10);
    EXPECT_TRUE((bar->GetBrowser()->flags & eDialog::kVisible) != 0);
    // Done while the entity is still held here, so the next round starts with nothing selected.
    mode_->Selection().Clear();
    // Destroyed within the loop, and its pointer is then nulled so that TearDown does not destroy
    // it again.
    bar->Destroy();
    RunMs(10);
    (map ? map_ : mission_) = nullptr;
  }
}

}  // namespace
}  // namespace EditorTests
