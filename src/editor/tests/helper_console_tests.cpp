// The helper processing console: a pass over the triggers, waypoints and
// functions lists the helpers that matched in that order, or one message
// row that cannot be chosen; invalid parameters process nothing; commands
// and texts are found but never replaced; every pass and every chosen row
// is announced with 1074.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "dda/handlers.h"
#include "editor/mission/helper_console.h"
#include "editor/tests/history_marks.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/mission_command.h"
#include "mission/objects/triggers.h"
#include "mission/search_processor.h"
#include "mission/tests/helper_block_text.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/threads/functions.h"
#include "mission/waypoints/waypoints.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace HelperConsoleTests {
namespace {

using Helper::Processor::eParams;
using SceneEditor::eHelperProcessingConsole;

// A command that shows a text, as the scenario commands do: it reports the
// text to a search.
class eTestSay : public Helper::eCommand {
 public:
  const char* GetClassName() const override { return "test_say"; }
  void DDA_Handle() override { DDA::Parameter<std::string>("text", &text_); }
  void Process(const Helper::eCommandContext&) override {}
  void Search(Helper::eSearch& search) override {
    eCommand::Search(search);
    search.VisitText(text_);
  }

 private:
  std::string text_;
};

// Every 1074 with the path its data word points at ("<none>" without).
class eAnnounced : public eEventable {
 public:
  eAnnounced() { Subscribe(Helper::Processor::kEventRenamed); }
  void HandleEvent(eEvent& event) override {
    const auto* path = reinterpret_cast<const char*>(event.data);
    paths.emplace_back(path ? path : "<none>");
  }
  std::vector<std::string> paths;
};

class HelperConsole : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    // No frame is drawn when a pass redraws: these tests read the list.
    active_ = false;
    commands_ = std::make_unique<MissionTests::eTestCommands>();
    Helper::MissionCommandCalls().createCommand.Bind([](const char* name, int32_t) -> Helper::eCommand* {
      const std::string wanted = name;
      if (wanted == "test_say") return new eTestSay;
      if (wanted == "test_log") return new MissionTests::eTestLog;
      return nullptr;
    });
    Empty();
    MissionTests::LoadHelperBlock(R"(
      {triggers {"alpha" {actions {test_log {value 1}} {select {mids 3 7 5}}}}
                {"quiet" {actions {test_say {text "A bridge"}}}}}
      {waypoints {"alpha" {position 1 2 0} {commands {test_log {value 2}}}} {"beta" {position 3 4 0}}}
      {functions {fn {test_log {value 3}}}})");
    Params() = eParams();
    Open();
  }
  void TearDown() override {
    Params() = eParams();
    Empty();
    commands_.reset();
    eDdaTest::TearDown();
  }
  static void Empty() {
    Helper::Triggers().Clear();
    Helper::eWaypoints::Instance().Clear();
    Helper::Functions().Clear();
  }
  static eParams& Params() { return eHelperProcessingConsole::Params(); }
  void Open() {
    box_ = dynamic_cast<eHelperProcessingConsole*>(GUI::CreateDialog("helper_processing_console", desktop_));
    ASSERT_NE(box_, nullptr);
  }
  // A console opened again shows what was set in code, as if typed.
  void Reopen() {
    box_->EndDialog(eDialogBox::kCancel);
    GUI::DestroyDeferredDialogs();
    Open();
  }
  void Start() const { box_->SendNotify(eDialogBox::kOk, nullptr); }
  // Types into a property's line as the user does, then commits it.
  void Type(const std::string& path, const std::string& text) {
    Select(*box_->editor, path);
    Paint(*box_->editor);
    auto* line = dynamic_cast<eInputLine*>(Row(*box_->editor, path)->FindByPath("background/browser"));
    ASSERT_NE(line, nullptr) << path;
    line->SetText(text);
    line->RaiseNotify(3);
    Settle();
  }
  static std::string Saved() {
    return IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMission); });
  }

  std::unique_ptr<MissionTests::eTestCommands> commands_;
  eHelperProcessingConsole* box_ = nullptr;
};

TEST_F(HelperConsole, ValidityOfTheParameters) {
  const struct {
    Helper::Processor::eAtomType atom;
    Helper::Processor::eOperation request;
    Helper::eMids find;
    Helper::eMids replace;
    bool valid;
  } cases[] = {
      {Helper::Processor::AtomNone, Helper::Processor::OperationSearch, {3}, {}, false},
      {Helper::Processor::AtomNone, Helper::Processor::OperationReplace, {3}, {3}, false},
      {Helper::Processor::AtomMids, Helper::Processor::OperationSearch, {}, {}, false},
      {Helper::Processor::AtomMids, Helper::Processor::OperationSearch, {3, 7}, {4}, true},
      {Helper::Processor::AtomMids, Helper::Processor::OperationReplace, {3, 7}, {4}, false},
      {Helper::Processor::AtomMids, Helper::Processor::OperationReplace, {3, 7}, {}, true},
      {Helper::Processor::AtomMids, Helper::Processor::OperationReplace, {3, 7}, {4, 8}, true},
  };
  for (const auto& c : cases) {
    eParams params;
    params.request = c.request;
    params.atom = c.atom;
    params.find.mids = c.find;
    params.replaceWith.mids = c.replace;
    EXPECT_EQ(params.IsValid(), c.valid) << c.atom << " " << c.request << " " << c.find.size() << " " << c.replace.size();
  }
}

TEST_F(HelperConsole, APassListsTriggersWaypointsThenFunctionsAndAnnouncesItself) {
  eAnnounced announced;
  EXPECT_EQ(box_->GetTitle(), "Helper processing console");
  EXPECT_EQ(box_->FindByPath("ok")->GetCaption(), "Start");
  ASSERT_NE(box_->results, nullptr);

  // "choose...": the one message row, which cannot be chosen.
  Start();
  EXPECT_EQ(box_->Rows(), std::vector<std::string>{eHelperProcessingConsole::kInvalid});
  box_->results->Select(0);
  EXPECT_EQ(box_->results->selection, -1);
  EXPECT_EQ(announced.paths, std::vector<std::string>{"<none>"});

  Params().atom = Helper::Processor::AtomCommand;
  Params().find.command = "test_log";
  Reopen();
  Start();
  EXPECT_EQ(box_->Rows(), (std::vector<std::string>{"alpha", "[waypoint]/alpha", "[function]/fn"}));
  EXPECT_EQ(announced.paths.back(), "<none>");

  // A chosen row names its path to the trigger manager.
  box_->results->Select(1);
  EXPECT_EQ(announced.paths.back(), "[waypoint]/alpha");

  Params().find.command = "no_such_command";
  Reopen();
  announced.paths.clear();
  Start();
  EXPECT_EQ(box_->Rows(), std::vector<std::string>{eHelperProcessingConsole::kNoMatches});
  box_->results->Select(0);
  EXPECT_EQ(announced.paths, std::vector<std::string>{"<none>"}) << "a message row announces nothing";
}

// What is typed into the property area counts: "3 7" against "4" is refused
// and changes nothing; an empty replacement deletes the ids.
TEST_F(HelperConsole, AMidsReplaceTypedInTheBoxNeedsMatchingListsOrDeletes) {
  Params().request = Helper::Processor::OperationReplace;
  Params().atom = Helper::Processor::AtomMids;
  Reopen();
  const std::string before = Saved();
  ASSERT_NE(before.find("mids 3 7 5"), std::string::npos) << before;

  Type("atom/find", "3 7");
  Type("atom/replace with", "4");
  Start();
  EXPECT_EQ(box_->Rows(), std::vector<std::string>{eHelperProcessingConsole::kInvalid});
  EXPECT_EQ(Saved(), before);

  EXPECT_EQ(Params().find.mids, (Helper::eMids{3, 7}));
  EXPECT_EQ(Params().replaceWith.mids, (Helper::eMids{4}));

  Params().replaceWith.mids.clear();
  Reopen();
  Start();
  EXPECT_EQ(box_->Rows(), std::vector<std::string>{"alpha"});
  const std::string after = Saved();
  EXPECT_EQ(after.find("mids 3 7 5"), std::string::npos) << after;
  EXPECT_NE(after.find("mids 5"), std::string::npos) << after;
}

// A replace rewrites the mission's helpers, which no operation records:
// one that changed something marks the mission changed; a search, a replace
// that matched nothing or put a name in its own place, and a refused
// replace of commands do not.
TEST_F(HelperConsole, AReplaceThatChangesTheHelpersMarksTheMission) {
  const auto run = [&](Helper::Processor::eOperation request, Helper::Processor::eAtomType atom,
                       Helper::eMids find, Helper::eMids with) {
    Params() = eParams();
    Params().request = request;
    Params().atom = atom;
    Params().find.mids = std::move(find);
    Params().replaceWith.mids = std::move(with);
    Params().find.command = "test_log";
    Params().replaceWith.command = "other";
    Reopen();
    Start();
  };
  using Helper::Processor::AtomCommand;
  using Helper::Processor::AtomMids;
  using Helper::Processor::OperationReplace;
  using Helper::Processor::OperationSearch;
  struct eCase {
    const char* pass;
    std::function<void()> start;
    const char* marked;
  };
  const eCase cases[] = {
      {"a search", [&] { run(OperationSearch, AtomMids, {3, 7}, {}); }, "none"},
      {"a replace that matches nothing", [&] { run(OperationReplace, AtomMids, {9}, {8}); }, "none"},
      {"a replace", [&] { run(OperationReplace, AtomMids, {3, 7}, {7, 3}); }, "mission"},
      {"a replace by the same", [&] { run(OperationReplace, AtomMids, {7, 3}, {7, 3}); }, "none"},
      {"a refused replace", [&] { run(OperationReplace, AtomCommand, {}, {}); }, "none"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.pass);
    const CoreTests::eConsoleLines warnings({"con_warnings"});
    const EditorTests::eCleanHistoryScope clean;
    c.start();
    EXPECT_EQ(EditorTests::MarkedDocuments(), c.marked);
  }
}

// A kind chosen with a value of the old kind still in the rows: the old
// value is dropped, not forced into the new kind's type.
TEST_F(HelperConsole, ChoosingAnotherKindDropsTheValueTypedForTheOldOne) {
  Params().atom = Helper::Processor::AtomMids;
  Reopen();
  Type("atom/find", "3 7");
  GUI::eDDAProperties::eEntry* kind = nullptr;
  for (GUI::eDDAProperties::eEntry& entry : box_->editor->GetProperties()->entries) {
    if (entry.entry.path.ToString() == "atom") kind = &entry;
  }
  ASSERT_NE(kind, nullptr) << "the kind sits on the group's row";
  kind->entry.value.Set<int32_t>(11);  // "command", as the combo lists the kinds
  kind->state |= GUI::eDDAProperties::kModified;
  Start();
  EXPECT_EQ(Params().atom, Helper::Processor::AtomCommand);
  EXPECT_TRUE(Params().find.command.empty());
  EXPECT_EQ(box_->Rows(), std::vector<std::string>{eHelperProcessingConsole::kInvalid});
}

TEST_F(HelperConsole, ReplacingACommandOrATextIsRefusedButStillListed) {
  const struct {
    Helper::Processor::eAtomType atom;
    const char* name;
    std::vector<std::string> rows;
    size_t refusals;
  } cases[] = {
      {Helper::Processor::AtomCommand, "command", {"alpha", "[waypoint]/alpha", "[function]/fn"}, 3},
      {Helper::Processor::AtomText, "text", {"quiet"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Params() = eParams();
    Params().request = Helper::Processor::OperationReplace;
    Params().atom = c.atom;
    Params().find.command = "test_log";
    Params().replaceWith.command = "other";
    Params().find.text = "A bridge";
    Params().replaceWith.text = "Another";
    Reopen();
    const std::string before = Saved();
    const CoreTests::eConsoleLines warnings({"con_warnings"});
    Start();
    EXPECT_EQ(box_->Rows(), c.rows);
    const std::string refusal = std::string("Replacing ") + c.name + " failed: not supported";
    size_t refused = 0;
    for (const std::string& line : warnings.Lines()) refused += line.find(refusal) != std::string::npos;
    EXPECT_EQ(refused, c.refusals);
    EXPECT_EQ(Saved(), before);
  }
}

TEST_F(HelperConsole, TheParametersOutliveTheConsole) {
  Params().atom = Helper::Processor::AtomCommand;
  Reopen();
  Type("atom/find", "test_log");
  Start();
  Reopen();
  EXPECT_EQ(Params().find.command, "test_log");
  Start();
  EXPECT_EQ(box_->Rows(), (std::vector<std::string>{"alpha", "[waypoint]/alpha", "[function]/fn"}));
}

}  // namespace
}  // namespace HelperConsoleTests
