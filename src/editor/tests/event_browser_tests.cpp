// The helper event browser: the mission's events listed (after an empty
// entry in select mode), added and renamed only under a new name in any
// letter case, a rename carried into every reference and announced once,
// the empty entry deleted without touching the table, and OK with no row
// closing as Cancel.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "dda/value_buffer.h"
#include "editor/mission/event_browser.h"
#include "gui/dda/dda_editor.h"
#include "editor/tests/history_marks.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/tree_view.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/objects/events.h"
#include "mission/objects/triggers.h"
#include "mission/search_processor.h"
#include "mission/tests/helper_block_text.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace EventBrowserTests {
namespace {

using SceneEditor::eEventBrowserBox;

// Subscribes on construction, so a test must create it before the rename it wants counted. The
// comparison in HandleEvent adds 1 for a rename and 0 for any other event.
class eRenamedEvents : public eEventable {
 public:
  eRenamedEvents() { Subscribe(Helper::Processor::kEventRenamed); }
  void HandleEvent(eEvent& event) override { count += event.id == Helper::Processor::kEventRenamed; }
  int count = 0;
};

class eCloser : public eDialog {
 public:
  // The box still exists while it raises its closing code.
  void OnNotify(eNotifyInfo& info) override {
    codes.push_back(info.code);
    // Only a notification from the browser box adds to values, while each one adds to codes, so
    // the two lists can differ in length.
    if (const auto* box = dynamic_cast<const eEventBrowserBox*>(info.source)) values.push_back(box->value.GetText());
  }
  std::vector<int32_t> codes;
  std::vector<std::string> values;
};

// Each test starts from two declared events, "alarm" and "dawn", and one trigger whose condition
// refers to "alarm". The helper tables are global, so they are emptied on both sides of a test.
class EventBrowser : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    Helper::Events().Clear();
    Helper::Triggers().Clear();
    MissionTests::LoadHelperBlock(
        "{event \"alarm\"} {event \"dawn\"}"
        "{triggers {t {condition {terms {\"1.event\" {id \"alarm\"}}}}}}");
    box_ = dynamic_cast<eEventBrowserBox*>(GUI::CreateDialog("helper_event_browser", desktop_));
    ASSERT_NE(box_, nullptr);
    // Both the OK and the Cancel code are expected to reach closer_ through this one mapping.
    box_->MapNotify(&closer_, -1, 0);
    box_->Fill();
  }
  void TearDown() override {
    Helper::Triggers().Clear();
    Helper::Events().Clear();
    eDdaTest::TearDown();
  }
  // Reads the rows of the box, including the empty entry. Declared reads the helper's own table,
  // so comparing the two tells a change of the list from a change of the mission.
  std::vector<std::string> Items() const {
    std::vector<std::string> names;
    for (SceneEditor::eEventWrapper* item : box_->events) names.push_back(item->name.GetText());
    return names;
  }
  static std::vector<std::string> Declared() {
    std::vector<std::string> names;
    for (const auto& [name, state] : Helper::Events().GetEvents()) names.push_back(name.GetText());
    return names;
  }
  // The mission part as text, where a trigger's reference to an event can be searched for by name.
  static std::string Saved() {
    return IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMission); });
  }

  eEventBrowserBox* box_ = nullptr;
  eCloser closer_;
};

TEST_F(EventBrowser, SelectModeListsTheEmptyEntryFirstThenTheEventsByName) {
  EXPECT_EQ(box_->GetTitle(), "Helper events");
  EXPECT_EQ(Items(), (std::vector<std::string>{"", "alarm", "dawn"}));
  // Fill builds the rows again for the changed mode: "alarm" moves from index 1 to index 0.
  box_->select = 0;
  box_->Fill();
  EXPECT_EQ(Items(), (std::vector<std::string>{"alarm", "dawn"}));
}

TEST_F(EventBrowser, ADuplicateInAnyCaseIsLoggedWithTheExistingNameAndAddsNothing) {
  const CoreTests::eConsoleLines errors({"con_errors"});
  for (const char* name : {"ALARM", "Dawn", "???"}) {
    EXPECT_EQ(box_->events.CreateItem(name), nullptr) << name;
  }
  EXPECT_EQ(errors.Lines(), (std::vector<std::string>{"<c(red)>Event \"alarm\" already exists\n",
                                                      "<c(red)>Event \"dawn\" already exists\n"}));
  EXPECT_EQ(Declared(), (std::vector<std::string>{"alarm", "dawn"}));

  DDA::eServer* created = box_->events.CreateItem("Siren");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(static_cast<SceneEditor::eEventWrapper*>(created)->name.GetText(), "siren");
  EXPECT_EQ(Declared(), (std::vector<std::string>{"alarm", "dawn", "siren"}));
  // CreateItem has already declared "siren", and DeleteItem must take that declaration back out of
  // the table.
  box_->events.DeleteItem(created);
  EXPECT_EQ(Declared(), (std::vector<std::string>{"alarm", "dawn"}));
}

TEST_F(EventBrowser, ARenameRewritesEveryReferenceAndIsAnnouncedOnce) {
  eRenamedEvents renamed;
  // Index 1, because select mode keeps the empty entry at index 0.
  SceneEditor::eEventWrapper* alarm = box_->events[1];
  {
    const CoreTests::eConsoleLines errors({"con_errors"});
    EXPECT_FALSE(box_->events.SetItemName(alarm, "DAWN"));
    EXPECT_EQ(errors.Lines(), std::vector<std::string>{"<c(red)>Event \"dawn\" already exists\n"});
  }
  EXPECT_FALSE(box_->events.SetItemName(alarm, "???"));
  // Covers both refusals above, the duplicate and the unusable name: neither may announce a
  // rename.
  EXPECT_EQ(renamed.count, 0);
  EXPECT_NE(Saved().find("{id \"alarm\"}"), std::string::npos) << "a refused rename changes no reference";

  ASSERT_TRUE(box_->events.SetItemName(alarm, "Siren"));
  EXPECT_EQ(renamed.count, 1);
  EXPECT_EQ(alarm->name.GetText(), "siren");
  EXPECT_EQ(Declared(), (std::vector<std::string>{"dawn", "siren"}));
  const std::string saved = Saved();
  EXPECT_NE(saved.find("{id \"siren\"}"), std::string::npos) << saved;
  // Searching for the bare name covers the declaration as well as the trigger's reference.
  EXPECT_EQ(saved.find("alarm"), std::string::npos) << saved;
}

TEST_F(EventBrowser, DeletingTheEmptyEntryLeavesTheTable) {
  // The pointer is taken before the erase, which shifts the rows down: afterwards events[0] is
  // "alarm".
  SceneEditor::eEventWrapper* none = box_->events[0];
  box_->events.erase(box_->events.begin());
  box_->events.DeleteItem(none);
  EXPECT_EQ(Declared(), (std::vector<std::string>{"alarm", "dawn"}));
}

TEST_F(EventBrowser, OkWithNoRowClosesAsCancel) {
  box_->editor->GetTree()->Select(-1);
  box_->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_EQ(closer_.codes, std::vector<int32_t>{eDialogBox::kCancel});
  // A closed box is destroyed only here, so box_ must not be used after this call.
  GUI::DestroyDeferredDialogs();
}

TEST_F(EventBrowser, OkHandsTheSelectedEventToTheOpener) {
  // No row is selected by hand: Fill has to select the row that matches value, otherwise OK would
  // close as Cancel, as in the test before.
  box_->value = eTag("dawn");
  box_->Fill();
  box_->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_EQ(closer_.codes, std::vector<int32_t>{eDialogBox::kOk});
  EXPECT_EQ(closer_.values, std::vector<std::string>{"dawn"});
  GUI::DestroyDeferredDialogs();
}

// The events are declared by the mission and no operation records them:
// one added, renamed or deleted marks the mission changed; a refused name
// does not.
TEST_F(EventBrowser, DeclaredEventsChangedMarkTheMission) {
  const CoreTests::eConsoleLines errors({"con_errors"});
  struct eCase {
    const char* edit;
    // Returns void because the ASSERT macros need it; a failed one leaves only its own case and
    // the loop goes on.
    std::function<void()> run;
    const char* marked;
  };
  // The cases share one box and run in order. The third turns row 1 from "alarm" into "storm", the
  // fourth tries to rename that row to "dawn", which row 2 still holds, and the fifth deletes row
  // 2.
  const eCase cases[] = {
      {"an event added",
       [&] {
         // The list that asked for the item owns it; here nobody does.
         const std::unique_ptr<DDA::eServer> added(box_->events.CreateItem("siren"));
         ASSERT_NE(added, nullptr);
       },
       "mission"},
      {"one that exists added", [&] { EXPECT_EQ(box_->events.CreateItem("Dawn"), nullptr); }, "none"},
      {"an event renamed", [&] { ASSERT_TRUE(box_->events.SetItemName(box_->events[1], "storm")); }, "mission"},
      {"a refused rename", [&] { EXPECT_FALSE(box_->events.SetItemName(box_->events[1], "dawn")); }, "none"},
      {"an event deleted",
       [&] {
         SceneEditor::eEventWrapper* dawn = box_->events[2];
         box_->events.erase(box_->events.begin() + 2);
         box_->events.DeleteItem(dawn);
       },
       "mission"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    // Made anew for each case, so that the mark left by an accepted edit is not counted for the
    // refused one after it, which expects "none".
    const EditorTests::eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(EditorTests::MarkedDocuments(), c.marked);
  }
}

}  // namespace
}  // namespace EventBrowserTests
