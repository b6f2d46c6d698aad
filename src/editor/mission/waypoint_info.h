// The waypoint info panel of the waypoint bar: the shown waypoint's arrival
// commands in a property editor, and its links as rows "[from] ---> [to]"
// with the chosen link's weight (typed, Enter applies, Escape restores) and
// its filter box. The chosen link is the one the scene shows highlighted.
//
// The panel holds the waypoint by a soft link and the chosen link by its
// target's name: a waypoint deleted meanwhile (the selection announces it
// with event 1027) empties the panel and closes an open filter box, so
// nothing is left pointing at it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/soft_link.h"
#include "gui/dialog.h"
#include "mission/remapable_id.h"
#include "mission/waypoints/waypoint.h"

class eInputLine;
class eListbox;
class eStaticText;

namespace GUI {
class eDDAEditor;
}
namespace SceneEditor {

class eSE_TransitionFilter;

class eWaypointInfo : public eDialog {
 public:
  static constexpr int32_t kCommandRowChosen = 3;
  static constexpr int32_t kCommandFilter = 4;
  static constexpr int32_t kCommandWeightEntered = 5;
  static constexpr int32_t kCommandWeightAbandoned = 6;
  static constexpr int32_t kCommandMissionChanged = 7;
  static constexpr int32_t kCommandCommandsEdited = 8;
  static constexpr int kEventMissionChanged = 1074;
  static constexpr int kEventSelectionChanged = 1027;
  static constexpr const char* kRowFormat = "[%1%] ---> [%2%]";

  eWaypointInfo();
  ~eWaypointInfo() override;

  // The controls; no waypoint shown.
  void Create() override;
  void HandleEvent(eEvent& event) override;
  void OnNotify(eNotifyInfo& info) override;

  // Shows the waypoint (null: none); a filter box of another waypoint
  // closes.
  void SetWaypoint(Helper::eWaypoint* waypoint);
  Helper::eWaypoint* GetWaypoint() const { return waypoint_.Get(); }
  const Helper::eRemapableId& GetChosenTarget() const { return chosen_; }
  // Opens the filter box of the chosen link.
  void OpenFilter();

  eListbox* GetList() const { return list_; }
  eInputLine* GetWeight() const { return weight_; }
  eDialog* GetFilterButton() const { return filterButton_; }
  GUI::eDDAEditor* GetCommands() const { return commands_; }
  eDialog* GetFilterBox() const { return filterBox_.Get(); }

 private:
  void Rebuild();
  void RowChosen();
  void CloseFilter();

  SoftLink<Helper::eWaypoint> waypoint_;
  Helper::eRemapableId chosen_;
  GUI::eDDAEditor* commands_ = nullptr;
  eListbox* list_ = nullptr;
  eInputLine* weight_ = nullptr;
  eDialog* filterButton_ = nullptr;
  SoftLink<eDialog> filterBox_;
};

}  // namespace SceneEditor
