/*
 * Runs the zone mode as a state machine driven by the mouse. OnMouseMove works out what lies under
 * the mouse while nothing is being dragged, button presses turn that hover state into an action,
 * further moves carry the action out on the current zone, and releases lead back to a hover state
 * or to idle. Placing and inserting are not entered by the handlers here but through SetZoneState.
 * Edits of polygon points pass through Recenter, except turning, and edits of zones report through
 * ZoneChanged. OnFrame draws from the same state, point indices and current zone.
 */
#include "editor/mission/zone_manager.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "editor/control/pick_point.h"
#include "editor/control/scene_view.h"
#include "editor/history.h"
#include "gui/cursors.h"
#include "gui/device_state.h"
#include "gui/dialog.h"
#include "gui/input_root.h"
#include "mission/objects/zones.h"
#include "render/layer_registry.h"
#include "scene/terrain/territory.h"
#include "view/line_mesh.h"

namespace SceneEditor {

namespace {

eSceneControl* CreateZoneManager() { return new eZoneManager(); }
// Constructing this static object registers the factory under the mode's name, before any instance
// of the mode exists.
const eSceneControl::eRegistration s_zoneManagerRegistration(eZoneManager::kModeName, &CreateZoneManager);

float ZoneGroundDistance(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }

// A square of the side around (x, y), lifted above the ground there, in the
// ground plane.
void AddZoneMark(eLineMesh& lines, float x, float y, float side, uint32_t colour) {
  // Without a territory the ground counts as height 0, so the mark lies at kMarkLift.
  float z = 0.0f;
  if (Scene::GetCurrentTerritory() != nullptr) z = Scene::GetTerrainHeight(Vec3(x, y, 0.0f));
  z += eZoneManager::kMarkLift;
  const float h = side * 0.5f;
  const Vec3 corners[4] = {Vec3(x - h, y - h, z), Vec3(x + h, y - h, z), Vec3(x + h, y + h, z),
                           Vec3(x - h, y + h, z)};
  // The modulo closes the square: the last edge runs from corner 3 back to corner 0.
  for (int i = 0; i < 4; ++i) (void)lines.AddLine(corners[i], corners[(i + 1) % 4], colour);
}

}  // namespace

eZoneManager::eZoneManager() { Subscribe(kEventSceneSetUp); }

eZoneManager::~eZoneManager() = default;

void eZoneManager::SetBar(eDialog* bar) { bar_.Set(bar); }

void eZoneManager::Tell(int32_t command) {
  eDialog* bar = bar_.Get();
  // With no bar set, or once the bar is gone, the command is dropped and the mode carries on.
  if (bar == nullptr) return;
  eDialog::eNotifyInfo info;
  info.command = command;
  info.source = bar;
  bar->OnNotify(info);
}

eLineMesh& eZoneManager::Lines() {
  if (!lines_) lines_ = tRef<eLineMesh>(new eLineMesh(kLineCapacity, Render::LAYER_DEBUG), kAdoptRef);
  return *lines_;
}

Helper::eZonePolygonal* eZoneManager::GetPolygon() const {
  return dynamic_cast<Helper::eZonePolygonal*>(current_.Get());
}

Helper::eZoneCircle* eZoneManager::GetCircle() const { return dynamic_cast<Helper::eZoneCircle*>(current_.Get()); }

Vec3 eZoneManager::MouseGround() {
  tPoint2<int> mouse{0, 0};
  GUI::GetMousePosition(mouse);
  Vec3 ground = currentGround_;
  // The stored point changes just on a successful pick, so it can stand in while the mouse is over
  // no ground.
  if (Scene::PickPoint(mouse, ground)) currentGround_ = ground;
  return ground;
}

void eZoneManager::HandleEvent(eEvent& event) {
  eSceneEditor::HandleEvent(event);
  // The zones go with the scene: the mode lets go of its zone with them.
  if (event.id == kEventSceneSetUp || event.id == kEventSceneDestroying) {
    // Both point indices belong to the zone being dropped, so they are reset with it, and the
    // state returns to idle so that no drag continues without a zone.
    current_ = nullptr;
    zoneState_ = StateIdle;
    selectedPoint_ = -1;
    hoveredPoint_ = -1;
  }
}

// --- Zones -----------------------------------------------------------------------------------

bool eZoneManager::CreateZone(const Helper::eRemapableId& name, int32_t kind) {
  Helper::eZones& zones = Helper::eZones::Instance();
  // The name is tested before anything is allocated, so a refusal leaves the current zone and its
  // selected point as they were.
  if (zones.Find(name) != nullptr) return false;
  tRef<Helper::eZone> zone;
  if (kind == Helper::eZone::KindCircle) {
    auto* circle = new Helper::eZoneCircle();
    circle->radius = kNewRadius;
    zone = tRef<Helper::eZone>(circle, kAdoptRef);
  } else if (kind == Helper::eZone::KindPolygon) {
    auto* polygon = new Helper::eZonePolygonal();
    // The corners run around the rectangle, 600 by 1000 units, so that neighbours in the list are
    // neighbours on the outline. Their mean is (0, 0), which is what Recenter would establish.
    polygon->points = {Vec2(-kNewHalfWidth, -kNewHalfDepth), Vec2(-kNewHalfWidth, kNewHalfDepth),
                       Vec2(kNewHalfWidth, kNewHalfDepth), Vec2(kNewHalfWidth, -kNewHalfDepth)};
    zone = tRef<Helper::eZone>(polygon, kAdoptRef);
  } else {
    ERROR_REPORT("Unknown zone type");
  }
  // The mode shares the zone that the register now holds. The state is not touched here; carrying
  // the zone under the mouse starts once StatePlacing is set.
  current_ = tRef<Helper::eZone>(zones.Add(std::move(zone), name));
  selectedPoint_ = -1;
  hoveredPoint_ = -1;
  ZoneChanged();
  return true;
}

void eZoneManager::ZoneChanged() { History::MarkChangedOutside(History::kKindMission); }

void eZoneManager::MoveZone(const Vec3& point) {
  if (!current_) return;
  // The offset keeps the grabbed spot under the mouse. With the centre at (100, 100) and a grab at
  // (110, 95) the offset is (-10, 5), so a mouse at (210, 195) puts the centre at (200, 200).
  const Vec3 target(point.x + dragOffset_.x, point.y + dragOffset_.y, point.z + dragOffset_.z);
  const Vec3& at = current_->GetPosition();
  // A mouse event that leads to the same place must not mark the mission as changed.
  if (target.x == at.x && target.y == at.y && target.z == at.z) return;
  current_->MoveTo(target);
  ZoneChanged();
}

void eZoneManager::Recenter() {
  Helper::eZonePolygonal* polygon = GetPolygon();
  if (polygon == nullptr || polygon->points.empty()) return;
  float mx = 0.0f;
  float my = 0.0f;
  for (const Vec2& point : polygon->points) {
    mx += point.x;
    my += point.y;
  }
  const float n = static_cast<float>(polygon->points.size());
  mx /= n;
  my /= n;
  const Vec3& at = polygon->GetPosition();
  // Example: at (100, 100) with points (0, 0), (30, 0) and (0, 30) the mean is (10, 10). The
  // position becomes (110, 110) and the first point (-10, -10), which is still (100, 100) in the
  // world.
  Vec3 centre(at.x + mx, at.y + my, 0.0f);
  if (Scene::GetCurrentTerritory() != nullptr) centre.z = Scene::GetTerrainHeight(centre);
  if (centre.x != at.x || centre.y != at.y || centre.z != at.z) polygon->MoveTo(centre);
  // This shift must match the move above exactly; doing one without the other would displace the
  // outline.
  for (Vec2& point : polygon->points) {
    point.x -= mx;
    point.y -= my;
  }
}

void eZoneManager::SetDragging(bool on) {
  SetState(on ? kStateDragging : kStateNone);
  if (eSceneView* view = eSceneView::Instance()) {
    if (on) {
      GUI::SetMouseCapture(view);
    } else {
      GUI::ReleaseMouseCapture(view);
    }
  }
  // The reset comes with switching on as well, so a caller that needs an offset has to set it
  // after this call, as OnInputDown does.
  dragOffset_ = Vec3::Zero;
}

void eZoneManager::ReleaseZone() {
  zoneState_ = StateIdle;
  selectedPoint_ = -1;
  hoveredPoint_ = -1;
  if (!current_) return;
  // The local reference keeps the zone alive through Remove, after current_ has already let go of
  // it.
  const tRef<Helper::eZone> zone = current_;
  current_ = nullptr;
  Helper::eZones::Instance().Remove(zone.Get());
  ZoneChanged();
}

void eZoneManager::SelectZone(const Helper::eRemapableId& name) {
  Helper::eZone* zone = Helper::eZones::Instance().Find(name);
  // Choosing the current zone again keeps its selected point; a different zone starts with none,
  // since an index means nothing in another polygon.
  if (zone == current_.Get()) return;
  current_ = tRef<Helper::eZone>(zone);
  selectedPoint_ = -1;
  hoveredPoint_ = -1;
}

bool eZoneManager::DeleteSelectedPoint() {
  Helper::eZonePolygonal* polygon = GetPolygon();
  if (polygon == nullptr || selectedPoint_ < 0) return false;
  const int32_t count = static_cast<int32_t>(polygon->points.size());
  // A polygon keeps at least three points.
  if (count < 4 || selectedPoint_ >= count) return false;
  polygon->points.erase(polygon->points.begin() + selectedPoint_);
  // count is the size before the erase. From 5 points, deleting index 0 selects 3, the last of the
  // remaining 4; deleting index 2 selects 1.
  selectedPoint_ = selectedPoint_ == 0 ? count - 2 : selectedPoint_ - 1;
  // Taking out a point changes the mean, so the position has to follow.
  Recenter();
  ZoneChanged();
  return true;
}

// --- Input -----------------------------------------------------------------------------------

void eZoneManager::OnMouseMove(const tPoint2<int>& point) {
  eSceneEditor::OnMouseMove(point);
  if (!current_) return;
  const Vec3 ground = MouseGround();
  const Vec3& at = current_->GetPosition();
  // The mouse relative to the zone's position, the same frame the polygon's points are stored in.
  // Height plays no part in the distances below.
  const float lx = ground.x - at.x;
  const float ly = ground.y - at.y;
  const float length = ZoneGroundDistance(lx, ly);
  switch (zoneState_) {
    case StateIdle:
    case StateOverCentre:
    case StateOverRim:
    case StateOverPoint: {
      // Starts from the centre test, which a rim or point hit then overrides. For a circle of
      // radius 40 the rim band is 25 to 55, so a mouse 27 from the centre gives StateOverRim
      // although it is within 30.
      zoneState_ = length < kGrabDistance ? StateOverCentre : StateIdle;
      if (Helper::eZoneCircle* circle = GetCircle()) {
        // The rim wins over the centre of a small circle.
        if (length >= circle->radius - kRimTolerance && length <= circle->radius + kRimTolerance) {
          zoneState_ = StateOverRim;
        }
      } else if (Helper::eZonePolygonal* polygon = GetPolygon()) {
        hoveredPoint_ = -1;
        for (size_t i = 0; i < polygon->points.size(); ++i) {
          const Vec2& p = polygon->points[i];
          // The lowest index within reach wins, even if a later point is nearer.
          if (ZoneGroundDistance(lx - p.x, ly - p.y) < kGrabDistance) {
            hoveredPoint_ = static_cast<int32_t>(i);
            zoneState_ = StateOverPoint;
            break;
          }
        }
      }
      break;
    }
    case StatePlacing:
    case StateMoving:
      MoveZone(ground);
      break;
    case StateTurning:
      if (Helper::eZonePolygonal* polygon = GetPolygon()) {
        // The rotation that takes +X to the mouse's direction; none over the
        // centre.
        float c = 1.0f;
        float s = 0.0f;
        if (length > 0.0f) {
          c = lx / length;
          s = ly / length;
        }
        // Turning starts from the points saved at the button press, so rounding does not build up
        // over many mouse moves. The angle is measured from +X, not from where the press happened:
        // a mouse straight along +Y gives c = 0 and s = 1, and a saved (10, 0) becomes (0, 10).
        // The smaller size keeps both arrays in bounds.
        const size_t n = std::min(polygon->points.size(), savedPoints_.size());
        for (size_t i = 0; i < n; ++i) {
          const Vec2& p = savedPoints_[i];
          polygon->points[i] = Vec2(p.x * c - p.y * s, p.x * s + p.y * c);
        }
        ZoneChanged();
      }
      break;
    case StateEditing:
      if (Helper::eZoneCircle* circle = GetCircle()) {
        circle->radius = length;
        ZoneChanged();
      } else if (Helper::eZonePolygonal* polygon = GetPolygon()) {
        if (selectedPoint_ >= 0 && selectedPoint_ < static_cast<int32_t>(polygon->points.size())) {
          polygon->points[static_cast<size_t>(selectedPoint_)] = Vec2(lx, ly);
          // Moves the zone's position too, so the next mouse event measures from the new centre.
          Recenter();
          ZoneChanged();
        }
      }
      break;
    default:
      break;
  }
}

void eZoneManager::OnClick(const eInputEvent& event) {
  if (event.key != kLeftButton) return;
  if (zoneState_ == StatePlacing || zoneState_ == StateMoving) MoveZone(MouseGround());
}

bool eZoneManager::OnInputDown(const eInputEvent& event) {
  if (event.key == kLeftButton) {
    // Has to run before the switch: it puts the zone at the click while the state is still
    // StatePlacing, which the switch then leaves.
    OnClick(event);
    const Vec3 ground = MouseGround();
    switch (zoneState_) {
      case StateOverCentre:
        zoneState_ = StateMoving;
        // Must come before the offset is computed, because SetDragging resets it to zero.
        SetDragging(true);
        if (current_) {
          const Vec3& at = current_->GetPosition();
          dragOffset_ = Vec3(at.x - ground.x, at.y - ground.y, at.z - ground.z);
        }
        break;
      case StateOverPoint:
        // The bar is refreshed just when the selection really changes; grabbing the selected point
        // again goes straight to dragging.
        if (hoveredPoint_ != selectedPoint_) {
          selectedPoint_ = hoveredPoint_;
          Tell(kBarRefresh);
        }
        zoneState_ = StateEditing;
        break;
      case StateOverRim:
        zoneState_ = StateEditing;
        break;
      case StatePlacing:
        zoneState_ = StateOverCentre;
        Tell(kBarButtons);
        SetDragging(false);
        break;
      case StateInserting:
        if (Helper::eZonePolygonal* polygon = GetPolygon()) {
          // The ground point is passed in world coordinates, and the index that comes back becomes
          // the selected point. The state is not changed here; a right click ends inserting.
          selectedPoint_ = polygon->InsertPoint(ground);
          Recenter();
          ZoneChanged();
          Tell(kBarRefresh);
        }
        break;
      default:
        break;
    }
    return false;
  }
  if (event.key == kRightButton) {
    const uint32_t modifiers = event.modifiers | GUI::GetKeyModifiers();
    switch (zoneState_) {
      case StateIdle:
        // Turning starts from idle, so Ctrl with the right button does nothing of the kind while
        // the mouse is over the centre or a point. The plain click clears the point selection
        // instead.
        if ((modifiers & kModCtrl) != 0 && GetPolygon() != nullptr) {
          zoneState_ = StateTurning;
          savedPoints_ = GetPolygon()->points;
        } else {
          selectedPoint_ = -1;
          Tell(kBarRefresh);
        }
        break;
      case StatePlacing:
        // The mode itself removes nothing here; cancelling is left to the bar.
        Tell(kBarCancel);
        break;
      case StateInserting:
        zoneState_ = StateIdle;
        break;
      default:
        break;
    }
    return false;
  }
  return false;
}

bool eZoneManager::OnInputUp(const eInputEvent& event) {
  if (event.key == kLeftButton) {
    if (zoneState_ == StateMoving) {
      zoneState_ = StateOverCentre;
      // Ends the capture taken at the press. The StateEditing branch has none to release, because
      // rim and point drags start without SetDragging.
      SetDragging(false);
    } else if (zoneState_ == StateEditing) {
      if (GetCircle() != nullptr) {
        zoneState_ = StateOverRim;
        Tell(kBarRefresh);
      } else {
        zoneState_ = StateOverPoint;
      }
    }
  } else if (event.key == kRightButton) {
    // Ends turning, and resets whatever other state was active; the next mouse move finds the
    // hover state again.
    zoneState_ = StateIdle;
  }
  return false;
}

bool eZoneManager::UpdateCursor() {
  // A point under the mouse keeps the default cursor; the drag cursor appears once the press turns
  // StateOverPoint into StateEditing.
  switch (zoneState_) {
    case StateOverCentre:
    case StateOverRim:
    case StateMoving:
    case StateEditing:
    case StateInserting:
      GUI::SelectCursor(kDragCursor);
      break;
    default:
      GUI::SelectCursor(kDefaultCursor);
      break;
  }
  return true;
}

// --- Drawing ---------------------------------------------------------------------------------

void eZoneManager::OnFrame(Render::eContext& context) {
  eLineMesh& lines = Lines();
  const bool rim = zoneState_ == StateOverRim || zoneState_ == StateEditing;
  for (const auto& [name, zone] : Helper::eZones::Instance().GetZones()) {
    const bool current = zone.Get() == current_.Get();
    // Both flags are written for each zone before it draws, so a zone that is no longer current
    // loses its marking in the same frame.
    zone->selected = current ? 1 : 0;
    zone->highlighted = current && rim ? 1 : 0;
    zone->DrawEditor(context, lines);
  }
  if (current_) {
    const Vec3& at = current_->GetPosition();
    if (zoneState_ == StateOverCentre || zoneState_ == StatePlacing || zoneState_ == StateMoving) {
      AddZoneMark(lines, at.x, at.y, kCentreMark, kMarkWhite);
    }
    if (Helper::eZonePolygonal* polygon = GetPolygon()) {
      const int32_t count = static_cast<int32_t>(polygon->points.size());
      // The indices are checked against the present size, as points may have been removed since
      // they were set.
      if (hoveredPoint_ >= 0 && hoveredPoint_ < count) {
        const Vec2& p = polygon->points[static_cast<size_t>(hoveredPoint_)];
        AddZoneMark(lines, at.x + p.x, at.y + p.y, kCentreMark, kMarkWhite);
      }
      if (selectedPoint_ >= 0 && selectedPoint_ < count) {
        const Vec2& p = polygon->points[static_cast<size_t>(selectedPoint_)];
        // At half the side of the white hover square, the cyan one stays visible inside it when
        // both mark the same point.
        AddZoneMark(lines, at.x + p.x, at.y + p.y, kSelectedMark, kMarkCyan);
      }
    }
  }
  lines.Flush(context);
  eSceneEditor::OnFrame(context);
}

}  // namespace SceneEditor
