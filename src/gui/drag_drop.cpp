// The generic drag and the running drag's hooks into the dialogs, the
// desktop and the cursors.
#include "gui/drag_drop.h"

#include "gui/dialog.h"
#include "gui/event_queue.h"
#include "gui/hint.h"

namespace GUI {
namespace DragNDrop {
namespace {

// Never destroyed: a drag still running at exit would cancel its timer in
// a timer queue already gone.
std::unique_ptr<eGenericInfo>& RunningDrag() {
  static auto* drag = new std::unique_ptr<eGenericInfo>();
  return *drag;
}

int32_t NextKindId() {
  static int32_t counter = 0;
  return ++counter;
}

}  // namespace

eGenericInfo::eGenericInfo() : kindId(NextKindId()) {}

eGenericInfo::eGenericInfo(int32_t kind) : kindId(kind) {}

eGenericInfo::~eGenericInfo() = default;

bool eGenericInfo::UpdateCursor(eDrawContext&) {
  if (accepted == 1 && target) {
    Notify(3, target.Get());
  } else {
    Notify(4, source.Get());
  }
  return true;
}

void eGenericInfo::Begin() {
  std::unique_ptr<eGenericInfo>& running = RunningDrag();
  if (running && running.get() != this) {
    if (running->finishing_) {
      // It is telling its dialogs that it ended and deletes itself after.
      (void)running.release();
    } else {
      running->Finish();
    }
  }
  if (eDialog* from = source.Get()) from->flags |= eDialog::kDragSource;
  target.Set(nullptr);
  if (running.get() != this) running.reset(this);
  CancelHint();
  RestartHint();
  RequestUpdate(false);
}

void eGenericInfo::Finish() {
  if (finishing_) return;
  finishing_ = true;
  eDialog* over = target.Get();
  eDialog* from = source.Get();
  if (over) over->flags &= ~eDialog::kDragTarget;
  if (from) from->flags &= ~eDialog::kDragSource;
  // Either may go while the other is told: each is read again.
  if (over) over->OnDrag(5);
  if (eDialog* still = source.Get()) still->OnDrag(6);
  std::unique_ptr<eGenericInfo>& running = RunningDrag();
  if (running.get() == this) {
    running.reset();
  } else {
    delete this;
  }
  RequestUpdate(false);
}

bool eGenericInfo::OnPhase(int) { return false; }

void eGenericInfo::Notify(int phase, eDialog* dialog) {
  // The dialog may end this drag from its OnDrag: nothing of it is read
  // after that call.
  const SoftLink<eDialog> link(dialog);
  OnPhase(phase);
  if (eDialog* still = link.Get()) still->OnDrag(phase);
}

void eGenericInfo::SetTarget(eDialog* dialog) {
  // A dialog told of a phase may end this drag: after each, nothing of it
  // is read unless it still lives.
  const std::weak_ptr<int> alive = alive_;
  if (dialog != target.Get()) {
    if (eDialog* old = target.Get()) {
      old->flags &= ~eDialog::kDragTarget;
      Notify(2, old);
      if (alive.expired()) return;
    }
    target.Set(dialog);
    if (dialog) {
      Notify(0, dialog);
      if (alive.expired()) return;
      if (eDialog* still = target.Get()) still->flags |= eDialog::kDragTarget;
    }
  }
  if (eDialog* over = target.Get()) {
    Notify(1, over);
  } else {
    accepted = 0;
  }
}

eGenericInfo* GetCurrent() { return RunningDrag().get(); }

}  // namespace DragNDrop

bool IsDragRunning() { return DragNDrop::GetCurrent() != nullptr; }

bool DragInvolves(const eDialog* dialog) {
  const DragNDrop::eGenericInfo* drag = DragNDrop::GetCurrent();
  return drag && dialog && (drag->GetSource() == dialog || drag->GetTarget() == dialog);
}

void CancelRunningDrag() {
  if (DragNDrop::eGenericInfo* drag = DragNDrop::GetCurrent()) {
    drag->accepted = 0;
    drag->Finish();
  }
}

void RefuseDrop() {
  if (DragNDrop::eGenericInfo* drag = DragNDrop::GetCurrent()) drag->accepted = 0;
}

void DropDrag(const Device::Input::eInputEvent& message) {
  DragNDrop::eGenericInfo* drag = DragNDrop::GetCurrent();
  if (drag && (message.flags & Device::Input::eInputEvent::kRelease) && message.key == drag->button) drag->Finish();
}

void SetDragTarget(eDialog* dialog) {
  if (DragNDrop::eGenericInfo* drag = DragNDrop::GetCurrent()) drag->SetTarget(dialog);
}

bool UpdateDragCursor(eDrawContext& context) {
  DragNDrop::eGenericInfo* drag = DragNDrop::GetCurrent();
  return drag ? drag->UpdateCursor(context) : false;
}

}  // namespace GUI
