// The item picker over a bound all-items list (two weapons, one type of
// machine-gun ammunition, a bandage): a written tag list shows its item
// type's tab with the row selected, OK gives back the type's tags, tags
// that match nothing leave the panel unselected with "ok" disabled, and
// unbound the panel lists nothing.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "core/tags.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/browser/stuff_browser.h"
#include "editor/services.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/listbox.h"
#include "items/stuff.h"

namespace StuffBrowserTests {

using SceneEditor::eAllItemsPanel;
using SceneEditor::eStuffBrowser;

// Looks a type up by tags separated by blanks. The types must be loaded by Stuff::Init first; the
// tests compare the pointers, so the same type must give the same address.
const eStuff* Named(const std::string& names) {
  eTags tags;
  tags.FromString(names, ' ');
  return Stuff::Find(tags);
}

// Bound as the all-items service. It looks the types up at each call instead of storing them,
// since they are loaded anew for every test. Any category other than weapons and ammunition gives
// the bandage.
std::vector<const eStuff*> TestItems(int32_t category) {
  switch (category) {
    case eAllItemsPanel::kCategoryWeapons:
      // "mg" has to mean the weapon here, although the ammunition type carries that tag too.
      return {Named("rifle"), Named("mg")};
    case eAllItemsPanel::kCategoryAmmo:
      return {Named("ammo mg")};
    default:
      return {Named("bandage")};
  }
}

// Takes the box's "value" whenever it raises 3.
class eOpener : public eDialog {
 public:
  // Reads the value while the notification is being handled, because the box closes on OK and may
  // not be asked later.
  void OnNotify(eNotifyInfo& info) override {
    DDA::eValue value;
    if (info.command == 3 && info.source && DDA::Get(*info.source, DDA::ePath("value"), value, &typeid(std::string))) {
      taken.push_back(value.UnpackStr(&typeid(std::string)));
    }
  }
  std::vector<std::string> taken;
};

class StuffBrowser : public GuiTests::eWidgetTest {
 protected:
  // The item files must be in place before Stuff::Init reads them.
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutScrollerPictures();
    GuiTests::LoadButtonCaptions();
    GuiTests::PutStrip("/interface/cursor/", "resizer", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    Put("/set/stuff/dummy_checker", "{item}");
    Put("/set/stuff/rifle", R"({item {Tag "weapon"}})");
    Put("/set/stuff/mg", R"({item {Tag "weapon"}})");
    // The "mg" tag comes from the file's name; the text inside gives only "ammo" and "stackable".
    Put("/set/stuff/ammo.mg", R"({item {Tag "ammo" "stackable"}})");
    Put("/set/stuff/bandage", R"({item})");
    Stuff::Init();
  }
  void TearDown() override {
    // Runs for every test, also the one that binds nothing, so no list carries over into the next.
    SceneEditor::Services::InGameInterface().allItems.Unbind();
    Stuff::Deinit();
    eWidgetTest::TearDown();
  }
  // Returns a value, so it can only EXPECT; each caller must stop on null itself.
  eStuffBrowser* Open() {
    auto* box = dynamic_cast<eStuffBrowser*>(GUI::CreateDialog("inventory_browser", desktop_));
    EXPECT_NE(box, nullptr);
    return box;
  }
  // Writes through the "value" path, as a property editor would, instead of calling the box
  // directly.
  static void Write(eStuffBrowser& box, const std::string& tags) {
    DDA::eValue value;
    value.PackStr(tags.c_str(), &typeid(std::string));
    EXPECT_TRUE(DDA::Set(box, DDA::ePath("value"), value, &typeid(std::string)));
  }
  static bool OkEnabled(eStuffBrowser& box) { return (box.FindByPath("ok")->flags & eDialog::kEnabled) != 0; }
};

TEST_F(StuffBrowser, OpenedOnAnAmmunitionTypeItShowsItsTabAndRowAndOkGivesItsTags) {
  // Bound before the box is opened, so the panel has its items from the start.
  SceneEditor::Services::InGameInterface().allItems.Bind(&TestItems);
  eStuffBrowser* box = Open();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetTitle(), "Select the item");
  EXPECT_EQ(box->GetSize().x, box->panel->GetSize().x + 10);
  EXPECT_EQ(box->GetSize().y, box->panel->GetSize().y + 70);
  EXPECT_FALSE(OkEnabled(*box));

  // The tags are in the opposite order to the type's own, so the match must not depend on order.
  Write(*box, "mg ammo");
  EXPECT_EQ(box->panel->GetCategory(), eAllItemsPanel::kCategoryAmmo);
  EXPECT_EQ(box->panel->Selected(), Named("ammo mg"));
  EXPECT_TRUE(OkEnabled(*box));

  // A weapon's tags show the weapons' tab.
  Write(*box, "rifle");
  EXPECT_EQ(box->panel->GetCategory(), eAllItemsPanel::kCategoryWeapons);
  EXPECT_EQ(box->panel->Selected(), Named("rifle"));

  // A single tag is enough to find the ammunition. OK must then give the type's tags "ammo mg" and
  // not the text written here.
  Write(*box, "ammo");
  eOpener opener;
  // Passes the box's notification 3 on to the opener under the same number, which is the one it
  // listens for.
  box->MapNotify(&opener, 3, 3);
  box->SendNotify(eDialogBox::kOk, nullptr);
  EXPECT_EQ(opener.taken, std::vector<std::string>{"ammo mg"});
  GUI::DestroyDeferredDialogs();
}

TEST_F(StuffBrowser, TagsOfNoItemTypeLeaveNothingSelectedAndOkDoesNothing) {
  SceneEditor::Services::InGameInterface().allItems.Bind(&TestItems);
  eStuffBrowser* box = Open();
  ASSERT_NE(box, nullptr);
  Write(*box, "flamethrower");
  EXPECT_EQ(box->panel->GetCategory(), eAllItemsPanel::kCategoryWeapons) << "as it was created";
  EXPECT_EQ(box->panel->Selected(), nullptr);
  EXPECT_FALSE(OkEnabled(*box));
  eOpener opener;
  // Mapped before the activation, so a value wrongly given back would show up in taken.
  box->MapNotify(&opener, 3, 3);
  box->panel->list->RaiseNotify(5);  // a row activated with none selected
  EXPECT_TRUE(opener.taken.empty());
  EXPECT_TRUE(box->flags & eDialog::kVisible) << "still open";
  // A chosen row enables "ok".
  box->panel->list->Select(0);
  EXPECT_TRUE(OkEnabled(*box));
}

TEST_F(StuffBrowser, UnboundThePanelListsNoItems) {
  eStuffBrowser* box = Open();
  ASSERT_NE(box, nullptr);
  for (int32_t category : {0, 1, 2}) {
    // Changes the tab by hand so that each category asks for its items with no service bound.
    box->panel->SetCategory(category);
    EXPECT_EQ(box->panel->list->ItemCount(), 0) << category;
  }
  Write(*box, "rifle");
  EXPECT_EQ(box->panel->Selected(), nullptr) << "found, but not listed";
}

}  // namespace StuffBrowserTests
