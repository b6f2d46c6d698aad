// The mission editor's zone mode ("zone_manager"): the designer creates a
// zone (a circle or a convex polygon) under a new name, carries it under the
// mouse until a left click puts it down, moves it by its centre, changes a
// circle's radius by its rim and a polygon's points by dragging, inserting
// and deleting them, and turns a whole polygon with Ctrl and the right
// button. Zone edits are not kept in the undo history.
//
// The mode keeps one zone as its current one, in one of these states:
//
//   0 idle                        5 dragging the zone
//   1 mouse over the centre       6 turning the polygon
//   2 mouse over a circle's rim   7 dragging the rim or a point
//   3 mouse over a polygon point  8 inserting a point at the next click
//   4 placing a new zone
//
// A polygon's points stay relative to its position, and after every point
// edit the position is moved to the mean of the points, on the ground, so
// the zone's handle is always at its centre.
//
// The tool bar ("se_zone_manager") hears of changes through its commands
// 3 (refresh), 4 (update the buttons) and 5 (cancel placing).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/soft_link.h"
#include "editor/control/scene_editor.h"
#include "gui/dialog.h"
#include "math/vec2.h"
#include "mission/objects/zone.h"
#include "mission/remapable_id.h"
#include "platform/counted_ref.h"

class eLineMesh;

namespace SceneEditor {

class eZoneManager : public eSceneEditor {
 public:
  static constexpr const char* kModeName = "zone_manager";
  // The scene was set up anew: no current zone.
  static constexpr int kEventSceneSetUp = 1008;
  static constexpr int32_t kLeftButton = 256;
  static constexpr int32_t kRightButton = 512;
  static constexpr uint32_t kModCtrl = 0x2000000;

  enum eState : int32_t {
    StateIdle = 0,
    StateOverCentre = 1,
    StateOverRim = 2,
    StateOverPoint = 3,
    StatePlacing = 4,
    StateMoving = 5,
    StateTurning = 6,
    StateEditing = 7,
    StateInserting = 8,
  };

  // How near the mouse must be to the centre or a point, and to the rim.
  static constexpr float kGrabDistance = 30.0f;
  static constexpr float kRimTolerance = 15.0f;
  // A new zone's shape.
  static constexpr float kNewRadius = 150.0f;
  static constexpr float kNewHalfWidth = 300.0f;
  static constexpr float kNewHalfDepth = 500.0f;
  // The marks: squares lifted above the ground, in opaque white and cyan.
  static constexpr float kMarkLift = 3.0f;
  static constexpr float kCentreMark = 60.0f;
  static constexpr float kSelectedMark = 30.0f;
  static constexpr uint32_t kMarkWhite = 0xFFFFFFFFu;
  static constexpr uint32_t kMarkCyan = 0xFF00FFFFu;
  static constexpr int32_t kLineCapacity = 20000;
  // The bar's commands the mode sends.
  static constexpr int32_t kBarRefresh = 3;
  static constexpr int32_t kBarButtons = 4;
  static constexpr int32_t kBarCancel = 5;
  // The cursor slots: default and the drag cursor.
  static constexpr int kDefaultCursor = 0;
  static constexpr int kDragCursor = 2;

  eZoneManager();
  ~eZoneManager() override;

  void HandleEvent(eEvent& event) override;
  // A left click while placing or moving a zone puts it at the ground
  // under the mouse; other clicks do nothing.
  void OnClick(const eInputEvent& event);
  void OnMouseMove(const tPoint2<int>& point) override;
  bool OnInputDown(const eInputEvent& event) override;
  bool OnInputUp(const eInputEvent& event) override;
  // The drag cursor in states 1, 2, 5, 7 and 8.
  bool UpdateCursor() override;
  // Every zone's outline (the current one marked, its rim highlighted in
  // states 2 and 7), the marks of the current zone, then the base.
  void OnFrame(Render::eContext& context) override;

  // A zone of the kind (0 circle, 1 polygon; any other kind is fatal)
  // registered under the name, which becomes the current zone; false, and
  // nothing made, when a zone of that name exists.
  bool CreateZone(const Helper::eRemapableId& name, int32_t kind);
  // The current zone's position becomes the point plus the drag offset.
  void MoveZone(const Vec3& point);
  // A polygon's position moves to the mean of its points, on the ground;
  // the points keep their places in the world.
  void Recenter();
  // On: the base's dragging state, the mouse captured by the scene view;
  // off: released. The drag offset is reset either way.
  void SetDragging(bool on);
  // The zone leaves the mission and the mode: state 0, no current zone.
  void ReleaseZone();
  // The named zone becomes current (none for a name no zone has).
  void SelectZone(const Helper::eRemapableId& name);
  // Removes the selected point of a polygon of at least 4 points; the
  // previous point (from the first, the last) becomes the selected one.
  // False when nothing was removed.
  bool DeleteSelectedPoint();
  // Zone edits are not in the undo history, so each one marks the mission
  // changed by itself: leaving or loading another mission asks to save.
  static void ZoneChanged();

  Helper::eZone* GetCurrentZone() const { return current_.Get(); }
  Helper::eZonePolygonal* GetPolygon() const;
  Helper::eZoneCircle* GetCircle() const;
  int32_t GetZoneState() const { return zoneState_; }
  void SetZoneState(int32_t state) { zoneState_ = state; }
  int32_t GetSelectedPoint() const { return selectedPoint_; }
  void SetSelectedPoint(int32_t index) { selectedPoint_ = index; }
  int32_t GetHoveredPoint() const { return hoveredPoint_; }
  const Vec3& GetDragOffset() const { return dragOffset_; }

  // The bar that hears of changes (null: none).
  void SetBar(eDialog* bar);
  eDialog* GetBar() const { return bar_.Get(); }
  // The ground under the mouse (the last known point over no ground).
  Vec3 MouseGround();

 private:
  // Raises the command on the bar.
  void Tell(int32_t command);
  // The line mesh the outlines go into, made on first use.
  eLineMesh& Lines();

  SoftLink<eDialog> bar_;
  tRef<Helper::eZone> current_;
  int32_t selectedPoint_ = -1;
  std::vector<Vec2> savedPoints_;
  int32_t zoneState_ = StateIdle;
  int32_t hoveredPoint_ = -1;
  tRef<eLineMesh> lines_;
  Vec3 dragOffset_ = Vec3::Zero;
};

}  // namespace SceneEditor
