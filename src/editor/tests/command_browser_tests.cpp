// The command pickers: names placed into folders by the "commandset" key,
// the rest folder sorted, quest names gathered, the recent list, the two
// lists' selections and OK, and the statements of "command_browser2".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/browser/command_browser.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/listbox.h"
#include "io/key_tree.h"
#include "mission/mission_command.h"
#include "mission/threads/thread_statement.h"

namespace CommandBrowserTests {

using SceneEditor::eCommandBrowser;
using SceneEditor::eCommandBrowserBox;

// Eight commands in registry order.
const std::vector<std::string> kNames = {"move", "questStart", "wait", "Alpha", "QuestEnd", "zeta", "quest", "beta"};

// Reads the box's text when the box raises 3, before it goes.
class eTextReader : public eDialog {
 public:
  void OnNotify(eNotifyInfo& info) override {
    if (info.command == 3 && box) texts.push_back(box->GetCaption());
  }
  eDialog* box = nullptr;
  std::vector<std::string> texts;
};

class CommandBrowser : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    Helper::MissionCommandCalls().commandNames.Bind([] { return kNames; });
    SceneEditor::ClearRecentCommands();
  }
  void TearDown() override {
    Helper::MissionCommandCalls().commandNames.Unbind();
    SceneEditor::ClearRecentCommands();
    eDdaTest::TearDown();
  }
  // Builds "commandset" from '/'-separated key paths, every key of each a
  // new one appended (a folder may repeat: it is read twice).
  static void CommandSet(const std::vector<std::string>& keys) {
    eRegistry::eNode* set = eRegistry::GetRoot().AddChild("commandset", false);
    for (const std::string& path : keys) {
      eRegistry::eNode* node = set;
      size_t start = 0;
      while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        node = node->AddChild(path.substr(start, end - start), true);
        start = end + 1;
      }
    }
  }
  static std::vector<std::string> Rows(const eBrowser& browser) {
    std::vector<std::string> rows;
    for (const eListboxItem* item : browser.list->GetItems()) rows.push_back(item->GetCaption());
    return rows;
  }
  static eCommandBrowserBox* Open(const char* name) {
    auto* box = dynamic_cast<eCommandBrowserBox*>(GUI::CreateDialogOnDesktop(name));
    EXPECT_NE(box, nullptr);
    return box;
  }
  static bool OkEnabled(eDialog& box) { return (box.FindByPath("ok")->flags & eDialog::kEnabled) != 0; }
  static void SelectRow(eBrowser& browser, const std::string& name) {
    browser.list->Select(browser.list->FindItem(name, false));
  }
};

TEST_F(CommandBrowser, WithoutACommandSetEveryNameIsAtTheTopSorted) {
  eCommandBrowser browser;
  browser.Init(false);
  std::vector<std::string> sorted = kNames;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(browser.paths, sorted);
  EXPECT_EQ(browser.names, sorted);
  EXPECT_EQ(browser.restFolder, "");
  EXPECT_EQ(browser.questFolder, "");
}

TEST_F(CommandBrowser, KeysPlaceNamesOnceQuestGathersInRegistryOrderAndTheRestIsSorted) {
  CommandSet({"Units/$move", "Other/$move", "Story/quest", "Story/$quest", "Misc/$", "$wait", "$nothing"});
  auto* made = new eCommandBrowser();  // the GUI destroys what it created
  eCommandBrowser& browser = *made;
  browser.Init(false);
  // move under Units (the second $move ignored), quest names in registry
  // order under Story, wait at the top, the rest sorted into Misc.
  EXPECT_EQ(browser.paths,
            (std::vector<std::string>{"Units/move", "Story/questStart", "Story/QuestEnd", "Story/quest", "wait",
                                      "Misc/Alpha", "Misc/beta", "Misc/zeta"}));
  EXPECT_EQ(browser.names,
            (std::vector<std::string>{"move", "questStart", "QuestEnd", "quest", "wait", "Alpha", "beta", "zeta"}));
  EXPECT_EQ(browser.questFolder, "Story/quest");
  EXPECT_EQ(browser.restFolder, "Misc");
  EXPECT_EQ(browser.NameAt("Story/QuestEnd"), "QuestEnd");
  EXPECT_EQ(browser.NameAt("Story/nothing"), "");

  // The top is in placement order (it is not the rest folder); the rest
  // folder is sorted.
  browser.Create();
  browser.SetParent(desktop_);
  browser.Resize(200, 300);
  browser.Init("", "");
  EXPECT_EQ(Rows(browser), (std::vector<std::string>{"Units", "Story", "wait", "Misc"}));
  browser.Fill("Story/", true);
  EXPECT_EQ(Rows(browser), (std::vector<std::string>{"..", "questStart", "QuestEnd", "quest"}));
  browser.Destroy();
}

TEST_F(CommandBrowser, FoldersAreSortedFoldersFirstInTheRestAndQuestFoldersAndWithoutAQuestKey) {
  struct eCase {
    std::vector<std::string> keys;
    const char* folder;
    std::vector<std::string> rows;
  };
  const eCase cases[] = {
      // Without "quest" every folder is sorted, folders first.
      {{"$wait", "Units/$move"}, "", {"Units", "Alpha", "QuestEnd", "beta", "quest", "questStart", "wait", "zeta"}},
      // With it, the top (not the rest folder) keeps the placement order...
      {{"$wait", "Units/$move", "quest", "Misc/$"}, "", {"wait", "Units", "questStart", "QuestEnd", "quest", "Misc"}},
      // ...and the quest folder's own sub-folders are sorted.
      {{"Story/quest", "Story/Quest/$wait", "Story/Quest/B/$move", "Story/Quest/A/$zeta"},
       "Story/quest/",
       {"...", "A", "B", "wait"}},
  };
  for (const eCase& c : cases) {
    CommandSet(c.keys);
    auto* browser = new eCommandBrowser();
    browser->Init(false);
    browser->Create();
    browser->SetParent(desktop_);
    browser->Resize(200, 300);
    browser->Init("", "");
    browser->Fill(c.folder, true);
    EXPECT_EQ(Rows(*browser), c.rows) << c.keys.front();
    browser->Destroy();
    eRegistry::GetRoot().FindChild("commandset")->Clear();
  }
}

TEST_F(CommandBrowser, TheRecentListHoldsFiveNewestFirstWithoutDuplicates) {
  for (const char* name : {"a", "b", "c", "a", "d", "e", "f"}) SceneEditor::AddRecent(name);
  EXPECT_EQ(SceneEditor::RecentCommands(), (std::vector<std::string>{"f", "e", "d", "a", "c"}));
  SceneEditor::AddRecent("c");
  EXPECT_EQ(SceneEditor::RecentCommands(), (std::vector<std::string>{"c", "f", "e", "d", "a"}));
}

TEST_F(CommandBrowser, OkIsDisabledOnAFolderAndTheChosenNameIsLeftInTheTextAndRecent) {
  CommandSet({"Units/$move"});
  eCommandBrowserBox* box = Open("command_browser");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetTitle(), "Select command");
  EXPECT_FALSE(OkEnabled(*box));
  SelectRow(*box->commands, "Units");
  EXPECT_FALSE(OkEnabled(*box));
  eDialog::eNotifyInfo ok;
  ok.command = eDialogBox::kOk;
  box->OnNotify(ok);  // a folder row keeps the box open, nothing chosen
  EXPECT_TRUE(SceneEditor::RecentCommands().empty());
  SelectRow(*box->commands, "wait");
  EXPECT_TRUE(OkEnabled(*box));

  SceneEditor::AddRecent("beta");
  box->recent->Fill("", true);
  SelectRow(*box->recent, "beta");
  EXPECT_EQ(box->commands->list->selection, -1);  // one list's selection clears the other's
  SelectRow(*box->commands, "wait");
  EXPECT_EQ(box->recent->list->selection, -1);

  auto* reader = new eTextReader();
  reader->Create();
  reader->SetParent(desktop_);
  reader->box = box;
  box->MapNotify(reader, 3, 3);
  box->OnNotify(ok);
  EXPECT_EQ(reader->texts, (std::vector<std::string>{"wait"}));
  EXPECT_EQ(SceneEditor::RecentCommands(), (std::vector<std::string>{"wait", "beta"}));
}

TEST_F(CommandBrowser, TheSecondBoxAlsoOffersTheStatementsSortedWithTheCommands) {
  eCommandBrowserBox* box = Open("command_browser2");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->withStatements, 1);
  std::vector<std::string> expected = kNames;
  for (const auto* kind = Helper::Thread::FirstStatementKind(); kind; kind = kind->next) expected.emplace_back(kind->name);
  EXPECT_GT(expected.size(), kNames.size());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(box->commands->names, expected);
  EXPECT_EQ(Rows(*box->commands), expected);
  EXPECT_EQ(dynamic_cast<eCommandBrowserBox*>(Open("command_browser"))->withStatements, 0);
}

}  // namespace CommandBrowserTests
