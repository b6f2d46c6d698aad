// The inventory dialog of the breed editor: the items a unit of a human
// breed starts with, and which of them it holds in its hands. A list of
// the entries (each its stuff's name, with the amount in brackets unless it
// is exactly one), the selected entry's amount as text ("3", or "2 4" for a
// random amount from 2 to 4), its icon, whether it is filled and with what
// (the filling dialog), buttons to add an entry through the inventory
// picker and to remove the selected one, and the choice of the entry in
// the hands among those whose stuff can be held.
//
// Removing an entry keeps the hands on the entry they held: none when the
// held entry goes, one place up when an earlier one goes.
//
// Notify code 10 to the parent after every change of the breed's
// inventory (the selection alone changes nothing).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/dialog.h"

class eCheckbox;
class eCombobox;
class eInputLine;
class eListbox;
class ePictureDialog;
class eTextbutton;
class eStuff;

namespace Inventory {
struct eStartingEntry;
struct eStartingInventory;
}  // namespace Inventory

namespace SceneEditor {

class eFillingDialog;

class eInventoryDialog : public eDialog {
 public:
  static constexpr int32_t kCommandSelect = 20;
  static constexpr int32_t kCommandAdd = 21;
  static constexpr int32_t kCommandRemove = 22;
  static constexpr int32_t kCommandCount = 23;
  static constexpr int32_t kCommandInHands = 24;
  static constexpr int32_t kCommandUseFilling = 25;
  static constexpr int32_t kCommandPicked = 26;
  static constexpr int32_t kCommandFilling = 27;
  static constexpr int32_t kNotifyChanged = 10;
  // The dialog the "Add.." button opens; it raises 3 with the chosen
  // stuff's tags in its property "value".
  static constexpr const char* kPickerName = "inventory_browser";

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;

  // Shows the breed's starting inventory (not owned; none: an empty list).
  void SetBreed(Inventory::eStartingInventory* breed);
  Inventory::eStartingInventory* GetBreed() const { return breed_; }

  // The text of an entry in the lists: its stuff's name, followed by the
  // amount in brackets unless that is exactly 1.
  static std::string EntryText(const Inventory::eStartingEntry& entry);
  // Whether the stuff can be held in the hands (its tags hold one of
  // "itemin2hands", "itemin1hand", "smallitemin1hand", "to_hand").
  static bool IsHandStuff(const eStuff& stuff);

  eListbox* GetList() const { return list_; }
  eInputLine* GetCountLine() const { return count_; }
  ePictureDialog* GetPicture() const { return picture_; }
  eCheckbox* GetUseFilling() const { return useFilling_; }
  eFillingDialog* GetFilling() const { return filling_; }
  eTextbutton* GetAddButton() const { return add_; }
  eTextbutton* GetRemoveButton() const { return remove_; }
  eCombobox* GetHandsBox() const { return hands_; }
  // The entry index of each row of the hands box (-1 for the empty row).
  const std::vector<int32_t>& GetHandsRows() const { return handsRows_; }

 private:
  Inventory::eStartingEntry* Selected() const;
  void RebuildList(int32_t select);
  void RebuildHands();
  void OnSelect();
  void Changed() { RaiseNotify(kNotifyChanged); }

  Inventory::eStartingInventory* breed_ = nullptr;
  eListbox* list_ = nullptr;
  eInputLine* count_ = nullptr;
  ePictureDialog* picture_ = nullptr;
  eCheckbox* useFilling_ = nullptr;
  eFillingDialog* filling_ = nullptr;
  eTextbutton* add_ = nullptr;
  eTextbutton* remove_ = nullptr;
  eCombobox* hands_ = nullptr;
  std::vector<int32_t> handsRows_;
};

}  // namespace SceneEditor
