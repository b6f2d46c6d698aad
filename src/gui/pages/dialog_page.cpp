#include "gui/pages/dialog_page.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/tags.h"
#include "gui/desktop.h"
#include "gui/dispatch_stack.h"
#include "gui/input_root.h"
#include "gui/pages/page_script.h"
#include "gui/pages/pages.h"
#include "script/handler.h"

namespace {

// Page scripts count their delays in real time.
constexpr uint8_t kRealTimeChannel = 0;

Script::eFunctionTablePage* PageTableOf(const Script::eHandler* handler) {
  return handler ? static_cast<Script::eFunctionTablePage*>(handler->GetTable()) : nullptr;
}

}  // namespace

eDialogPage::eDialogPage() = default;

eDialogPage::~eDialogPage() { GUI::LeaveCurrentPage(this); }

void eDialogPage::FollowDesktop() {
  if (eDialog* desktop = GUI::GetDesktop()) SetSize(desktop->GetSize().x, desktop->GetSize().y);
}

void eDialogPage::HandleEvent(eEvent& event) {
  if (event.id == GUI::kEventDesktopSized) {
    FollowDesktop();
    return;
  }
  eDialog::HandleEvent(event);
}

void eDialogPage::Create() {
  eDialog::Create();
  Subscribe(GUI::kEventDesktopSized);
  FollowDesktop();
  flags2 |= kHitTestable;
  flags &= ~(kVisible | kEnabled);
  if (Script::eFunctionTablePage* table = PageTableOf(handler_.get())) table->RunCreate(*this);
  ScheduleScriptDelays();
}

void eDialogPage::OnNotify(eNotifyInfo& info) {
  eDialog::OnNotify(info);
  if (info.command < kFirstScriptCommand || info.command > kLastScriptCommand) return;
  if (Script::eFunctionTablePage* table = PageTableOf(handler_.get())) table->RunNotify(*this, info);
  ScheduleScriptDelays();
}

void eDialogPage::OnTimer(int key) {
  if (key != kScriptDelayTimer) {
    eDialog::OnTimer(key);
    return;
  }
  if (!handler_) return;
  {
    // A delayed action that destroys the page leaves it alive until the
    // run is over.
    const GUI::eDispatchScope scope(this);
    // The delayed lists work on the page, as its events' lists do.
    handler_->RunDueDelays([this] { return std::make_unique<Script::eContextPage>(handler_.get(), this, this); });
  }
  if ((flags & kDestroyPending) == 0) ScheduleScriptDelays();
}

void eDialogPage::ScheduleScriptDelays() {
  if (!handler_) return;
  const int32_t now = Script::MsClockNow(handler_->GetClockChannel());
  bool pending = false;
  int32_t wait = 0;
  // Deadlines are compared by their difference, so the clock may wrap.
  const auto consider = [&](int32_t deadline) {
    const int32_t left =
        std::max(static_cast<int32_t>(static_cast<uint32_t>(deadline) - static_cast<uint32_t>(now)), 0);
    wait = pending ? std::min(wait, left) : left;
    pending = true;
  };
  for (const Script::eDelayEntry& entry : handler_->GetDelays()) consider(entry.deadline);
  for (const Script::eEffectDelay& entry : handler_->GetEffectDelays()) consider(entry.deadline);
  if (pending) SetTimer(kScriptDelayTimer, wait);
}

void eDialogPage::Detach() {
  // The destroy event runs once. One that raised a fatal error left the page
  // attached; tearing it down afterwards (the shut-down's, a test's) goes on
  // without raising it again.
  Script::eFunctionTablePage* table = destroyEventRun_ ? nullptr : PageTableOf(handler_.get());
  destroyEventRun_ = true;
  if (table) table->RunDestroy(*this);
  GUI::LeaveCurrentPage(this);
  Deactivate();
  handler_.reset();
  KillTimer(kScriptDelayTimer);
  eDialog::Detach();
}

void eDialogPage::OnActivated() {}

void eDialogPage::OnDeactivated() {}

void eDialogPage::Activate() {
  GUI::SetCurrentPage(this);
  if ((flags & kVisible) && (flags & kEnabled)) return;
  SetVisible(true);
  SetEnabled(true);
  OnActivated();
}

void eDialogPage::Deactivate() {
  GUI::LeaveCurrentPage(this);
  if ((flags & kVisible) == 0 || (flags & kEnabled) == 0) return;
  SetVisible(false);
  SetEnabled(false);
  OnDeactivated();
}

void eDialogPage::SetScriptHandlers(const std::vector<std::string>& names) {
  if (names.empty()) return;
  eTags tags;
  for (const std::string& name : names) tags.AddName(name);
  handler_ = std::make_unique<Script::eHandler>(Script::PageCore().GetFunctionTable(tags), kRealTimeChannel);
}
