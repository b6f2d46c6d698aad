/*
 * Drives the panel that lists one waypoint's links, by sending its commands and reading its child
 * controls, and checks what reaches the links. Every test starts with three waypoints made in
 * order, named "0", "1" and "2", and with links from "0" to the other two. An edit goes from a
 * control or a filter box through a command to the panel, and from there into the waypoint's link.
 * The boxes the panel opens are looked up on the desktop. The waypoints live in one shared
 * register, so each test has to empty it at the end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/mission/transition_filter.h"
#include "editor/mission/waypoint_info.h"
#include "editor/mission/waypoint_selection.h"
#include "editor/tests/dialog_boxes.h"
#include "editor/tests/history_marks.h"
#include "gui/dda/dda_editor.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "mission/waypoints/waypoints.h"

namespace EditorTests {
namespace {

using SceneEditor::eSE_TransitionFilter;
using SceneEditor::eWaypointInfo;

class WaypointInfo : public DdaTestSupport::eDdaTest {
 protected:
  // The panel shows nothing of these waypoints until a test calls SetWaypoint(). The order of
  // creation matters, because the expected rows use the names "0", "1" and "2" that it gives.
  void SetUp() override {
    eDdaTest::SetUp();
    panel_ = new eWaypointInfo();
    panel_->SetParent(desktop_);
    panel_->Resize(250, 300);
    panel_->Create();
    a_ = Make();
    b_ = Make();
    c_ = Make();
    Link(a_, b_, 3);
    Link(a_, c_, 1);
  }
  // The selection holds pointers to waypoints, so it is emptied while they still exist. A waypoint
  // left in the register would change the names the next test gets.
  void TearDown() override {
    selection_.Clear();
    Helper::eWaypoints::Instance().Clear();
    eDdaTest::TearDown();
  }

  static Helper::eWaypoint* Make() { return Helper::eWaypoints::Instance().Create(); }
  // A link refers to its target by name and not by pointer, so the target must already have its
  // name here.
  static void Link(Helper::eWaypoint* from, const Helper::eWaypoint* to, int32_t weight) {
    Helper::eWaypointLink link;
    link.target = to->GetWaypointName();
    link.weight = weight;
    from->AddLink(link);
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const eListboxItem* item : panel_->GetList()->GetItems()) rows.push_back(item->GetCaption());
    return rows;
  }
  template <class T>
  T* LastBox() const {
    return EditorTests::LastBox<T>(*desktop_);
  }
  // The message of the last message box, closing it; empty without one.
  std::string TakeMessage() { return EditorTests::TakeMessage(*desktop_); }
  // Joins the two ends of the highlighted link, as in "0>1". A bare ">" means that both names are
  // empty, so no link is highlighted.
  static std::string Highlighted() {
    const Helper::eWaypoints& waypoints = Helper::eWaypoints::Instance();
    return waypoints.GetHighlightedFrom().GetText() + ">" + waypoints.GetHighlightedTo().GetText();
  }

  eWaypointInfo* panel_ = nullptr;
  SceneEditor::eWaypointSelection selection_;
  Helper::eWaypoint* a_ = nullptr;
  Helper::eWaypoint* b_ = nullptr;
  Helper::eWaypoint* c_ = nullptr;
};

TEST_F(WaypointInfo, ListsTheLinksAndChoosesTheFirst) {
  panel_->SetWaypoint(a_);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"[0] ---> [1]", "[0] ---> [2]"}));
  // The weight 3 belongs to the link to "1": the first row is chosen by SetWaypoint() itself,
  // without a call to Select().
  EXPECT_EQ(panel_->GetWeight()->GetCaption(), "3");
  EXPECT_TRUE(panel_->GetWeight()->IsEnabledInChain());
  EXPECT_TRUE(panel_->GetFilterButton()->IsEnabledInChain());
  EXPECT_EQ(Highlighted(), "0>1");
  // Choosing a row is enough to change both the weight field and the highlighted link; no command
  // is sent here.
  panel_->GetList()->Select(1);
  EXPECT_EQ(panel_->GetWeight()->GetCaption(), "1");
  EXPECT_EQ(Highlighted(), "0>2");
  // No links: nothing to edit, nothing highlighted.
  panel_->SetWaypoint(b_);
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(panel_->GetWeight()->IsEnabledInChain());
  EXPECT_FALSE(panel_->GetFilterButton()->IsEnabledInChain());
  EXPECT_EQ(panel_->GetWeight()->GetCaption(), "");
  EXPECT_EQ(Highlighted(), ">");
}

// The whole text must be a number: "0x10" is read as hexadecimal 16, while "3x" is refused for its
// tail and "99999999999" because it does not fit an int32_t.
TEST_F(WaypointInfo, AWeightIsANumberOfZeroOrMoreElseNothingChanges) {
  panel_->SetWaypoint(a_);
  struct eCase {
    const char* text;
    int32_t weight;  // -1: refused
  };
  for (const eCase& c : {eCase{"7", 7}, eCase{"0x10", 16}, eCase{"0", 0}, eCase{"x", -1}, eCase{"-1", -1},
                         eCase{"", -1}, eCase{"3x", -1}, eCase{"99999999999", -1}}) {
    SCOPED_TRACE(c.text);
    // Each case starts from weight 5, a value no case enters, so a refused text can be told from
    // one that was stored.
    ASSERT_TRUE(a_->SetLinkWeight(a_->GetLinks()[0].target, 5));
    panel_->GetWeight()->SetText(c.text);
    panel_->SendNotify(eWaypointInfo::kCommandWeightEntered, nullptr);
    const std::string message = TakeMessage();
    EXPECT_EQ(a_->GetLinks()[0].weight, c.weight < 0 ? 5 : c.weight);
    EXPECT_EQ(message.empty(), c.weight >= 0) << message;
    // The field is written back from the link in both outcomes: "0x10" turns into "16", and a
    // refused "x" turns back into "5".
    EXPECT_EQ(panel_->GetWeight()->GetCaption(), std::to_string(a_->GetLinks()[0].weight));
  }
}

TEST_F(WaypointInfo, TheFilterBoxReadsMidsAndALowerCaseTag) {
  // The filter is given to the link before the box opens, so the test also sees the box filled
  // from the link: the mids 7 and 8 become the text "7 8".
  ASSERT_TRUE(a_->SetLinkFilter(a_->GetLinks()[0].target, {7, 8}, eTag("guard"), false));
  panel_->SetWaypoint(a_);
  panel_->SendNotify(eWaypointInfo::kCommandFilter, nullptr);
  auto* box = LastBox<eSE_TransitionFilter>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetTitle(), "Transition filter");
  EXPECT_EQ(box->GetMids()->GetCaption(), "7 8");
  EXPECT_EQ(box->GetTag()->GetCaption(), "guard");
  EXPECT_EQ(box->GetInverse()->state, eCheckbox::kUnchecked);
  // Refused pieces: a message, the box stays, the link keeps its filter.
  for (const char* text : {"1 x", "-1", "70000", "5 0x1ffff"}) {
    SCOPED_TRACE(text);
    box->GetMids()->SetText(text);
    box->SendNotify(eDialogBox::kOk, nullptr);
    EXPECT_NE(TakeMessage().find("is not a number from 0 to 65535"), std::string::npos);
    EXPECT_EQ(LastBox<eSE_TransitionFilter>(), box);
    // In "5 0x1ffff" the first number is good and the second, 131071, is too large. The link still
    // holds 7 and 8, so a list that is partly right is not stored in part.
    EXPECT_EQ(a_->GetLinks()[0].mids, (std::vector<uint16_t>{7, 8}));
  }
  // Blanks at the ends and double blanks between numbers are skipped, 65535 is the largest number
  // taken, and 0x10 is stored as 16.
  box->GetMids()->SetText(" 1 2  65535 0x10 ");
  box->GetTag()->SetText("Tank Crew");
  box->GetInverse()->state = eCheckbox::kChecked;
  box->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_EQ(LastBox<eSE_TransitionFilter>(), nullptr);
  EXPECT_EQ(a_->GetLinks()[0].mids, (std::vector<uint16_t>{1, 2, 65535, 16}));
  EXPECT_EQ(a_->GetLinks()[0].tag.GetText(), "tank crew");
  EXPECT_TRUE(a_->GetLinks()[0].inverse);
  // An empty tag is the empty tag; Cancel changes nothing.
  panel_->SendNotify(eWaypointInfo::kCommandFilter, nullptr);
  box = LastBox<eSE_TransitionFilter>();
  ASSERT_NE(box, nullptr);
  box->GetTag()->SetText("");
  box->SendNotify(eDialogBox::kCancel, nullptr);
  EXPECT_EQ(a_->GetLinks()[0].tag.GetText(), "tank crew");
  // The same empty tag as before, now confirmed with OK, so the difference in the result comes
  // from the button alone.
  panel_->SendNotify(eWaypointInfo::kCommandFilter, nullptr);
  box = LastBox<eSE_TransitionFilter>();
  box->GetTag()->SetText("");
  box->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_TRUE(a_->GetLinks()[0].tag.IsEmpty());
}

// A link's weight and filter and the arrival commands are the mission's,
// and no operation records them: a change marks the mission changed, a
// refused or unchanged value does not.
TEST_F(WaypointInfo, ChangedWeightsFiltersAndCommandsMarkTheMission) {
  // Opens the box for the chosen link, enters the mids and confirms. The ASSERT leaves only this
  // lambda when no box has opened; the case that called it goes on to its check.
  const auto filter = [&](const char* mids) {
    panel_->SendNotify(eWaypointInfo::kCommandFilter, nullptr);
    auto* box = LastBox<eSE_TransitionFilter>();
    ASSERT_NE(box, nullptr);
    box->GetMids()->SetText(mids);
    box->SendNotify(eDialogBox::kOk, nullptr);
  };
  const auto weight = [&](const char* text) {
    panel_->GetWeight()->SetText(text);
    panel_->SendNotify(eWaypointInfo::kCommandWeightEntered, nullptr);
  };
  struct eCase {
    const char* edit;
    std::function<void()> run;
    const char* marked;
  };
  // Whether a case counts as a change depends on the values the loop sets first: weight 3 and an
  // empty filter. So "3" and "" are the unchanged inputs, and "7" and "4 5" are real edits.
  const eCase cases[] = {
      {"a weight entered", [&] { weight("7"); }, "mission"},
      {"the same weight entered", [&] { weight("3"); }, "none"},
      {"a refused weight", [&] { weight("x"); EXPECT_NE(TakeMessage(), ""); }, "none"},
      {"a filter set", [&] { filter("4 5"); }, "mission"},
      {"a filter confirmed as it was", [&] { filter(""); }, "none"},
      {"a command edited", [&] { panel_->GetCommands()->RaiseNotify(4); }, "mission"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    // The name is copied, so it does not depend on the link list while the two setters below
    // change that link.
    const Helper::eRemapableId first = a_->GetLinks()[0].target;
    ASSERT_TRUE(a_->SetLinkWeight(first, 3));
    ASSERT_TRUE(a_->SetLinkFilter(first, {}, eTag(), false));
    panel_->SetWaypoint(a_);
    // Made after the link has been reset and shown, so that only what run() does can count as a
    // mark.
    const eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(MarkedDocuments(), c.marked);
  }
}

// The filter box of a link whose target (or owner) is deleted closes, and
// the panel lets go of what went.
TEST_F(WaypointInfo, DeletingAWaypointClosesTheFilterBoxOfItsLink) {
  // The link to "1" is chosen here, so the box opened next edits the link whose target is deleted
  // first.
  panel_->SetWaypoint(a_);
  panel_->SendNotify(eWaypointInfo::kCommandFilter, nullptr);
  ASSERT_NE(LastBox<eSE_TransitionFilter>(), nullptr);
  selection_.Add(b_);
  // The test tells the panel nothing. The deletion itself has to reach both the panel and its open
  // box.
  selection_.DeleteItems();
  EXPECT_EQ(LastBox<eSE_TransitionFilter>(), nullptr);
  EXPECT_EQ(Rows(), std::vector<std::string>{"[0] ---> [2]"});
  EXPECT_EQ(panel_->GetWaypoint(), a_);

  // Now the box edits the remaining link, from "0" to "2", and the link's owner is deleted instead
  // of its target.
  panel_->SendNotify(eWaypointInfo::kCommandFilter, nullptr);
  ASSERT_NE(LastBox<eSE_TransitionFilter>(), nullptr);
  selection_.Add(a_);
  selection_.DeleteItems();
  EXPECT_EQ(LastBox<eSE_TransitionFilter>(), nullptr);
  // The waypoint a_ pointed to is gone by now, so the check reads the panel's pointer and does not
  // use a_.
  EXPECT_EQ(panel_->GetWaypoint(), nullptr);
  EXPECT_TRUE(Rows().empty());
}

}  // namespace
}  // namespace EditorTests
