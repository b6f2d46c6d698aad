/*
 * Keeps an ordered list of chosen mission waypoints and edits them together. Clicks and screen
 * boxes become tests against the waypoints the editor shows, and hits go through Select or Add,
 * which look for an existing entry first. Entries are soft links, so the accessors prune dead ones
 * before they count, index or hand out pointers. Additions and toggles end in OnChanged, while
 * Update sends the selection event. Moves and deletions also mark the mission as changed, since
 * they bypass the undo history.
 */
#include "editor/mission/waypoint_selection.h"

#include <algorithm>
#include <cmath>

#include "editor/history.h"
#include "io/resource.h"
#include "math/mat44.h"
#include "mission/waypoints/waypoint.h"
#include "mission/waypoints/waypoints.h"
#include "render/camera.h"
#include "view/shape_area.h"

namespace SceneEditor {

eHeldWaypoint::eHeldWaypoint(Helper::eWaypoint* waypoint) : link(waypoint) {}

float MarkerSize(const Helper::eWaypoint& waypoint) {
  const float radius = waypoint.GetPickRadius();
  return radius > 0.0f ? radius : Helper::ePointed::kDefaultPickRadius;
}

// The collection keeps the editor's shown mark in the objects' selection
// bit, which the group list sets.
bool IsShown(const Helper::eWaypoint& waypoint) { return waypoint.IsSelected(); }

eWaypointSelection::eWaypointSelection() { Subscribe(kEventSceneDestroying); }

eWaypointSelection::~eWaypointSelection() = default;

void eWaypointSelection::HandleEvent(eEvent& event) {
  if (event.id == kEventSceneDestroying) Clear();
}

void eWaypointSelection::Prune() {
  // Later entries shift down: with A, B, C held and B deleted, index 1 gives C afterwards, so an
  // index kept from before may name another waypoint.
  std::erase_if(*this, [](const eHeldWaypoint& held) { return !held.link; });
}

Helper::eWaypoint* eWaypointSelection::At(int index) {
  Prune();
  if (index < 0 || index >= static_cast<int>(size())) return nullptr;
  return (*this)[static_cast<size_t>(index)].link.Get();
}

std::vector<Helper::eWaypoint*> eWaypointSelection::GetWaypoints() {
  Prune();
  std::vector<Helper::eWaypoint*> out;
  out.reserve(size());
  for (const eHeldWaypoint& held : *this) out.push_back(held.link.Get());
  return out;
}

int eWaypointSelection::IndexOf(const Helper::eWaypoint* waypoint) {
  Prune();
  for (size_t i = 0; i < size(); ++i) {
    if ((*this)[i].link.Get() == waypoint) return static_cast<int>(i);
  }
  return -1;
}

void eWaypointSelection::Add(Helper::eWaypoint* waypoint) {
  if (waypoint == nullptr || IndexOf(waypoint) >= 0) return;
  emplace_back(waypoint);
  OnChanged(false);
}

void eWaypointSelection::AddNew(Helper::eWaypoint* waypoint) {
  // Without the checks of Add, a repeated waypoint would be listed twice, and Select would then
  // take out just its first entry.
  emplace_back(waypoint);
  OnChanged(false);
}

void eWaypointSelection::Draw(Render::eContext& context) {
  for (Helper::eWaypoint* waypoint : GetWaypoints()) {
    const Vec3& at = waypoint->GetPosition();
    Mat34 world = Mat34::Identity;
    world.T = Vec3(at.x, at.y, at.z + kRingLift);
    const auto ring = [&](int halfExtent, uint32_t colour) {
      eShapeArea shape;
      shape.onGround = false;
      shape.CreateEllipse(Rect(-halfExtent, -halfExtent, halfExtent, halfExtent)).SetColor(colour);
      shape.Draw(context, kRingLayer, world);
    };
    // The cast drops the fraction: a marker size of 30.7 draws a half extent of 30.
    ring(static_cast<int>(MarkerSize(*waypoint)), kMarkerRing);
    ring(static_cast<int>(waypoint->radius), kRadiusRing);
  }
}

void eWaypointSelection::Clear() {
  while (!empty()) {
    pop_back();
    OnChanged(false);
  }
}

void eWaypointSelection::DeleteItems() {
  Helper::eWaypoints& waypoints = Helper::eWaypoints::Instance();
  // The pointers are copied out before the first removal, because the soft links of destroyed
  // waypoints go null.
  const std::vector<Helper::eWaypoint*> deleted = GetWaypoints();
  for (Helper::eWaypoint* waypoint : deleted) waypoints.Remove(waypoint);
  waypoints.RemoveDanglingLinks();
  // The vector's own clear, not Clear: no OnChanged per entry, just the one Update below.
  clear();
  // Not in the undo history: the mission is marked changed beside it.
  if (!deleted.empty()) History::MarkChangedOutside(History::kKindMission);
  Update();
}

void eWaypointSelection::SetPosition(int index, const Vec3& position) {
  Helper::eWaypoint* waypoint = At(index);
  if (waypoint == nullptr) return;
  const Vec3& at = waypoint->GetPosition();
  // An exact match returns early, so writing back the same position does not mark the mission as
  // changed.
  if (at.x == position.x && at.y == position.y && at.z == position.z) return;
  waypoint->MoveTo(position);
  History::MarkChangedOutside(History::kKindMission);
}

Vec3 eWaypointSelection::GetPosition(int index) {
  Helper::eWaypoint* waypoint = At(index);
  return waypoint ? waypoint->GetPosition() : Vec3::Zero;
}

int eWaypointSelection::GetCount() {
  Prune();
  return static_cast<int>(size());
}

DDA::eServer* eWaypointSelection::GetServer(int index) { return At(index); }

// The object must have been an eResource* when it became void*, or the cast back would yield a
// wrong address; PickAt converts to that base first for this reason.
void eWaypointSelection::Select(void* object, bool add) {
  (void)add;
  // The caller hands any resource; only waypoints are selected.
  auto* waypoint = dynamic_cast<Helper::eWaypoint*>(static_cast<eResource*>(object));
  if (waypoint == nullptr) return;
  const int index = IndexOf(waypoint);
  if (index < 0) {
    emplace_back(waypoint);
  } else {
    erase(begin() + index);
  }
  OnChanged(false);
}

void eWaypointSelection::Update() {
  Prune();
  eEvent event;
  event.id = kEventSelectionChanged;
  eEvent::Send(event);
}

void eWaypointSelection::PickAt(const Vec3& groundPoint) {
  const Mat44& viewProjection = eCamera::Perspective().GetViewProjection();
  Mat44 inverse;
  Helper::eWaypoint* hit = nullptr;
  // With a matrix that cannot be inverted nothing is hit, but Update still runs.
  if (Mat44::Invert(inverse, viewProjection)) {
    Vec3 projected;
    ProjectPoint(projected, groundPoint, viewProjection);
    Vec3 near;
    Vec3 far;
    // Depth 0 and depth 1 at the same screen position give two world points on the pick line.
    ProjectPoint(near, Vec3(projected.x, projected.y, 0.0f), inverse);
    ProjectPoint(far, Vec3(projected.x, projected.y, 1.0f), inverse);
    Vec3 direction(far.x - near.x, far.y - near.y, far.z - near.z);
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (length > 0.0f) {
      direction = Vec3(direction.x / length, direction.y / length, direction.z / length);
      for (const auto& [name, held] : Helper::eWaypoints::Instance().GetWaypoints()) {
        Helper::eWaypoint* waypoint = held.Get();
        if (!IsShown(*waypoint)) continue;
        const Vec3& p = waypoint->GetPosition();
        const Vec3 d(p.x - near.x, p.y - near.y, p.z - near.z);
        // The distance from the line: the part of d across the direction.
        const Vec3 c(d.y * direction.z - d.z * direction.y, d.z * direction.x - d.x * direction.z,
                     d.x * direction.y - d.y * direction.x);
        // With a unit direction the length of the cross product is the distance. For direction (0,
        // 0, -1) and d = (3, 4, -50), c is (-4, 3, 0) and the distance 5, a hit for marker size
        // 30.
        if (std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) < MarkerSize(*waypoint)) {
          hit = waypoint;
          break;
        }
      }
    }
  }
  if (hit != nullptr) Select(static_cast<eResource*>(hit), true);
  Update();
}

void eWaypointSelection::SelectInBox(const Box3& screenBox) {
  const Mat44& viewProjection = eCamera::Perspective().GetViewProjection();
  for (const auto& [name, held] : Helper::eWaypoints::Instance().GetWaypoints()) {
    Helper::eWaypoint* waypoint = held.Get();
    if (!IsShown(*waypoint)) continue;
    Vec3 p;
    ProjectPoint(p, waypoint->GetPosition(), viewProjection);
    if (p.x > screenBox.min.x && p.x < screenBox.max.x && p.y > screenBox.min.y && p.y < screenBox.max.y &&
        p.z > screenBox.min.z && p.z < screenBox.max.z) {
      // Add passes over waypoints already held, so a box extends the selection and toggles nothing
      // off.
      Add(waypoint);
    }
  }
  Update();
}

}  // namespace SceneEditor
