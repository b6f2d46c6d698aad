// The helper event browser ("helper_event_browser"): the mission's named
// events in a property tree editor, where the designer adds, renames and
// deletes them. A rename replaces every reference to the event in the
// mission's triggers, waypoints and functions and tells the subscribers
// (event 1074). In select mode (the default) the box picks an event-name
// property: the list starts with an empty entry (no event), "value" is the
// chosen name and OK with no row closes as Cancel.
//
// The table changes at once; Cancel does not undo it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/tag.h"
#include "dda/server.h"
#include "dda/templated_vector.h"
#include "gui/widgets/dialog_box.h"

namespace GUI {
class eDDAEditor;
}

namespace SceneEditor {

class eEventWrapper : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "event"; }
  eTag name;
};

class eEventsWrapper : public DDA::eVector<eEventWrapper> {
 public:
  // Names, add, rename, delete.
  static constexpr uint8_t kOptions = 0x36;

  eEventsWrapper();
  ~eEventsWrapper() override;

  void GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) override;
  // Refused for "???" and for a name the table has (logged); otherwise the
  // table's old name goes, the new one comes, and every reference follows.
  bool SetItemName(DDA::eServer* item, const char* name) override;
  // The event leaves the table (when it is there) and the item goes.
  void DeleteItem(DDA::eServer* item) override;
  // A new event, unless "???" or a name the table has (logged).
  DDA::eServer* CreateItem(const char* name) override;

  // Deletes every item.
  void DeleteAll();
  void Append(const eTag& name);

  eTag noneTag;
};

class eEventBrowserBox : public eDialogBox {
 public:
  static constexpr int kTimerFill = 1;

  eEventBrowserBox();
  ~eEventBrowserBox() override;

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void OnTimer(int key) override;
  // "select" and "value".
  void DDA_Handle() override;

  // The list again from the event table, the value's row selected.
  void Fill();

  eTag value;
  uint8_t select = 1;
  GUI::eDDAEditor* editor = nullptr;
  eEventsWrapper events;
};

}  // namespace SceneEditor
