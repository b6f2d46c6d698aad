// The trigger mode's bar and the trigger picker: the tree over the triggers
// and the waypoints with commands, the lower half for the chosen row, the
// activation of a waypoint row, event 1074's path, the statement blocks'
// own offers in the command editor (kept folded over a refresh), deleting
// a running trigger while simulating, and "trigger_browser"'s value.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/eventable.h"
#include "dda/server.h"
#include "dda/value.h"
#include "dda/vector_requests.h"
#include "editor/browser/command_browser.h"
#include "editor/mission/condition_wizard.h"
#include "editor/mission/trigger_browser.h"
#include "editor/mission/trigger_manager_bar.h"
#include "editor/tests/history_marks.h"
#include "gui/context_menu.h"
#include "gui/dda/item_commands.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/group.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/tree_view.h"
#include "mission/helpers.h"
#include "mission/objects/triggers.h"
#include "mission/tests/helper_block_text.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/threads/thread_executer.h"
#include "mission/threads/thread_statement.h"
#include "mission/waypoints/waypoints.h"
#include "render/camera.h"

namespace EditorTests {
namespace {

using SceneEditor::eTriggerBrowserBox;
using SceneEditor::eTriggerManagerBar;

constexpr const char* kMission = R"(
  {triggers {"alarm" {actions {delay {time 5}} {test_log {value 1}}}}
            {"calm" {autoreset 1} {actions {if} {switch {case}} {test_log {value 2}}}}}
  {waypoints {"a" {position 100 200 0}}
             {"b" {position 300 400 0} {commands {delay {time 1}} {test_log {value 3}}}}})";

class TriggerManagerBar : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    // Rows that can be turned off carry the turn picture.
    GuiTests::PutStrip("/interface/skin/editor/", "treeitem_turn", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    commands_ = std::make_unique<MissionTests::eTestCommands>();
    {
      const Error::eQuietScope quiet;
      try {
        MissionTests::LoadHelperBlock(kMission);
      } catch (const Error::eCustom& error) {
        FAIL() << error.message << " " << error.location;
      }
    }
    bar_ = new eTriggerManagerBar();
    bar_->Resize(260, 700);
    bar_->SetParent(desktop_);
    bar_->Create();
  }
  void TearDown() override {
    for (eDialog* child : desktop_->GetChildren()) {
      if (auto* menu = dynamic_cast<eContextMenu*>(child)) menu->Close();
    }
    if (bar_) bar_->Destroy();
    FlushDeletions();
    Helper::Triggers().Clear();
    Helper::eWaypoints::Instance().Clear();
    commands_.reset();
    eDdaTest::TearDown();
  }
  void FlushDeletions() { RunMs(10); }
  std::vector<std::string> TreeRows() const {
    std::vector<std::string> rows;
    eTreeView* tree = bar_->GetTree()->GetTree();
    for (int32_t i = 0; i < static_cast<int32_t>(tree->ItemCount()); ++i) rows.push_back(tree->GetRow(i)->path.ToString());
    return rows;
  }
  void Choose(const std::string& path) {
    bar_->GetTree()->GetTree()->SelectPath(DDA::ePath(path), false);
    Command(eTriggerManagerBar::kCommandRefresh);
  }
  void Command(int32_t command) {
    eDialog::eNotifyInfo info;
    info.command = command;
    bar_->OnNotify(info);
  }
  static bool Shown(const eDialog* dialog) {
    return (dialog->flags & eDialog::kVisible) != 0 && (dialog->flags & eDialog::kEnabled) != 0;
  }
  static Helper::eTrigger* Trigger(const char* name) { return Helper::Triggers().Find(eTag(name)); }
  // The entries of the context menu the command editor opens on the row.
  std::vector<std::string> MenuOn(const std::string& row) {
    GUI::eDDAEditor& editor = *bar_->GetCommands();
    Select(editor, row);
    editor.GetTree()->OpenContextMenu();
    std::vector<std::string> texts;
    for (const GUI::eContextMenuEntry& entry : GUI::PendingContextMenu()) texts.push_back(entry.text);
    for (eDialog* child : desktop_->GetChildren()) {
      if (auto* menu = dynamic_cast<eContextMenu*>(child)) menu->Close();
    }
    return texts;
  }

  std::unique_ptr<MissionTests::eTestCommands> commands_;
  eTriggerManagerBar* bar_ = nullptr;
};

// Only waypoints with commands are listed, in a folder after the triggers;
// a waypoint given its first command joins when the bar is shown again.
TEST_F(TriggerManagerBar, TheTreeListsTheTriggersAndTheWaypointsWithCommands) {
  EXPECT_EQ(TreeRows(), (std::vector<std::string>{"alarm", "calm", "[waypoint]/", "[waypoint]/b"}));
  Helper::eWaypoint* a = Helper::eWaypoint::Find(Helper::eRemapableId("a"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->GetCommands().Add("test_log"), nullptr);
  bar_->SetVisible(false);
  bar_->SetVisible(true);
  EXPECT_EQ(TreeRows(), (std::vector<std::string>{"alarm", "calm", "[waypoint]/", "[waypoint]/a", "[waypoint]/b"}));
}

TEST_F(TriggerManagerBar, TheLowerHalfFollowsTheChosenRow) {
  Choose("calm");
  EXPECT_EQ(bar_->GetCurrentTrigger(), Trigger("calm"));
  EXPECT_EQ(bar_->GetLowerGroup()->GetCaption(), " \"calm\" ");
  EXPECT_TRUE(Shown(bar_->GetLowerGroup()));
  EXPECT_TRUE(Shown(bar_->GetAutoreset()));
  EXPECT_EQ(bar_->GetAutoreset()->state, eCheckbox::kChecked);
  EXPECT_EQ(bar_->GetWizard()->GetCondition(), &Trigger("calm")->GetCondition());
  EXPECT_EQ(bar_->GetCommands()->GetServer(), &Trigger("calm")->GetActions());

  // "Autoreset" writes flag bit 2 of the chosen trigger.
  Choose("alarm");
  EXPECT_EQ(bar_->GetAutoreset()->state, eCheckbox::kUnchecked);
  bar_->GetAutoreset()->state = eCheckbox::kChecked;
  Command(eTriggerManagerBar::kCommandAutoreset);
  EXPECT_TRUE(Trigger("alarm")->IsAutoreset());
  EXPECT_TRUE(Trigger("calm")->IsAutoreset());

  Choose("[waypoint]/b");
  Helper::eWaypoint* b = Helper::eWaypoint::Find(Helper::eRemapableId("b"));
  EXPECT_EQ(bar_->GetCurrentTrigger(), nullptr);
  EXPECT_EQ(bar_->GetLowerGroup()->GetCaption(), "[waypoint]/b");
  EXPECT_TRUE(Shown(bar_->GetLowerGroup()));
  EXPECT_FALSE(Shown(bar_->GetAutoreset()));
  EXPECT_EQ(bar_->GetWizard()->GetCondition(), nullptr);
  EXPECT_EQ(bar_->GetCommands()->GetServer(), &b->GetCommands());

  // A folder clears the trigger and disables the lower half.
  Choose("[waypoint]/");
  EXPECT_EQ(bar_->GetCurrentTrigger(), nullptr);
  EXPECT_FALSE(Shown(bar_->GetLowerGroup()));
  EXPECT_EQ(bar_->GetLowerGroup()->GetCaption(), "");
  EXPECT_EQ(bar_->GetCommands()->GetServer(), nullptr);
}

// The triggers are the mission's and no operation records the bar's edits:
// the switch, the tree's and the command editor's changes mark the mission
// changed; choosing rows does not.
TEST_F(TriggerManagerBar, TheBarsEditsMarkTheMission) {
  struct eCase {
    const char* edit;
    std::function<void()> run;
    const char* marked;
  };
  const eCase cases[] = {
      {"autoreset switched on",
       [&] {
         bar_->GetAutoreset()->state = eCheckbox::kChecked;
         Command(eTriggerManagerBar::kCommandAutoreset);
         EXPECT_TRUE(Trigger("alarm")->IsAutoreset());
       },
       "mission"},
      {"autoreset left as it is", [&] { Command(eTriggerManagerBar::kCommandAutoreset); }, "none"},
      {"a trigger changed in the tree", [&] { bar_->GetTree()->RaiseNotify(4); }, "mission"},
      {"a statement changed", [&] { bar_->GetCommands()->RaiseNotify(4); }, "mission"},
      {"another row chosen", [&] { Choose("calm"); }, "none"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    Trigger("alarm")->SetFlag(Helper::eTrigger::FlagAutoreset, false);
    Choose("alarm");
    const eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(MarkedDocuments(), c.marked);
  }
}

// Activating a waypoint row centres the view on it; a trigger row does
// nothing.
TEST_F(TriggerManagerBar, ActivatingAWaypointRowCentresTheView) {
  eCamera& camera = eCamera::Perspective();
  camera.SetPosition(Vec3(0.0f, 0.0f, 0.0f));
  camera.Update("test");
  Choose("alarm");
  Command(eTriggerManagerBar::kCommandActivate);
  EXPECT_EQ(camera.GetTarget().x, 0.0f);
  Choose("[waypoint]/b");
  Command(eTriggerManagerBar::kCommandActivate);
  EXPECT_EQ(camera.GetTarget().x, 300.0f);
  EXPECT_EQ(camera.GetTarget().y, 400.0f);
}

// Event 1074 with a path selects that row; the panel follows the tree's
// notification. Without a path the panel is refreshed.
TEST_F(TriggerManagerBar, Event1074WithAPathSelectsThatRow) {
  const std::string path = "calm";
  eEvent event;
  event.id = eTriggerManagerBar::kEventMissionChanged;
  event.data = reinterpret_cast<intptr_t>(path.c_str());
  eEvent::Send(event);
  const eTreeViewItem* row = bar_->GetTree()->GetTree()->GetRow(-1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->path.ToString(), "calm");
  eEvent bare;
  bare.id = eTriggerManagerBar::kEventMissionChanged;
  eEvent::Send(bare);
  EXPECT_EQ(bar_->GetCurrentTrigger(), Trigger("calm"));
}

// The command editor offers a block's statements and commands through the
// command picker, a switch its "case" and its "default" while it has none,
// and keeps folded statements folded when the panel is refreshed.
TEST_F(TriggerManagerBar, TheCommandEditorOffersTheBlocksOwnItemsAndKeepsFolds) {
  Choose("calm");
  GUI::eDDAEditor& editor = *bar_->GetCommands();
  const std::vector<std::string> offered = MenuOn("switch");
  EXPECT_NE(std::find(offered.begin(), offered.end(), "+/.. case"), offered.end());
  EXPECT_NE(std::find(offered.begin(), offered.end(), "+/.. default"), offered.end());
  DDA::ePath added;
  added.Push("switch", 1);
  added.Push("default");
  ASSERT_TRUE(DDA::AddVectorItem(*editor.GetServer(), added));
  bar_->RefreshPanel();
  const std::vector<std::string> menu = MenuOn("switch");
  EXPECT_NE(std::find(menu.begin(), menu.end(), "+/.. case"), menu.end());
  EXPECT_EQ(std::find(menu.begin(), menu.end(), "+/.. default"), menu.end());

  eTreeViewItem* folded = Row(editor, "switch");
  ASSERT_NE(folded, nullptr);
  folded->SetOpen(false);
  editor.SaveState(nullptr);
  bar_->RefreshPanel();
  eEvent bare;
  bare.id = eTriggerManagerBar::kEventMissionChanged;
  eEvent::Send(bare);
  folded = Row(editor, "switch");
  ASSERT_NE(folded, nullptr);
  EXPECT_FALSE(folded->open);
  ASSERT_NE(Row(editor, "if"), nullptr);
  EXPECT_TRUE(Row(editor, "if")->open);
}

// "Add.." on an action block opens the statement-and-command picker.
TEST_F(TriggerManagerBar, AddOnAnActionBlockOpensTheCommandPickerWithStatements) {
  Choose("alarm");
  GUI::eDDAEditor& editor = *bar_->GetCommands();
  editor.GetTree()->Select(-1);
  eDialog::eNotifyInfo add;
  add.command = GUI::eDDAEditor::kItemCommandBase + 2;
  editor.OnNotify(add);
  SceneEditor::eCommandBrowserBox* picker = nullptr;
  for (eDialog* child : desktop_->GetChildren()) {
    if (auto* box = dynamic_cast<SceneEditor::eCommandBrowserBox*>(child)) picker = box;
  }
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->GetName(), "command_browser2");
  std::vector<std::string> rows;
  for (const eListboxItem* item : picker->commands->list->GetItems()) rows.push_back(item->GetCaption());
  std::vector<std::string> expected;
  for (const auto* kind = Helper::Thread::FirstStatementKind(); kind; kind = kind->next) expected.emplace_back(kind->name);
  for (const std::string& name : MissionTests::eTestCommands::Names()) expected.push_back(name);
  for (const std::string& name : expected) {
    EXPECT_NE(std::find(rows.begin(), rows.end(), name), rows.end()) << name;
  }
  picker->EndDialog(eDialogBox::kCancel);
}

// Deleting a trigger while simulating ends its waiting thread and no
// other; the bar lets go of it at the tree's notification.
TEST_F(TriggerManagerBar, DeletingARunningTriggerEndsItsThreadOnly) {
  Choose("alarm");
  Trigger("alarm")->SetState(true);
  Helper::eCommandContext arrival;
  Helper::eWaypoint* b = Helper::eWaypoint::Find(Helper::eRemapableId("b"));
  arrival.waypoint = b;
  arrival.code = &b->GetCommands();
  Helper::Thread::Start(arrival);
  MissionTests::RunQuant(100);
  ASSERT_EQ(Helper::Thread::Manager().Executers().size(), 2u);

  DDA::ePath path("alarm");
  ASSERT_TRUE(DDA::DeleteVectorItem(bar_->GetCollage(), path));
  Command(eTriggerManagerBar::kCommandRefresh);
  EXPECT_EQ(Trigger("alarm"), nullptr);
  EXPECT_EQ(bar_->GetCurrentTrigger(), nullptr);
  EXPECT_EQ(Helper::Thread::Manager().Executers().size(), 1u);
  for (int i = 0; i < 60; ++i) MissionTests::RunQuant(100);
  std::vector<int32_t> values;
  for (const MissionTests::eLogged& logged : MissionTests::CommandLog()) values.push_back(logged.value);
  EXPECT_EQ(values, (std::vector<int32_t>{3}));
}

// When the scene's mission objects are deleted the bar shows none of them
// (ASan: nothing it holds is reached afterwards), and 1011 lists the next.
TEST_F(TriggerManagerBar, TheDeletedMissionLeavesNothingShown) {
  Choose("calm");
  ASSERT_NE(bar_->GetCurrentTrigger(), nullptr);
  eEvent gone;
  gone.id = Helper::kEventWorldGone;
  eEvent::Send(gone);
  ASSERT_EQ(Helper::Triggers().size(), 0u);
  EXPECT_EQ(bar_->GetCurrentTrigger(), nullptr);
  EXPECT_EQ(bar_->GetWizard()->GetCondition(), nullptr);
  EXPECT_EQ(bar_->GetCommands()->GetServer(), nullptr);
  EXPECT_EQ(TreeRows(), std::vector<std::string>{});
  bar_->SetVisible(false);
  bar_->SetVisible(true);
  eEvent bare;
  bare.id = eTriggerManagerBar::kEventMissionChanged;
  eEvent::Send(bare);
  MissionTests::LoadHelperBlock(R"({triggers {"next"}})");
  eEvent initialised;
  initialised.id = eTriggerManagerBar::kEventSceneInitialised;
  eEvent::Send(initialised);
  EXPECT_EQ(TreeRows(), std::vector<std::string>{"next"});
}

TEST_F(TriggerManagerBar, TheTriggerPickerReadsNoTriggerAsTheEmptyName) {
  auto* box = dynamic_cast<eTriggerBrowserBox*>(GUI::CreateDialogOnDesktop("trigger_browser"));
  ASSERT_NE(box, nullptr);
  std::vector<std::string> rows;
  eTreeView* tree = box->editor->GetTree();
  for (int32_t i = 0; i < static_cast<int32_t>(tree->ItemCount()); ++i) rows.push_back(tree->GetRow(i)->path.ToString());
  EXPECT_EQ(rows, (std::vector<std::string>{"???", "alarm", "calm"}));

  const auto write = [&](const char* name) {
    DDA::eValue value;
    value.PackStr(name, &typeid(eTag));
    return DDA::Set(*box, DDA::ePath("value"), value, &typeid(eTag));
  };
  const auto read = [&]() {
    DDA::eValue value;
    EXPECT_TRUE(DDA::Get(*box, DDA::ePath("value"), value, &typeid(eTag)));
    const char* text = value.UnpackStr(&typeid(eTag));
    return std::string(text ? text : "<none>");
  };
  ASSERT_TRUE(write("calm"));
  EXPECT_EQ(read(), "calm");
  ASSERT_TRUE(write(""));
  EXPECT_EQ(tree->GetRow(-1)->path.ToString(), "???");
  EXPECT_EQ(read(), "");
  // OK writes the editor's entries back: the triggers stay as they are.
  ASSERT_TRUE(write("calm"));
  eDialog::eNotifyInfo ok;
  ok.command = eDialogBox::kOk;
  box->OnNotify(ok);
  FlushDeletions();
  // The picker freed only its own pseudo-trigger.
  ASSERT_NE(Trigger("calm"), nullptr);
  EXPECT_TRUE(Trigger("calm")->IsAutoreset());
  EXPECT_EQ(Trigger("calm")->GetActions().Size(), 3u);
  EXPECT_NE(Trigger("alarm"), nullptr);
  EXPECT_EQ(Helper::Triggers().size(), 2u);
}

}  // namespace
}  // namespace EditorTests
