// The breed editor's inventory and filling dialogs over a starting
// inventory, driven through their controls as the user drives them: the
// entries' texts, the picture, "Use filling", the filling's count and
// stuff, the hands box, adding through the picker and removing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dda/handlers.h"
#include "editor/browser/stuff_browser.h"
#include "editor/services.h"
#include "editor/units/filling_dialog.h"
#include "editor/units/inventory_dialog.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/picture_dialog.h"
#include "items/services.h"
#include "items/starting_inventory.h"
#include "items/stuff.h"
#include "items/stuff_icons.h"

namespace InventoryDialogTests {

using Inventory::eStartingEntry;
using Inventory::eStartingInventory;
using SceneEditor::eFillingDialog;
using SceneEditor::eInventoryDialog;

// The item picker's tab of the rest lists the grenade and the bandage.
std::vector<const eStuff*> PickerItems(int32_t category) {
  // Only the kCategoryOther tab gets items, so a test must switch the picker to that category
  // before a row exists to select.
  if (category != SceneEditor::eAllItemsPanel::kCategoryOther) return {};
  eTags grenade;
  grenade.AddName("grenade");
  eTags bandage;
  bandage.AddName("bandage");
  // The order counts: row 0 of the picker is the grenade, and the adding test selects by that row
  // number.
  return {Stuff::Find(grenade), Stuff::Find(bandage)};
}

// The amount is a centre with a spread to both sides: Entry("bandage", 3, 1) stands for 2 to 4,
// and the defaults stand for exactly one. The filling fields keep their initial values, which the
// tests read as "no filling".
eStartingEntry Entry(const std::string& tags, float centre = 1.0f, float spread = 0.0f) {
  eStartingEntry entry;
  entry.stuffTags.FromString(tags, ' ');
  entry.amount = eRandomParameter(centre, spread);
  return entry;
}

// Stuffs: a rifle (held in two hands, filled with up to 30 rifle rounds),
// its rounds and tracers, a pattern of rounds and pistol rounds (neither
// offered as its filling), a grenade (held in one hand) and a bandage
// (never held).
class InventoryDialog : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutScrollerPictures();
    GuiTests::PutStrip("/interface/test/", "combo_button", 5, 12, 12, [](int, int, int) { return 0xFF102030u; });
    Put("/set/stuff/dummy_checker", "{item}");
    Put("/set/stuff/rifle.kar", R"({item {Tag "weapon" "itemin2hands"} {Inventory {Size 4 1}} {Filling "ammo rifle" 30}})");
    Put("/set/stuff/ammo.rifle", R"({item {Tag "stackable"}})");
    Put("/set/stuff/ammo.rifle.tracer", R"({item {Tag "stackable"}})");
    Put("/set/stuff/ammo.rifle.pattern", R"({item})");
    Put("/set/stuff/ammo.pistol", R"({item})");
    Put("/set/stuff/grenade", R"({item {Tag "itemin1hand"} {Inventory {Size 1 1}}})");
    Put("/set/stuff/bandage", R"({item {Inventory {Size 1 1}}})");
    Stuff::Init();
    // The unequal sides let the picture's size check tell width from height.
    Inventory::InterfaceCalls().cellSize.Bind([] { return tPoint2<int>(40, 30); });

    parent_ = Probe(desktop_, "parent", Rect(0, 0, 400, 400));
    dialog_ = new eInventoryDialog();
    dialog_->Create();
    dialog_->SetParent(parent_);
    // The id 77 comes back in the line that Changes() looks for, so the two must be altered
    // together.
    dialog_->MapNotify(parent_, eInventoryDialog::kNotifyChanged, 77);
    // Tests address these by index: 0 is the rifle, 1 the bandage, 2 the grenade. inHands is an
    // index into the same list, so the breed starts out holding the rifle.
    breed_.entries = {Entry("rifle kar"), Entry("bandage", 3, 1), Entry("grenade", 2)};
    breed_.inHands = 0;
    // The dialog edits breed_ itself rather than a copy, which is why tests can check
    // breed_.entries right after using a control.
    dialog_->SetBreed(&breed_);
    // Drops whatever was heard during the setup, so that Changes() starts at 0 in each test.
    GuiTests::Heard().clear();
  }
  void TearDown() override {
    Stuff::eViewManager::Get().Clear();
    Inventory::InterfaceCalls().cellSize.Unbind();
    Stuff::Deinit();
    // Only the adding test binds this call. Unbinding it here also covers that test being left
    // early by a failed ASSERT.
    SceneEditor::Services::InGameInterface().allItems.Unbind();
    eWidgetTest::TearDown();
  }

  // Expected texts are built from the stuff's own description or names, so the tests don't depend
  // on how these are worded.
  static const eStuff* S(const std::string& tags) { return Stuff::Get(tags); }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const eListboxItem* item : dialog_->GetList()->GetItems()) rows.push_back(item->GetCaption());
    return rows;
  }
  std::vector<std::string> HandsRows() const {
    std::vector<std::string> rows;
    eCombobox* box = dialog_->GetHandsBox();
    for (int32_t i = 0; i < box->GetCount(); ++i) rows.push_back(box->GetItem(i)->GetCaption());
    return rows;
  }
  // How often the dialog told its parent that the inventory changed.
  static size_t Changes() {
    size_t count = 0;
    // The comparison adds 0 or 1. The whole line must match, and the count runs from the last time
    // Heard() was cleared.
    for (const std::string& line : GuiTests::Heard()) count += line == "parent:notify 77 code 10";
    return count;
  }
  void Select(int32_t row) { dialog_->GetList()->Select(row); }
  void Tick(bool on) {
    eCheckbox* box = dialog_->GetUseFilling();
    // Assigning the state is a plain write that tells nobody, so the handler has to be called
    // afterwards, once the new state is in place.
    box->state = on ? eCheckbox::kChecked : eCheckbox::kUnchecked;
    box->OnStateChanged();
  }
  static void Type(eInputLine* line, const std::string& text) {
    line->SetText(text);
    line->OnUserTextChanged();
  }

  GuiTests::eProbe* parent_ = nullptr;
  eInventoryDialog* dialog_ = nullptr;
  // As a fixture member it outlives TearDown, so the pointer handed to the dialog stays valid
  // while the widgets are taken down.
  eStartingInventory breed_;
};

TEST_F(InventoryDialog, EntriesAreListedByNameWithTheAmountUnlessItIsOne) {
  struct eCase {
    float centre;
    float spread;
    std::string suffix;
  };
  // The suffix shows centre minus spread and centre plus spread: 3 and 1 give [2 4]. It is left
  // out only for a centre of 1 without spread; 1 with a spread of 0.5 still shows [0.5 1.5].
  for (const eCase& c : {eCase{1, 0, ""}, eCase{3, 1, " [2 4]"}, eCase{2, 0, " [2]"}, eCase{1, 0.5f, " [0.5 1.5]"}}) {
    EXPECT_EQ(eInventoryDialog::EntryText(Entry("grenade", c.centre, c.spread)), S("grenade")->GetDesc() + c.suffix)
        << c.centre << " " << c.spread;
  }
  EXPECT_EQ(Rows(), (std::vector<std::string>{S("rifle kar")->GetDesc(), S("bandage")->GetDesc() + " [2 4]",
                                              S("grenade")->GetDesc() + " [2]"}));
}

TEST_F(InventoryDialog, TheSelectedEntryShowsItsCountAndItsIconAtTheInventorysSize) {
  EXPECT_FALSE(dialog_->GetRemoveButton()->IsVisibleInChain());
  EXPECT_FALSE(dialog_->GetPicture()->IsVisibleInChain());
  Select(0);
  EXPECT_TRUE(dialog_->GetRemoveButton()->IsVisibleInChain());
  EXPECT_EQ(dialog_->GetCountLine()->GetCaption(), "1");
  // An ASSERT, because the next line dereferences the effect.
  ASSERT_NE(dialog_->GetPicture()->GetFX(0), nullptr);
  EXPECT_EQ(dialog_->GetPicture()->GetFX(0)->sprite, Stuff::GetIcon(S("rifle kar"), 0));
  EXPECT_EQ(dialog_->GetPicture()->GetSize(), tPoint2<int>(160, 30));  // 4 x 1 cells of 40 x 30
  Select(1);
  EXPECT_EQ(dialog_->GetCountLine()->GetCaption(), "2 4");
  EXPECT_EQ(dialog_->GetPicture()->GetSize(), tPoint2<int>(40, 30));
  EXPECT_FALSE(dialog_->GetUseFilling()->IsEnabledInChain()) << "a bandage takes no filling";
  // Row -1 clears the selection, which must also take the old entry's sprite out of the picture.
  Select(-1);
  EXPECT_EQ(dialog_->GetPicture()->GetFX(0), nullptr);
  EXPECT_FALSE(dialog_->GetFilling()->IsVisibleInChain());
  EXPECT_EQ(Changes(), 0u) << "selecting changes nothing";

  // Editing the count reads a range or one number.
  Select(2);
  // The two ends turn back into centre and spread: (2 + 4) / 2 = 3 and (4 - 2) / 2 = 1.
  Type(dialog_->GetCountLine(), "2 4");
  EXPECT_EQ(breed_.entries[2].amount, eRandomParameter(3, 1));
  EXPECT_EQ(Rows()[2], S("grenade")->GetDesc() + " [2 4]");
  Type(dialog_->GetCountLine(), "1");
  EXPECT_EQ(breed_.entries[2].amount, eRandomParameter(1, 0));
  EXPECT_EQ(Rows()[2], S("grenade")->GetDesc());
  EXPECT_EQ(Changes(), 2u);
}

TEST_F(InventoryDialog, UseFillingFillsToCapacityAndUntickingRemovesTheFilling) {
  Select(0);
  eFillingDialog* filling = dialog_->GetFilling();
  EXPECT_TRUE(dialog_->GetUseFilling()->IsEnabledInChain());
  EXPECT_EQ(dialog_->GetUseFilling()->state, eCheckbox::kUnchecked);
  EXPECT_FALSE(filling->IsVisibleInChain());

  Tick(true);
  // The 30 is the capacity given in the rifle's Filling definition.
  EXPECT_EQ(breed_.entries[0].fillingAmount, 30);
  EXPECT_TRUE(filling->IsVisibleInChain());
  EXPECT_EQ(filling->GetCountLine()->GetCaption(), "30");
  EXPECT_EQ(Changes(), 1u);

  Tick(false);
  // An amount of -1 marks an entry without filling.
  EXPECT_EQ(breed_.entries[0].fillingAmount, -1);
  EXPECT_FALSE(filling->IsVisibleInChain());
  // Unticking hides the filling dialog but leaves it attached to the entry, so ticking again has
  // an entry to fill.
  EXPECT_EQ(filling->GetItem(), &breed_.entries[0]);
  EXPECT_EQ(Changes(), 2u);

  // Shown again, the box is ticked for a filled entry.
  Tick(true);
  // Going to another row and back makes the dialog set the box from the entry instead of keeping
  // what Tick() left in it.
  Select(1);
  Select(0);
  EXPECT_EQ(dialog_->GetUseFilling()->state, eCheckbox::kChecked);
}

TEST_F(InventoryDialog, TheFillingOffersTheStuffsWithEveryFillingTagButNoPattern) {
  // Written straight into the breed before the row is selected; the dialog picks the values up on
  // selection, without another SetBreed().
  breed_.entries[0].fillingAmount = 5;
  breed_.entries[0].fillingTags.FromString("ammo rifle", ' ');
  Select(0);
  eFillingDialog* filling = dialog_->GetFilling();
  eCombobox* stuffs = filling->GetStuffBox();
  std::vector<std::string> offered;
  for (int32_t i = 0; i < stuffs->GetCount(); ++i) offered.push_back(stuffs->GetItem(i)->GetCaption());
  // Row 0 is the empty choice. The pistol rounds lack the "rifle" tag; the pattern has both
  // filling tags and is left out for being a pattern.
  EXPECT_EQ(offered, (std::vector<std::string>{"", S("ammo rifle")->GetNames(), S("ammo rifle tracer")->GetNames()}));
  EXPECT_EQ(stuffs->GetSelection(), 1) << "the entry's filling is chosen";

  stuffs->SetSelection(2);
  EXPECT_EQ(breed_.entries[0].fillingTags.ToString(' '), S("ammo rifle tracer")->GetNames());
  // The count line also reads hexadecimal: 0x10 is stored as 16.
  Type(filling->GetCountLine(), "0x10");
  EXPECT_EQ(breed_.entries[0].fillingAmount, 16);
  EXPECT_EQ(Changes(), 2u) << "each filling change is a change of the inventory";

  // An entry without a filling shows none; nothing reaches an entry then.
  filling->SetItem(nullptr);
  EXPECT_FALSE(filling->IsVisibleInChain());
  // With no item set, the typed 7 must go nowhere, so the entry keeps its 16.
  Type(filling->GetCountLine(), "7");
  EXPECT_EQ(breed_.entries[0].fillingAmount, 16);
}

TEST_F(InventoryDialog, OnlyEntriesThatCanBeHeldAreOfferedForTheHands) {
  const std::vector<std::string> offered = HandsRows();
  EXPECT_EQ(offered, (std::vector<std::string>{"", S("rifle kar")->GetDesc(), S("grenade")->GetDesc() + " [2]"}));
  // Maps each row of the hands box to an entry index, with -1 for the empty row. The bandage at
  // index 1 is skipped, so row 1 means entry 0 and row 2 means entry 2.
  EXPECT_EQ(dialog_->GetHandsRows(), (std::vector<int32_t>{-1, 0, 2}));
  EXPECT_EQ(dialog_->GetHandsBox()->GetSelection(), 1) << "the breed's held entry";

  dialog_->GetHandsBox()->SetSelection(2);
  EXPECT_EQ(breed_.inHands, 2);
  dialog_->GetHandsBox()->SetSelection(0);
  EXPECT_EQ(breed_.inHands, -1);
  EXPECT_EQ(Changes(), 2u);
}

TEST_F(InventoryDialog, AddingTakesThePickersChoiceAsANewLastEntry) {
  // Bound before the picker is opened, so that its panel has a source of items.
  SceneEditor::Services::InGameInterface().allItems.Bind(&PickerItems);
  GuiTests::PutStrip("/interface/cursor/", "resizer", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
  dialog_->GetAddButton()->RaiseNotify(3);
  // The picker is looked up by name from the desktop, not among the dialog's own children.
  auto* picker = dynamic_cast<SceneEditor::eStuffBrowser*>(desktop_->FindByPath(eInventoryDialog::kPickerName));
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(Changes(), 0u) << "opening the picker changes nothing";
  picker->panel->SetCategory(SceneEditor::eAllItemsPanel::kCategoryOther);
  picker->panel->list->Select(0);  // the grenade
  picker->SendNotify(eDialogBox::kOk, nullptr);
  ASSERT_EQ(breed_.entries.size(), 4u);
  const eStartingEntry& added = breed_.entries[3];
  EXPECT_EQ(added.stuffTags.ToString(' '), "grenade");
  EXPECT_EQ(added.amount, eRandomParameter(1, 0));
  EXPECT_EQ(added.fillingAmount, -1);
  EXPECT_TRUE(added.fillingTags.IsEmpty());
  EXPECT_EQ(dialog_->GetList()->selection, 3);
  // The empty row, the rifle and both grenades: the new entry is offered for the hands at once.
  EXPECT_EQ(HandsRows().size(), 4u);
  EXPECT_EQ(Changes(), 1u);
  // Carries out the pending destruction of dialogs here, before TearDown takes the stuffs away.
  GUI::DestroyDeferredDialogs();
}

// Removing keeps the hands on the entry they held and the selection at
// the same place (the new last one after removing the last).
TEST_F(InventoryDialog, RemovingKeepsTheHandsOnTheirEntry) {
  struct eCase {
    int32_t held;
    int32_t removed;
    int32_t heldAfter;
    int32_t selectedAfter;
  };
  // With the grenade held at index 2, removing entry 0 moves it to index 1, so inHands must
  // follow. Removing row 2 leaves two entries, so the selection falls back to row 1.
  const eCase cases[] = {
      {0, 0, -1, 0},  // the held entry goes
      {2, 0, 1, 0},   // an earlier one goes
      {0, 2, 0, 1},   // a later one goes (the last: the new last is selected)
      {-1, 1, -1, 1},
  };
  for (const eCase& c : cases) {
    // Each round removes an entry, so the list is built afresh and handed to the dialog again.
    breed_.entries = {Entry("rifle kar"), Entry("bandage", 3, 1), Entry("grenade", 2)};
    breed_.inHands = c.held;
    dialog_->SetBreed(&breed_);
    GuiTests::Heard().clear();
    Select(c.removed);
    dialog_->GetRemoveButton()->RaiseNotify(3);
    EXPECT_EQ(breed_.entries.size(), 2u) << c.removed;
    EXPECT_EQ(breed_.inHands, c.heldAfter) << c.held << " " << c.removed;
    EXPECT_EQ(dialog_->GetList()->selection, c.selectedAfter) << c.held << " " << c.removed;
    // The box gives a row, not an entry index, and needs translating. After removing the rifle
    // while the grenade is held, the rows are {-1, 1}, and row 1 gives entry 1. The ASSERT keeps a
    // row of -1 from being cast to a huge index.
    const int32_t row = dialog_->GetHandsBox()->GetSelection();
    ASSERT_GE(row, 0);
    EXPECT_EQ(dialog_->GetHandsRows()[static_cast<size_t>(row)], c.heldAfter) << "the hands box shows it";
    EXPECT_EQ(Changes(), 1u);
  }
}

TEST(StartingInventory, AnIndexOutsideTheListHoldsNothing) {
  eStartingInventory breed;
  breed.entries = {Entry("a"), Entry("b")};
  // One below the list, the first index past its two entries, and one well beyond.
  for (const int32_t index : {-1, 2, 7}) {
    breed.inHands = index;
    EXPECT_EQ(breed.GetHeld(), nullptr) << index;
  }
  breed.inHands = 1;
  // GetHeld() points into the list itself, so the pointer is good only until entries is changed.
  EXPECT_EQ(breed.GetHeld(), &breed.entries[1]);
  breed.Remove(5);  // nothing there
  EXPECT_EQ(breed.entries.size(), 2u);
  EXPECT_EQ(breed.inHands, 1);
}

}  // namespace InventoryDialogTests
