// The page: a full-screen dialog that the program shows by name (pages.h),
// the base of the start page, the menus and the editor and game pages. A
// page follows the desktop's size, starts hidden and disabled, and is shown
// and hidden by Activate and Deactivate, which also make it the current
// page or stop it being one.
//
// A page may carry a script host (the handler instance) made from the page
// scripts' handlers of its list of names: it runs the "create" event at the
// end of Create, the "destroy" event when the page detaches, and the key,
// button and end events for the notify commands 5 to 261 that reach the
// page. Pages without names run no script. The delays its actions schedule
// fire on the page's timer, which is armed for the next deadline whenever a
// script of the page ran and is ticked with the frames.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/dialog.h"

namespace Script {
class eHandler;
}

class eDialogPage : public eDialog {
 public:
  // Script commands reaching OnNotify: key 5, button 6, end 7, up to 261.
  static constexpr int32_t kFirstScriptCommand = 5;
  static constexpr int32_t kLastScriptCommand = 261;
  // The timer that fires the script's due delays.
  static constexpr int kScriptDelayTimer = 0x5C41;

  eDialogPage();
  ~eDialogPage() override;

  // Takes the desktop's size again when the desktop changed its size.
  void HandleEvent(eEvent& event) override;
  // Follows the desktop, becomes hit-testable, hides and disables itself,
  // then runs the script's create event.
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  // The script timer: runs the delays that fell due, then waits for the
  // next one.
  void OnTimer(int key) override;
  // Runs the script's destroy event (once, even when it raised), stops
  // being current, deactivates and drops the script host before the dialog
  // detaches.
  void Detach() override;

  // --- Added operations, in this order --------------------------------------------------
  // Run when Activate shows the page, and when Deactivate hides it.
  virtual void OnActivated();
  virtual void OnDeactivated();

  // Becomes the current page; a page not both visible and enabled is made so
  // and its activation hook runs.
  void Activate();
  // Stops being the current page; a visible and enabled page is hidden and
  // disabled and its deactivation hook runs.
  void Deactivate();
  // With names, the page gets a script host over the page scripts' table of
  // those names; with none, nothing changes.
  void SetScriptHandlers(const std::vector<std::string>& names);
  Script::eHandler* GetScriptHandler() const { return handler_.get(); }

 private:
  // Takes the desktop's size.
  void FollowDesktop();
  // Arms the script timer for the host's earliest pending delay, if any.
  void ScheduleScriptDelays();

  std::unique_ptr<Script::eHandler> handler_;
  bool destroyEventRun_ = false;
};
