/*
 * Runs the cover mode's bar against the shared CoverList(), which the bar, its mode and the tests
 * all work on. The tests write covers straight into that list, which by itself tells the bar
 * nothing, so they then make it list them again through a filter choice, kCommandChanged, Refill
 * or the covers-changed event. A chosen row is followed from there to the mode's selection and to
 * the scene view, whose centerOn call is bound so that the points land in centred_. The list and
 * the store outlive a test, so both are emptied before and after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventable.h"
#include "editor/mission/cover_manager_bar.h"
#include "editor/property_browser.h"
#include "editor/services.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/listbox.h"

namespace EditorTests {
namespace {

using Cover::eRecord;
using SceneEditor::CoverList;
using SceneEditor::eCoverManagerBar;

eRecord Make(const char* name, bool automatic, int16_t priority, bool off) {
  eRecord record;
  record.name = eTag(name);
  record.flags = automatic ? eRecord::kAutomatic : 0;
  record.priority = priority;
  record.SetOff(off);
  return record;
}

class CoverManagerBar : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    SceneEditor::Services::Covers().storeEditorList({});
    CoverList().clear();
    SceneEditor::Services::SceneView().centerOn.Bind([this](const Vec3& point) { centred_.push_back(point); });
    bar_ = dynamic_cast<eCoverManagerBar*>(GUI::CreateDialog(eCoverManagerBar::kName, desktop_));
    ASSERT_NE(bar_, nullptr);
    ASSERT_NE(bar_->mode, nullptr);
  }
  void TearDown() override {
    SceneEditor::Services::SceneView().centerOn.Unbind();
    // Delivers what is still posted, so that no event of this test is left for the next one.
    eEvent::DispatchDeferred();
    eDdaTest::TearDown();
    // The scene control holds the mode under its name, not the fixture, so it is removed by name
    // before another test makes its bar.
    eSceneControl::Remove(eTag(SceneEditor::eCoverManager::kModeName));
    CoverList().clear();
    SceneEditor::Services::Covers().storeEditorList({});
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const eListboxItem* item : bar_->GetList()->GetItems()) rows.push_back(item->GetCaption());
    return rows;
  }
  void ChooseFilter(int32_t filter) {
    bar_->GetFilterBox()->SetSelection(filter);
    bar_->SendNotify(eCoverManagerBar::kCommandFilter, nullptr);
  }

  eCoverManagerBar* bar_ = nullptr;
  std::vector<Vec3> centred_;
};

TEST_F(CoverManagerBar, EachFilterListsItsCoversWithNameSwitchAndPriority) {
  EXPECT_EQ(bar_->GetFilter(), eCoverManagerBar::Named);
  EXPECT_EQ(bar_->GetFilterBox()->GetSelection(), eCoverManagerBar::Named);
  // Cover 2 alone is automatic, nameless, switched on and of priority 0, so Modified leaves out
  // just that one. Cover 4 is named but automatic and cover 5 is manual but nameless, so
  // NamedManual takes neither.
  CoverList() = {Make("ridge", false, 3, false), Make("", true, 0, true), Make("", true, 0, false),
                 Make("", true, 2, false), Make("wall", true, 0, false), Make("", false, 0, false)};
  struct eCase {
    int32_t filter;
    std::vector<std::string> rows;
  };
  const eCase cases[] = {
      {eCoverManagerBar::Modified,
       {"ridge [+], 3", "<<noname> [-], 0", "<<noname> [+], 2", "wall [+], 0", "<<noname> [+], 0"}},
      {eCoverManagerBar::Named, {"ridge [+], 3", "wall [+], 0"}},
      {eCoverManagerBar::Manual, {"ridge [+], 3", "<<noname> [+], 0"}},
      {eCoverManagerBar::Priority, {"ridge [+], 3", "<<noname> [+], 2"}},
      {eCoverManagerBar::TurnOff, {"<<noname> [-], 0"}},
      {eCoverManagerBar::NamedManual, {"ridge [+], 3"}},
  };
  for (const eCase& each : cases) {
    SCOPED_TRACE(each.filter);
    ChooseFilter(each.filter);
    EXPECT_EQ(Rows(), each.rows);
  }
  // The untouched automatic cover joins "modified" once it has a priority.
  ChooseFilter(eCoverManagerBar::Modified);
  CoverList()[2].priority = 1;
  bar_->SendNotify(eCoverManagerBar::kCommandChanged, nullptr);
  EXPECT_EQ(Rows().size(), 6u);
  // A row's name is its cover's index in CoverList(); with all six listed, row 2 is cover 2.
  EXPECT_EQ(bar_->GetList()->GetItems()[2]->GetName(), "2");
}

TEST_F(CoverManagerBar, ChoosingARowCentresOnTheCoverAndSelectsItAlone) {
  CoverList() = {Make("a", false, 0, false), Make("", false, 0, false), Make("c", false, 0, false)};
  CoverList()[2].x = 120.0f;
  CoverList()[2].y = -40.0f;
  bar_->Refill(false);
  bar_->mode->Selection().Add(0);
  // The nameless cover 1 fails the Named filter, so row 1 is cover 2, and the selection has to
  // hold the cover's index and not the row's.
  ASSERT_EQ(Rows().size(), 2u);
  bar_->GetList()->Select(1);
  ASSERT_EQ(centred_.size(), 1u);
  EXPECT_EQ(centred_[0].x, 120.0f);
  EXPECT_EQ(centred_[0].y, -40.0f);
  ASSERT_EQ(bar_->mode->Selection().GetCount(), 1);
  EXPECT_EQ(bar_->mode->Selection().RecordAt(0), 2);

  // A change of the covers lists them again with the single selected
  // cover's row chosen, without centring again.
  bar_->GetList()->Select(-1);
  eEvent changed;
  changed.id = SceneEditor::eSelectionCover::kEventCoversChanged;
  eEvent::Send(changed);
  EXPECT_EQ(bar_->GetList()->selection, 1);
  EXPECT_EQ(centred_.size(), 1u);
}

TEST_F(CoverManagerBar, AddAttachesThePreviewSoClicksAddCovers) {
  EXPECT_FALSE(bar_->mode->IsHolding());
  bar_->SendNotify(eCoverManagerBar::kCommandAdd, nullptr);
  EXPECT_TRUE(bar_->mode->IsHolding());
  EXPECT_EQ(bar_->mode->GetDragState(), 0);
}

}  // namespace
}  // namespace EditorTests
