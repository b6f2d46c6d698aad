// The browser: parent rows by depth, paths folded into the current folder,
// the sort mode word, clicks that open or only select, the parent row
// leading back with the folder left selected, and a refill that keeps the
// row and stays quiet, and rows that take their looks from the browser by
// kind and state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/browser/browser.h"
#include "gui/input_root.h"
#include "gui/skinner.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/listbox.h"

namespace BrowserTests {

// A browser over a fixed list of paths, with a sort mode of the test's.
class eListBrowser : public eBrowser {
 public:
  void FillItems() override {
    for (const std::string& path : paths) AddPath(path);
  }
  void GetSortMode(int32_t& out) override { out = sortMode; }
  std::vector<std::string> paths;
  int32_t sortMode = kSortDefault;
};

// Records the codes it was sent, in order.
class eRecorder : public eDialog {
 public:
  void OnNotify(eNotifyInfo& info) override { codes.push_back(info.command); }
  std::vector<int32_t> codes;
};

class Browser : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutScrollerPictures();
    recorder_ = new eRecorder();
    recorder_->Create();
    recorder_->SetParent(desktop_);
  }
  eListBrowser* Make(std::vector<std::string> paths, const std::string& root = "") {
    auto* browser = new eListBrowser();
    browser->Create();
    browser->SetParent(desktop_);
    browser->Resize(200, 200);
    browser->paths = std::move(paths);
    for (int32_t code : {3, 4, 5}) browser->MapNotify(recorder_, code, code);
    browser->Init(root, "");
    recorder_->codes.clear();
    return browser;
  }
  static std::vector<std::string> Rows(const eBrowser& browser) {
    std::vector<std::string> rows;
    for (const eListboxItem* item : browser.list->GetItems()) rows.push_back(item->GetCaption());
    return rows;
  }
  static std::string SelectedRow(const eBrowser& browser) {
    const eListboxItem* item = browser.list->GetItem(-1);
    return item ? item->GetCaption() : std::string("(none)");
  }
  static void SelectRow(eBrowser& browser, const std::string& name) {
    browser.list->Select(browser.list->FindItem(name, false));
  }
  eRecorder* recorder_ = nullptr;
};

TEST_F(Browser, TheParentRowHasOneDotMorePerLevelBelowTheRootAndPathsFoldIntoFolders) {
  struct eCase {
    const char* root;
    const char* folder;
    std::vector<std::string> rows;
  };
  const std::vector<std::string> paths = {"a/b/c", "a/x", "a/b/d/e", "q"};
  const eCase cases[] = {
      {"", "", {"a", "q"}},
      {"", "a/", {"..", "b", "x"}},
      {"", "a/b/", {"...", "d", "c"}},
      {"", "A/B/", {"...", "d", "c"}},  // the folder's start compares without case
      {"a/", "a/", {"b", "x"}},
      {"a/", "a/b/", {"..", "d", "c"}},
  };
  for (const eCase& c : cases) {
    eListBrowser* browser = Make(paths, c.root);
    browser->Fill(c.folder, true);
    EXPECT_EQ(Rows(*browser), c.rows) << c.root << " | " << c.folder;
    browser->Destroy();
  }
  // Items are not checked for duplicates; folders are.
  eListBrowser* browser = Make({"a/1", "a/2", "x", "x"});
  EXPECT_EQ(Rows(*browser), (std::vector<std::string>{"a", "x", "x"}));
}

TEST_F(Browser, TheSortModeOrdersFoldersAndItemsByTheirBytes) {
  struct eCase {
    int32_t mode;
    std::vector<std::string> paths;
    std::vector<std::string> rows;
  };
  const eCase cases[] = {
      {0x15, {"b", "A/x", "a"}, {"A", "a", "b"}},
      {0x15, {"a", "B"}, {"B", "a"}},               // upper case first, by bytes
      {0x15, {"ab", "a", "\xE9", "z"}, {"a", "ab", "z", "\xE9"}},  // a prefix first, high bytes last
      {0x00, {"b", "A/x", "a", "c/y"}, {"b", "A", "a", "c"}},       // as added
      {0x25, {"b", "c/x", "a", "A/y"}, {"a", "b", "A", "c"}},       // items first
      {0x1A, {"b", "c/x", "a", "A/y"}, {"c", "A", "b", "a"}},       // both descending, folders first
      {0x31, {"b", "c/x", "a"}, {"a", "b", "c"}},                   // one list by the item order
  };
  for (const eCase& c : cases) {
    eListBrowser* browser = Make(c.paths);
    browser->sortMode = c.mode;
    browser->Fill("", true);
    EXPECT_EQ(Rows(*browser), c.rows) << "mode " << c.mode;
    browser->Destroy();
  }
  // The parent row sorts among the folders, before letters.
  eListBrowser* browser = Make({"a/z/1", "a/b", "a/C/2"});
  browser->Fill("a/", true);
  EXPECT_EQ(Rows(*browser), (std::vector<std::string>{"..", "C", "z", "b"}));
}

TEST_F(Browser, AClickOpensAFolderOnlyWithClickOpensAndAnItemIsActivatedByDoubleClick) {
  for (uint8_t clickOpens : {uint8_t{1}, uint8_t{0}}) {
    eListBrowser* browser = Make({"a/b", "c"});
    browser->clickOpens = clickOpens;
    SelectRow(*browser, "a");
    EXPECT_EQ(browser->selected, "a");
    browser->list->RaiseNotify(6);  // the left button released on the row
    if (clickOpens) {
      EXPECT_EQ(browser->folder, "a/");
      ASSERT_FALSE(recorder_->codes.empty());
      EXPECT_EQ(recorder_->codes.back(), 5);
      EXPECT_EQ(SelectedRow(*browser), "..") << "the parent row is selected in the opened folder";
    } else {
      EXPECT_EQ(browser->folder, "");
      EXPECT_EQ(recorder_->codes, (std::vector<int32_t>{4}));
      browser->list->RaiseNotify(5);  // double click
      EXPECT_EQ(browser->folder, "a/");
      EXPECT_EQ(recorder_->codes.back(), 5);
    }
    // An item: a click does nothing more, activation raises 3.
    browser->Fill("", true);
    SelectRow(*browser, "c");
    recorder_->codes.clear();
    browser->list->RaiseNotify(6);
    EXPECT_TRUE(recorder_->codes.empty());
    browser->list->RaiseNotify(5);
    EXPECT_EQ(recorder_->codes, (std::vector<int32_t>{3}));
    EXPECT_EQ(browser->folder + browser->selected, "c");
    browser->Destroy();
    recorder_->codes.clear();
  }
}

TEST_F(Browser, TheParentRowLeadsUpWithTheFolderLeftSelected) {
  eListBrowser* browser = Make({"a/b/c", "a/b/d", "a/x", "a/z/1"});
  browser->Select("a/b/c", true);
  EXPECT_EQ(browser->folder, "a/b/");
  EXPECT_EQ(SelectedRow(*browser), "c");
  SelectRow(*browser, "...");
  recorder_->codes.clear();
  browser->list->RaiseNotify(5);
  EXPECT_EQ(browser->folder, "a/");
  EXPECT_EQ(Rows(*browser), (std::vector<std::string>{"..", "b", "z", "x"}));
  EXPECT_EQ(SelectedRow(*browser), "b");
  EXPECT_EQ(recorder_->codes.back(), 5);
  SelectRow(*browser, "..");
  browser->list->RaiseNotify(5);
  EXPECT_EQ(browser->folder, "");
  EXPECT_EQ(SelectedRow(*browser), "a");
  // A path whose row does not exist leaves no selection.
  browser->Select("a/nothing", true);
  EXPECT_EQ(browser->folder, "a/");
  EXPECT_EQ(SelectedRow(*browser), "(none)");
  browser->Select("", true);
  EXPECT_EQ(browser->folder, "");
}

TEST_F(Browser, ARefillKeepsTheRowIndexClampedAndRaisesNothing) {
  eListBrowser* browser = Make({"a", "b", "c", "d"});
  SelectRow(*browser, "c");
  recorder_->codes.clear();
  browser->Fill("", false);
  EXPECT_EQ(SelectedRow(*browser), "c");
  browser->paths = {"a", "b"};
  browser->Fill("", false);
  EXPECT_EQ(SelectedRow(*browser), "b") << "clamped to the last row";
  EXPECT_TRUE(recorder_->codes.empty());
  browser->Fill("", true);
  EXPECT_EQ(SelectedRow(*browser), "(none)");
}

TEST_F(Browser, TheListFitsWholeRowsAndShowsItsScrollBarOnlyWhenTheRowsOutnumberIt) {
  eListBrowser* browser = Make({"a", "b", "c"});
  const int32_t frame = browser->GetSkinParameter(3)->value;
  EXPECT_EQ(browser->list->GetLocation(), tPoint2<int>(frame, frame));
  EXPECT_EQ(browser->list->GetSize().y % browser->list->RowPitch(), 0);
  EXPECT_EQ(browser->GetSize().y, browser->list->GetSize().y + 2 * frame);
  EXPECT_EQ(browser->list->options & eListbox::kScrollBarShown, 0);
  for (int i = 0; i < 30; ++i) browser->paths.push_back("n" + std::to_string(i));
  browser->Fill("", true);
  EXPECT_NE(browser->list->options & eListbox::kScrollBarShown, 0);
}

// The widget skin's tree faces: items 0x010101 normal, 0x020202 selected,
// 0x030303 focused; folders 0x040404 to 0x060606.
TEST_F(Browser, RowsTakeTheirFaceFromTheBrowserByKindAndState) {
  eListBrowser* browser = Make({"f/1", "i"});
  ASSERT_EQ(Rows(*browser), (std::vector<std::string>{"f", "i"}));
  auto face = [&](int32_t row) {
    eListboxItem* item = browser->list->GetItem(row);
    return static_cast<uint32_t>(browser->GetParameter(item, 0)->value) & 0xFFFFFFu;
  };
  GUI::SetKeyboardFocus(nullptr);
  browser->list->Select(-1);
  EXPECT_EQ(face(0), 0x040404u);
  EXPECT_EQ(face(1), 0x010101u);
  browser->list->Select(0);
  EXPECT_EQ(face(0), 0x050505u);
  browser->list->Select(1);
  EXPECT_EQ(face(1), 0x020202u);
  GUI::SetKeyboardFocus(browser->list);
  EXPECT_EQ(face(1), 0x030303u);
  browser->list->Select(0);
  EXPECT_EQ(face(0), 0x060606u);
  EXPECT_EQ(face(1), 0x010101u);
  // A hidden row takes its own class's looks.
  eListboxItem* hidden = browser->list->GetItem(1);
  hidden->SetVisible(false);
  EXPECT_EQ(browser->GetParameter(hidden, 0), hidden->GetDefaultSkinParameter(0));
}

}  // namespace BrowserTests
