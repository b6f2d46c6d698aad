// Tree views through the desktop's routing: rows made by path with their
// folders, indents and nodes, opening and closing with the numbering of the
// shown rows, the order of new siblings, the keys, browse mode with its up
// row, Ctrl+click on a switchable row, the search, and saving and restoring
// the state (through the text data form too).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dda/server.h"
#include "gui/draw_context.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/scroller.h"
#include "gui/widgets/tree_view.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "render/sprite/sprite.h"
#include "testsupport/io/text_data.h"

namespace TreeViewTests {

namespace {

using namespace GuiTests;

constexpr int32_t kEnter = 28;
constexpr int32_t kMultiply = 55;
constexpr int32_t kSubtract = 74;
constexpr int32_t kAdd = 78;
constexpr int32_t kDivide = 181;

class TreeViewTest : public eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    PutScrollerPictures();
    for (const char* name : {"separator", "connector_horizontal", "connector_vertical"}) {
      PutStrip("/interface/test/treeview/", name, 1, 1, 1, [](int, int, int) { return 0xFFFFFFFFu; });
    }
    PutStrip("/interface/skin/editor/", "treeitem_turn", 1, 10, 10, [](int, int, int) { return 0xFFFF0000u; });
    PutStrip("/interface/skin/editor/", "treeitem_node", 1, 9, 9, [](int, int, int) { return 0xFF00FF00u; });
    reads_.keyModifiers = [this] { return modifiers_; };
    owner_ = Probe(desktop_, "owner", Rect(0, 460, 10, 470));
  }
  // 200 x 165 at (50, 50), rows of 16, every code reaching the owner.
  eTreeView* Make(uint16_t treeFlags = eTreeView::kDefaultFlags) {
    auto* tree = new eTreeView();
    tree->treeFlags = treeFlags;
    tree->Create();
    tree->SetParent(desktop_);
    tree->SetLocation({50, 50});
    tree->SetRowHeight(16);
    tree->Resize(200, 165);
    tree->options |= eListbox::kScrollBarShown;
    tree->UpdateLayout();
    tree->MapNotify(owner_, -1, 60);
    Heard().clear();
    return tree;
  }
  static DDA::ePath Path(const std::string& text) { return DDA::ePath(text); }
  static std::vector<int> Codes() {
    std::vector<int> codes;
    for (const std::string& line : Heard()) {
      if (line.rfind("owner:notify 60 code ", 0) == 0) codes.push_back(std::stoi(line.substr(21)));
    }
    Heard().clear();
    return codes;
  }
  // The rows' paths and visible numbers, in list order.
  static std::vector<std::string> Rows(const eTreeView* tree) {
    std::vector<std::string> rows;
    for (int32_t i = 0; i < tree->ItemCount(); ++i) {
      rows.push_back(tree->GetRow(i)->path.ToString() + "=" + std::to_string(tree->GetRow(i)->value));
    }
    return rows;
  }
  static void Paint(eListbox* list) {
    tRef<eSprite> canvas = RenderTests::eTextTest::Target(list->GetSize().x, list->GetSize().y);
    GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
    list->DrawContent(drawing);
  }
  void Key(int32_t key, uint32_t modifiers = 0) {
    Press(key, modifiers);
    Release(key, modifiers);
  }

  uint32_t modifiers_ = 0;
  eProbe* owner_ = nullptr;
};

using Codes_t = std::vector<int>;
using Rows_t = std::vector<std::string>;

TEST_F(TreeViewTest, APathMakesItsFoldersIndentedWithNodesAndClosingAFolderHidesItsRows) {
  eTreeView* tree = Make();
  eTreeViewItem* leaf = tree->AddPath(Path("a/b/c"));
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(Rows(tree), Rows_t({"a/=0", "a/b/=1", "a/b/c=2"}));
  EXPECT_EQ(tree->GetCount(), 3);
  eTreeViewItem* a = tree->GetRow(0);
  eTreeViewItem* ab = tree->GetRow(1);
  EXPECT_TRUE(a->IsFolderLike() && a->open);
  EXPECT_FALSE(leaf->IsFolderLike());
  EXPECT_EQ(tree->AddPath(Path("a/b/c")), leaf) << "found, not made twice";
  EXPECT_EQ(tree->FindRow(Path("a/b")), ab) << "the folder mark is not compared";

  // Nodes at 15 x depth - 13, texts at 15 x (depth - 1 + folder) + 2.
  ASSERT_NE(a->CheckBox(), nullptr);
  ASSERT_NE(ab->CheckBox(), nullptr);
  EXPECT_EQ(leaf->CheckBox(), nullptr);
  EXPECT_EQ(a->CheckBox()->GetLocation().x, 2);
  EXPECT_EQ(ab->CheckBox()->GetLocation().x, 17);
  EXPECT_EQ(a->CheckBox()->GetLocation().y, (16 - 12) / 2) << "centred in the row";
  EXPECT_EQ(a->GetCaption(), "<x(17)>a");
  EXPECT_EQ(ab->GetCaption(), "<x(32)>b");
  EXPECT_EQ(leaf->GetCaption(), "<x(32)>c");
  EXPECT_EQ(a->CheckBox()->state, eCheckbox::kUnchecked) << "open";

  // Closing a through its check box (a press on it selects the row first).
  Paint(tree);
  const tPoint2<int> box = a->CheckBox()->ToScreen({3, 3});
  Click(box.x, box.y);
  EXPECT_FALSE(a->open);
  EXPECT_EQ(a->CheckBox()->state, eCheckbox::kChecked);
  EXPECT_EQ(Rows(tree), Rows_t({"a/=0", "a/b/=-1", "a/b/c=-1"}));
  EXPECT_EQ(tree->GetCount(), 1);
  const Codes_t codes = Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), 12), codes.end()) << "folders opened or closed";
  // Plus opens it again; new rows below a closed folder stay hidden.
  Key(kAdd);
  EXPECT_EQ(Rows(tree), Rows_t({"a/=0", "a/b/=1", "a/b/c=2"}));
  EXPECT_EQ(Codes(), Codes_t({12}));
  Key(kSubtract);
  tree->AddPath(Path("a/d"));
  tree->AddPath(Path("e"));
  EXPECT_EQ(Rows(tree), Rows_t({"a/=0", "a/b/=-1", "a/b/c=-1", "a/d=-1", "e=1"}));
  EXPECT_EQ(tree->GetCount(), 2);
}

TEST_F(TreeViewTest, NewSiblingsGoInDeclarationOrderFoldersFirstOrSorted) {
  const struct {
    uint16_t flags;
    Rows_t rows;
  } cases[] = {
      {eTreeView::kExpandFolders, {"z=0", "m/=1", "m/x=2", "a=3"}},
      {eTreeView::kExpandFolders | eTreeView::kFoldersFirst, {"m/=0", "m/x=1", "z=2", "a=3"}},
      {eTreeView::kExpandFolders | eTreeView::kSorted, {"a=0", "m/=1", "m/x=2", "z=3"}},
  };
  for (const auto& c : cases) {
    eTreeView* tree = Make(c.flags);
    tree->AddPath(Path("z"));
    tree->AddPath(Path("m/x"));
    tree->AddPath(Path("a"));
    EXPECT_EQ(Rows(tree), c.rows) << "flags " << c.flags;
    tree->Destroy();
  }
  // Indices order equal names.
  eTreeView* tree = Make(eTreeView::kExpandFolders | eTreeView::kSorted);
  DDA::ePath two;
  two.Push("v", 2);
  two.SetGroup(false);
  DDA::ePath one = two;
  one[0].index = 1;
  tree->AddPath(two);
  tree->AddPath(one);
  EXPECT_EQ(tree->GetRow(0)->path[0].index, 1);
}

TEST_F(TreeViewTest, FolderKeysNeedTheToggleFlagAndTheStarTogglesExpandAll) {
  for (const bool toggles : {false, true}) {
    const uint16_t flags = toggles ? eTreeView::kDefaultFlags : eTreeView::kDefaultFlags & ~eTreeView::kToggle;
    eTreeView* tree = Make(flags);
    tree->AddPath(Path("a/b"));
    EXPECT_EQ(tree->GetRow(0)->CheckBox() != nullptr, toggles);
    EXPECT_EQ(tree->GetRow(0)->nodePicture != nullptr, !toggles) << "a picture for the node instead";
    tree->Select(0);
    GUI::SetKeyboardFocus(tree);
    Codes();
    Key(kSubtract);
    EXPECT_EQ(tree->GetRow(0)->open, !toggles) << "toggles " << toggles;
    Key(kAdd);
    EXPECT_TRUE(tree->GetRow(0)->open);
    tree->SendNotify(eTreeView::kCommandToggle, nullptr);
    EXPECT_EQ(tree->GetRow(0)->open, !toggles);
    EXPECT_EQ(Codes(), toggles ? Codes_t({12, 12, 12}) : Codes_t({}));
    tree->Destroy();
  }
  eTreeView* tree = Make();
  tree->AddPath(Path("a/b/c"));
  tree->AddPath(Path("d/e"));
  tree->Select(0);
  GUI::SetKeyboardFocus(tree);
  Codes();
  Key(kMultiply);
  EXPECT_EQ(Rows(tree), Rows_t({"a/=0", "a/b/=-1", "a/b/c=-1", "d/=1", "d/e=-1"}));
  EXPECT_EQ(tree->treeFlags & eTreeView::kExpandFolders, 0);
  EXPECT_EQ(Codes(), Codes_t({12, 13}));
  tree->AddPath(Path("f/g"));
  EXPECT_FALSE(tree->GetRow(5)->open) << "new folders follow expand-all";
  Codes();
  Key(kMultiply);
  EXPECT_EQ(tree->GetCount(), 7);
  Key(kDivide);
  EXPECT_EQ(Codes(), Codes_t({12, 13})) << "the divide key is swallowed outside browse mode";
}

TEST_F(TreeViewTest, BrowseModeShowsOneFolderWithItsUpRowAndAcceptingTheUpRowGoesBack) {
  eTreeView* tree = Make(eTreeView::kDefaultFlags | eTreeView::kBrowse);
  const std::vector<std::string> all = {"a/x", "a/y/z", "b"};
  owner_->onNotify = [&](eDialog::eNotifyInfo& info) {
    if (info.code != 14) return;
    for (const std::string& path : all) tree->AddPath(Path(path));
  };
  tree->RebuildBrowse();
  EXPECT_EQ(Rows(tree), Rows_t({"a/=0", "b=1"})) << "the root: a deeper path shows as its first folder";
  EXPECT_EQ(tree->GetRow(0)->GetCaption(), "a") << "plain names";
  EXPECT_EQ(tree->AddPath(Path("a/x")), tree->GetRow(0));

  tree->SelectPath(Path("a/x"), true);
  EXPECT_EQ(tree->currentFolder.ToString(), "a/");
  EXPECT_EQ(Rows(tree), Rows_t({"a/=0", "a/x=1", "a/y/=2"}));
  EXPECT_EQ(tree->GetRow(0)->GetCaption(), "..");
  EXPECT_EQ(tree->selection, 1);
  EXPECT_EQ(tree->AddPath(Path("b")), nullptr) << "outside the current folder";

  // Enter on the up row: back at the root, a selected.
  tree->Select(0);
  GUI::SetKeyboardFocus(tree);
  Codes();
  Key(kEnter);
  EXPECT_TRUE(tree->currentFolder.IsEmpty());
  EXPECT_EQ(Rows(tree), Rows_t({"a/=0", "b=1"}));
  EXPECT_EQ(tree->selection, 0);
  const Codes_t codes = Codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 11);
  // Into a by Enter again, then Ctrl+\ back to the root's first row.
  Key(kEnter);
  EXPECT_EQ(tree->currentFolder.ToString(), "a/");
  Key(43, Device::Input::kCtrl);
  EXPECT_TRUE(tree->currentFolder.IsEmpty());
  EXPECT_EQ(tree->selection, 0);
  // No folder keys in browse mode.
  Key(kMultiply);
  EXPECT_NE(tree->treeFlags & eTreeView::kExpandFolders, 0);
}

TEST_F(TreeViewTest, AMissingPathFindsNoRowWhileARowIsSelected) {
  eTreeView* tree = Make(eTreeView::kDefaultFlags | eTreeView::kBrowse);
  std::vector<std::string> all = {"a/x", "b"};
  owner_->onNotify = [&](eDialog::eNotifyInfo& info) {
    if (info.code != 14) return;
    for (const std::string& path : all) tree->AddPath(Path(path));
  };
  tree->RebuildBrowse();
  tree->Select(1);
  ASSERT_EQ(tree->selection, 1);
  EXPECT_EQ(tree->FindRow(Path("c")), nullptr);
  EXPECT_EQ(tree->FindRow(Path("b")), tree->GetRow(1));
  // A folder added while a row is selected gets a row of its own.
  eTreeViewItem* added = tree->AddPath(Path("c/z"));
  ASSERT_NE(added, nullptr);
  EXPECT_NE(added, tree->GetRow(1));
  EXPECT_EQ(added->path.ToString(), "c/");
  EXPECT_EQ(tree->ItemCount(), 3);
}

TEST_F(TreeViewTest, CtrlClickOnASwitchableRowTurnsItOffAndShowsItsTurnPicture) {
  eTreeView* tree = Make(eTreeView::kDefaultFlags | eTreeView::kTurnAtFarEdge);
  DDA::ePath path("s/t");
  path.SetFlags(eTreeViewItem::kSwitchable);
  eTreeViewItem* row = tree->AddPath(path);
  ASSERT_NE(row->turnPicture, nullptr);
  EXPECT_FALSE(row->turnPicture->flags & eDialog::kVisible) << "hidden while on";
  EXPECT_EQ(row->turnPicture->GetLocation(), tPoint2<int>(row->GetSize().x - 10, 3)) << "at the far edge";
  tree->treeFlags &= static_cast<uint16_t>(~eTreeView::kTurnAtFarEdge);
  DDA::ePath second("s/u");
  second.SetFlags(eTreeViewItem::kSwitchable);
  EXPECT_EQ(tree->AddPath(second)->turnPicture->GetLocation().x, 15) << "after the indent of depth 2";
  Paint(tree);
  const tPoint2<int> inside = row->ToScreen({100, 8});
  Click(inside.x, inside.y);
  EXPECT_TRUE(row->on) << "no Ctrl";
  Codes();
  modifiers_ = Device::Input::kCtrl;
  Click(inside.x, inside.y);
  EXPECT_FALSE(row->on);
  EXPECT_TRUE(row->turnPicture->flags & eDialog::kVisible);
  const Codes_t codes = Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), 15), codes.end());
  Click(inside.x, inside.y);
  EXPECT_TRUE(row->on);
}

TEST_F(TreeViewTest, SelectionCodesTellLeavesFromFoldersAndASearchRevealsTheMatch) {
  eTreeView* tree = Make();
  for (const char* path : {"units/tank_big", "units/tank", "props/crate", "props/tankard"}) tree->AddPath(Path(path));
  Codes();
  tree->Select(0);
  tree->Select(1);
  EXPECT_EQ(Codes(), Codes_t({3, 10, 3, 8}));
  tree->FindAndReveal("tank*", false);
  EXPECT_EQ(tree->GetRow(-1)->path.ToString(), "units/tank") << "the shortest match";
  EXPECT_FALSE(tree->GetRow(3)->open) << "other folders closed";
  EXPECT_TRUE(tree->GetRow(0)->open) << "the match's folder revealed";
  EXPECT_EQ(Codes(), Codes_t({12})) << "expand-all's code; the selection is silent";
  tree->FindAndReveal("tank*", true);
  EXPECT_EQ(tree->GetRow(-1)->path.ToString(), "props/tankard") << "the next one, past the selection";
  tree->FindAndReveal("tank*", true);
  EXPECT_EQ(tree->GetRow(-1)->path.ToString(), "units/tank_big") << "from the top again";
  tree->FindAndReveal("nothing*", true);
  EXPECT_EQ(tree->GetRow(-1)->path.ToString(), "units/tank_big");
  // Names are matched as resource names: in any case, '\\' as '/'.
  tree->AddPath(Path("units/Tan\\K"));
  tree->FindAndReveal("tan/k", false);
  EXPECT_EQ(tree->GetRow(-1)->path.ToString(), "units/Tan\\K");
}

// The search as a plain scan: every leaf's name normalised whole and
// matched, the shortest (first among equals) or the next after the
// selection (wrapping). -1: no match.
int32_t PlainSearch(const eTreeView& tree, const std::string& mask, bool next) {
  const int32_t count = tree.ItemCount();
  auto matches = [&](int32_t i) {
    const eTreeViewItem* row = tree.GetRow(i);
    if (row->IsFolderLike()) return false;
    std::string name(row->path.Back().Name());
    eResourceName::NormalizeBytes(name.data(), name.size());
    return eResourceName::MatchMaskOf(name, mask);
  };
  if (next && tree.selection >= 0) {
    for (int32_t step = 1; step < count; ++step) {
      if (matches((tree.selection + step) % count)) return (tree.selection + step) % count;
    }
    return -1;
  }
  if (next) {
    for (int32_t i = 0; i < count; ++i) {
      if (matches(i)) return i;
    }
    return -1;
  }
  int32_t found = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (matches(i) && (found < 0 || tree.GetRow(i)->path.Back().Name().size() <
                                        tree.GetRow(found)->path.Back().Name().size())) {
      found = i;
    }
  }
  return found;
}

// Random trees of names in both cases, with '\\', high bytes and empty
// names (some with the root's row), searched with masks that begin with a
// plain byte (in either case), with '*' or without one: the row chosen is
// the plain scan's.
TEST_F(TreeViewTest, TheSearchChoosesThePlainScansRowOnRandomTreesAndMasks) {
  std::mt19937 random(3012);
  const std::string bytes = "aAbB\\/t3T_\xC4\xE4";
  auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  auto word = [&](int longest) {
    std::string text;
    for (int n = pick(longest + 1); n > 0; --n) text += bytes[static_cast<size_t>(pick(static_cast<int>(bytes.size())))];
    return text;
  };
  int chosen = 0;
  for (int round = 0; round < 40; ++round) {
    eTreeView* tree = Make();
    // Sometimes the root's own row, whose path has no last name.
    if (pick(6) == 0) tree->AddPath(DDA::ePath());
    for (int rows = 3 + pick(30); rows > 0; --rows) {
      DDA::ePath path;
      for (int depth = 1 + pick(3); depth > 0; --depth) {
        std::string name = word(4);
        std::erase(name, '/');
        if (name.empty() && pick(3) != 0) name = "x";
        path.Push(name);
      }
      path.SetGroup(pick(5) == 0);
      tree->AddPath(path);
    }
    for (int search = 0; search < 12; ++search) {
      std::string mask = word(3);
      if (mask.empty()) mask = "a";
      for (char& c : mask) {
        if (c == '\\') c = '/';
      }
      if (pick(3) == 0) mask.insert(static_cast<size_t>(pick(static_cast<int>(mask.size()) + 1)), "*");
      if (pick(2) == 0) mask += '*';
      const bool next = pick(2) == 0;
      if (pick(4) == 0) tree->Select(pick(tree->ItemCount() + 1) - 1);
      const int32_t before = tree->selection;
      const int32_t expected = PlainSearch(*tree, mask, next);
      tree->FindAndReveal(mask, next);
      EXPECT_EQ(tree->selection, expected < 0 ? before : expected) << "mask " << mask << (next ? " next" : "");
      if (expected >= 0) ++chosen;
    }
    tree->Destroy();
  }
  EXPECT_GT(chosen, 100) << "most searches find a row";
}

TEST_F(TreeViewTest, AStateRestoresClosedFoldersSelectionAndAClampedFirstRow) {
  eTreeView* tree = Make();
  for (int i = 0; i < 12; ++i) tree->AddPath(Path("r" + std::to_string(i)));
  ASSERT_EQ(tree->visibleRows, 10);
  eTreeView::eState state;
  state.firstVisible = 50;
  state.expandFolders = 1;
  tree->RestoreState(state);
  EXPECT_EQ(tree->topRow, 2) << "12 rows, 10 fit";
  state.firstVisible = -3;
  tree->RestoreState(state);
  EXPECT_EQ(tree->topRow, 0);

  // Saved, written, read and restored into a fresh tree.
  eTreeView* first = Make();
  for (const char* path : {"a/b/c", "a/d", "e/f"}) first->AddPath(Path(path));
  first->GetRow(1)->SetOpen(false);
  first->Renumber();
  first->SelectPath(Path("a/d"), false);
  eTreeView::eState saved;
  first->SaveState(saved);
  EXPECT_EQ(saved.selected.ToString(), "a/d");
  ASSERT_EQ(saved.closedFolders.size(), 1u);
  EXPECT_EQ(saved.closedFolders[0].ToString(), "a/b/");

  const std::string text = IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(saved, writer); });
  eTreeView::eState read;
  {
    IoTests::eTextReader reader(text);
    DDA::Unpack(read, *reader);
  }
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(read, writer); }), text) << "written again: the same";
  ASSERT_EQ(read.closedFolders.size(), 1u);
  EXPECT_EQ(read.closedFolders[0].ToString(), "a/b/");
  EXPECT_EQ(read.selected.ToString(), "a/d");
  EXPECT_EQ(read.count, 6);

  eTreeView* second = Make();
  for (const char* path : {"a/b/c", "a/d", "e/f"}) second->AddPath(Path(path));
  second->RestoreState(read);
  EXPECT_EQ(Rows(second), Rows(first));
  EXPECT_EQ(second->selection, 3);
}

TEST_F(TreeViewTest, RowsAskTheTreeForTheirLooksAndTheOwnerForTheirHints) {
  eTreeView* tree = Make(eTreeView::kDefaultFlags | eTreeView::kTreeSkin);
  eTreeViewItem* leaf = tree->AddPath(Path("f/x"));
  eTreeViewItem* folder = tree->GetRow(0);
  const struct {
    eTreeViewItem* row;
    bool selected;
    bool focused;
    int32_t face;
  } looks[] = {
      {leaf, false, false, 0x010101},   {leaf, true, false, 0x020202},  {leaf, true, true, 0x030303},
      {folder, false, false, 0x040404}, {folder, true, true, 0x060606},
  };
  for (const auto& look : looks) {
    tree->Select(look.selected ? tree->IndexOf(look.row) : -1);
    GUI::SetKeyboardFocus(look.focused ? static_cast<eDialog*>(tree) : owner_);
    EXPECT_EQ(look.row->GetSkinParameter(0)->value & 0xFFFFFF, look.face) << look.row->path.ToString();
  }
  tree->Select(-1);
  EXPECT_EQ(folder->GetSkinParameter(2)->text, "c(040404)") << "a folder's text style";
  EXPECT_EQ(leaf->GetSkinParameter(11)->value, 2) << "the rest from the row's class";

  owner_->onNotify = [](eDialog::eNotifyInfo& info) {
    if (info.code == 16) *static_cast<std::string*>(info.data) = "hint of " + info.source->GetCaption();
  };
  std::string hint;
  leaf->GetHint(hint);
  EXPECT_EQ(hint, "hint of <x(17)>x");
}

// The lines as the rule states them, folder by folder: every shown folder
// of depth e, over its rows in view down to its last child.
std::vector<eTreeView::eConnector> ReferenceConnectors(const eTreeView& tree) {
  std::vector<eTreeView::eConnector> lines;
  const int32_t count = tree.ItemCount();
  const int32_t pitch = tree.RowPitch();
  for (int32_t f = 0; f < count; ++f) {
    const eTreeViewItem* folder = tree.GetRow(f);
    if (folder->value < 0 || !folder->IsFolderLike()) continue;
    const int32_t e = folder->Depth();
    int32_t last = -1;
    for (int32_t j = f + 1; j < count && tree.GetRow(j)->Depth() > e; ++j) {
      if (tree.GetRow(j)->Depth() == e + 1) last = j;
    }
    for (int32_t j = f + 1; j <= last; ++j) {
      const eTreeViewItem* row = tree.GetRow(j);
      if (row->value < tree.topRow || row->value >= tree.topRow + tree.visibleRows) continue;
      const int32_t x = 15 * e - 7;
      const int32_t y = pitch * (row->value - tree.topRow);
      if (row->Depth() == e + 1) {
        const int32_t height = j == last ? pitch / 2 - 1 : pitch;
        if (height > 0) lines.push_back({x, y, 1, height, 2});
        lines.push_back({x, y + pitch / 2 - 1, 8, 1, 1});
      } else {
        lines.push_back({x, y, 1, pitch, 2});
      }
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST_F(TreeViewTest, ConnectorsMatchTheRuleOnRandomTreesScrolledAndPartlyClosed) {
  std::mt19937 random(72);
  const char* names[] = {"a", "b", "c"};
  for (int round = 0; round < 200; ++round) {
    const auto flags = static_cast<uint16_t>(eTreeView::kDefaultFlags | (round % 2 ? eTreeView::kSorted : 0) |
                                             (round % 3 ? 0 : eTreeView::kFoldersFirst));
    eTreeView* tree = Make(flags);
    if (round % 4 == 0) {
      tree->options |= eListbox::kSeparators;
      tree->Resize(200, 100 + round % 50);
    }
    const int paths = 1 + static_cast<int>(random() % 25);
    for (int p = 0; p < paths; ++p) {
      std::string text;
      const int depth = 1 + static_cast<int>(random() % 4);
      for (int d = 0; d < depth; ++d) text += std::string(d ? "/" : "") + names[random() % 3];
      if (random() % 3 == 0) text += "/";
      tree->AddPath(Path(text));
    }
    for (int32_t i = 0; i < tree->ItemCount(); ++i) {
      if (tree->GetRow(i)->IsFolderLike() && random() % 4 == 0) tree->GetRow(i)->SetOpen(false);
    }
    tree->Renumber();
    tree->topRow = static_cast<int32_t>(random() % static_cast<uint32_t>(std::max(tree->GetCount(), 1)));
    std::vector<eTreeView::eConnector> lines;
    tree->GetConnectors(lines);
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines, ReferenceConnectors(*tree)) << "round " << round;
    tree->Destroy();
  }
}

// The rows a tree of plain paths gets from adding each path with the
// straightforward scans: the chain of rows matched from the top, then each
// missing row placed among its siblings by the tree's order flags.
class ePlainTree {
 public:
  explicit ePlainTree(uint16_t flags) : flags_(flags) {}
  // The index of the path's row.
  size_t Add(const DDA::ePath& path) {
    if (path.IsEmpty()) {
      for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].IsEmpty()) return i;
      }
      return Insert(path, -1);
    }
    size_t matched = 0;
    int64_t at = -1;
    for (size_t i = 0; i < rows.size() && matched < path.Size(); ++i) {
      const size_t depth = rows[i].Size();
      if (matched > 0 && depth <= matched) break;
      if (depth != matched + 1 || !rows[i][matched].Matches(path[matched])) continue;
      if (depth < path.Size() && !rows[i].IsGroup()) continue;
      matched = depth;
      at = static_cast<int64_t>(i);
    }
    for (size_t count = matched + 1; count <= path.Size(); ++count) {
      DDA::ePath prefix;
      for (size_t i = 0; i < count; ++i) prefix.Push(path[i]);
      prefix.SetFlags(count == path.Size() ? path.GetFlags() : DDA::ePath::kGroup);
      at = static_cast<int64_t>(Insert(prefix, at));
    }
    return static_cast<size_t>(at);
  }
  std::vector<DDA::ePath> rows;

 private:
  size_t Insert(const DDA::ePath& path, int64_t parent) {
    const bool folder = path.IsEmpty() || path.IsGroup();
    size_t place = rows.size();
    for (size_t i = static_cast<size_t>(parent + 1); i < rows.size(); ++i) {
      const DDA::ePath& row = rows[i];
      if (row.Size() < path.Size()) {
        place = i;
        break;
      }
      if (row.Size() > path.Size()) continue;
      const bool rowFolder = row.IsEmpty() || row.IsGroup();
      if ((flags_ & eTreeView::kFoldersFirst) && folder != rowFolder) {
        if (folder) {
          place = i;
          break;
        }
        continue;
      }
      if ((flags_ & eTreeView::kSorted) && DDA::ComparePaths(row, path) > 0) {
        place = i;
        break;
      }
    }
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(place), path);
    return place;
  }
  uint16_t flags_;
};

// Whether the tree's rows are the plain scans' rows: their count, paths,
// folder marks and indexes; the first difference otherwise.
testing::AssertionResult SameRowsAsThePlainScans(const eTreeView& tree, const ePlainTree& plain) {
  if (tree.ItemCount() != static_cast<int32_t>(plain.rows.size())) {
    return testing::AssertionFailure() << tree.ItemCount() << " rows, " << plain.rows.size() << " plain";
  }
  for (size_t i = 0; i < plain.rows.size(); ++i) {
    const DDA::ePath& made = tree.GetRow(static_cast<int32_t>(i))->path;
    const DDA::ePath& expected = plain.rows[i];
    bool same = made.ToString() == expected.ToString() && made.IsGroup() == expected.IsGroup() &&
                made.Size() == expected.Size();
    for (size_t n = 0; same && n < made.Size(); ++n) same = made[n].index == expected[n].index;
    if (!same) return testing::AssertionFailure() << "row " << i << ": " << made.ToString() << ", plain " << expected.ToString();
  }
  return testing::AssertionSuccess();
}

TEST_F(TreeViewTest, PathsAddedInAnyOrderGiveTheRowsOfThePlainScans) {
  // Few names, so that paths share folders, leaves and folders share names,
  // indices match loosely, and the root row and clearing come in between.
  std::mt19937 random(74);
  const char* names[] = {"a", "b", "c", "d"};
  for (int round = 0; round < 120; ++round) {
    const auto flags = static_cast<uint16_t>(eTreeView::kDefaultFlags | (round % 2 ? eTreeView::kSorted : 0) |
                                             (round % 3 ? 0 : eTreeView::kFoldersFirst));
    eTreeView* tree = Make(flags);
    if (round % 5 == 0) tree->options |= eListbox::kKeepValues;
    ePlainTree plain(flags);
    const int paths = 1 + static_cast<int>(random() % 60);
    for (int p = 0; p < paths; ++p) {
      if (random() % 40 == 0) {
        tree->Clear();
        plain = ePlainTree(flags);
      }
      DDA::ePath path;
      const int depth = random() % 30 == 0 ? 0 : 1 + static_cast<int>(random() % 4);
      for (int d = 0; d < depth; ++d) {
        const int index = random() % 4 == 0 ? static_cast<int>(random() % 2) : -1;
        path.Push(DDA::ePathItem(names[random() % 4], index));
      }
      if (depth > 0 && random() % 3 == 0) path.SetGroup(true);
      const size_t expected = plain.Add(path);
      const eTreeViewItem* row = tree->AddPath(path);
      ASSERT_TRUE(SameRowsAsThePlainScans(*tree, plain)) << "round " << round << " path " << p;
      ASSERT_EQ(row, tree->GetRow(static_cast<int32_t>(expected))) << "round " << round << " path " << p;
    }
    tree->Destroy();
  }
}

// Whether the row is labelled, skinned and mapped as a row the tree made:
// its name indented by its depth (a folder's one step more, '<' shown as
// it stands), the tree's looks when the tree skins its rows (else the
// class's, looked up first), drawn into the tree's buffer, the hint asked
// for, the mouse mapped to itself, then the hint, the list's codes and the
// turn mapped to the tree, each once.
testing::AssertionResult MadeAsARow(const eTreeView& tree, const eTreeViewItem& row) {
  const bool treeSkin = (tree.treeFlags & eTreeView::kTreeSkin) != 0;
  auto& made = const_cast<eTreeViewItem&>(row);
  if (row.GetSkinner() != (treeSkin ? &const_cast<eTreeView&>(tree) : made.GetDefaultSkinner())) {
    return testing::AssertionFailure() << "skinner";
  }
  const uint32_t flags = eDialog::kVisible | eDialog::kEnabled | eDialog::kMouseBindings |
                         ((tree.flags & eDialog::kBuffered) ? 0u : eDialog::kBuffered) |
                         (treeSkin ? 0u : eDialog::kOwnSkinner);
  const auto flags2 =
      static_cast<uint16_t>(eDialog::kHitTestable | eDialog::kMayPool | eDialog::kCached | eDialog::kHintOnDemand);
  if ((row.flags & ~eDialog::kValid) != flags || row.flags2 != flags2) {
    return testing::AssertionFailure() << "flags " << row.flags << " " << row.flags2;
  }
  const bool folder = row.IsFolderLike();
  std::string label = "<x(" + std::to_string((row.Depth() - 1 + (folder ? 1 : 0)) * 15 + 2) + ")>";
  for (char c : row.path.IsEmpty() ? std::string() : std::string(row.path.Back().Name())) {
    label += c == '<' ? std::string("<<") : std::string(1, c);
  }
  if (row.GetCaption() != label) {
    return testing::AssertionFailure() << "label " << row.GetCaption() << ", not " << label;
  }
  const struct {
    int32_t kind;
    const eDialog* target;
    int32_t code;
    int32_t command;
  } expected[] = {{eDialog::kMouseBinding, &row, 0x77 << 16, 3},
                  {eDialog::kNotifyMapping, &tree, 0, eTreeView::kCommandHint},
                  {eDialog::kNotifyMapping, &tree, -1, -1},
                  {eDialog::kNotifyMapping, &tree, 12, eTreeView::kCommandTurn}};
  const eDialog::tBindings& bindings = row.GetBindings();
  if (bindings.size() != std::size(expected)) return testing::AssertionFailure() << bindings.size() << " mappings";
  for (size_t i = 0; i < bindings.size(); ++i) {
    const auto& entry = bindings[i];
    if (entry.kind != expected[i].kind || entry.target.Get() != expected[i].target || entry.code != expected[i].code ||
        entry.command != expected[i].command) {
      return testing::AssertionFailure() << "mapping " << i << ": kind " << entry.kind << " code " << entry.code
                                         << " command " << entry.command;
    }
  }
  return testing::AssertionSuccess();
}

// Whether the scroll bar shows, its page, range and value, the top row,
// the widths of the rows and the tree, and the selection.
std::vector<int32_t> ScrollState(const eTreeView& tree) {
  const eScrollBar& bar = *tree.scrollBar;
  const int32_t shown = tree.options & eListbox::kScrollBarShown;
  return {shown,       bar.page,       bar.minimum,      bar.maximum,   bar.value,
          tree.topRow, tree.itemWidth, tree.GetSize().x, tree.selection};
}

TEST_F(TreeViewTest, RowsAddedAreLabelledAndMappedOnceAndTheScrollBarFollowsTheRowsShown) {
  // Random trees of empty, indexed, repeated and '<' names, deep paths,
  // folders and leaves, some folders closed and some rows selected: each
  // row is made as a row, the selection stays on its row, and after each
  // path the scroll range and the scroll bar's need are those of the rows
  // shown then (laid out again, nothing changes).
  std::mt19937 random(5150);
  const std::string longName(100, 'n');
  const std::string names[] = {"", "a", "b<c", "d", longName, longName + "<"};
  for (int round = 0; round < 80; ++round) {
    auto flags = static_cast<uint16_t>(eTreeView::kDefaultFlags | (round % 2 ? eTreeView::kSorted : 0) |
                                       (round % 3 ? 0 : eTreeView::kFoldersFirst));
    if (round % 4 == 1) flags &= static_cast<uint16_t>(~eTreeView::kExpandFolders);
    if (round % 3 == 2) flags |= eTreeView::kTreeSkin;
    eTreeView* tree = Make(flags);
    if (round % 2 == 0) {
      tree->options |= eListbox::kAutoScrollBar;
      tree->options &= static_cast<uint16_t>(~eListbox::kScrollBarShown);
      tree->UpdateLayout();
    }
    const int paths = 1 + static_cast<int>(random() % 80);
    for (int p = 0; p < paths; ++p) {
      if (tree->ItemCount() > 0 && random() % 6 == 0) {
        tree->Select(static_cast<int32_t>(random() % static_cast<uint32_t>(tree->ItemCount())));
      }
      if (tree->ItemCount() > 0 && random() % 10 == 0) {
        eTreeViewItem* row = tree->GetRow(static_cast<int32_t>(random() % static_cast<uint32_t>(tree->ItemCount())));
        if (row->IsFolderLike()) row->SetOpen(!row->open);
        tree->Renumber();
      }
      DDA::ePath path;
      const int depth = random() % 30 == 0 ? 0 : 1 + static_cast<int>(random() % (round % 5 == 0 ? 9 : 4));
      for (int d = 0; d < depth; ++d) {
        const int index = random() % 4 == 0 ? static_cast<int>(random() % 2) : -1;
        path.Push(DDA::ePathItem(names[random() % std::size(names)], index));
      }
      if (depth > 0 && random() % 3 == 0) path.SetGroup(true);
      const eListboxItem* selected = tree->GetItem(-1);
      tree->AddPath(path);
      ASSERT_EQ(tree->GetItem(-1), selected) << "round " << round << " path " << p;
      const std::vector<int32_t> made = ScrollState(*tree);
      tree->UpdateScrollBarNeed();
      tree->UpdateScrollRange();
      ASSERT_EQ(made, ScrollState(*tree)) << "round " << round << " path " << p;
      for (int32_t i = 0; i < tree->ItemCount(); ++i) {
        ASSERT_TRUE(MadeAsARow(*tree, *tree->GetRow(i))) << "round " << round << " path " << p << " row " << i;
      }
    }
    tree->Destroy();
  }

  // Browse rows show their names as they stand, the folder's own row a dot
  // more than its depth.
  eTreeView* browse = Make(eTreeView::kDefaultFlags | eTreeView::kBrowse);
  const std::vector<std::string> shown = {"a<b", longName, longName + "<", "x"};
  owner_->onNotify = [&](eDialog::eNotifyInfo& info) {
    if (info.code != 14) return;
    for (const std::string& name : shown) {
      DDA::ePath path("f/");
      path.Push(name);
      browse->AddPath(path);
    }
  };
  browse->RebuildBrowse();
  browse->SelectPath(Path("f/x"), true);
  std::vector<std::string> captions;
  for (int32_t i = 0; i < browse->ItemCount(); ++i) captions.push_back(browse->GetRow(i)->GetCaption());
  EXPECT_EQ(captions, std::vector<std::string>({"..", "a<<b", longName, longName + "<<", "x"}));
}

TEST_F(TreeViewTest, TreesMadeAfterOthersAreGoneGiveTheRowsOfThePlainScans) {
  // The room of a lookup a tree gave up serves the next tree that grows
  // one: trees of many sizes, one to three alive at a time, destroyed in
  // any order, each held to the plain scans; large ones (some thousands of
  // rows, their lookups grown to thousands of slots) come before and after
  // small ones, so a table left by one is taken by another of any size.
  std::mt19937 random(1207);
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) names.push_back("n" + std::to_string(i));
  struct eBuilt {
    eTreeView* tree;
    ePlainTree plain;
  };
  std::vector<eBuilt> alive;
  for (int round = 0; round < 30; ++round) {
    const auto flags = static_cast<uint16_t>(eTreeView::kDefaultFlags | (round % 2 ? eTreeView::kSorted : 0));
    eBuilt built{Make(flags), ePlainTree(flags)};
    const int kind = static_cast<int>(random() % 3);
    const int paths = kind == 0 ? 1 + static_cast<int>(random() % 1600) : 1 + static_cast<int>(random() % 150);
    const size_t pool = kind == 2 ? 4 : names.size();
    for (int p = 0; p < paths; ++p) {
      DDA::ePath path;
      const int depth = 1 + static_cast<int>(random() % 3);
      for (int d = 0; d < depth; ++d) path.Push(names[random() % pool]);
      const size_t expected = built.plain.Add(path);
      const eTreeViewItem* row = built.tree->AddPath(path);
      ASSERT_EQ(row, built.tree->GetRow(static_cast<int32_t>(expected))) << "round " << round << " path " << p;
    }
    alive.push_back(std::move(built));
    // Each tree alive is checked again, the last made with the others' rows.
    for (const eBuilt& one : alive) {
      ASSERT_TRUE(SameRowsAsThePlainScans(*one.tree, one.plain)) << "round " << round;
    }
    while (alive.size() > random() % 3) {
      const size_t gone = random() % alive.size();
      alive[gone].tree->Destroy();
      alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(gone));
    }
  }
  for (eBuilt& one : alive) one.tree->Destroy();
}

TEST_F(TreeViewTest, RowsTheOwnerPutsInBetweenGiveTheRowsOfThePlainScans) {
  // Rows the owner inserts itself, anywhere and of any depth, change which
  // row the rows below them hang from: the paths added after them still
  // find and place their rows as the plain scans over the whole list do.
  std::mt19937 random(3319);
  const char* names[] = {"a", "b", "c"};
  auto randomPath = [&](int maxDepth) {
    DDA::ePath path;
    const int depth = 1 + static_cast<int>(random() % static_cast<uint32_t>(maxDepth));
    for (int d = 0; d < depth; ++d) path.Push(names[random() % 3]);
    if (random() % 3 == 0) path.SetGroup(true);
    return path;
  };
  for (int round = 0; round < 150; ++round) {
    const auto flags = static_cast<uint16_t>(eTreeView::kDefaultFlags | (round % 2 ? eTreeView::kSorted : 0) |
                                             (round % 3 ? 0 : eTreeView::kFoldersFirst));
    eTreeView* tree = Make(flags);
    ePlainTree plain(flags);
    const int paths = 1 + static_cast<int>(random() % 50);
    for (int p = 0; p < paths; ++p) {
      if (random() % 4 == 0) {
        auto* own = new eTreeViewItem();
        own->path = randomPath(3);
        own->Create();
        const auto at = static_cast<int32_t>(random() % static_cast<uint32_t>(tree->ItemCount() + 1));
        tree->InsertItem(own, at);
        plain.rows.insert(plain.rows.begin() + at, own->path);
        continue;
      }
      const DDA::ePath path = randomPath(4);
      const size_t expected = plain.Add(path);
      const eTreeViewItem* row = tree->AddPath(path);
      ASSERT_TRUE(SameRowsAsThePlainScans(*tree, plain)) << "round " << round << " path " << p;
      ASSERT_EQ(row, tree->GetRow(static_cast<int32_t>(expected))) << "round " << round << " path " << p;
    }
    tree->Destroy();
  }
}

TEST_F(TreeViewTest, ABrowseFolderFilledInAnyOrderGivesTheRowsOfAStableSort) {
  // Paths go in any order and repeat; the folder shows each first name once
  // (a folder when the path goes deeper or is one), folders first and by
  // name as the flags say, else in the order they came.
  // Every eighth folder is large, with many names (the lookup of the rows
  // by name grows and probes past its neighbours).
  std::mt19937 random(90);
  std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g"};
  for (int i = 0; i < 600; ++i) names.push_back("n" + std::to_string(i));
  for (int round = 0; round < 80; ++round) {
    const auto flags =
        static_cast<uint16_t>(eTreeView::kDefaultFlags | eTreeView::kBrowse | (round % 2 ? eTreeView::kSorted : 0) |
                              (round % 3 ? 0 : eTreeView::kFoldersFirst));
    eTreeView* tree = Make(flags);
    std::vector<DDA::ePath> paths;
    const bool large = round % 8 == 7;
    const size_t pool = large ? names.size() : 7;
    const int count = 1 + static_cast<int>(random() % (large ? 1500 : 40));
    for (int p = 0; p < count; ++p) {
      DDA::ePath path;
      const int depth = 1 + static_cast<int>(random() % 3);
      for (int d = 0; d < depth; ++d) path.Push(names[random() % pool]);
      if (random() % 4 == 0) path.SetGroup(true);
      paths.push_back(path);
    }
    owner_->onNotify = [&](eDialog::eNotifyInfo& info) {
      if (info.code != 14) return;
      for (const DDA::ePath& path : paths) tree->AddPath(path);
    };
    tree->RebuildBrowse();

    struct eShown {
      std::string name;
      bool folder;
    };
    std::vector<eShown> expected;
    for (const DDA::ePath& path : paths) {
      const std::string name(path[0].Name());
      if (std::any_of(expected.begin(), expected.end(), [&](const eShown& e) { return e.name == name; })) continue;
      expected.push_back({name, path.Size() > 1 || path.IsGroup()});
    }
    std::stable_sort(expected.begin(), expected.end(), [&](const eShown& a, const eShown& b) {
      if ((flags & eTreeView::kFoldersFirst) && a.folder != b.folder) return a.folder;
      return (flags & eTreeView::kSorted) != 0 && a.name < b.name;
    });
    Rows_t wanted;
    for (size_t i = 0; i < expected.size(); ++i) {
      wanted.push_back(expected[i].name + (expected[i].folder ? "/" : "") + "=" + std::to_string(i));
    }
    ASSERT_EQ(Rows(tree), wanted) << "round " << round;
    // Asking again finds the rows made.
    for (const DDA::ePath& path : paths) ASSERT_NE(tree->AddPath(path), nullptr) << "round " << round;
    ASSERT_EQ(tree->ItemCount(), static_cast<int32_t>(expected.size())) << "round " << round;
    owner_->onNotify = nullptr;
    tree->Destroy();
  }
}

// Everything the tree and its rows show and hold, the rows' children too:
// two trees that agree on this look and act alike.
std::vector<std::string> Shown(eTreeView& tree) {
  std::vector<std::string> lines;
  std::function<std::string(const eDialog&)> looks = [&](const eDialog& dialog) {
    // An unnamed dialog's name is its address, which differs anyway.
    const std::string& name = dialog.GetName();
    const bool address = name.size() >= 8 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
    std::string text = " [" + (address ? std::string("-") : name) + " '" + dialog.GetCaption() + "' " +
                       dialog.GetHintText() + " flags " + std::to_string(dialog.flags & ~eDialog::kValid) + "/" +
                       std::to_string(dialog.flags2) + " bindings " + std::to_string(dialog.GetBindings().size()) +
                       " at " + std::to_string(dialog.GetLocation().x) + "," + std::to_string(dialog.GetLocation().y) +
                       " size " + std::to_string(dialog.GetSize().x) + "," + std::to_string(dialog.GetSize().y) +
                       " skinner " +
                       (dialog.GetSkinner() == &tree                                              ? "tree"
                        : dialog.GetSkinner() == const_cast<eDialog&>(dialog).GetDefaultSkinner() ? "class"
                                                                                                  : "other");
    // Who reaches the dialog: the links to it.
    int links = 0;
    for (const SoftLinkBase* link = dialog.FirstLink(); link; link = SoftLinkable::NextLink(*link)) ++links;
    text += " links " + std::to_string(links);
    for (const eDialog* child : dialog.GetChildren()) text += looks(*child) + "]";
    return text;
  };
  for (const eListboxItem* item : tree.GetItems()) {
    const auto* row = static_cast<const eTreeViewItem*>(item);
    lines.push_back(row->path.ToString() + " flags " + std::to_string(row->path.GetFlags()) + looks(*row) + " value " +
                    std::to_string(row->value) + (row->open ? " open" : "") + (row->on ? " on" : " off") +
                    (row->selected ? " selected" : "") + (row->GetParent() ? " attached" : "") +
                    (row->turnAtFarEdge ? " far" : "") + "]");
  }
  lines.push_back("folder " + tree.currentFolder.ToString() + " selection " + std::to_string(tree.selection) + " top " +
                  std::to_string(tree.topRow) + " shown " + std::to_string(tree.shownRows) + " options " +
                  std::to_string(tree.options) + " flags2 " + std::to_string(tree.flags2) +
                  // A hidden scroll bar may keep the place it had.
                  ((tree.scrollBar->flags & eDialog::kVisible) ? " scroll " + std::to_string(tree.scrollBar->value) +
                                                                     " of " + std::to_string(tree.scrollBar->maximum)
                                                               : std::string(" no scroll")));
  return lines;
}

TEST_F(TreeViewTest, ABrowseFolderRebuiltShowsAndActsAsANewTreeFilledAlike) {
  // A rebuild puts back the rows it made for the same paths; whatever was
  // done to them or changed meanwhile (rows relabelled, hinted, named,
  // given children or mappings, hidden, turned off, selected, drawn; paths
  // added, removed, reordered; the tree's buffering and skin flag; the
  // folder), the rebuilt tree shows, tells and acts as a new one.
  std::mt19937 random(1400);
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  std::vector<DDA::ePath> paths;
  auto randomPath = [&] {
    DDA::ePath path;
    const int depth = 1 + static_cast<int>(random() % 3);
    for (int d = 0; d < depth; ++d) path.Push(names[random() % 6]);
    path.SetGroup(random() % 5 == 0);
    if (random() % 4 == 0) path.SetFlags(static_cast<uint8_t>(path.GetFlags() | eTreeViewItem::kSwitchable));
    return path;
  };
  std::map<const eDialog*, std::vector<int>> heard;
  owner_->onNotify = [&](eDialog::eNotifyInfo& info) {
    heard[info.source].push_back(info.code);
    if (info.code != 14) return;
    auto* tree = static_cast<eTreeView*>(info.source);
    for (const DDA::ePath& path : paths) {
      eTreeViewItem* row = tree->AddPath(path);
      // An owner marks some rows, as the file pickers colour a mod's files.
      if (row && path.Back().Name() == "c") row->SetText("<c(1)>" + row->GetCaption());
    }
  };
  eProbe* other = Probe(desktop_, "other", Rect(0, 0, 1, 1));
  auto randomRow = [&](eTreeView& tree) {
    return tree.ItemCount() == 0 ? nullptr : tree.GetRow(static_cast<int32_t>(random() % tree.ItemCount()));
  };
  int kept = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    paths.clear();
    for (int i = 1 + static_cast<int>(random() % 25); i > 0; --i) paths.push_back(randomPath());
    const auto flags =
        static_cast<uint16_t>(eTreeView::kDefaultFlags | eTreeView::kBrowse | (round % 2 ? eTreeView::kSorted : 0) |
                              (round % 3 ? 0 : eTreeView::kFoldersFirst));
    eTreeView* tree = Make(flags);
    tree->options |= eListbox::kAutoScrollBar;
    tree->RebuildBrowse();
    for (int step = 0; step < 8; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      // One thing done to the tree or its rows, several, or none.
      const int done = step % 4 == 0 ? 1 : step % 4 == 2 ? static_cast<int>(random() % 4) : 0;
      for (int i = done; i > 0; --i) {
        eTreeViewItem* row = randomRow(*tree);
        switch (random() % 12) {
          case 0:
            tree->Select(static_cast<int32_t>(random() % (tree->ItemCount() + 1)) - 1);
            break;
          case 1:
            if (row) row->SetOn(false);
            break;
          case 2:
            if (row) row->SetText("relabelled");
            break;
          case 3:
            if (row) row->SetHint("hint");
            break;
          case 4:
            if (row) row->SetName("named");
            break;
          case 5:
            if (row) Probe(row, "child", Rect(0, 0, 2, 2));
            break;
          case 6:
            if (row) row->MapNotify(random() % 2 ? other : static_cast<eDialog*>(tree), 5, 61);
            break;
          case 7:
            if (row) other->MapNotify(row, 5, 62);
            break;
          case 8:
            if (row) row->SetVisible(false);
            break;
          case 9:
            tree->topRow = static_cast<int32_t>(random() % 4);
            tree->UpdateLayout();
            if (row && random() % 2) row->SetSkinner(other);
            break;
          case 10:
            GUI::SetKeyboardFocus(random() % 2 ? tree : nullptr);
            break;
          default:
            Paint(tree);
            break;
        }
      }
      switch ((round + step / 2) % 11) {
        case 0:
          paths.push_back(randomPath());
          break;
        case 1:
          paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(random() % paths.size()));
          if (paths.empty()) paths.push_back(randomPath());
          break;
        case 2:
          std::shuffle(paths.begin(), paths.end(), random);
          break;
        case 3:
          tree->SetBuffered((tree->flags & eDialog::kBuffered) == 0);
          break;
        case 4:
          tree->treeFlags ^= eTreeView::kTreeSkin;
          break;
        case 6: {
          // A path becomes switchable or not, a folder or not.
          DDA::ePath& path = paths[random() % paths.size()];
          path.SetFlags(static_cast<uint8_t>(path.GetFlags() ^ (random() % 2 ? eTreeViewItem::kSwitchable : 0) ^
                                             (path.Size() == 1 ? DDA::ePath::kGroup : 0)));
          break;
        }
        case 5:
          tree->currentFolder =
              tree->currentFolder.IsEmpty() ? Path(std::string(names[random() % 6]) + "/") : DDA::ePath();
          break;
        default:
          break;
      }
      const eListboxItem* last = tree->ItemCount() > 0 ? tree->GetRow(tree->ItemCount() - 1) : nullptr;
      heard.clear();
      tree->RebuildBrowse();
      if (last && tree->ItemCount() > 0 && tree->GetRow(tree->ItemCount() - 1) == last) ++kept;
      const std::vector<int> rebuilt = heard[tree];
      eTreeView* fresh = Make(tree->treeFlags);
      fresh->options = tree->options;
      fresh->SetBuffered((tree->flags & eDialog::kBuffered) != 0);
      fresh->currentFolder = tree->currentFolder;
      fresh->UpdateLayout();
      heard.clear();
      fresh->RebuildBrowse();
      ASSERT_EQ(rebuilt, heard[fresh]) << "the codes raised";
      ASSERT_EQ(Shown(*tree), Shown(*fresh)) << FirstDifference(Shown(*tree), Shown(*fresh));
      // The same use of both: keys (Enter opens a folder, which rebuilds),
      // a click's codes on a row, drawing.
      heard.clear();
      for (eTreeView* each : {tree, fresh}) {
        Paint(each);
        GUI::SetKeyboardFocus(each);
        for (const int32_t key : {208, 208, 207, 200, kEnter, 208}) Key(key);
        if (eTreeViewItem* row = each->GetRow(each->ItemCount() / 2)) {
          row->RaiseNotify(7);
          row->RaiseNotify(10);
        }
        Paint(each);
      }
      ASSERT_EQ(heard[tree], heard[fresh]) << "the codes raised";
      ASSERT_EQ(Shown(*tree), Shown(*fresh)) << FirstDifference(Shown(*tree), Shown(*fresh));
      fresh->Destroy();
    }
    tree->Destroy();
  }
  owner_->onNotify = nullptr;
  EXPECT_GT(kept, 40) << "rebuilds keep their rows";
}

TEST_F(TreeViewTest, CheckBoxesMadeWhenDrawnOrAskedForAreThoseMadeWithTheirRows) {
  // Two trees filled alike: in one every folder's box is asked for as soon
  // as its row is made, as boxes once were made with their rows; in the
  // other the boxes wait. Whatever is done to both meanwhile (folders
  // opened and closed, rows reset, the row height changed, children added
  // to rows that may no longer forward their input, scrolling and
  // drawing), once every box of the second is asked for both show, hold
  // and link the same, children in the same order.
  std::mt19937 random(5150);
  const char* names[] = {"a", "b", "c", "d"};
  for (int round = 0; round < 40; ++round) {
    eTreeView* trees[2] = {Make(), Make()};
    auto askAll = [](eTreeView& tree) {
      for (int32_t i = 0; i < tree.ItemCount(); ++i) tree.GetRow(i)->CheckBox();
    };
    const int steps = 1 + static_cast<int>(random() % 80);
    for (int step = 0; step < steps; ++step) {
      const int32_t count = trees[0]->ItemCount();
      const auto pick = count > 0 ? static_cast<int32_t>(random() % static_cast<uint32_t>(count)) : -1;
      switch (random() % 8) {
        case 5: {
          const auto height = static_cast<int32_t>(10 + random() % 12);
          for (eTreeView* tree : trees) {
            tree->SetRowHeight(height);
            tree->UpdateLayout();
          }
          break;
        }
        case 6:
          if (pick < 0) break;
          if (random() % 2 == 0) {
            for (eTreeView* tree : trees) tree->GetRow(pick)->forwardChildInput = false;
          }
          for (eTreeView* tree : trees) (new eDialog())->SetParent(tree->GetRow(pick));
          break;
        case 7: {
          const auto top = static_cast<int32_t>(random() % 8);
          for (eTreeView* tree : trees) {
            tree->Renumber();
            tree->topRow = std::min(top, std::max(tree->shownRows - 1, 0));
            Paint(tree);
          }
          break;
        }
        case 3:
          if (pick < 0) break;
          for (eTreeView* tree : trees) tree->GetRow(pick)->SetOpen(!tree->GetRow(pick)->open);
          break;
        case 4: {
          const bool keepChildren = random() % 2 == 0;
          for (eTreeView* tree : trees) ASSERT_TRUE(tree->ResetRows(keepChildren));
          break;
        }
        default: {
          DDA::ePath path;
          const int depth = 1 + static_cast<int>(random() % 3);
          for (int d = 0; d < depth; ++d) path.Push(names[random() % 4]);
          if (random() % 3 == 0) path.SetGroup(true);
          for (eTreeView* tree : trees) tree->AddPath(path);
          askAll(*trees[0]);
          break;
        }
      }
    }
    askAll(*trees[1]);
    ASSERT_EQ(Shown(*trees[0]), Shown(*trees[1])) << "round " << round << "\n"
                                                  << FirstDifference(Shown(*trees[0]), Shown(*trees[1]));
    for (eTreeView* tree : trees) tree->Destroy();
  }
}

}  // namespace

}  // namespace TreeViewTests
