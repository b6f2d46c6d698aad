/*
 * Tests the waypoint mode itself: placing, picking, moving, linking, copying and pasting, and
 * deleting. Clicks and keys go through the fixture's helpers into the mode, and the results are
 * read from the selection, the waypoints' links, the clipboard or the log. Expected positions come
 * from Ground(), which asks the same pick function that the fixture installs for the scene. Many
 * checks rely on the names, which are numbers given in order of creation and free again after a
 * deletion.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "editor/tests/history_marks.h"
#include "editor/tests/waypoint_fixture.h"
#include "gui/clipboard.h"
#include "mission/tests/helper_block_text.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/threads/thread_executer.h"
#include "testsupport/core/log_capture.h"

namespace EditorTests {
namespace {

using eManager = SceneEditor::eWaypointManager;

// Adds nothing to the world fixture; it only gives these tests their own suite name.
class WaypointManager : public eWaypointWorld {};

TEST_F(WaypointManager, PlacingLinksFromTheSelectionOnlyWithAutolinkAndASelection) {
  struct eCase {
    bool autolink;
    bool startSelected;
  };
  for (const eCase& c : {eCase{true, true}, eCase{false, true}, eCase{true, false}}) {
    SCOPED_TRACE(testing::Message() << "autolink " << c.autolink << ", selected " << c.startSelected);
    Waypoints().Clear();
    mode_.Selection().Clear();
    // The register has just been emptied, so this waypoint is "0" and the ones placed by the
    // clicks are "1", "2" and "3".
    Helper::eWaypoint* w = At(100, 100);
    if (c.startSelected) mode_.Selection().Add(w);
    mode_.autolink = c.autolink;
    // From here a left click places a waypoint where it would otherwise pick one, until the hold
    // is cancelled.
    mode_.BeginHold();
    std::vector<std::string> placed;
    for (int i = 0; i < 3; ++i) {
      Click(eManager::kLeftButton, 200 + 40 * i, 300);
      // The start waypoint and the ones placed so far: 2 after the first click, 4 after the third.
      ASSERT_EQ(Waypoints().GetWaypoints().size(), static_cast<size_t>(2 + i));
      placed.push_back(std::to_string(1 + i));
      Helper::eWaypoint* created = Helper::eWaypoint::Find(Helper::eRemapableId(placed.back()));
      ASSERT_NE(created, nullptr);
      EXPECT_NEAR(created->GetPosition().x, Ground(200 + 40 * i, 300).x, 1e-3f);
      if (c.autolink && c.startSelected) {
        EXPECT_EQ(SelectedNames(), std::vector<std::string>{placed.back()}) << "the new one is the whole selection";
      } else if (c.startSelected) {
        EXPECT_EQ(SelectedNames(), std::vector<std::string>{NameOf(w)});
      } else {
        EXPECT_TRUE(SelectedNames().empty());
      }
    }
    EXPECT_TRUE(mode_.IsHolding()) << "each click places the next one";
    // With a link from the selection and the new waypoint as the next selection, three clicks give
    // the chain 0 -> 1 -> 2 -> 3. If the selection did not move on, all the links would start at
    // "0".
    const bool chained = c.autolink && c.startSelected;
    EXPECT_EQ(Targets(w), chained ? std::vector<std::string>{"1"} : std::vector<std::string>{});
    EXPECT_EQ(Targets(Helper::eWaypoint::Find(Helper::eRemapableId("1"))),
              chained ? std::vector<std::string>{"2"} : std::vector<std::string>{});
    EXPECT_EQ(Targets(Helper::eWaypoint::Find(Helper::eRemapableId("2"))),
              chained ? std::vector<std::string>{"3"} : std::vector<std::string>{});
    // The mode is shared by the cases, so the hold must not reach the next one.
    mode_.CancelHold();
  }
}

TEST_F(WaypointManager, RightClickWhileHoldingEndsTheHoldWithoutPlacing) {
  mode_.BeginHold();
  // While holding, the right button only ends the hold. Nothing is selected here, so there is
  // nothing it could move either.
  Click(eManager::kRightButton, 300, 300);
  EXPECT_FALSE(mode_.IsHolding());
  EXPECT_TRUE(Waypoints().GetWaypoints().empty());
  // The next left click picks instead of placing.
  Click(eManager::kLeftButton, 300, 300);
  EXPECT_TRUE(Waypoints().GetWaypoints().empty());
}

TEST_F(WaypointManager, ClickTogglesTheFirstInRegisterOrderAndCtrlClickSelectsARingOnce) {
  // Two waypoints under the same pixel: the first in register order wins.
  Helper::eWaypoint* a = At(320, 240);
  Helper::eWaypoint* b = At(320, 240);
  Helper::eWaypoint* c = At(100, 100);
  Click(eManager::kLeftButton, 320, 240);
  EXPECT_EQ(SelectedNames(), std::vector<std::string>{NameOf(a)});
  // The second click meets a again and takes it out. It does not go on to b, which lies under the
  // same pixel.
  Click(eManager::kLeftButton, 320, 240, eManager::kModShift);
  EXPECT_TRUE(SelectedNames().empty()) << "a click with Shift toggles it off again";
  // A ring a -> c -> b -> a, entered at a.
  LinkTo(a, c);
  LinkTo(c, b);
  LinkTo(b, a);
  // The walk follows the links, so the order is a, c, b and not the register's a, b, c. It ends
  // when the link from b leads back to a, which is listed once.
  Click(eManager::kLeftButton, 320, 240, eManager::kModCtrl);
  EXPECT_EQ(SelectedNames(), (std::vector<std::string>{NameOf(a), NameOf(c), NameOf(b)}));
  // A hidden waypoint is never picked.
  mode_.Selection().Clear();
  // SetSelected(false) on the waypoint hides it; the mode's selection was emptied separately. With
  // a hidden, the next one under the pixel, b, is picked.
  a->SetSelected(false);
  Click(eManager::kLeftButton, 320, 240);
  EXPECT_EQ(SelectedNames(), std::vector<std::string>{NameOf(b)});
}

// The centre of the two is (20, 40). Moving it to the target puts a 10 to the left of the target
// and b 10 to the right, which keeps the distance of 20 in x.
TEST_F(WaypointManager, RightClickWithoutDragMovesTheSelectionCentreToThePoint) {
  Helper::eWaypoint* a = At(Vec3(10.0f, 20.0f, 0.0f));
  Helper::eWaypoint* b = At(Vec3(30.0f, 60.0f, 0.0f));
  mode_.Selection().Add(a);
  mode_.Selection().Add(b);
  Click(eManager::kRightButton, 400, 300);
  const Vec3 target = Ground(400, 300);
  EXPECT_NEAR((a->GetPosition().x + b->GetPosition().x) / 2, target.x, 1e-2f);
  EXPECT_NEAR((a->GetPosition().y + b->GetPosition().y) / 2, target.y, 1e-2f);
  EXPECT_NEAR(b->GetPosition().x - a->GetPosition().x, 20.0f, 1e-2f) << "the shape is kept";
  EXPECT_EQ(a->GetPosition().z, 0.0f) << "on the ground";
  // Press and release have both been handled, so neither the button state nor a drag is left
  // behind.
  EXPECT_EQ(mode_.GetState(), 0);
  EXPECT_EQ(mode_.GetDragState(), 0);
}

TEST_F(WaypointManager, LinkChainsTheSelectionOnceAndUnlinkRemovesBothDirections) {
  Helper::eWaypoint* a = At(Vec3(0.0f, 0.0f, 0.0f));
  Helper::eWaypoint* b = At(Vec3(100.0f, 0.0f, 0.0f));
  Helper::eWaypoint* c = At(Vec3(200.0f, 0.0f, 0.0f));
  Helper::eWaypoint* other = At(Vec3(300.0f, 0.0f, 0.0f));
  for (Helper::eWaypoint* w : {a, b, c}) mode_.Selection().Add(w);
  mode_.Link(true);
  // The second call finds the links there already and must not add them again. The chain runs in
  // selection order and stays open: c gets no link back to a.
  mode_.Link(true);
  EXPECT_EQ(Targets(a), std::vector<std::string>{NameOf(b)});
  EXPECT_EQ(Targets(b), std::vector<std::string>{NameOf(c)});
  EXPECT_TRUE(Targets(c).empty());
  // Now a and b are linked both ways, and each also has a link to a waypoint that will not be
  // selected: a to other, b to c.
  LinkTo(b, a);
  LinkTo(a, other);
  mode_.Selection().Clear();
  mode_.Selection().Add(a);
  mode_.Selection().Add(b);
  // Only links with both ends in the selection go, here a to b and b to a. The links to other and
  // c stay.
  mode_.Link(false);
  EXPECT_EQ(Targets(a), std::vector<std::string>{NameOf(other)});
  EXPECT_EQ(Targets(b), std::vector<std::string>{NameOf(c)});
}

// No operation records the waypoints' edits: each marks the mission changed
// beside the history, so leaving or loading asks to save it; picking,
// cancelling and a link already there change nothing.
TEST_F(WaypointManager, EveryEditOfTheWaypointsMarksTheMissionAndNothingElseDoes) {
  // The cases capture both pointers by reference and run after the loop has set them, so each case
  // works on its own pair of waypoints.
  Helper::eWaypoint* a = nullptr;
  Helper::eWaypoint* b = nullptr;
  // Adds to the selection without clearing it; the loop has emptied it before each case.
  const auto select = [&](std::initializer_list<Helper::eWaypoint*> waypoints) {
    for (Helper::eWaypoint* waypoint : waypoints) mode_.Selection().Add(waypoint);
  };
  struct eCase {
    const char* edit;
    std::function<void()> run;
    const char* marked;
  };
  const eCase cases[] = {
      {"placed", [&] { mode_.BeginHold(); Click(eManager::kLeftButton, 300, 300); mode_.CancelHold(); }, "mission"},
      {"moved by a right click", [&] { select({a}); Click(eManager::kRightButton, 400, 300); }, "mission"},
      {"moved where it is", [&] { select({a}); mode_.Selection().SetPosition(0, a->GetPosition()); }, "none"},
      {"linked", [&] { select({a, b}); mode_.Link(true); }, "mission"},
      {"linked again", [&] { LinkTo(a, b); select({a, b}); mode_.Link(true); }, "none"},
      {"unlinked", [&] { LinkTo(a, b); select({a, b}); mode_.Link(false); }, "mission"},
      {"unlinked without links", [&] { select({a, b}); mode_.Link(false); }, "none"},
      {"deleted", [&] { select({a}); EXPECT_TRUE(Down(eManager::kKeyDelete)); }, "mission"},
      {"deleted with none selected", [&] { EXPECT_TRUE(Down(eManager::kKeyDelete)); }, "none"},
      {"picked", [&] { Click(eManager::kLeftButton, 100, 100); }, "none"},
      // Last: the pasted waypoints follow the mouse until the next release.
      {"pasted", [&] { select({a}); ASSERT_TRUE(mode_.PasteText(mode_.CopyText())); }, "mission"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    // The cases share one mode, so a hold is ended and the selection emptied before the register
    // drops the waypoints it points to.
    mode_.CancelHold();
    mode_.Selection().Clear();
    Waypoints().Clear();
    // Stands at the pixel that the "picked" case clicks, so that click really hits a waypoint.
    a = At(100, 100);
    b = At(200, 100);
    // Placing the two waypoints is itself an edit, so the scope starts after it.
    const eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(MarkedDocuments(), c.marked);
  }
}

// --- Clipboard -------------------------------------------------------------------------------

TEST_F(WaypointManager, CutAndPasteMakesFreshNamesRewiresInnerLinksAndKeepsOuterOnes) {
  Waypoints().AddGroup(Helper::eRemapableId("north"));
  // a and b are made in "north" and the outside waypoint in the default group, so the copied block
  // carries one group name.
  Waypoints().SetCurrentGroup(Helper::eRemapableId("north"));
  Helper::eWaypoint* a = At(Vec3(0.0f, 0.0f, 0.0f));
  Helper::eWaypoint* b = At(Vec3(100.0f, 0.0f, 0.0f));
  Waypoints().SetCurrentGroup(Helper::eRemapableId());
  Helper::eWaypoint* outside = At(Vec3(500.0f, 0.0f, 0.0f));
  // Differs from the value b keeps. The text below lists a radius for a and none for b, so a value
  // left as it was is not written.
  a->radius = 80.0f;
  // One link of each kind: inside the copied set, out of it, and into it. The one coming in
  // belongs to outside, so it is not in the copied text and has to be made again by the paste.
  LinkTo(a, b);
  LinkTo(b, outside);
  LinkTo(outside, a);
  mode_.Selection().Add(a);
  mode_.Selection().Add(b);
  const std::string text = mode_.CopyText();
  // rfind() with position 0 looks only at the start, so this checks that the text begins with the
  // block and its group.
  EXPECT_EQ(text.rfind("{waypoints \"north\"", 0), 0u) << text;
  EXPECT_NE(text.find("{\"0\" {position 0 0 0}{radius 80}{transition \"1\"}"), std::string::npos) << text;
  EXPECT_NE(text.find("{\"1\" {position 100 0 0}{transition \"2\"}"), std::string::npos) << text;

  // Shift+Delete puts the text on the clipboard and deletes.
  EXPECT_TRUE(Down(eManager::kKeyDelete, eManager::kModShift));
  // Only the outside waypoint is left. It keeps the name "2", while "0" and "1" are free again.
  EXPECT_EQ(Waypoints().GetWaypoints().size(), 1u);
  EXPECT_TRUE(outside->GetLinks().empty()) << "the link to a deleted waypoint goes with it";
  EXPECT_EQ(GUI::PasteFromClipboard(), text);

  // The paste links from whatever was selected before it. The test does not set autolink, so it
  // relies on the mode starting with it on.
  mode_.Selection().Add(outside);
  mouse_ = tPoint2<int>(320, 240);
  EXPECT_TRUE(Down(eManager::kKeyV, eManager::kModCtrl));
  const std::vector<Helper::eWaypoint*> pasted = mode_.Selection().GetWaypoints();
  ASSERT_EQ(pasted.size(), 2u);
  EXPECT_EQ(NameOf(pasted[0]), "0") << "fresh names from the freed identifiers";
  EXPECT_EQ(NameOf(pasted[1]), "1");
  EXPECT_NE(pasted[0], a);
  EXPECT_EQ(pasted[0]->radius, 80.0f);
  EXPECT_EQ(pasted[0]->GetGroup(), Helper::eRemapableId("north"));
  // The link inside the set leads to the new waypoint "1". The cut one of that name is gone.
  EXPECT_EQ(Targets(pasted[0]), std::vector<std::string>{"1"});
  EXPECT_EQ(Targets(pasted[1]), std::vector<std::string>{"2"}) << "the link out of the pasted set is kept";
  EXPECT_EQ(Targets(outside), std::vector<std::string>{"0"}) << "autolink from the previous selection";
  // Centred under the mouse, shape kept; they follow the mouse from here.
  const Vec3 ground = Ground(320, 240);
  // The two are 100 apart, so they land 50 to either side of the ground point.
  EXPECT_NEAR((pasted[0]->GetPosition().x + pasted[1]->GetPosition().x) / 2, ground.x, 1e-2f);
  EXPECT_NEAR(pasted[1]->GetPosition().x - pasted[0]->GetPosition().x, 100.0f, 1e-2f);
  // No button is down, yet the mode acts as if one were: the pasted waypoints move with the mouse
  // in this state.
  EXPECT_EQ(mode_.GetState(), eManager::kStatePressed);
  EXPECT_EQ(mode_.GetDragState(), eManager::kDragPressOnly);
}

TEST_F(WaypointManager, ARefusedPasteLogsTheErrorAndCreatesNothing) {
  Helper::eWaypoint* kept = At(Vec3(0.0f, 0.0f, 0.0f));
  struct eCase {
    const char* text;
    const char* message;
  };
  // The refusals come at different depths: a wrong block name, a bad value in the second waypoint,
  // a text that ends too early, and a transition without a target.
  const eCase cases[] = {
      {"{other \"\" {\"5\" {position 1 2 3}}}", "unexpected token"},
      {"{waypoints \"\" {\"5\" {position 1 2 3}} {\"6\" {position 4 5 6} {radius 0}}}", "Clipboard paste error: "},
      {"{waypoints \"\" {\"5\" {position 1 2 3}} {\"6\" {position 4 5 6}", "Clipboard paste error: "},
      {"{waypoints \"x\" {\"5\" {position 1 2 3} {transition}}}", "Clipboard paste error: "},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A new log for each case, so a message from an earlier case cannot satisfy the check.
    const CoreTests::eFreshLog log;
    mode_.Selection().Clear();
    // Selected again each time because the paste empties the selection even when it fails. It
    // would also be the start of an autolink, which must not appear.
    mode_.Selection().Add(kept);
    EXPECT_FALSE(mode_.PasteText(c.text));
    const std::string logged = log.Content();
    EXPECT_NE(logged.find("Clipboard paste error: "), std::string::npos) << logged;
    EXPECT_NE(logged.find(c.message), std::string::npos) << logged;
    // Where the second waypoint is refused, the first has already been read, so it must be taken
    // back for the count to stay at 1.
    EXPECT_EQ(Waypoints().GetWaypoints().size(), 1u);
    EXPECT_TRUE(Targets(kept).empty());
    EXPECT_TRUE(SelectedNames().empty()) << "a paste always clears the selection";
    // The group "x" named by the last text must not be left behind either.
    EXPECT_TRUE(Waypoints().GetGroups().empty());
    // The failure is only logged. It must not remain as a reported error for later code to find.
    EXPECT_FALSE(Error::IsReported());
  }
  // The first waypoint's identifier is free again.
  EXPECT_EQ(NameOf(Waypoints().Create()), "1");
  // Text that holds no block pastes nothing and says nothing.
  const CoreTests::eFreshLog log;
  // Finding no block counts as success, unlike a block that cannot be read.
  EXPECT_TRUE(mode_.PasteText("just words"));
  EXPECT_EQ(log.Content().find("Clipboard paste error"), std::string::npos);
}

TEST_F(WaypointManager, APasteReadsNoFurtherThanOneMebibyte) {
  // A good block, blanks to 2 MiB, and then a block the reader would refuse:
  // the text is cut before it is reached.
  std::string text = "{waypoints \"\" {\"x\" {position 1 2 0}}}";
  // 2u << 20 is 2097152 characters, so the second block starts a full mebibyte beyond the limit.
  // If it were read, the paste would be refused as in the test above.
  text.resize(2u << 20, ' ');
  text += "{other}";
  EXPECT_TRUE(mode_.PasteText(text));
  // The name "x" in the text is not kept; the pasted waypoint gets the first free number.
  EXPECT_EQ(SelectedNames(), std::vector<std::string>{"0"});
}

// Deleting a waypoint while the mission runs ends the threads its arrival
// commands started, before its commands are freed; other threads go on.
TEST_F(WaypointManager, DeletingAWaypointEndsItsThreadsOnly) {
  // Made before the block is loaded, because the block uses the test commands.
  const MissionTests::eTestCommands commands;
  MissionTests::LoadHelperBlock(
      R"({waypoints {"a" {commands {test_thread {delay {time 1}} {test_log {value 1}}}}}
                     {"b" {commands {test_thread {delay {time 1}} {test_log {value 2}}}}}})");
  for (const char* name : {"a", "b"}) {
    Helper::eWaypoint* waypoint = Helper::eWaypoint::Find(Helper::eRemapableId(name));
    ASSERT_NE(waypoint, nullptr);
    Helper::eCommandContext arrival;
    arrival.waypoint = waypoint;
    // Points into the waypoint itself, so a thread started from this context can use its commands
    // only while the waypoint exists.
    arrival.code = &waypoint->GetCommands();
    Helper::Thread::Start(arrival);
  }
  // One short step: both threads have started and are still in their delay, so neither has logged
  // its value when a is deleted.
  MissionTests::RunQuant(100);
  ASSERT_EQ(Helper::Thread::Manager().Executers().size(), 2u);
  mode_.Selection().Add(Helper::eWaypoint::Find(Helper::eRemapableId("a")));
  EXPECT_TRUE(Down(eManager::kKeyDelete));
  EXPECT_EQ(Helper::eWaypoint::Find(Helper::eRemapableId("a")), nullptr);
  EXPECT_EQ(Helper::Thread::Manager().Executers().size(), 1u);
  // Enough further steps for the delay to end. The thread of b logs 2, and a 1 in the log would
  // mean that the thread of a had gone on.
  for (int i = 0; i < 15; ++i) MissionTests::RunQuant(100);
  ASSERT_EQ(MissionTests::CommandLog().size(), 1u);
  EXPECT_EQ(MissionTests::CommandLog()[0].value, 2);
}

}  // namespace
}  // namespace EditorTests
