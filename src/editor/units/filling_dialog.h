// The filling dialog of the breed editor: inside the inventory dialog, it
// edits what fills the selected starting item (the cartridges of a weapon,
// the contents of a container): how many filling units, and which stuff.
// It shows itself only for an entry that has a filling and whose stuff
// takes one; the stuff box offers every stuff (patterns left out) that
// carries all of the item's filling tags.
//
// Notify code 3 after every change of the entry's filling.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "gui/widgets/group.h"

class eCombobox;
class eInputLine;

namespace Inventory {
struct eStartingEntry;
}

namespace SceneEditor {

class eFillingDialog : public eGroup {
 public:
  static constexpr int32_t kCommandCount = 20;
  static constexpr int32_t kCommandStuff = 21;
  static constexpr int32_t kNotifyChanged = 3;

  // A 130 x 75 group with the count line and the stuff box.
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;

  // Shows the entry's filling (none: hidden); the entry is not owned.
  void SetItem(Inventory::eStartingEntry* entry);
  Inventory::eStartingEntry* GetItem() const { return entry_; }

  eInputLine* GetCountLine() const { return count_; }
  eCombobox* GetStuffBox() const { return stuff_; }

 private:
  Inventory::eStartingEntry* entry_ = nullptr;
  eInputLine* count_ = nullptr;
  eCombobox* stuff_ = nullptr;
};

}  // namespace SceneEditor
