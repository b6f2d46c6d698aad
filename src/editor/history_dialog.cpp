/*
 * Shows the undo history as a list and turns clicks and keys into undo and redo steps. The dialog
 * keeps no copy of the history: Fill rebuilds the rows from it, so a row's number is also the
 * operation's index. Clicks and key commands arrive in OnNotify, which steps the history directly
 * or through WalkToSelected. Each step that succeeds sends the change event, and HandleEvent
 * answers it by filling the list again, even in the middle of a walk.
 */
#include "editor/history_dialog.h"

#include "device/key_code.h"
#include "editor/history.h"
#include "gui/dialog_factory.h"
#include "gui/screen_calls.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/listbox.h"

namespace SceneEditor {

namespace {

constexpr uint32_t kKeyZ = 0x2C;
constexpr uint32_t kKeyY = 0x15;

const GUI::eDialogRegistrar g_historyDialog("se_history", []() -> eDialog* { return new eHistoryDialog(); });

}  // namespace

eHistoryDialog::eHistoryDialog() : eDialogBox(true) {}

void eHistoryDialog::Create() {
  // It keeps the place below, not a cascade slot.
  SetCascading(false);
  eDialogBox::Create();
  SetTitle("Operation History");
  list_ = GUI::CreateListbox(this, tPoint2<int>(250, 300), 16, tPoint2<int>(5, 30));
  GUI::CreateFrameAround(list_, -1);
  Fill();
  list_->MapNotify(this, 3, kCommandRowClicked);
  SetSize(-1, -1);
  Resize(GetSize().x + 5, GetSize().y + 5);
  // Without a parent the dialog's own height stands in, which puts it at y 0.
  const int32_t parentHeight = GetParent() ? GetParent()->GetSize().y : GetSize().y;
  SetLocation(tPoint2<int>(0, parentHeight - GetSize().y));
  Subscribe(History::kEventChanged);
  BindKey(kKeyZ, kCommandClose, this);
  BindKey(kKeyZ | Device::Input::kAlt, kCommandClose, this);
  BindKey(kKeyZ | Device::Input::kCtrl, kCommandUndo, this);
  BindKey(kKeyY | Device::Input::kCtrl, kCommandRedo, this);
}

void eHistoryDialog::HandleEvent(eEvent& event) {
  eDialogBox::HandleEvent(event);
  if (event.id == History::kEventChanged && list_) Fill();
}

void eHistoryDialog::Fill() {
  // The earlier state of the flag is kept, so a list that was already silent stays silent
  // afterwards.
  if (!list_) return;
  // Filling selects rows: that is no click.
  const uint32_t quiet = list_->flags & kNotifyOff;
  list_->flags |= kNotifyOff;
  list_->Clear();
  const size_t count = History::GetCount();
  int32_t applied = -1;
  for (size_t i = 0; i < count; ++i) {
    const History::eOperation* operation = History::GetOperation(i);
    const std::string text = std::string(operation->GetName()) + operation->description;
    eListboxItem* row = list_->AddItem(History::IsUndone(operation) ? kUndoneColour + text : text, -1);
    row->SetHint(text);
    if (operation == History::LastApplied()) applied = static_cast<int32_t>(i);
  }
  if (count > 0) list_->Select(static_cast<int32_t>(count) - 1);
  list_->Select(applied);
  list_->flags = (list_->flags & ~kNotifyOff) | quiet;
}

void eHistoryDialog::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandRowClicked:
      WalkToSelected();
      break;
    case kCommandUndo:
      History::Undo();
      break;
    case kCommandRedo:
      History::Redo();
      break;
    default:
      eDialogBox::OnNotify(info);
      break;
  }
}

// The target is looked up once, before the first step, because every step refills the list and
// moves its selection. With five operations all applied, a click on row 1 undoes 4, 3 and 2 and
// leaves the cursor at 2. Clicking the last applied row does nothing.
void eHistoryDialog::WalkToSelected() {
  const int32_t row = list_ ? list_->selection : -1;
  History::eOperation* target = row >= 0 ? History::GetOperation(static_cast<size_t>(row)) : nullptr;
  if (!target) return;
  // Each step either moves the cursor or was refused; a refused step ends
  // the walk rather than being tried again for ever.
  auto step = [](void (*move)()) {
    // Undo and Redo return nothing, so an unmoved cursor is the only sign of a refusal.
    const size_t before = History::GetCursor();
    move();
    if (History::GetCursor() == before) return false;
    GUI::RedrawNow();
    return true;
  };
  if (History::IsUndone(target)) {
    // The loop stops with the target next in line, and the redo after it applies the target
    // itself. From cursor 2, a click on row 4 redoes 2 and 3 here, then 4.
    while (History::NextToRedo() != target) {
      if (!step(&History::Redo)) return;
    }
    (void)step(&History::Redo);
  } else {
    while (History::LastApplied() != target) {
      if (!step(&History::Undo)) return;
    }
  }
}

}  // namespace SceneEditor
