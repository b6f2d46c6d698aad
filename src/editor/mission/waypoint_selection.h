// The waypoint manager's selection set: waypoints in selection order, each
// at most once. Each is held by a soft link, so a waypoint
// deleted elsewhere (a paste error, a helper search, the mission unloaded)
// drops out instead of dangling. Update announces the change as event 1027;
// event 1013 (the scene is being destroyed) empties the set.
//
// Main thread only.
#pragma once

#include <vector>

#include "core/eventable.h"
#include "core/soft_link.h"
#include "editor/selection.h"
#include "math/box3.h"
#include "mission/remapable_id.h"

namespace Helper {
class eWaypoint;
}

namespace SceneEditor {

struct eHeldWaypoint {
  eHeldWaypoint() = default;
  explicit eHeldWaypoint(Helper::eWaypoint* waypoint);
  eHeldWaypoint(const eHeldWaypoint& other) = default;
  eHeldWaypoint& operator=(const eHeldWaypoint& other) = default;

  SoftLink<Helper::eWaypoint> link;
};

class eWaypointSelection : public eSelection<Helper::eWaypoint*, eHeldWaypoint>, public eEventable {
 public:
  static constexpr int kEventSelectionChanged = 1027;
  static constexpr int kEventSceneDestroying = 1013;
  // Ring colours of a selected waypoint: its marker and its arrival radius.
  static constexpr uint32_t kMarkerRing = 0xFFFFFFFF;
  static constexpr uint32_t kRadiusRing = 0xFF007F7F;
  static constexpr float kRingLift = 5.0f;
  static constexpr int kRingLayer = 4;

  eWaypointSelection();
  ~eWaypointSelection() override;

  void HandleEvent(eEvent& event) override;

  // --- The selection interface ---------------------------------------------------------------
  // Two rings 5 units above each selected waypoint: the marker size in
  // white, the arrival radius in dark cyan.
  void Draw(Render::eContext& context) override;
  // Empties the set without an announcement.
  void Clear() override;
  // Deletes the selected waypoints and every link that led to them.
  void DeleteItems() override;
  void SetPosition(int index, const Vec3& position) override;
  Vec3 GetPosition(int index) override;
  int GetCount() override;
  DDA::eServer* GetServer(int index) override;
  DDA::eServer* GetHelper(int index) override { return GetServer(index); }
  // Toggles a waypoint (any other object is ignored): added when absent,
  // removed when present.
  void Select(void* object, bool add) override;
  void Update() override;

  // --- Own operations ------------------------------------------------------------------------
  // The waypoint at the index (null once deleted), after dropping deleted
  // ones.
  Helper::eWaypoint* At(int index);
  std::vector<Helper::eWaypoint*> GetWaypoints();
  int IndexOf(const Helper::eWaypoint* waypoint);
  void Add(Helper::eWaypoint* waypoint);
  // Appends a waypoint the caller knows is not selected.
  void AddNew(Helper::eWaypoint* waypoint);
  // Toggles the first visible waypoint (register order) whose position lies
  // closer to the camera's pick line through the ground point than its
  // marker size; then Update.
  void PickAt(const Vec3& groundPoint);
  // Adds every visible waypoint whose projected position lies strictly
  // inside the box; then Update.
  void SelectInBox(const Box3& screenBox);

 private:
  // Drops the entries whose waypoint was deleted.
  void Prune();
};

// The marker size of a waypoint: its view's bounding radius, 30 without one.
float MarkerSize(const Helper::eWaypoint& waypoint);
// Whether the editor shows the waypoint (its group is among the shown ones).
bool IsShown(const Helper::eWaypoint& waypoint);

}  // namespace SceneEditor
