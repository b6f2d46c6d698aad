// The editor's drawing of waypoints: the selected ones in the camera's view
// with their names and vertical offsets, and an arrow for every link that
// touches one. The two arrows of a pair of waypoints that link both ways are
// drawn apart (one raised, one lowered) so that both show.
#include <cmath>
#include <set>

#include "core/format.h"
#include "math/frustum.h"
#include "mission/threads/thread_statement.h"
#include "mission/waypoints/waypoint.h"
#include "mission/waypoints/waypoints.h"
#include "platform/clock.h"
#include "render/camera.h"
#include "render/draw_state.h"
#include "render/layer_registry.h"
#include "render/text/text_labels.h"
#include "view/line_mesh.h"

namespace Helper {

namespace {
// The name floats this high above the waypoint.
constexpr float kWaypointLabelLift = 30.0f;
// Offsets up to this are not drawn.
constexpr float kWaypointOffsetShown = 0.5f;
// How far the arrows of a two-way pair move apart.
constexpr float kWaypointArrowShift = 5.0f;
// The highlighted link blinks at this period of real time.
constexpr uint32_t kWaypointBlinkMs = 100;

// The editor's palette for waypoints.
constexpr uint32_t kWaypointOffsetUp = 0xFF00FF00;
constexpr uint32_t kWaypointOffsetDown = 0xFFFF0000;
constexpr uint32_t kWaypointLink = 0xFFFFFFFF;
constexpr uint32_t kWaypointWithCommands = 0xFFFFC040;
constexpr uint32_t kWaypointHighlightOn = 0xFFFFFF00;
constexpr uint32_t kWaypointHighlightOff = 0xFFFF8000;

bool LinksTo(const eWaypoint& from, const eRemapableId& to) {
  for (const eWaypointLink& link : from.GetLinks()) {
    if (link.target == to) return true;
  }
  return false;
}

void DrawArrow(eLineMesh& lines, Vec3 from, Vec3 to, float head, uint32_t colour) {
  lines.AddLine(from, to, colour);
  const float dx = from.x - to.x;
  const float dy = from.y - to.y;
  const float length = std::hypot(dx, dy);
  if (length <= 0.0f || head <= 0.0f) return;
  // Two barbs at 30 degrees either side of the line, back from the tip.
  const float ux = dx / length;
  const float uy = dy / length;
  const float c = std::cos(0.5235988f);
  const float s = std::sin(0.5235988f);
  lines.AddLine(to, Vec3(to.x + head * (ux * c - uy * s), to.y + head * (ux * s + uy * c), to.z), colour);
  lines.AddLine(to, Vec3(to.x + head * (ux * c + uy * s), to.y + head * (uy * c - ux * s), to.z), colour);
}
}  // namespace

void eWaypoint::DrawEditor(Render::eContext& context, eLineMesh& lines) {
  // A waypoint that runs commands for arriving units shows in another
  // colour.
  Render::eDrawState& state = Render::GetDrawState();
  const uint32_t tint = state.tint;
  if (commands_.Size() != 0) state.tint = kWaypointWithCommands;
  ePointed::Draw(context);
  state.tint = tint;
  const Vec3& at = GetPosition();
  Render::SelectTextLabel(this, 0);
  Render::SetTextLabelText((eFormat("<e(shadow)c(00ffff)>%1%") << name_.GetText()).GetText());
  Render::DrawTextLabel(context, Vec3(at.x, at.y, at.z + kWaypointLabelLift), Render::LAYER_INFO,
                        Render::LabelCentreX | Render::LabelAbovePoint);
  if (std::fabs(offsetz) > kWaypointOffsetShown) {
    lines.AddLine(at, Vec3(at.x, at.y, at.z + offsetz), offsetz > 0.0f ? kWaypointOffsetUp : kWaypointOffsetDown);
  }
}

void eWaypoints::Draw(Render::eContext& context) {
  if (!lines_) lines_ = tRef<eLineMesh>(new eLineMesh(eLineMesh::kMaxLines, Render::LAYER_DEBUG), kAdoptRef);
  DrawInto(context, *lines_, eCamera::Perspective().GetFrustum());
  lines_->Flush(context);
}

void eWaypoints::DrawInto(Render::eContext& context, eLineMesh& lines, const eFrustum& view) {
  std::set<const eWaypoint*> drawn;
  for (auto& [name, waypoint] : waypoints_) {
    if (!waypoint->IsSelected()) continue;
    const float radius = waypoint->GetPickRadius() > 0.0f ? waypoint->GetPickRadius() : ePointed::kDefaultPickRadius;
    if (!view.IntersectsSphere(waypoint->GetPosition(), radius)) continue;
    waypoint->DrawEditor(context, lines);
    drawn.insert(waypoint.Get());
  }
  const bool blinkOn = (Platform::GetTickCount() / kWaypointBlinkMs) % 2 == 0;
  for (auto& [name, waypoint] : waypoints_) {
    for (const eWaypointLink& link : waypoint->GetLinks()) {
      const eWaypoint* target = Find(link.target);
      if (target == nullptr) continue;
      if (drawn.count(waypoint.Get()) == 0 && drawn.count(target) == 0) continue;
      float shift = 0.0f;
      if (LinksTo(*target, name)) shift = name < link.target ? -kWaypointArrowShift : kWaypointArrowShift;
      Vec3 from = waypoint->GetPosition();
      Vec3 to = target->GetPosition();
      from.z += shift;
      to.z += shift;
      uint32_t colour = kWaypointLink;
      if (name == highlightFrom_ && link.target == highlightTo_) {
        colour = blinkOn ? kWaypointHighlightOn : kWaypointHighlightOff;
      }
      DrawArrow(lines, from, to, target->GetPickRadius() * 0.5f, colour);
    }
  }
}

}  // namespace Helper
