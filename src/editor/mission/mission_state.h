// The mission state window ("mission_state"): while the designer runs the
// mission inside the editor, the mission logic's run-time state in a
// property tree: which events have been raised, the triggers' run-time state
// and the variables' current values. "Refresh" reads it all again, keeping
// the open groups and the selection.
//
// The server keeps no data; its properties read and write the mission
// logic's collections directly. The triggers and variables present their
// run-time state only while their groups are answered: the two program-wide
// mode flags are set for exactly that time.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "dda/server.h"
#include "editor/mission/mission_props.h"

namespace SceneEditor {

class eMissionState : public DDA::eServer {
 public:
  static eMissionState& Instance();

  const char* GetServerName() const override { return "mission state"; }
  // `events` (one switch per event: raised or not), `triggers`, `vars`.
  void DDA_Handle() override;
};

}  // namespace SceneEditor

namespace GUI {

class eMissionStateWindow : public eNamedServerWindow {
 public:
  static constexpr const char* kName = "mission_state";
  static constexpr int32_t kCommandRefresh = 10;

  eMissionStateWindow();
  // The named window, then "Refresh" 10 pixels left of OK.
  void SetupLayout() override;
  // 10: reads the state again; 9 (the resize grip) also keeps the place.
  void OnNotify(eNotifyInfo& info) override;

  // Stores the editor's state, shows the server again, restores the state.
  void Refresh();
};

}  // namespace GUI
