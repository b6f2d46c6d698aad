/*
 * Keeps a set of controls in step with a starting inventory that is borrowed and edited in place.
 * List rows match entry indexes one to one, while the hands box shows a subset and needs
 * handsRows_ to get back to the entries. User actions arrive in OnNotify, which changes the breed,
 * refreshes what shows it and then raises the change. The refreshing is done with notifications
 * off, so showing a breed is not taken for an edit.
 */
#include "editor/units/inventory_dialog.h"

#include <array>

#include "dda/server.h"
#include "dda/value.h"
#include "editor/units/filling_dialog.h"
#include "editor/units/quietly.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/group.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/picture_dialog.h"
#include "gui/widgets/static_text.h"
#include "items/services.h"
#include "items/starting_inventory.h"
#include "items/stuff.h"
#include "items/stuff_icons.h"

namespace SceneEditor {

namespace {

// Made once: the tags that let a stuff be held in the hands, in the order
// they are tested.
const std::array<eTag, 4>& HandTags() {
  static const std::array<eTag, 4> tags{eTag("itemin2hands"), eTag("itemin1hand"), eTag("smallitemin1hand"),
                                        eTag("to_hand")};
  return tags;
}

}  // namespace

std::string eInventoryDialog::EntryText(const Inventory::eStartingEntry& entry) {
  const eStuff* stuff = Stuff::Get(entry.stuffTags);
  // An entry whose tags match no stuff is listed by the tags themselves, so it can still be
  // recognised and removed.
  const std::string name = stuff ? stuff->GetDesc() : entry.stuffTags.ToString(' ');
  if (entry.amount.center == 1.0f && entry.amount.spread == 0.0f) return name;
  return name + " [" + entry.amount.ToString() + "]";
}

bool eInventoryDialog::IsHandStuff(const eStuff& stuff) {
  for (const eTag& tag : HandTags()) {
    if (stuff.GetAllTags().Contains(tag)) return true;
  }
  return false;
}

void eInventoryDialog::Create() {
  eDialog::Create();
  eGroup* group = GUI::CreateGroup(this, " Inventory ", tPoint2<int>(0, 0));
  eDialog* inside = group->client ? group->client : group;

  list_ = GUI::CreateListbox(inside, tPoint2<int>(150, 80), 16, tPoint2<int>(0, 0));
  list_->MapNotify(this, 3, kCommandSelect);
  eStaticText* countLabel = GUI::CreateStaticText(inside, "<c(ffff00)>Count:", tPoint2<int>(156, 2));
  count_ = GUI::CreateInputLine(inside, 80, tPoint2<int>(160 + countLabel->GetSize().x, 0));
  count_->MapNotify(this, 3, kCommandCount);
  picture_ = GUI::CreatePicture(inside, "", tPoint2<int>(156, 20));
  picture_->displayFlags |= GUI::eFXViewer::kStretch;
  useFilling_ = GUI::CreateCheckbox(inside, "Use filling", tPoint2<int>(156, 104));
  useFilling_->MapNotify(this, 3, kCommandUseFilling);
  filling_ = new eFillingDialog();
  filling_->Create();
  filling_->SetParent(inside);
  filling_->SetLocation(tPoint2<int>(156, 122));
  // The filling dialog changes the entry itself; this only lets the parent hear of it.
  filling_->MapNotify(this, eFillingDialog::kNotifyChanged, kCommandFilling);

  add_ = GUI::CreateTextButton(inside, "Add..", tPoint2<int>(0, 84));
  add_->MapNotify(this, 3, kCommandAdd);
  remove_ = GUI::CreateTextButton(inside, "Remove", tPoint2<int>(add_->GetSize().x + 4, 84));
  remove_->MapNotify(this, 3, kCommandRemove);
  eStaticText* handsLabel = GUI::CreateStaticText(inside, "<c(ffff00)>In hands:", tPoint2<int>(0, 106));
  hands_ = GUI::CreateCombobox(inside, tPoint2<int>(80, 16), tPoint2<int>(0, 108 + handsLabel->GetSize().y));
  hands_->MapNotify(this, 3, kCommandInHands);

  inside->SetSize(-1, -1);
  group->SetSize(-1, -1);
  SetSize(-1, -1);
  // Must stay last: it goes through the list, the hands box and the controls of the selected
  // entry, which all have to exist by now.
  SetBreed(nullptr);
}

// The pointer leads into the breed's vector, so it holds only until an entry is added or removed.
// Null covers no breed, no selected row and a row past the end.
Inventory::eStartingEntry* eInventoryDialog::Selected() const {
  if (!breed_ || !list_) return nullptr;
  const int32_t row = list_->selection;
  if (row < 0 || static_cast<size_t>(row) >= breed_->entries.size()) return nullptr;
  return &breed_->entries[static_cast<size_t>(row)];
}

void eInventoryDialog::SetBreed(Inventory::eStartingInventory* breed) {
  breed_ = breed;
  RebuildList(-1);
  RebuildHands();
}

void eInventoryDialog::RebuildList(int32_t select) {
  // Filling the list selects rows: the selection is shown once, after.
  Quietly(*list_, [&] {
    list_->Clear();
    if (breed_) {
      for (const Inventory::eStartingEntry& entry : breed_->entries) list_->AddItem(EntryText(entry), -1);
    }
    list_->Select(select);
  });
  // Called by hand because the list was silenced. It also gives the filling dialog a fresh entry
  // pointer, which it needs after the vector has grown or shrunk.
  OnSelect();
}

void eInventoryDialog::RebuildHands() {
  handsRows_.clear();
  Quietly(*hands_, [&] {
    hands_->Clear();
    hands_->AddItem("");
    // Every row added to the box needs its partner here, or later choices would name the wrong
    // entry. If only entries 1 and 3 can be held, the rows map to -1, 1 and 3, and a breed holding
    // entry 3 shows row 2.
    handsRows_.push_back(-1);
    if (!breed_) return;
    for (size_t i = 0; i < breed_->entries.size(); ++i) {
      const Inventory::eStartingEntry& entry = breed_->entries[i];
      const eStuff* stuff = Stuff::Get(entry.stuffTags);
      if (!stuff || !IsHandStuff(*stuff)) continue;
      hands_->AddItem(EntryText(entry));
      handsRows_.push_back(static_cast<int32_t>(i));
    }
    // The breed's held entry; an index naming no entry that can be held
    // shows the empty row.
    int32_t shown = 0;
    for (size_t row = 0; row < handsRows_.size(); ++row) {
      if (handsRows_[row] == breed_->inHands) shown = static_cast<int32_t>(row);
    }
    hands_->SetSelection(shown);
  });
}

void eInventoryDialog::OnSelect() {
  Inventory::eStartingEntry* entry = Selected();
  const bool selected = entry != nullptr;
  // The Add button and the hands box are left out, as they work without a selected entry.
  for (eDialog* control : {static_cast<eDialog*>(remove_), static_cast<eDialog*>(count_),
                           static_cast<eDialog*>(picture_), static_cast<eDialog*>(useFilling_)}) {
    control->SetEnabled(selected);
    control->SetVisible(selected);
  }
  const eStuff* stuff = entry ? Stuff::Get(entry->stuffTags) : nullptr;
  // An entry without a known stuff has neither icon nor filling to show, but its Remove button
  // stays usable.
  if (!entry || !stuff) {
    Quietly(*useFilling_, [&] {
      useFilling_->state = eCheckbox::kUnchecked;
      useFilling_->OnStateChanged();
    });
    useFilling_->SetEnabled(false);
    filling_->SetItem(nullptr);
    picture_->RemoveFX(0);
    return;
  }
  Quietly(*count_, [&] { count_->SetText(entry->amount.ToString()); });
  // The icon at the size the inventory shows it.
  const tPoint2<int> cell = Inventory::InterfaceCalls().cellSize();
  const eStuff::eInventoryParams& params = stuff->GetInventoryParams();
  picture_->SetSprite(0, Stuff::GetIcon(stuff, 0));
  picture_->SetCurrent(0);
  // The stuff's size is counted in cells: 2 by 1 with a cell of 30 by 30 gives a picture of 60 by
  // 30.
  picture_->Resize(params.width * cell.x, params.height * cell.y);
  useFilling_->SetEnabled(stuff->GetFillingCapacity() > 0);
  Quietly(*useFilling_, [&] {
    useFilling_->state = entry->fillingAmount > 0 ? eCheckbox::kChecked : eCheckbox::kUnchecked;
    useFilling_->OnStateChanged();
  });
  filling_->SetItem(entry);
}

void eInventoryDialog::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandSelect:
      OnSelect();
      return;
    case kCommandAdd:
      if (eDialog* picker = GUI::CreateDialogOnDesktop(kPickerName)) picker->MapNotify(this, 3, kCommandPicked);
      return;
    case kCommandPicked: {
      // The picker is a separate dialog, so its answer can come when no breed is shown any more.
      if (!breed_ || !info.source) return;
      DDA::eValue value;
      if (!DDA::Get(*info.source, DDA::ePath("value"), value, &typeid(std::string))) return;
      Inventory::eStartingEntry entry;
      entry.stuffTags.FromString(value.UnpackStr(&typeid(std::string)), ' ');
      if (entry.stuffTags.IsEmpty()) return;
      // Growing the vector may move the entries, so the rebuild must follow before the filling
      // dialog's old pointer is used again. The new entry is last and becomes the selected one.
      breed_->entries.push_back(entry);
      RebuildList(static_cast<int32_t>(breed_->entries.size()) - 1);
      RebuildHands();
      Changed();
      return;
    }
    case kCommandRemove: {
      // This check also proves that the breed exists and that the row read next is a valid index
      // for Remove.
      if (!Selected()) return;
      const int32_t row = list_->selection;
      breed_->Remove(static_cast<size_t>(row));
      const auto count = static_cast<int32_t>(breed_->entries.size());
      // The selection stays on the same row, or moves to the new last one. Of three entries,
      // removing row 0 selects row 0, removing row 2 selects row 1, and removing a sole entry
      // gives -1, no selection.
      RebuildList(row < count ? row : count - 1);
      RebuildHands();
      Changed();
      return;
    }
    case kCommandCount: {
      Inventory::eStartingEntry* entry = Selected();
      if (!entry) return;
      entry->amount.FromString(count_->GetCaption().c_str());
      // Only the row's text is replaced. Rebuilding the list would run OnSelect, which sets the
      // count line again under the user's typing.
      if (eListboxItem* row = list_->GetItem(list_->selection)) row->SetText(EntryText(*entry));
      // The hands box shows amounts too, so its texts have to follow.
      RebuildHands();
      Changed();
      return;
    }
    case kCommandInHands: {
      if (!breed_) return;
      const int32_t row = hands_->GetSelection();
      // Row 0 maps to -1, which leaves the hands empty; a missing selection gives the same.
      breed_->inHands = row >= 0 && static_cast<size_t>(row) < handsRows_.size() ? handsRows_[row] : -1;
      Changed();
      return;
    }
    case kCommandUseFilling: {
      Inventory::eStartingEntry* entry = Selected();
      const eStuff* stuff = entry ? Stuff::Get(entry->stuffTags) : nullptr;
      // Covers a missing entry as well, because the stuff is only looked up for a selected one.
      if (!stuff) return;
      // Ticking the box starts with a full filling, and clearing it stores -1, on which the
      // filling dialog hides itself in the next call.
      entry->fillingAmount = useFilling_->state == eCheckbox::kChecked ? stuff->GetFillingCapacity() : -1;
      filling_->SetItem(entry);
      Changed();
      return;
    }
    case kCommandFilling:
      Changed();
      return;
    default:
      eDialog::OnNotify(info);
  }
}

}  // namespace SceneEditor
