// The waypoint mode's bar "se_waypoint_manager": the waypoint groups (the
// scene shows the chosen group's waypoints, or all), placing, deleting,
// linking and unlinking waypoints, moving the selection to a group, the
// route preview's two waypoints and unit, the property group over the
// selected waypoints and the info panel of a single selected waypoint.
//
// Group names are kept lower case by the waypoint collection. A name that
// is already listed, and the empty name (it is the default group's), are
// refused with a message. A unit id is read from the leading digits of
// what is typed; none gives -1 (no preview).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "editor/mission/waypoint_manager.h"
#include "editor/scene_control_bar.h"
#include "mission/remapable_id.h"

class eCheckbox;
class eGroup;
class eListbox;
class eStaticText;

namespace SceneEditor {

class ePropertyBrowser;
class eWaypointInfo;

class eWaypointManagerBar : public eSceneControlBar<eWaypointManager> {
 public:
  static constexpr int kEventSceneInitialised = 1011;
  static constexpr int kEventSelectionChanged = 1027;
  static constexpr uint32_t kKeyInsert = 210;
  static constexpr const char* kDefaultRow = "<<default>";
  // Commands.
  static constexpr int32_t kCommandGroupChosen = 3;
  static constexpr int32_t kCommandShowAll = 4;
  static constexpr int32_t kCommandAddGroup = 5;
  static constexpr int32_t kCommandGroupEntered = 6;
  static constexpr int32_t kCommandRenameGroup = 7;
  static constexpr int32_t kCommandRenameEntered = 8;
  static constexpr int32_t kCommandDeleteGroup = 9;
  static constexpr int32_t kCommandMoveTo = 10;
  static constexpr int32_t kCommandMoveChosen = 11;
  static constexpr int32_t kCommandAdd = 12;
  static constexpr int32_t kCommandDelete = 13;
  static constexpr int32_t kCommandLink = 14;
  static constexpr int32_t kCommandUnlink = 15;
  static constexpr int32_t kCommandAutolink = 16;
  static constexpr int32_t kCommandShowPath = 17;
  static constexpr int32_t kCommandUnit = 18;
  static constexpr int32_t kCommandUnitEntered = 19;
  static constexpr int32_t kCommandSceneInitialised = 20;
  static constexpr int32_t kCommandSelectionChanged = 21;
  // The property group applied an edit to the selected waypoints.
  static constexpr int32_t kCommandPropertiesApplied = 22;

  eWaypointManagerBar();

  void Create() override;
  void OnVisibilityChanged() override;
  void HandleEvent(eEvent& event) override;
  void OnNotify(eNotifyInfo& info) override;

  // The controls from the mode's selection.
  void Refresh();
  void FillGroupList(bool keep);
  void ApplyGroup(bool clearSelection);
  void AddGroup(const Helper::eRemapableId& name);
  void RenameGroup(const Helper::eRemapableId& from, const Helper::eRemapableId& to);
  void DeleteGroup(const Helper::eRemapableId& name);
  void SelectGroupRow(const Helper::eRemapableId& name);
  // The unit id typed: the leading digits, -1 without any.
  static int32_t ReadUnitId(const std::string& text, std::string& digits);

  eListbox* GetGroupList() const { return groups_; }
  eCheckbox* GetShowAll() const { return showAll_; }
  // Null until a single waypoint was first selected.
  eWaypointInfo* GetInfo() const { return info_; }
  // The property group over the waypoint selection.
  ePropertyBrowser* GetProperties() const { return properties_; }
  eDialog* GetControl(const char* name) const;
  const std::string& GetNamesText() const;

 private:
  eWaypointSelection* Selection() const { return mode ? &mode->Selection() : nullptr; }
  // The chosen row's group (the empty name for the default row or none).
  Helper::eRemapableId ChosenGroup() const;
  void SetShowAllQuietly(bool checked);

  eListbox* groups_ = nullptr;
  eCheckbox* showAll_ = nullptr;
  eCheckbox* autolink_ = nullptr;
  eStaticText* names_ = nullptr;
  eStaticText* showPath_ = nullptr;
  eStaticText* unit_ = nullptr;
  ePropertyBrowser* properties_ = nullptr;
  eGroup* infoGroup_ = nullptr;
  eWaypointInfo* info_ = nullptr;
};

}  // namespace SceneEditor
