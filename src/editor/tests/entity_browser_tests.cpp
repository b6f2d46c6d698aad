// The entity browser and its box "entity_browser": the catalogue's rows
// with a lone description in the folder above, mod colours, breeds under
// "-human", the name mask (shortest match, Enter for the next one,
// wrapping; a mask with '*' as typed), " Find " enabled by a selection and
// finding its description, the scene-only view, and the box's title, size,
// pre-selection and value through the picker protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dda/handlers.h"
#include "dda/value.h"
#include "editor/browser/entity_browser.h"
#include "editor/browser/entity_tree.h"
#include "editor/services.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/draw_context.h"
#include "gui/input_root.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/scroller.h"
#include "gui/widgets/tree_view.h"
#include "io/repository.h"
#include "render/sprite/sprite.h"
#include "mission/mine_services.h"
#include "startup/core_init.h"
#include "startup/mod.h"

namespace EntityBrowserTests {

using SceneEditor::eEntityBrowser;
using SceneEditor::eEntityBrowserBox;

// An opener that reads "value" while the box's code 3 is dispatched.
class eOpener : public eDialog {
 public:
  void OnNotify(eNotifyInfo& info) override {
    DDA::eValue value;
    if (info.source && DDA::Get(*info.source, DDA::ePath("value"), value, &typeid(eResourceName))) {
      taken.push_back(value.UnpackStr(&typeid(eResourceName)));
    }
  }
  std::vector<std::string> taken;
};

class EntityBrowser : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    Entity::Raw::eDescs::Clear(true);
    for (const char* file : {"/entity/vehicle/tank/t34.def", "/entity/vehicle/truck/t3long.def",
                             "/entity/vehicle/truck/t3a.def", "/entity/vehicle/truck/x34.def", "/entity/house.def"}) {
      Entity::Raw::AddDesc(file);
    }
    SceneEditor::Services::Humans().breedNames.Bind([] { return std::vector<std::string>{"Rifle", "german/scout"}; });
    SceneEditor::Services::Humans().breedOf.Bind(
        [this](const eEntity* entity) { return entity == human_ ? std::string("Rifle") : std::string(); });
    Helper::GameControlSelectionCalls().getSelection.Bind([this] { return selection_; });
  }
  void TearDown() override {
    SceneEditor::Services::Humans().breedNames.Unbind();
    SceneEditor::Services::Humans().breedOf.Unbind();
    Helper::GameControlSelectionCalls().getSelection.Unbind();
    SceneEditor::ClearEntityTree();
    Entity::Raw::eDescs::Clear(true);
    eDdaTest::TearDown();
  }
  // The box by name, its value written as an opener writes it, filled on
  // its timer.
  eEntityBrowserBox* Open(const std::string& value = "") {
    SceneEditor::BuildEntityTree();
    auto* box = dynamic_cast<eEntityBrowserBox*>(GUI::CreateDialogOnDesktop("entity_browser"));
    EXPECT_NE(box, nullptr);
    if (!box) return nullptr;
    DDA::eValue written;
    written.PackStr(value.c_str(), &typeid(eResourceName));
    EXPECT_TRUE(DDA::Set(*box, DDA::ePath("value"), written, nullptr));
    RunMs(10);
    return box;
  }
  static std::vector<std::string> Rows(const eEntityBrowser& browser) {
    std::vector<std::string> rows;
    for (eListboxItem* item : browser.tree->GetItems()) {
      const auto* row = static_cast<eTreeViewItem*>(item);
      rows.push_back(row->path.ToString());
    }
    return rows;
  }
  static std::string Selected(const eEntityBrowser& browser) {
    const eTreeViewItem* row = browser.tree->GetRow(-1);
    return row ? row->path.ToString() : std::string();
  }
  static void TypeMask(eEntityBrowser& browser, const std::string& text) {
    GUI::SetKeyboardFocus(browser.mask);
    browser.mask->SetText(text);
    browser.mask->RaiseNotify(3);
  }
  static bool FindEnabled(const eEntityBrowser& browser) { return (browser.find->flags & eDialog::kEnabled) != 0; }

  std::vector<eEntity*> selection_;
  const eEntity* human_ = nullptr;
};

TEST_F(EntityBrowser, TheTreeShowsALoneDescriptionInTheFolderAboveAndBreedsUnderHuman) {
  eEntityBrowserBox* box = Open();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetTitle(), "Select entity");
  EXPECT_EQ(box->GetSize(), (tPoint2<int>{250, 350}));
  const std::vector<std::string> rows = Rows(*box->browser);
  for (const char* expected : {"-human/", "-human/rifle", "-human/german/", "-human/german/scout", "house", "vehicle/",
                               "vehicle/t34", "vehicle/truck/", "vehicle/truck/t3a"}) {
    EXPECT_NE(std::find(rows.begin(), rows.end(), expected), rows.end()) << expected;
  }
  EXPECT_EQ(std::find(rows.begin(), rows.end(), "vehicle/tank/"), rows.end()) << "tank holds t34 alone";

  // Values: a description's name, a breed's bare name, nothing for a folder.
  struct eCase {
    const char* row;
    const char* value;
  };
  const eCase cases[] = {{"vehicle/t34", "t34"},
                         {"-human/rifle", "rifle"},
                         {"-human/german/scout", "german/scout"},
                         {"vehicle/truck/", ""},
                         {"-human/", ""},
                         {"-human/german/", ""}};
  for (const eCase& c : cases) {
    box->browser->tree->SelectPath(DDA::ePath(c.row), false);
    ASSERT_EQ(Selected(*box->browser), c.row);
    EXPECT_EQ(box->browser->GetValue(), c.value) << c.row;
  }
}

TEST_F(EntityBrowser, TheMaskSelectsTheShortestMatchAndEnterTheNextOneWrapping) {
  eEntityBrowserBox* box = Open();
  ASSERT_NE(box, nullptr);
  eEntityBrowser& browser = *box->browser;
  TypeMask(browser, "t3");
  EXPECT_EQ(Selected(browser), "vehicle/t34") << "t34 and t3a are shortest; t34 comes first";
  std::vector<std::string> visited;
  for (int i = 0; i < 3; ++i) {
    browser.SendNotify(eEntityBrowser::kCommandNextMatch, nullptr);
    visited.push_back(Selected(browser));
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"vehicle/truck/t3a", "vehicle/truck/t3long", "vehicle/t34"}));
  // A '*' in the mask: used as typed, so *34 ends in 34 rather than
  // beginning with it.
  TypeMask(browser, "*34");
  browser.SendNotify(eEntityBrowser::kCommandNextMatch, nullptr);
  EXPECT_EQ(Selected(browser), "vehicle/truck/x34");
  // Enter does nothing while the mask field has no focus.
  GUI::SetKeyboardFocus(browser.tree);
  browser.SendNotify(eEntityBrowser::kCommandNextMatch, nullptr);
  EXPECT_EQ(Selected(browser), "vehicle/truck/x34");
}

TEST_F(EntityBrowser, FindIsEnabledBySelectionDisabledByTypingAndSelectsTheSelectedEntitysRow) {
  eEntityBrowserBox* box = Open();
  ASSERT_NE(box, nullptr);
  eEntityBrowser& browser = *box->browser;
  EXPECT_FALSE(FindEnabled(browser));
  tRef<eGameEntity> tank(new eGameEntity(), kAdoptRef);
  tank->SetDescName("t34");
  tRef<eGameEntity> soldier(new eGameEntity(), kAdoptRef);
  human_ = soldier.Get();
  selection_ = {tank.Get()};
  eEvent changed;
  changed.id = eEntityBrowser::kEntitySelectionEvent;
  browser.HandleEvent(changed);
  EXPECT_TRUE(FindEnabled(browser));
  browser.SendNotify(eEntityBrowser::kCommandFind, nullptr);
  EXPECT_EQ(Selected(browser), "vehicle/t34") << "found where the tree shows it";
  EXPECT_EQ(box->browser->GetValue(), "t34");

  browser.SendNotify(eEntityBrowser::kCommandMaskEditing, nullptr);
  EXPECT_FALSE(FindEnabled(browser));
  changed.id = eEntityBrowser::kUnitSelectionEvent;
  browser.HandleEvent(changed);
  EXPECT_TRUE(FindEnabled(browser));

  selection_ = {soldier.Get()};
  browser.SendNotify(eEntityBrowser::kCommandFind, nullptr);
  EXPECT_EQ(Selected(browser), "-human/rifle");

  selection_.clear();
  browser.HandleEvent(changed);
  EXPECT_FALSE(FindEnabled(browser));
}

TEST_F(EntityBrowser, DescriptionsFromAModShowInItsColour) {
  IO::Repository::RegisterFile("mods/new/resource/entity/vehicle/truck/t3a.def",
                               "resource/entity/vehicle/truck/t3a.def", 1);
  IO::Repository::RegisterFile("mods/old_set/resource/entity/house.def", "resource/entity/house.def", 1);
  eEntityBrowserBox* box = Open();
  ASSERT_NE(box, nullptr);
  auto caption = [&](const char* path) {
    const eTreeViewItem* row = box->browser->tree->FindRow(DDA::ePath(path));
    return row ? row->GetCaption() : std::string("(none)");
  };
  // Cyan for the current mod, light red for an old one, as the colour's
  // text form; the tree's indent tag stays in front.
  ASSERT_EQ(Mod::GetClassColour(1), eRGBAColor(0xFF00FFFFu));
  ASSERT_EQ(Mod::GetClassColour(2), eRGBAColor(255, 127, 127, 255));
  const std::string cyan = std::string("<c(") + Mod::GetClassColour(1).ToString() + ")>t3a";
  const std::string red = std::string("<c(") + Mod::GetClassColour(2).ToString() + ")>house";
  EXPECT_EQ(caption("vehicle/truck/t3a").substr(caption("vehicle/truck/t3a").find(")>") + 2), cyan);
  EXPECT_EQ(caption("house").substr(caption("house").find(")>") + 2), red);
  EXPECT_EQ(caption("vehicle/t34").find("<c("), std::string::npos) << caption("vehicle/t34");
  box->browser->tree->SelectPath(DDA::ePath("house"), false);
  EXPECT_EQ(box->browser->GetValue(), "house") << "the name without the mark";
  // The fill's record holds the colours as the catalogue gives them: a
  // refill from it unchanged keeps the rows, coloured ones too.
  // Links, not addresses: a row made again may take a destroyed one's place.
  const SoftLink<eDialog> coloured(box->browser->tree->FindRow(DDA::ePath("vehicle/truck/t3a")));
  const SoftLink<eDialog> first(box->browser->tree->GetRow(0));
  box->browser->Rebuild();
  EXPECT_EQ(box->browser->tree->GetRow(0), first.Get()) << "the rows kept";
  EXPECT_EQ(box->browser->tree->FindRow(DDA::ePath("vehicle/truck/t3a")), coloured.Get());
  EXPECT_EQ(caption("house").substr(caption("house").find(")>") + 2), red);
}

TEST_F(EntityBrowser, ARefillOfLongNamesKeepsItsRowsUntilANameChanges) {
  // Catalogues of long names and deep folders make the fill's record grow
  // past its first guess many times over; a refill unchanged keeps every
  // row, and one name changed by one letter (at its end, the middle or its
  // start) shows as a new browser does.
  std::mt19937 random(521);
  auto name = [&](size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 26);
    return text;
  };
  for (int round = 0; round < 12; ++round) {
    std::vector<std::string> files;
    const int count = 1 + static_cast<int>(random() % 40);
    for (int f = 0; f < count; ++f) {
      std::string file = "/entity/";
      for (int depth = static_cast<int>(random() % 4); depth > 0; --depth) file += name(1 + random() % 60) + "/";
      files.push_back(file + name(1 + random() % 120) + ".def");
    }
    Entity::Raw::eDescs::Clear(true);
    for (const std::string& file : files) Entity::Raw::AddDesc(file);
    eEntityBrowserBox* box = Open();
    ASSERT_NE(box, nullptr);
    eTreeView& tree = *box->browser->tree;
    // Links to the rows: a row made again where a destroyed one was would
    // have its address, not its links.
    std::vector<SoftLink<eDialog>> made;
    made.reserve(static_cast<size_t>(tree.ItemCount()));
    for (eListboxItem* row : tree.GetItems()) made.emplace_back(row);
    box->browser->Rebuild();
    ASSERT_EQ(tree.ItemCount(), static_cast<int32_t>(made.size())) << "round " << round;
    for (size_t i = 0; i < made.size(); ++i) {
      ASSERT_EQ(made[i].Get(), tree.GetRow(static_cast<int32_t>(i))) << "round " << round << " row " << i << ": kept";
    }
    made.clear();
    std::string& changed = files[random() % files.size()];
    const size_t stem = changed.size() - 4;
    const size_t at = changed.rfind('/') + 1 + (random() % 3 == 0 ? 0 : (stem - changed.rfind('/') - 1) / (1 + random() % 2));
    changed[std::min(at, stem - 1)] = changed[std::min(at, stem - 1)] == 'q' ? 'r' : 'q';
    Entity::Raw::eDescs::Clear(true);
    for (const std::string& file : files) Entity::Raw::AddDesc(file);
    SceneEditor::BuildEntityTree();
    box->browser->Rebuild();
    auto* fresh = new eEntityBrowser();
    fresh->Create();
    fresh->SetParent(desktop_);
    fresh->SetSize(250, 200);
    fresh->root = box->browser->root;
    fresh->tree->treeFlags = tree.treeFlags;
    fresh->Rebuild();
    ASSERT_EQ(Rows(*box->browser), Rows(*fresh)) << "round " << round;
    fresh->Destroy();
    box->Destroy();
  }
}

// Each folder row's box (made as it is asked for) shows the same frames as
// a box made on its own, on every fill.
TEST_F(EntityBrowser, EveryFolderRowsCheckBoxShowsTheSkinsCheckPictureOnEveryFill) {
  eEntityBrowserBox* box = Open();
  ASSERT_NE(box, nullptr);
  eCheckbox* alone = GUI::CreateCheckbox(GUI::GetDesktop(), "", {0, 0});
  ASSERT_GT(alone->GetBoxSize().x, 0) << "the test skin has a check picture";
  for (int fill = 0; fill < 2; ++fill) {
    int folders = 0;
    for (eListboxItem* item : box->browser->tree->GetItems()) {
      const auto* row = static_cast<eTreeViewItem*>(item);
      if (!row->IsFolderLike()) continue;
      ASSERT_NE(const_cast<eTreeViewItem*>(row)->CheckBox(), nullptr) << row->path.ToString();
      ++folders;
      EXPECT_EQ(const_cast<eTreeViewItem*>(row)->CheckBox()->GetBoxSize(), alone->GetBoxSize());
      for (int32_t id = 5; id <= 14; ++id) {
        const GUI::eFXViewer::eSlot* mine = const_cast<eTreeViewItem*>(row)->CheckBox()->GetFX(id);
        const GUI::eFXViewer::eSlot* theirs = alone->GetFX(id);
        ASSERT_EQ(mine != nullptr, theirs != nullptr) << id;
        if (!mine) continue;
        EXPECT_EQ(mine->frame, theirs->frame) << id;
        // Each slot shows its own frame of the one picture.
        const_cast<GUI::eFXViewer::eSlot*>(mine)->Apply();
        const Rect mineRect = mine->sprite->GetFrame().rect;
        const_cast<GUI::eFXViewer::eSlot*>(theirs)->Apply();
        EXPECT_EQ(mineRect, theirs->sprite->GetFrame().rect) << id;
        EXPECT_EQ(mine->sprite->GetSurface(), theirs->sprite->GetSurface()) << id;
      }
    }
    EXPECT_GE(folders, 4);
    box->browser->Rebuild();
  }
  alone->Destroy();
}

TEST_F(EntityBrowser, TheBoxSelectsTheWrittenDescriptionAndHandsBackTheChosenName) {
  eEntityBrowserBox* box = Open("T34");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Selected(*box->browser), "vehicle/t34");
  auto* opener = new eOpener();
  opener->Create();
  opener->SetParent(desktop_);
  box->MapNotify(opener, 3, 3);
  box->browser->tree->SelectPath(DDA::ePath("vehicle/truck/t3a"), false);
  // Activating a description row is OK.
  box->browser->tree->RaiseNotify(9);
  EXPECT_EQ(opener->taken, (std::vector<std::string>{"t3a"}));
  GUI::DestroyDeferredDialogs();

  // A folder row gives an empty name.
  box = Open("-");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Selected(*box->browser), "");
  box->MapNotify(opener, 3, 3);
  box->browser->tree->SelectPath(DDA::ePath("vehicle/"), false);
  box->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_EQ(opener->taken, (std::vector<std::string>{"t3a", ""}));
}

TEST_F(EntityBrowser, AltMShowsOnlyWhatTheScenesEntitiesUseAndBack) {
  eEntityBrowserBox* box = Open();
  ASSERT_NE(box, nullptr);
  eEntityBrowser& browser = *box->browser;
  // No scene: nothing to list.
  browser.SendNotify(eEntityBrowser::kCommandToggleScene, nullptr);
  EXPECT_EQ(browser.sceneOnly, 1);
  EXPECT_TRUE(Rows(browser).empty());
  browser.SendNotify(eEntityBrowser::kCommandToggleScene, nullptr);
  EXPECT_EQ(browser.sceneOnly, 0);
  EXPECT_FALSE(Rows(browser).empty());
}

// Everything the tree and its rows show and hold, the rows' children too:
// two browsers that agree on this look and act alike.
std::vector<std::string> Shown(const eEntityBrowser& browser) {
  std::vector<std::string> lines;
  auto place = [](const eDialog& dialog) {
    return " at " + std::to_string(dialog.GetLocation().x) + "," + std::to_string(dialog.GetLocation().y) + " size " +
           std::to_string(dialog.GetSize().x) + "," + std::to_string(dialog.GetSize().y);
  };
  auto looks = [](const eDialog& dialog) {
    // An unnamed dialog's name is its address, which differs anyway.
    const std::string& name = dialog.GetName();
    const bool address = name.size() >= 8 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
    return " [" + (address ? std::string("-") : name) + " '" + dialog.GetCaption() + "' " + dialog.GetHintText() +
           " flags " + std::to_string(dialog.flags & ~eDialog::kValid) + "/" + std::to_string(dialog.flags2) +
           " bindings " + std::to_string(dialog.GetBindings().size());
  };
  std::function<std::string(const eDialog&)> children = [&](const eDialog& dialog) {
    std::string text;
    for (const eDialog* child : dialog.GetChildren()) {
      text += looks(*child) + place(*child);
      if (const auto* box = dynamic_cast<const eCheckbox*>(child)) {
        // The picture's size tells which picture it shows.
        const tPoint2<int> picture = const_cast<eCheckbox*>(box)->GetPreferredSize();
        text += " state " + std::to_string(box->state) + " picture " + std::to_string(picture.x) + "x" +
                std::to_string(picture.y);
      }
      text += children(*child) + "]";
    }
    return text;
  };
  const eTreeView& tree = *browser.tree;
  for (const eListboxItem* item : tree.GetItems()) {
    const auto* row = static_cast<const eTreeViewItem*>(item);
    // A check box waiting to be made is made as it is asked for.
    const_cast<eTreeViewItem*>(row)->CheckBox();
    lines.push_back(row->path.ToString() + looks(*row) + " size " + std::to_string(row->GetSize().x) + "," +
                    std::to_string(row->GetSize().y) + " value " + std::to_string(row->value) +
                    (row->open ? " open" : "") + (row->on ? " on" : " off") + (row->selected ? " selected" : "") +
                    (row->GetParent() ? " attached" : "") + (row->HasCheckBox() ? " box" : "") + children(*row) + "]");
  }
  lines.push_back("selection " + std::to_string(tree.selection) + " top " + std::to_string(tree.topRow) + " shown " +
                  std::to_string(tree.shownRows) + " options " + std::to_string(tree.options) + " tree flags " +
                  std::to_string(tree.treeFlags) + " flags2 " + std::to_string(tree.flags2) +
                  // A hidden scroll bar may keep the place it had; the tree
                  // moves it to the top row when it shows again.
                  ((tree.scrollBar->flags & eDialog::kVisible) ? " scroll " + std::to_string(tree.scrollBar->value) +
                                                                     " of " + std::to_string(tree.scrollBar->maximum)
                                                               : std::string(" no scroll")) +
                  " value " + browser.GetValue());
  return lines;
}

// A refill from an unchanged catalogue keeps the rows: whatever the
// designer did to them, whatever changed in between (the catalogue, the
// breeds, a mod, the root, the labels, rows added by a fill of its own),
// the refilled tree shows and acts as a new browser's.
TEST_F(EntityBrowser, ARefillShowsAndActsAsANewBrowserFilledFromTheSameCatalogue) {
  std::mt19937 random(1071);
  const char* folders[] = {"a", "b", "c"};
  std::vector<std::string> files;
  std::vector<std::string> breeds = {"Rifle", "german/scout"};
  SceneEditor::Services::Humans().breedNames.Bind([&] { return breeds; });
  auto describe = [&] {
    Entity::Raw::eDescs::Clear(true);
    for (const std::string& file : files) Entity::Raw::AddDesc(file);
  };
  int named = 0;
  auto newFile = [&] {
    std::string file = "/entity/";
    for (int depth = static_cast<int>(random() % 3); depth > 0; --depth) {
      file += folders[random() % 3] + std::string("/");
    }
    return file + (random() % 2 ? "t3" : "k") + std::to_string(named++) + ".def";
  };
  auto make = [&](const eEntityBrowser* like) {
    auto* browser = new eEntityBrowser();
    browser->Create();
    browser->SetParent(desktop_);
    browser->SetSize(250, 200);
    if (like) {
      browser->root = like->root;
      browser->tree->treeFlags = like->tree->treeFlags;
    }
    return browser;
  };
  auto paint = [](eTreeView& tree) {
    tRef<eSprite> canvas = RenderTests::eTextTest::Target(tree.GetSize().x, tree.GetSize().y);
    GUI::eDrawContext drawing = GUI::eDrawContext::ForSurface(*canvas);
    tree.DrawContent(drawing);
  };
  auto randomRow = [&](eTreeView& tree) {
    return tree.ItemCount() == 0 ? nullptr : tree.GetRow(static_cast<int32_t>(random() % tree.ItemCount()));
  };
  int kept = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    files.clear();
    for (int i = 4 + static_cast<int>(random() % 30); i > 0; --i) files.push_back(newFile());
    describe();
    SceneEditor::BuildEntityTree();
    eEntityBrowser* browser = make(nullptr);
    browser->Rebuild();
    for (int step = 0; step < 6; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      eTreeView& tree = *browser->tree;
      // What the designer left behind, every other step.
      for (int i = step % 2 ? 0 : static_cast<int>(random() % 5); i > 0; --i) {
        switch (random() % 9) {
          case 0:
            tree.Select(static_cast<int32_t>(random() % (tree.ItemCount() + 1)) - 1);
            break;
          case 1:
            if (eTreeViewItem* row = randomRow(tree); row && row->IsFolderLike()) {
              row->SetOpen(!row->open);
              tree.Renumber();
            }
            break;
          case 2:
            tree.SetExpandAll((tree.treeFlags & eTreeView::kExpandFolders) == 0);
            break;
          case 3:
            tree.topRow = static_cast<int32_t>(random() % 6);
            tree.Renumber();
            break;
          case 4:
            TypeMask(*browser, random() % 2 ? "t3" : "k1");
            break;
          case 5:
            browser->SendNotify(eEntityBrowser::kCommandFill, nullptr);
            break;
          case 6:
            if (eTreeViewItem* row = randomRow(tree)) row->SetText("relabelled");
            break;
          case 7:
            paint(tree);
            break;
          default:
            if (eTreeViewItem* row = randomRow(tree); row && row->HasCheckBox()) GUI::SetKeyboardFocus(row->CheckBox());
            break;
        }
      }
      // What changed meanwhile: each kind of change in turn, and often
      // nothing.
      bool cleared = false;
      switch ((round + step / 2) % 10) {
        case 0:
          files.push_back(newFile());
          describe();
          break;
        case 1:
          if (files.size() > 1) files.erase(files.begin() + static_cast<std::ptrdiff_t>(random() % files.size()));
          describe();
          break;
        case 2:
          breeds.push_back("breed" + std::to_string(named++));
          break;
        case 3: {
          const std::string& file = files[random() % files.size()];
          IO::Repository::RegisterFile("mods/new/resource" + file, "resource" + file, 1);
          break;
        }
        case 4:
          browser->root = browser->root == "/entity/" ? "/entity/a/" : "/entity/";
          break;
        case 5: {
          eEvent loaded;
          loaded.id = Core::kEventRegistryLoaded;
          eEvent::Send(loaded);
          break;
        }
        case 6:
          // As many descriptions, one of them another one.
          files[random() % files.size()] = newFile();
          describe();
          break;
        case 7:
          // The catalogue emptied (the game data released), not built again.
          SceneEditor::ClearEntityTree();
          cleared = true;
          break;
        default:
          break;
      }
      GUI::SetKeyboardFocus(random() % 2 ? nullptr : static_cast<eDialog*>(&tree));
      if (!cleared) SceneEditor::BuildEntityTree();
      // A link, not the address: a row made again may take a destroyed
      // one's place.
      const SoftLink<eDialog> first(tree.ItemCount() > 0 ? tree.GetRow(0) : nullptr);
      browser->Rebuild();
      if (first.Get() && tree.ItemCount() > 0 && tree.GetRow(0) == first.Get()) ++kept;
      eEntityBrowser* fresh = make(browser);
      fresh->Rebuild();
      ASSERT_EQ(Shown(*browser), Shown(*fresh)) << GuiTests::FirstDifference(Shown(*browser), Shown(*fresh));
      // The same actions on both: a mask, the next match, a toggle, keys.
      const std::string mask = random() % 2 ? "t3" : "k";
      for (eEntityBrowser* each : {browser, fresh}) {
        TypeMask(*each, mask);
        each->SendNotify(eEntityBrowser::kCommandNextMatch, nullptr);
        each->tree->SendNotify(eTreeView::kCommandToggle, nullptr);
        GUI::SetKeyboardFocus(each->tree);
        for (const int32_t key : {208, 208, 207, 200}) {
          Press(key);
          Release(key);
        }
        paint(*each->tree);
      }
      ASSERT_EQ(Shown(*browser), Shown(*fresh)) << GuiTests::FirstDifference(Shown(*browser), Shown(*fresh));
      fresh->Destroy();
    }
    browser->Destroy();
  }
  EXPECT_GT(kept, 30) << "refills keep their rows";
}

}  // namespace EntityBrowserTests
