// A page core as the GUI builds one: page events of its own (create,
// destroy, named buttons), a table that records their columns, a context
// that names the page's dialog and a page action, running the ".ps" fixture
// files of tests/data through a mounted game folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dda/handlers.h"
#include "dda/server.h"
#include "io/repository.h"
#include "script/event.h"
#include "script/tests/script_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/fake_clock.h"

namespace PageScriptTests {

namespace {

using namespace ScriptTests;

class eCreateEvent : public Script::eEvent {
 public:
  // The kind numbers 1, 2 and 3 are what ePageTable::BindColumn switches on, so each page event
  // needs its own.
  int GetKind() const override { return 1; }
};
class eDestroyEvent : public Script::eEvent {
 public:
  int GetKind() const override { return 2; }
};
class eButtonEvent : public Script::eEventWithName {
 public:
  int GetKind() const override { return 3; }
};

// Notes the column of each page event as it is bound, so a page can later run the event by its
// column alone.
class ePageTable : public Script::eFunctionTable {
 public:
  void BindColumn(int column, Script::eEvent* event) override {
    switch (event->GetKind()) {
      case 1:
        create = static_cast<uint8_t>(column);
        break;
      case 2:
        destroy = static_cast<uint8_t>(column);
        break;
      case 3:
        // The cast relies on kind 3 belonging to eButtonEvent, which derives from eEventWithName;
        // an unrelated event with the same number would break it.
        buttons.emplace_back(static_cast<Script::eEventWithName*>(event)->GetName(), column);
        break;
      default:
        // Kinds the page does not know, such as effects, are left to the base table.
        eFunctionTable::BindColumn(column, event);
    }
  }
  uint8_t Button(const char* name) const {
    for (const auto& [button, column] : buttons) {
      if (button == eTag(name)) return static_cast<uint8_t>(column);
    }
    return Script::eContext::kNoColumn;
  }

  // Keeps this value when no matching block binds the event, and ExecuteIfBound then runs nothing.
  uint8_t create = Script::eContext::kNoColumn;
  uint8_t destroy = Script::eContext::kNoColumn;
  std::vector<std::pair<eTag, int>> buttons;
};

class eTitledDialog : public DDA::eServer {
 public:
  void DDA_Handle() override { DDA::Parameter<std::string>("title", &title); }
  std::string title;
  bool closed = false;
};

class ePageContext : public Script::eContext {
 public:
  ePageContext(Script::eHandler* host, eTitledDialog* dialog) : eContext(host), dialog(dialog) {}
  DDA::eServer* GetServer() override { return dialog; }
  eTitledDialog* dialog;
};

// A page action: closes the context's dialog.
class eAction_Close : public Script::eAction {
 public:
  void Run() override {
    // The cast gives null for another kind of context, and the action then does nothing.
    if (auto* page = dynamic_cast<ePageContext*>(Script::GetContext())) page->dialog->closed = true;
  }
};

class ePageCore : public Script::eCore {
 public:
  ePageCore() {
    // The kinds must be registered before a file is loaded, since parsing looks them up by name;
    // Clear keeps them.
    Script::RegisterEvent(this, "create", Script::CreateKind<eCreateEvent, Script::eEvent>);
    Script::RegisterEvent(this, "destroy", Script::CreateKind<eDestroyEvent, Script::eEvent>);
    Script::RegisterEvent(this, "button", Script::CreateKind<eButtonEvent, Script::eEvent>);
    Script::RegisterAction(this, "close", Script::CreateKind<eAction_Close, Script::eAction>);
  }
  // ePage::Table casts to ePageTable without a check and relies on this.
  std::unique_ptr<Script::eFunctionTable> CreateFunctionTable() override { return std::make_unique<ePageTable>(); }
};

// A page: its dialog, its host on real time, and its table.
struct ePage {
  ePage(ePageCore& core, const char* tags) : host(core.GetFunctionTable(Tags(tags)), 0) {}
  const ePageTable& Table() const { return static_cast<const ePageTable&>(*host.GetTable()); }
  void Run(uint8_t column) { ePageContext(&host, &dialog).ExecuteIfBound(column); }

  eTitledDialog dialog;
  Script::eHandler host;
};

TEST(PageScripts, AFixtureBindsPageEventsToActionListsThroughTheRepository) {
  TestSupport::eTempFolder game;
  const std::string fixtures = std::string(KESTRAND_TEST_DATA) + "/interface/pages/script/";
  for (const char* name : {"menu.ps", "options.ps"}) {
    game.Write(std::string("resource/interface/pages/script/") + name, TestSupport::ReadFile(fixtures + name));
  }
  // Lies in the same folder to show that the suffix keeps it out.
  game.Write("resource/interface/pages/script/notes.txt", "not a script");
  IO::Repository::Clear();
  IO::MountResources(game.Path() + "/", -1);
  TestSupport::eFakeClock clock;

  ePageCore core;
  core.LoadScripts("/interface/pages/script/", ".ps");
  EXPECT_EQ(core.GetScripts().size(), 3u);
  {
    // The pages live in an inner scope because core.Clear below is a fatal error while a host
    // still uses one of its tables.
    ePage main(core, "page");
    main.host.variables[Script::VariableKey("opened")].Set<int>(0);
    main.Run(main.Table().create);
    EXPECT_EQ(main.dialog.title, "Main menu");
    EXPECT_EQ(Int(Variable(main.host, "opened")), 1);
    // No block that applies to the tag page alone binds destroy, so its column was never set.
    EXPECT_EQ(main.Table().destroy, Script::eContext::kNoColumn);
    main.Run(main.Table().destroy);  // unbound: nothing

    ePage options(core, "options page");
    // The tags options and page together select all three blocks, those for a plain page included.
    ASSERT_EQ(options.host.GetTable()->GetRows(), 3);
    options.host.variables[Script::VariableKey("opened")].Set<int>(0);
    options.Run(options.Table().create);  // both layers, the lower first
    EXPECT_EQ(options.dialog.title, "Options: 1");

    {
      CoreTests::eConsoleLines lines({"con_debugs"});
      options.Run(options.Table().Button("ok"));
      EXPECT_THAT(lines.Lines(), testing::ElementsAre("ok pressed\n"));
    }
    EXPECT_EQ(Text(Variable(options.host, "first")), "yes");
    ASSERT_EQ(options.host.GetEffectDelays().size(), 1u);

    const int faded = eTaggedFlags::Find(eTag("faded"));
    // The fade is due 500 ms after the button: at 499 ms the flag is still clear, at 500 it is
    // set.
    clock.AdvanceMs(499);
    options.host.RunDueDelays();
    EXPECT_FALSE(options.host.flags.Get(faded));
    clock.AdvanceMs(1);
    options.host.RunDueDelays();
    EXPECT_TRUE(options.host.flags.Get(faded));
    EXPECT_TRUE(options.host.GetEffectDelays().empty());

    // "back" calls "leave" with an argument; leaving cancels a pending fade
    // and closes the page through the page core's own action.
    options.Run(options.Table().Button("ok"));
    // Needs the fade that the second press of ok has just scheduled, as the first one has already
    // fired.
    options.Run(options.Table().Button("back"));
    EXPECT_EQ(Text(Variable(options.host, "target")), "menu");
    EXPECT_TRUE(options.host.GetEffectDelays().empty());
    EXPECT_TRUE(options.dialog.closed);
    // Each tag list has its own table, and no block that applies to the plain page binds this
    // button.
    EXPECT_EQ(main.Table().Button("back"), Script::eContext::kNoColumn);
  }
  core.Clear();
  IO::Repository::Clear();
}

}  // namespace

}  // namespace PageScriptTests
