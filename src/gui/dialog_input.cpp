// The routing of one input message inside a dialog: mouse bindings, the
// mouse handlers, the drag candidate, and the keys the desktop hands over.
#include <cstdlib>

#include "device/key_code.h"
#include "device/keyboard.h"
#include "device/mouse.h"
#include "gui/device_state.h"
#include "gui/dialog.h"
#include "gui/dispatch_stack.h"
#include "gui/drag_drop.h"
#include "gui/event_queue.h"
#include "gui/input_root.h"

namespace {

using eMessage = Device::Input::eInputEvent;

constexpr int32_t kLeftButton = 0x100;
constexpr int32_t kRightButton = 0x200;
// How far the mouse moves (on either axis) before a press becomes a drag.
constexpr int kDragThreshold = 3;

// The one drag candidate of the program: a press on a drag-source dialog.
struct eDragCandidate {
  eDialog* dialog = nullptr;
  int32_t button = 0;
  tPoint2<int> start;
};

// Shared by all dialogs: OnMouseDown fills it, and a release, the start of the drag or
// ForgetDragCandidate empties it.
eDragCandidate g_candidate;

}  // namespace

namespace GUI {

// The comparison keeps a dialog from dropping a candidate that belongs to another.
void ForgetDragCandidate(const eDialog* dialog) {
  if (g_candidate.dialog == dialog) g_candidate = eDragCandidate{};
}

}  // namespace GUI

// True means the message is consumed, which a disabled dialog does without running anything.
// Bindings run first and do not stop the handler below; only a press or release lets that handler
// decide the result.
bool eDialog::OnInput(eInputEvent& message) {
  if ((flags & kEnabled) == 0) return true;
  const GUI::eDispatchScope scope(this);
  if (flags & kMouseBindings) {
    for (size_t i = bindings_.size(); i-- > 0;) {
      // A handler may have shortened the table. If the one at index 4 of 5 leaves 2 entries, 3 and
      // 2 are skipped and the walk resumes at 1.
      if (i >= bindings_.size()) continue;
      const eBinding& entry = bindings_[i];
      // MapMouse stored the mask in the upper half, so mask 0x4 is kept as 0x40000 and shifted
      // back here. One shared bit with the message's flags is enough.
      if (entry.kind != kMouseBinding || ((static_cast<uint32_t>(entry.code) >> 16) & message.flags) == 0) continue;
      eDialog* target = entry.target.Get();
      if (!target) continue;
      eNotifyInfo info;
      // Key in the low half, flags in the high: key 0x100 with flags 0x1 gives 0x10100.
      info.code = static_cast<int32_t>((static_cast<uint32_t>(message.key) & 0xFFFF) |
                                       (static_cast<uint32_t>(message.flags) << 16));
      // Copied before the call, since the handler may change the table and leave the entry
      // reference dangling.
      info.command = entry.command;
      info.kind = kMouseBinding;
      info.source = this;
      target->OnNotify(info);
    }
  }
  if (message.flags & eMessage::kEnter) {
    OnMouseEnter(message);
  } else if (message.flags & eMessage::kLeave) {
    OnMouseLeave(message);
  } else if (message.flags & eMessage::kMotion) {
    OnMouseMove(message);
  } else if (message.flags & (eMessage::kPress | eMessage::kDoublePress)) {
    return OnMouseDown(message);
  } else if (message.flags & eMessage::kRelease) {
    return OnMouseUp(message);
  }
  return true;
}

bool eDialog::OnMouseDown(const eInputEvent& message) {
  // This tests a bit while the handlers below need an exact key: 0x300 would start a candidate,
  // call neither handler and return false.
  if ((message.key & kLeftButton) && (flags2 & kDragStart)) {
    GUI::SetMouseCapture(this);
    g_candidate.dialog = this;
    g_candidate.button = message.key;
    GUI::GetMousePosition(g_candidate.start);
  }
  if (message.key == kLeftButton) {
    OnLeftPress(message);
    return true;
  }
  if (message.key == kRightButton) {
    OnRightPress(message);
    return true;
  }
  return false;
}

bool eDialog::OnMouseUp(const eInputEvent& message) {
  // The release of any button ends the candidate, before the release handler runs.
  if (g_candidate.dialog == this) {
    GUI::ReleaseMouseCapture(this);
    g_candidate = eDragCandidate{};
  }
  if (message.key == kLeftButton) {
    OnLeftRelease(message);
    return true;
  }
  if (message.key == kRightButton) {
    OnRightRelease(message);
    return true;
  }
  return false;
}

void eDialog::OnMouseMove(const eInputEvent&) {
  if (g_candidate.dialog != this) return;
  tPoint2<int> mouse;
  GUI::GetMousePosition(mouse);
  // From a start of (100, 50), (103, 47) is still a click and (104, 50) begins the drag.
  if (std::abs(mouse.x - g_candidate.start.x) <= kDragThreshold &&
      std::abs(mouse.y - g_candidate.start.y) <= kDragThreshold) {
    return;
  }
  // Copied and cleared first, so that a mouse move arriving while BeginDrag runs cannot start a
  // second drag.
  const eDragCandidate candidate = g_candidate;
  g_candidate = eDragCandidate{};
  GUI::ReleaseMouseCapture(this);
  BeginDrag(candidate.button, candidate.start);
}

void eDialog::CancelDrag() { GUI::ForgetDragCandidate(this); }

// Keys take the same path as buttons, through OnMouseDown and OnMouseUp. Unlike OnInput, a
// disabled dialog answers false, leaving the key unhandled.
bool eDialog::HandleKey(const eInputEvent& message) {
  if ((flags & kEnabled) == 0) return false;
  const GUI::eDispatchScope scope(this);
  if (message.flags & (eMessage::kPress | eMessage::kDoublePress)) {
    if ((message.flags & eMessage::kRepeat) && (flags2 & kTakesRepeats) == 0) return false;
    return OnMouseDown(message);
  }
  if (message.flags & eMessage::kRelease) return OnMouseUp(message);
  return false;
}

bool eDialog::MatchKeyBind(const eInputEvent& message) {
  if ((message.flags & eMessage::kRepeat) && (flags2 & kTakesRepeats) == 0) return false;
  // The binding's handler may destroy this dialog: it stays until the next
  // flush while the walk still reads it.
  const GUI::eDispatchScope scope(this);
  const uint32_t pressed = Device::Input::MakeKeyCode(static_cast<uint32_t>(message.key), message.modifiers,
                                                      (message.flags & eMessage::kDoublePress) != 0);
  // The newest matching binding with a living target wins and ends the walk, so the table needs no
  // second bounds check after a handler has run.
  for (size_t i = bindings_.size(); i-- > 0;) {
    const eBinding& entry = bindings_[i];
    if (entry.kind != kKeyBinding || !Device::Input::MatchKey(pressed, static_cast<uint32_t>(entry.code))) continue;
    eDialog* target = entry.target.Get();
    if (!target) continue;  // destroyed first: the next binding may still match
    eNotifyInfo info;
    info.code = message.key;
    info.command = entry.command;
    info.kind = kKeyBinding;
    info.source = this;
    target->OnNotify(info);
    return true;
  }
  return false;
}

void eDialog::OnModalChanged() {
  const GUI::eDispatchScope scope(this);
  if ((flags & kModal) && (flags & kModalKeepsInput) == 0) {
    // No key or button stays held across the change of input root.
    Device::Input::Mouse().Reset();
    Device::Input::Keyboard().Reset();
  }
  if ((flags & kModal) && GUI::IsDragRunning()) GUI::CancelRunningDrag();
  eEvent event;
  event.id = GUI::kEventModalChanged;
  event.param = reinterpret_cast<intptr_t>(this);
  event.data = (flags & kModal) ? 1 : 0;
  // Sent on gaining and on losing modality, told apart by the data word (1 or 0). The scope above
  // keeps the dialog in memory while subscribers use the pointer in param.
  eEvent::Send(event);
  GUI::RequestUpdate(false);
}
