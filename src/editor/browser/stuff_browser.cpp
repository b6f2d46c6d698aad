/*
 * Lets the user pick an item type from tabbed lists and puts its identity tags into the box's
 * text. The panel keeps items_ and the list's rows in step, so that a row number is an index into
 * items_. A choice travels from the list to the box, which updates "ok" or, on kOk, writes the
 * text before the base class handles the command. The other way round, DDA_Handle finds an item by
 * its tags, switches the tab and selects the row.
 */
#include "editor/browser/stuff_browser.h"

#include <algorithm>

#include "core/tags.h"
#include "dda/handlers.h"
#include "editor/services.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/listbox.h"
#include "items/stuff.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_stuffBrowser("inventory_browser", []() -> eDialog* {
  auto* box = new eStuffBrowser();
  box->SetName("inventory_browser");
  return box;
});

// Indexed by category, so the order must follow the kCategory constants.
const char* const kTabNames[] = {"Weapons", "Ammo", "Items"};

}  // namespace

// --- The all-items panel ------------------------------------------------------------------

void eAllItemsPanel::Create() {
  eDialog::Create();
  int32_t x = 0;
  int32_t tabHeight = 0;
  for (int32_t category = kCategoryWeapons; category <= kCategoryOther; ++category) {
    eDialog* tab = GUI::CreateTextButton(this, kTabNames[category], tPoint2<int>(x, 0));
    tab->SetName(std::string("tab") + std::to_string(category));
    // The command carries the category: the ammunition tab sends 20 + 1 = 21, and OnNotify
    // subtracts kCommandTab to get 1 back.
    tab->MapNotify(this, 3, kCommandTab + category);
    x += tab->GetSize().x + 2;
    tabHeight = std::max(tabHeight, tab->GetSize().y);
  }
  list = GUI::CreateListbox(this, tPoint2<int>(220, 192), 16, tPoint2<int>(0, tabHeight + 4));
  list->options |= eListbox::kAutoScrollBar;
  GUI::CreateFrameAround(list, -1);
  SetSize(-1, -1);
  // Comes last, as it fills the list and finds the tab buttons by name.
  SetCategory(kCategoryWeapons);
}

void eAllItemsPanel::OnNotify(eNotifyInfo& info) {
  if (info.command >= kCommandTab && info.command <= kCommandTab + kCategoryOther) {
    SetCategory(info.command - kCommandTab);
    return;
  }
  eDialog::OnNotify(info);
}

void eAllItemsPanel::SetCategory(int32_t category) {
  category_ = category;
  items_ = Services::InGameInterface().allItems(category);
  if (!list) return;
  list->Clear();
  // A null item still gets an empty row; leaving it out would shift the later rows against items_.
  for (const eStuff* stuff : items_) list->AddItem(stuff ? stuff->GetNames() : std::string(), -1);
  list->UpdateScrollBarNeed();
  list->Select(-1);
  for (int32_t tab = kCategoryWeapons; tab <= kCategoryOther; ++tab) {
    if (eDialog* button = FindByPath("tab" + std::to_string(tab))) button->SetEnabled(tab != category);
  }
}

const eStuff* eAllItemsPanel::Selected() const {
  if (!list || list->selection < 0 || static_cast<size_t>(list->selection) >= items_.size()) return nullptr;
  return items_[static_cast<size_t>(list->selection)];
}

bool eAllItemsPanel::Select(const eStuff* stuff) {
  const auto found = std::find(items_.begin(), items_.end(), stuff);
  // A null request fails even when items_ holds a null entry that the search would match.
  if (!stuff || found == items_.end() || !list) return false;
  list->Select(static_cast<int32_t>(found - items_.begin()));
  return true;
}

// --- The box ------------------------------------------------------------------------------

eStuffBrowser::eStuffBrowser() : eDialogBox(true) {}

void eStuffBrowser::Create() {
  eDialogBox::Create();
  SetTitle("Select the item");
  SetSize(100, 100);
  const Rect client = GetClientRect();
  panel = new eAllItemsPanel();
  panel->Create();
  panel->SetParent(this);
  panel->SetLocation({client.left, client.top});
  panel->list->MapNotify(this, 5, kOk);
  panel->list->MapNotify(this, 3, kCommandSelection);
  // Replaces the provisional 100 by 100, now that the created panel has its size.
  SetSize(panel->GetSize().x + 10, panel->GetSize().y + 70);
  AddButtons(kButtonOk | kButtonCancel);
  if (eDialog* ok = FindByPath("ok")) ok->SetEnabled(false);
}

void eStuffBrowser::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandSelection) {
    if (eDialog* ok = FindByPath("ok")) ok->SetEnabled(panel && panel->Selected());
    return;
  }
  if (info.command == kOk) {
    const eStuff* chosen = panel ? panel->Selected() : nullptr;
    // Without a selected row kOk stops here: the base class does not see it and the text is
    // unchanged.
    if (!chosen) return;
    SetText(chosen->GetIdentityTags().ToString(' '));
  }
  eDialogBox::OnNotify(info);
}

void eStuffBrowser::DDA_Handle() {
  eDialogBox::DDA_Handle();
  std::string tags = GetCaption();
  if (!DDA::Parameter<std::string>("value", &tags) || !panel) return;
  eTags wanted;
  wanted.FromString(tags, ' ');
  // The box's text stays: it is taken from the selection on OK.
  const eStuff* stuff = wanted.IsEmpty() ? nullptr : Stuff::Find(wanted);
  if (!stuff) return;
  const eTags& all = stuff->GetAllTags();
  int32_t category = eAllItemsPanel::kCategoryOther;
  if (all.Contains(eTag("weapon"))) {
    category = eAllItemsPanel::kCategoryWeapons;
  } else if (all.Contains(eTag("ammo"))) {
    category = eAllItemsPanel::kCategoryAmmo;
  }
  // The tab is set before the row, because Select searches only the items of the category shown.
  // If the item is not among them, no row is selected and the notification below disables "ok".
  panel->SetCategory(category);
  panel->Select(stuff);
  SendNotify(kCommandSelection, nullptr);
}

}  // namespace SceneEditor
