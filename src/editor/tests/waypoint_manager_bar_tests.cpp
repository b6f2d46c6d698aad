/*
 * Runs the waypoint manager's bar through its commands, answers the boxes it opens, and checks
 * that its list, buttons, texts and property group agree with the waypoints. The bar works on two
 * shared things: its mode, which holds the selection and the unit id, and the register of
 * waypoints and groups. Tests that change the register directly refill the group list before they
 * choose a row, and tests that change the selection call Update() before they look at the controls
 * that follow it. At the end the selection, the register and the mode have to be cleared for the
 * next test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/mission/waypoint_info.h"
#include "editor/mission/waypoint_manager_bar.h"
#include "editor/property_browser.h"
#include "editor/tests/dialog_boxes.h"
#include "editor/tests/history_marks.h"
#include "gui/dda/dda_editor.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "mission/waypoints/waypoints.h"

namespace EditorTests {
namespace {

using SceneEditor::eWaypointManagerBar;

class WaypointManagerBar : public DdaTestSupport::eDdaTest {
 protected:
  // A failed ASSERT here skips the test body, but TearDown() still runs, which is why that method
  // checks bar_ and its mode for null.
  void SetUp() override {
    eDdaTest::SetUp();
    bar_ = dynamic_cast<eWaypointManagerBar*>(GUI::CreateDialog("se_waypoint_manager", desktop_));
    ASSERT_NE(bar_, nullptr);
    ASSERT_NE(bar_->mode, nullptr);
  }
  // The selection lets go of its waypoints before the register drops them. The mode is found by
  // name among the scene controls, which outlive the fixture, so it is taken out explicitly, after
  // the dialogs are torn down.
  void TearDown() override {
    if (bar_ && bar_->mode) bar_->mode->Selection().Clear();
    Helper::eWaypoints::Instance().Clear();
    eDdaTest::TearDown();
    eSceneControl::Remove(eTag(SceneEditor::eWaypointManager::kModeName));
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const eListboxItem* item : bar_->GetGroupList()->GetItems()) rows.push_back(item->GetCaption());
    return rows;
  }
  // The control must exist, since the result of GetControl() is used without a check.
  bool Enabled(const char* name) const { return bar_->GetControl(name)->IsEnabledInChain(); }
  template <class T>
  T* LastBox() const {
    return EditorTests::LastBox<T>(*desktop_);
  }
  // The text of the last message box, closing it; empty without one.
  std::string TakeMessage() { return EditorTests::TakeMessage(*desktop_); }
  // Answers the last input box with the text.
  void Answer(const std::string& text) {
    // The text goes into each input line directly under the box, and the box is then ended as if
    // OK had been pressed. Without a box the ASSERT leaves only this helper, and the test goes on.
    eInputBox* box = LastBox<eInputBox>();
    ASSERT_NE(box, nullptr);
    for (eDialog* child : box->GetChildren()) {
      if (auto* line = dynamic_cast<eInputLine*>(child)) line->SetText(text);
    }
    box->EndDialog(eDialogBox::kOk);
  }
  // A new waypoint joins the current group, so the group is made current just for the creation and
  // the default group, the empty name, is put back. The bar's list is not refilled here; a test
  // that needs the group's row calls FillGroupList().
  Helper::eWaypoint* Make(const char* group) {
    Helper::eWaypoints& waypoints = Helper::eWaypoints::Instance();
    waypoints.AddGroup(Helper::eRemapableId(group));
    waypoints.SetCurrentGroup(Helper::eRemapableId(group));
    Helper::eWaypoint* waypoint = waypoints.Create();
    waypoints.SetCurrentGroup(Helper::eRemapableId());
    return waypoint;
  }

  eWaypointManagerBar* bar_ = nullptr;
};

TEST_F(WaypointManagerBar, GroupsAreAddedOnceInLowerCaseAndTheDefaultRowIsFixed) {
  EXPECT_EQ(Rows(), std::vector<std::string>{"<<default>"});
  EXPECT_EQ(bar_->GetGroupList()->selection, 0);
  EXPECT_FALSE(Enabled("rename_group"));
  EXPECT_FALSE(Enabled("delete_group"));
  bar_->SendNotify(eWaypointManagerBar::kCommandAddGroup, nullptr);
  Answer("North");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"<<default>", "north"}));
  // The added group is chosen at once and becomes the register's current group, and with a row
  // other than the default one both group buttons are enabled.
  EXPECT_EQ(bar_->GetGroupList()->selection, 1);
  EXPECT_EQ(Helper::eWaypoints::Instance().GetCurrentGroup().GetText(), "north");
  EXPECT_TRUE(Enabled("rename_group"));
  EXPECT_TRUE(Enabled("delete_group"));
  // Again, and an empty name: refused with a message.
  for (const auto& [typed, message] : std::vector<std::pair<std::string, std::string>>{
           {"NORTH", "group 'north' already exists"}, {"", "a group needs a name"}}) {
    SCOPED_TRACE(typed);
    bar_->SendNotify(eWaypointManagerBar::kCommandAddGroup, nullptr);
    Answer(typed);
    // "NORTH" is refused as 'north', so the name is put in lower case before it is compared with
    // the groups that exist.
    EXPECT_NE(TakeMessage().find(message), std::string::npos);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"<<default>", "north"}));
  }
  // Row 0 again: only the default group's waypoints show.
  Helper::eWaypoint* inNorth = Make("north");
  Helper::eWaypoint* inDefault = Make("");
  bar_->GetGroupList()->Select(0);
  // IsSelected() of a waypoint tells whether it shows. It is not membership in the mode's
  // selection, to which this test adds nothing.
  EXPECT_FALSE(inNorth->IsSelected());
  EXPECT_TRUE(inDefault->IsSelected());
  EXPECT_FALSE(Enabled("rename_group"));
  // Show all: no row, every waypoint shows.
  bar_->GetShowAll()->state = eCheckbox::kChecked;
  // Writing the checkbox's state does not run the bar's code, so the command is sent by hand.
  bar_->SendNotify(eWaypointManagerBar::kCommandShowAll, nullptr);
  EXPECT_EQ(bar_->GetGroupList()->selection, -1);
  EXPECT_TRUE(inNorth->IsSelected());
  EXPECT_TRUE(inDefault->IsSelected());
}

// The waypoints are named "0" to "3" in the order they are made, and the first three are in the
// group to be deleted.
TEST_F(WaypointManagerBar, DeletingAGroupMovesItsWaypointsToTheDefaultGroupSelected) {
  Helper::eWaypoint* a = Make("east");
  Helper::eWaypoint* b = Make("east");
  Helper::eWaypoint* c = Make("east");
  Helper::eWaypoint* other = Make("west");
  // Make() added the groups to the register only, so the list needs its rows before "east" can be
  // chosen.
  bar_->FillGroupList(false);
  bar_->SelectGroupRow(Helper::eRemapableId("east"));
  // A waypoint of another group is selected beforehand, to show that the deletion replaces the
  // selection and does not add to it.
  bar_->mode->Selection().Add(other);
  bar_->SendNotify(eWaypointManagerBar::kCommandDeleteGroup, nullptr);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"<<default>", "west"}));
  EXPECT_EQ(bar_->mode->Selection().GetWaypoints(), (std::vector<Helper::eWaypoint*>{a, b, c}));
  for (const Helper::eWaypoint* waypoint : {a, b, c}) EXPECT_TRUE(waypoint->GetGroup().IsEmpty());
  EXPECT_EQ(other->GetGroup().GetText(), "west");
  EXPECT_EQ(bar_->GetNamesText(), "0, 1, 2");
}

TEST_F(WaypointManagerBar, TheUnitIdIsTheLeadingDigits) {
  struct eCase {
    const char* typed;
    const char* shown;
    int32_t id;
  };
  // Reading stops at the first character that is not a digit, so "12ab" gives 12 and "a12" gives
  // no number, which is stored as -1 and shown as an empty text. The order matters: "a12" follows
  // a stored 12 and has to clear it.
  for (const eCase& c : {eCase{"12ab", "12", 12}, eCase{"a12", "", -1}, eCase{"", "", -1}, eCase{"7", "7", 7}}) {
    SCOPED_TRACE(c.typed);
    bar_->SendNotify(eWaypointManagerBar::kCommandUnit, nullptr);
    Answer(c.typed);
    EXPECT_EQ(bar_->mode->GetUnitId(), c.id);
    EXPECT_EQ(bar_->GetControl("unit_text")->GetCaption(), c.shown);
  }
}

TEST_F(WaypointManagerBar, TheControlsFollowTheSelectionAndARouteIntoOtherGroupsShowsAll) {
  Helper::eWaypoint* a = Make("");
  Helper::eWaypoint* b = Make("far");
  Helper::eWaypointLink link;
  link.target = b->GetWaypointName();
  a->AddLink(link);
  bar_->FillGroupList(false);
  // The default group is applied, so b in "far" is hidden although a links to it.
  bar_->ApplyGroup(true);
  EXPECT_FALSE(b->IsSelected()) << "hidden: another group";
  SceneEditor::eWaypointSelection& selection = bar_->mode->Selection();
  selection.Add(a);
  selection.Update();
  // The info panel and the link and path buttons take turns: with one waypoint selected the panel
  // shows and the buttons are disabled, and with two, further down, it is the other way round.
  EXPECT_TRUE((bar_->GetInfo()->flags & eDialog::kVisible) != 0);
  EXPECT_EQ(bar_->GetInfo()->GetWaypoint(), a);
  EXPECT_FALSE(Enabled("link"));
  EXPECT_FALSE(Enabled("show_path"));
  // The route starts at a and follows its link to b, which brings a hidden waypoint of another
  // group into the selection.
  bar_->mode->SelectRoute(a->GetWaypointName(), true);
  selection.Update();
  EXPECT_EQ(bar_->GetNamesText(), "0, 1");
  EXPECT_TRUE(Enabled("link"));
  EXPECT_TRUE(Enabled("show_path"));
  EXPECT_FALSE((bar_->GetInfo()->flags & eDialog::kVisible) != 0);
  // No single group holds both selected waypoints, so the bar gives up its row, -1, and checks
  // "show all" by itself.
  EXPECT_EQ(bar_->GetGroupList()->selection, -1);
  EXPECT_EQ(bar_->GetShowAll()->state, eCheckbox::kChecked);
  EXPECT_TRUE(b->IsSelected()) << "every selected waypoint shows";
  bar_->SendNotify(eWaypointManagerBar::kCommandShowPath, nullptr);
  EXPECT_EQ(bar_->mode->GetShowPath(), "0, 1");
}

// The property group follows the waypoint selection (event 1027) while the
// bar shows, and writes an edit into every selected waypoint.
TEST_F(WaypointManagerBar, ThePropertyGroupShowsTheSelectedWaypoints) {
  SceneEditor::ePropertyBrowser* properties = bar_->GetProperties();
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(properties->GetName(), "property_browser");
  // The bar is hidden, shown again and enabled, after which its mode must be the current scene
  // control. The captions below are checked in that state.
  bar_->SetVisible(false);
  bar_->SetVisible(true);
  bar_->SetEnabled(true);
  ASSERT_EQ(eSceneControl::Current(), bar_->mode);
  Helper::eWaypoint* a = Make("");
  Helper::eWaypoint* b = Make("");
  SceneEditor::eWaypointSelection& selection = bar_->mode->Selection();
  selection.Add(a);
  selection.Update();
  // One waypoint is named without a number; from two on the caption also gives the count.
  EXPECT_EQ(properties->GetCaption(), " Properties for 'waypoint' ");
  selection.Add(b);
  selection.Update();
  EXPECT_EQ(properties->GetCaption(), " Properties for 2 'waypoint' ");
  bool listsRadius = false;
  // Looks for the path "radius" among the listed entries, which shows that the group lists the
  // waypoint's own properties and not just a caption.
  for (const GUI::eDDAProperties::eEntry& entry : properties->editor->GetProperties()->entries) {
    listsRadius = listsRadius || entry.entry.path.ToString() == "radius";
  }
  EXPECT_TRUE(listsRadius);
  selection.Clear();
  selection.Update();
  EXPECT_EQ(properties->GetCaption(), " Properties ");
  bar_->SetVisible(false);
}

// The groups and what the property group writes into the waypoints are the
// mission's, and no operation records them: each edit marks the mission
// changed; a refused name changes nothing.
TEST_F(WaypointManagerBar, GroupEditsAndAppliedPropertiesMarkTheMission) {
  // The loop makes a new waypoint for each case. The cases capture this pointer by reference, so
  // they see the one made just before they run.
  Helper::eWaypoint* a = nullptr;
  const auto chooseEast = [&] {
    bar_->FillGroupList(false);
    bar_->SelectGroupRow(Helper::eRemapableId("east"));
  };
  struct eCase {
    const char* edit;
    std::function<void()> run;
    const char* marked;
  };
  const eCase cases[] = {
      {"a group added", [&] { bar_->SendNotify(eWaypointManagerBar::kCommandAddGroup, nullptr); Answer("North"); },
       "mission"},
      {"a group that exists added",
       [&] {
         bar_->SendNotify(eWaypointManagerBar::kCommandAddGroup, nullptr);
         // "east" exists already because the loop's Make("east") added it. Taking the message also
         // closes its box, so none is left for the next case.
         Answer("east");
         EXPECT_NE(TakeMessage(), "");
       },
       "none"},
      {"a group renamed",
       [&] {
         chooseEast();
         bar_->SendNotify(eWaypointManagerBar::kCommandRenameGroup, nullptr);
         Answer("south");
       },
       "mission"},
      {"a group deleted", [&] { chooseEast(); bar_->SendNotify(eWaypointManagerBar::kCommandDeleteGroup, nullptr); },
       "mission"},
      {"waypoints moved to a group",
       [&] {
         bar_->mode->Selection().Add(a);
         bar_->SendNotify(eWaypointManagerBar::kCommandMoveTo, nullptr);
         eSelectBox* box = LastBox<eSelectBox>();
         ASSERT_NE(box, nullptr);
         // The waypoint was made in "east", so choosing the default row is a real move and leaves
         // its group name empty.
         box->list->Select(box->list->FindItem("<<default>", false));
         box->SendNotify(eDialogBox::kOk, nullptr);
         EXPECT_TRUE(a->GetGroup().IsEmpty());
       },
       "mission"},
      {"a property applied",
       [&] {
         bar_->mode->Selection().Add(a);
         bar_->mode->Selection().Update();
         GUI::eDDAProperties::eEntry& radius = Entry(*bar_->GetProperties()->editor, "radius");
         // Stands in for typing in the property group: the entry gets the new value and the
         // modified flag, and the command then has the browser write it into the selected
         // waypoints.
         radius.entry.value.Set(120.0f);
         radius.state |= GUI::eDDAProperties::kModified;
         bar_->GetProperties()->SendNotify(SceneEditor::ePropertyBrowser::kCommandEdited, nullptr);
         EXPECT_EQ(a->radius, 120.0f);
       },
       "mission"},
  };
  bar_->SetVisible(false);
  bar_->SetVisible(true);
  bar_->SetEnabled(true);
  ASSERT_EQ(eSceneControl::Current(), bar_->mode);
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    // The selection is emptied before the register, while the waypoint of the last case still
    // exists.
    bar_->mode->Selection().Clear();
    Helper::eWaypoints::Instance().Clear();
    a = Make("east");
    bar_->FillGroupList(false);
    // Made after the group and the waypoint, so that preparing a case does not count as its edit.
    const eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(MarkedDocuments(), c.marked);
  }
  bar_->SetVisible(false);
}

}  // namespace
}  // namespace EditorTests
