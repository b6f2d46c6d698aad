// The mission editor's waypoint mode ("waypoint_manager"): places new
// waypoints (each click of a hold places one, linked from the one before
// while autolink is on), picks, box-selects and route-selects them (Ctrl
// adds everything reachable along links), moves them with the right button,
// deletes, copies and pastes them through the clipboard as text of the text
// data language, links and unlinks the selection, and previews one unit's
// way along the route between two waypoints.
//
// The clipboard text:
//
//   {waypoints "group" {"name" {position x y z} ... {transition "target" ...}} ...}
//
// A paste reads at most 1 MiB of it. Any error in it (a first identifier
// other than "waypoints", a syntax error, a waypoint the collection refuses)
// is logged as "Clipboard paste error: " and the message, and whatever the
// paste had made is removed again, so a bad clipboard never ends the
// program and never leaves half a paste behind. Pasted waypoints take fresh
// names; their links among themselves follow the new names, links to other
// waypoints stay.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/control/scene_editor.h"
#include "editor/mission/waypoint_route.h"
#include "editor/mission/waypoint_selection.h"

namespace SceneEditor {

class eWaypointManager : public eSceneEditor {
 public:
  static constexpr const char* kModeName = "waypoint_manager";
  // Device codes and modifier bits.
  static constexpr int32_t kKeyEscape = 1;
  static constexpr int32_t kKeyC = 46;
  static constexpr int32_t kKeyV = 47;
  static constexpr int32_t kKeyInsert = 210;
  static constexpr int32_t kKeyDelete = 211;
  static constexpr int32_t kLeftButton = 256;
  static constexpr int32_t kRightButton = 512;
  static constexpr uint32_t kModShift = 0x1000000;
  static constexpr uint32_t kModCtrl = 0x2000000;
  // The most clipboard text a paste reads.
  static constexpr size_t kMaxPasteBytes = size_t{1} << 20;

  eWaypointManager();
  ~eWaypointManager() override;

  void OnMouseMove(const tPoint2<int>& point) override;
  bool OnInputDown(const eInputEvent& event) override;
  bool OnInputUp(const eInputEvent& event) override;
  // The base's frame, the waypoints with their links, the route preview.
  void OnFrame(Render::eContext& context) override;
  eSelectionAbstract& GetSelection() override { return selection_; }
  eWaypointSelection& Selection() { return selection_; }
  // The waypoints' shared marker model.
  eBone* GetHeldModel() override;

  // The selection as clipboard text (nothing for an empty selection).
  void Copy();
  std::string CopyText();
  // Pastes the clipboard's text.
  void Paste();
  // Pastes the text: the pasted waypoints become the selection, centred on
  // the ground under the mouse, and follow the mouse until the next release.
  // False (and the error logged) when the text is refused.
  bool PasteText(std::string text);
  // Links each selected waypoint to the next in selection order (link), or
  // removes every link among the selected ones in both directions.
  void Link(bool link);
  // Adds every waypoint reachable along links from the named one, depth
  // first; the start itself is not added.
  void SelectRoute(const Helper::eRemapableId& name, bool isStart);

  // --- Route preview ------------------------------------------------------------------------
  // Recomputes the previewed legs from the show-path text ("A, B") and the
  // unit id.
  void UpdateShowPath();
  void SetShowPath(const std::string& text) { showPath_ = text; }
  const std::string& GetShowPath() const { return showPath_; }
  void SetUnitId(int32_t id) { unitId_ = id; }
  int32_t GetUnitId() const { return unitId_; }
  const std::vector<ePreviewLeg>& GetLegs() const { return legs_; }

  bool autolink = true;

 private:
  // The ground under the mouse; the last known point when there is none.
  Vec3 MouseGround();
  // Places a new waypoint at the mouse (a click while holding).
  void PlaceWaypoint();
  void OnLeftRelease(uint32_t modifiers);

  eWaypointSelection selection_;
  std::string showPath_;
  int32_t unitId_ = -1;
  std::vector<ePreviewLeg> legs_;
};

}  // namespace SceneEditor
