/*
 * Gathers menu entries in one program-wide pending list and shows them as a modal popup list at
 * the mouse. Callers add items and separators first; ShowContextMenu then builds the menu from
 * whatever is pending. The menu keeps no copy, so row i stands for pending entry i as long as it
 * is open. Keys and row choices both come in through OnNotify and lead to Choose, which closes the
 * menu before it sends the entry's command to its target. Detaching the menu empties the list for
 * the next one.
 */
#include "gui/context_menu.h"

#include <algorithm>

#include "core/format.h"
#include "device/key_code.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/dispatch_stack.h"
#include "gui/input_root.h"
#include "gui/text_functions.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/frame_view.h"
#include "gui/widgets/listbox.h"

namespace GUI {
namespace {

// Escape, single or double.
constexpr uint32_t kMenuEscape = 0x80000001u;
// Marks entries with a negative command; Choose refuses the same entries.
constexpr const char* kMenuGreyed = "<e(disabled)c(77 77 77)>";

std::vector<eContextMenuEntry>& PendingEntries() {
  static std::vector<eContextMenuEntry> entries;
  return entries;
}

std::string MenuKeyText(uint32_t key) { return Device::Input::KeyToString(key, false); }

int MenuTextWidth(const std::string& text, const std::string& style) {
  tPoint2<int> size;
  MeasureText(size, text, style);
  return size.x;
}

}  // namespace

// A key of 0 means no shortcut, a negative command a greyed row, and an empty text a row built as
// a separator.
void AddContextMenuItem(const std::string& text, eDialog* target, int32_t command, uint32_t key) {
  eContextMenuEntry entry;
  entry.text = text;
  entry.key = key;
  entry.target.Set(target);
  entry.command = command;
  PendingEntries().push_back(std::move(entry));
}

void AddContextMenuSeparator() { PendingEntries().emplace_back(); }

bool HasPendingContextMenu() { return !PendingEntries().empty(); }

const std::vector<eContextMenuEntry>& PendingContextMenu() { return PendingEntries(); }

void ShowContextMenu() {
  eDesktop* desktop = GetDesktop();
  if (PendingEntries().empty() || !desktop) return;
  auto* menu = new eContextMenu();
  menu->SetParent(desktop);
  menu->Create();
  tPoint2<int> mouse;
  GetMousePosition(mouse);
  const tPoint2<int>& room = desktop->GetSize();
  const tPoint2<int>& size = menu->GetSize();
  // The size is known only after Create. Near the right or bottom edge the menu moves back to fit:
  // on an 800-pixel desktop, a 150-pixel menu opened at x 700 lands at 650.
  menu->SetLocation({std::min(mouse.x, room.x - size.x), std::min(mouse.y, room.y - size.y)});
}

}  // namespace GUI

void eContextMenu::Create() {
  eDialog::Create();
  const std::vector<GUI::eContextMenuEntry>& entries = GUI::PendingEntries();

  eFrameView* shadow = GUI::CreateFrameView(this, eFrameView::kShadow, "");
  // The shadow and its client take no part in hit testing, so they can't catch the mouse in place
  // of the list.
  shadow->flags2 &= static_cast<uint16_t>(~kHitTestable);
  shadow->client->flags2 &= static_cast<uint16_t>(~kHitTestable);
  shadow->SetLocation({1, 1});

  list = GUI::CreateListbox(this, {0, 0}, kRowHeight, {0, 0});
  list->options &= static_cast<uint16_t>(~eListbox::kScrollBarShown);

  const std::string& style = list->GetSkinParameter(2)->text;
  const int32_t height = static_cast<int32_t>(entries.size()) * list->rowHeight;
  int32_t width = 0;
  for (const GUI::eContextMenuEntry& entry : entries) {
    // The 20 pixels leave a gap between text and key: if both measure 140 together and the key 40,
    // the row wants 160 and the key starts at 160 - 40 - 4 = 116.
    const int32_t wanted = entry.key ? GUI::MenuTextWidth(entry.text + GUI::MenuKeyText(entry.key), style) + 20
                                     : GUI::MenuTextWidth(entry.text, style) + 4;
    width = std::max(width, wanted);
  }

  for (size_t i = 0; i < entries.size(); ++i) {
    const GUI::eContextMenuEntry& entry = entries[i];
    eListboxItem* item = nullptr;
    if (!entry.text.empty()) {
      std::string text = entry.command < 0 ? GUI::kMenuGreyed + entry.text : entry.text;
      if (entry.key) {
        const std::string key = GUI::MenuKeyText(entry.key);
        text += (eFormat("<x(%1%)>%2%") << (width - GUI::MenuTextWidth(key, style) - 4) << key).GetText();
      }
      item = list->AddItem(text, -1);
    } else {
      item = list->AddItem("", -1);
      item->selectable = false;
      // Created without a size, because the row's own size is read only after the list's layout
      // below.
      eDialog* separator = GUI::CreatePanel(item, {0, 0}, {0, 0});
      separator->SetName("separator");
      separator->flags |= kFrame;
    }
    item->MapNotify(this, 5, -1);
    // The row index travels in the command; OnNotify subtracts kFirstEntry again. Greyed entries
    // are bound too, and Choose drops them.
    if (entry.key) BindKey(entry.key, kFirstEntry + static_cast<int32_t>(i), this);
  }

  list->Resize(width, height);
  list->UpdateLayout();
  Resize(width, height);
  for (eListboxItem* item : list->GetItems()) {
    if (eDialog* separator = item->FindByPath("separator")) {
      separator->Resize(item->GetSize().x, 1);
      separator->SetLocation({0, (item->GetSize().y - 1) / 2});
    }
  }

  GUI::CreateFrameAround(list, -1);
  shadow->Resize(width, height);

  list->MapNotify(this, 6, kChooseSelected);
  list->MapNotify(this, 5, kChooseSelected);
  flags |= kModal;
  OnModalChanged();
  GUI::SetKeyboardFocus(list);
  BindKey(GUI::kMenuEscape, kClose, this);
}

void eContextMenu::OnNotify(eNotifyInfo& info) {
  eDialog::OnNotify(info);
  // Command -1 is what Create mapped the rows' code 5 to.
  if (info.command == -1 && info.code == 5) {
    // The mouse entered a row: the row shows as selected.
    if (auto* item = dynamic_cast<eListboxItem*>(info.source); item && list) list->Select(item->GetValue());
    return;
  }
  if (info.source == this) {
    if (info.command == kClose) {
      Close();
    } else if (info.command >= kFirstEntry) {
      Choose(info.command - kFirstEntry);
    }
    return;
  }
  if (info.source == list && info.command == kChooseSelected) Choose(list->selection);
}

void eContextMenu::OnLeftPress(const eInputEvent&) { Close(); }

void eContextMenu::OnRightPress(const eInputEvent&) { Close(); }

void eContextMenu::Detach() {
  // Only the first Detach clears the list, so a repeated one can't wipe entries already added for
  // another menu.
  if (!closed_) {
    closed_ = true;
    GUI::PendingEntries().clear();
  }
  eDialog::Detach();
}

void eContextMenu::Close() {
  // Destroy alone, while a handler of the menu runs, only takes it off the
  // desktop: it would stay the modal input root with its entries pending
  // until the flush. Detach ends all of that now. Detaching the list cuts
  // the chain by which the dispatch stack knows the menu is in use, so the
  // menu stands on the stack itself: its deletion waits for the flush.
  const GUI::eDispatchScope scope(this);
  Detach();
  Destroy();
}

void eContextMenu::Choose(int32_t index) {
  const std::vector<GUI::eContextMenuEntry>& entries = GUI::PendingEntries();
  // Once the menu has closed, the list is empty and a late choice ends here.
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return;
  const GUI::eContextMenuEntry& entry = entries[static_cast<size_t>(index)];
  if (entry.command < 0) return;
  // Closing empties the list: what the entry names is taken first.
  const SoftLink<eDialog> target(entry.target.Get());
  const int32_t command = entry.command;
  Close();
  // The target may have gone while the menu closed, so the link is checked only now.
  if (eDialog* receiver = target.Get()) {
    eNotifyInfo info;
    info.command = command;
    info.kind = kNotifyMapping;
    info.source = receiver;
    receiver->OnNotify(info);
  }
}
