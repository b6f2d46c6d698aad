// Context menus: a popup list of commands at the mouse. A menu is built in
// two steps. While a right click is handled, the dialogs concerned append
// entries to one program-wide pending list (each entry names the dialog
// that receives its command), then one eContextMenu is made from the whole
// list on the desktop (the list box does both, eDialog::OpenContextMenu).
//
// The pending list stays filled while the menu is open, so a second right
// click finds a menu pending and opens none; the menu's Detach empties it.
// The open menu is modal: a press anywhere outside it reaches it, and
// closes it without choosing. An entry is chosen by a click on its row,
// Enter on the selected row or its key; a separator or a greyed entry
// (command -1) is never chosen. The chosen command reaches its target's
// OnNotify with the target as the source, unless the target is gone.
//
// A choice, Escape or a press outside ends the menu at once, even while one
// of its own handlers runs (only the deletion waits for the flush): it is no
// longer modal, holds no focus and leaves the pending list empty before the
// chosen command runs, so no entry is chosen twice and the command may open
// the next menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/soft_link.h"
#include "gui/dialog.h"

class eListbox;

namespace GUI {

// One entry of the pending list.
struct eContextMenuEntry {
  std::string text;  // empty for a separator
  uint32_t key = 0;  // a key code with modifiers; 0 for none
  SoftLink<eDialog> target;
  int32_t command = -1;  // -1: a separator or an entry that cannot be chosen
};

void AddContextMenuItem(const std::string& text, eDialog* target, int32_t command, uint32_t key);
// Empty text, no key, no target, command -1.
void AddContextMenuSeparator();
bool HasPendingContextMenu();
const std::vector<eContextMenuEntry>& PendingContextMenu();
// Nothing without pending entries; else the menu on the desktop at the
// mouse, moved left and up so that it stays inside the desktop.
void ShowContextMenu();

}  // namespace GUI

class eContextMenu : public eDialog {
 public:
  // Notify commands of the menu.
  static constexpr int32_t kChooseSelected = 3;
  static constexpr int32_t kClose = 4;
  static constexpr int32_t kFirstEntry = 5;  // entry i's key sends kFirstEntry + i
  static constexpr int32_t kRowHeight = 16;

  // The shadow, the list of the pending entries with their keys, the
  // frame; modal, the list focused.
  void Create() override;
  // A row entered is selected; commands 3 (the selected row), 4 (close)
  // and 5 on (the entry at command - 5) from the menu and the list.
  void OnNotify(eNotifyInfo& info) override;
  // Presses reach the menu only outside its list: they close it.
  void OnLeftPress(const eInputEvent& message) override;
  void OnRightPress(const eInputEvent& message) override;
  // Empties the pending list (once: a menu detached early leaves the next
  // menu's entries alone when its deferred deletion detaches it again).
  void Detach() override;

  // Nothing for a separator, a greyed entry or a position outside the
  // list; else the menu closes and the command goes to the target.
  void Choose(int32_t index);
  // Ends the menu at once: detached now, deleted now or at the next flush.
  void Close();

  eListbox* list = nullptr;

 private:
  bool closed_ = false;
};
