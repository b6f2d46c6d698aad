// The dialog's event table: notify codes, key and mouse bindings and global
// events turned into commands for target dialogs.
#include <algorithm>
#include <cassert>
#include <typeinfo>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "device/key_code.h"
#include "gui/context_menu.h"
#include "gui/dialog.h"
#include "gui/dispatch_stack.h"
#include "gui/event_queue.h"
#include "io/active_template.h"

namespace {

constexpr int kEventDestroy = 100;
constexpr int kEventRaise = 101;
constexpr int kEventQuitRequest = 2;

// Most dialogs hold a few entries: room for four at the first saves the
// small reallocations, each of which would move every entry's weak link.
// The entry is appended unset and filled in place, so its weak link joins
// the target's chain once (an entry made aside and copied in would join it
// twice and leave it once more). Inlined: the rows of a list filled afresh
// get four entries each.
[[gnu::always_inline]] inline eDialog::eBinding& AppendBinding(eDialog::tBindings& bindings, int32_t code,
                                                               int32_t command, int32_t kind) {
  if (bindings.capacity() == 0) bindings.reserve(4);
  eDialog::eBinding& entry = bindings.emplace_back();
  entry.code = code;
  entry.command = command;
  entry.kind = kind;
  return entry;
}

// The bit of the code among the codes a table answers.
uint64_t CodeBit(int32_t code) { return uint64_t{1} << (static_cast<uint32_t>(code) & 63u); }

}  // namespace

void eDialog::MapNotify(eDialog* target, int32_t code, int32_t command) {
  for (const eBinding& entry : bindings_) {
    if (entry.kind == kNotifyMapping && entry.target.Get() == target && entry.code == code &&
        entry.command == command) {
      ERROR_WARNING_FMT(eFormat("Multiply notify mapping: dlg(%1%), cmd(%2%), code(%3%)")
                        << (target ? typeid(*target).name() : "null") << command << code);
      return;
    }
  }
  AppendBinding(bindings_, code, command, kNotifyMapping).target.Set(target);
  answeredCodes_ |= code < 0 ? ~uint64_t{0} : CodeBit(code);
}

void eDialog::MapNewNotify(eDialog* target, int32_t code, int32_t command) {
  [[maybe_unused]] const auto same = [&](const eBinding& entry) {
    return entry.kind == kNotifyMapping && entry.target.Get() == target && entry.code == code &&
           entry.command == command;
  };
  assert(std::none_of(bindings_.begin(), bindings_.end(), same) && "MapNewNotify: the mapping is there already");
  AppendBinding(bindings_, code, command, kNotifyMapping).target.Set(target);
  answeredCodes_ |= code < 0 ? ~uint64_t{0} : CodeBit(code);
}

void eDialog::OpenContextMenu() {
  if (GUI::HasPendingContextMenu()) return;
  RaiseNotify(7);
  GUI::ShowContextMenu();
}

void eDialog::MapMouse(eDialog* target, int32_t command, uint32_t mask) {
  flags |= kMouseBindings;
  eBinding& entry = AppendBinding(
      bindings_, static_cast<int32_t>(((mask & 0xFFFF) ? (mask & 0xFFFF) : 0x77u) << 16), command, kMouseBinding);
  entry.target.Set(target);
  answeredCodes_ |= entry.code < 0 ? ~uint64_t{0} : CodeBit(entry.code);
}

void eDialog::MapEvent(int32_t eventId, int32_t command) {
  for (eBinding& entry : bindings_) {
    if (entry.kind == kEventMapping && entry.code == eventId) {
      entry.command = command;
      return;
    }
  }
  Subscribe(eventId);
  AppendBinding(bindings_, eventId, command, kEventMapping).target.Set(this);
  answeredCodes_ |= eventId < 0 ? ~uint64_t{0} : CodeBit(eventId);
}

void eDialog::BindKey(uint32_t keyCode, int32_t command, eDialog* target) {
  if (keyCode == 0) ERROR_REPORT("Invalid key for bind");
  AppendBinding(bindings_, static_cast<int32_t>(keyCode), command, kKeyBinding).target.Set(target ? target : this);
}

void eDialog::UnbindKey(uint32_t keyCode) {
  if (keyCode == 0) ERROR_REPORT("Invalid key for bind");
  std::erase_if(bindings_, [keyCode](const eBinding& entry) {
    return entry.kind == kKeyBinding && static_cast<uint32_t>(entry.code) == keyCode;
  });
}

void eDialog::RaiseNotify(int32_t code) {
  eNotifyInfo info;
  info.code = code;
  info.kind = kNotifyMapping;
  info.source = this;
  DispatchNotify(info);
}

void eDialog::DispatchNotify(eNotifyInfo& info) {
  if (flags & kNotifyOff) return;
  // No entry answers the code: nothing would run.
  if ((answeredCodes_ & CodeBit(info.code)) == 0) return;
  const GUI::eDispatchScope scope(this);
  // Handlers may change the table: each step reads it afresh.
  for (size_t i = bindings_.size(); i-- > 0;) {
    if (i >= bindings_.size()) continue;
    const eBinding& entry = bindings_[i];
    if (entry.kind == kKeyBinding || (entry.code >= 0 && entry.code != info.code)) continue;
    eDialog* target = entry.target.Get();
    if (!target) continue;  // destroyed before this dialog
    info.command = entry.command;
    target->OnNotify(info);
  }
}

void eDialog::SendNotify(int32_t command, void* data) {
  eNotifyInfo info;
  info.command = command;
  info.kind = kNotifyMapping;
  info.data = data;
  OnNotify(info);
}

void eDialog::PostEvent(const eEvent& event) { GUI::PostEvent(event, this, false); }

void eDialog::HandleEvent(eEvent& event) {
  if (event.id == kEventDestroy) {
    Destroy();
    return;
  }
  if (event.id == kEventRaise) {
    RaiseNotify(static_cast<int32_t>(event.data));
    return;
  }
  const GUI::eDispatchScope scope(this);
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const eBinding& entry = bindings_[i];
    if (entry.kind != kEventMapping || entry.code != event.id) continue;
    eDialog* target = entry.target.Get();
    if (!target) continue;
    eNotifyInfo info;
    info.code = event.id;
    info.command = entry.command;
    info.kind = kNotifyMapping;
    info.source = this;
    info.data = &event;
    target->OnNotify(info);
  }
}

void eDialog::OnNotify(eNotifyInfo& info) {
  if (info.command == 1) {
    SendNotify(2, nullptr);
  } else if (info.command == 2) {
    // The quit request: a subscriber of event 2 may veto it or take it over
    // by setting the word.
    int32_t answer = 0;
    eEvent event;
    event.id = kEventQuitRequest;
    event.data = reinterpret_cast<intptr_t>(&answer);
    eEvent::Send(event);
    if (answer == 0) {
      ActiveTemplate::eContext context;
      ActiveTemplate::Execute(context, "q");
    }
  }
}

void eDialog::GetHint(std::string& out) {
  if ((flags2 & kHintOnDemand) && hint_.empty()) {
    eNotifyInfo info;
    info.code = 0;
    info.kind = kNotifyMapping;
    info.source = this;
    info.data = &out;
    DispatchNotify(info);
    return;
  }
  out = hint_;
}
