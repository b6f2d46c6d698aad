// The editor's drawing of zones: each zone's view and name, a circle's
// outline as a closed line and a polygon's corners as small squares with its
// edges dotted, all lifted a little above the terrain so that the ground
// does not hide them.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/format.h"
#include "mission/objects/zone.h"
#include "mission/objects/zones.h"
#include "render/layer_registry.h"
#include "render/text/text_labels.h"
#include "scene/terrain/territory.h"
#include "view/line_mesh.h"

namespace Helper {

namespace {
// How far outlines float above the terrain.
constexpr float kZoneLift = 3.0f;
// The distance between the dots of a polygon's edges, a dot's length and
// half the side of a corner's square.
constexpr float kZoneDotSpacing = 40.0f;
constexpr float kZoneDotLength = 8.0f;
constexpr float kZoneMarkerHalf = 4.0f;

// The editor's palette for zones.
constexpr uint32_t kZonePlain = 0xFF20A0FF;
constexpr uint32_t kZoneSelected = 0xFF00FFFF;
constexpr uint32_t kZoneHighlighted = 0xFFFFFF00;
constexpr uint32_t kZoneNotConvex = 0xFFFF4040;

Vec3 ZoneGroundPoint(float x, float y) {
  Vec3 point(x, y, 0.0f);
  if (Scene::GetCurrentTerritory() != nullptr) point.z = Scene::GetTerrainHeight(point);
  point.z += kZoneLift;
  return point;
}
}  // namespace

void eZone::DrawEditor(Render::eContext& context, eLineMesh& lines) {
  ePointed::Draw(context);
  Render::SelectTextLabel(this, 0);
  Render::SetTextLabelText((eFormat(selected ? "<c(00ffff)>%1%" : "<c(20a0ff)>%1%") << name_.GetText()).GetText());
  Render::DrawTextLabel(context, GetPosition(), Render::LAYER_INFO, Render::LabelCentreX | Render::LabelAbovePoint);
  DrawOutline(lines, OutlineColour());
}

uint32_t eZone::OutlineColour() const {
  if (selected) return kZoneSelected;
  if (highlighted) return kZoneHighlighted;
  return kZonePlain;
}

void eZoneCircle::DrawOutline(eLineMesh& lines, uint32_t colour) const {
  const int count = SegmentCount(radius);
  const Vec3& at = GetPosition();
  const auto vertex = [&](int i) {
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i % count) / static_cast<float>(count);
    return ZoneGroundPoint(at.x + radius * std::cos(angle), at.y + radius * std::sin(angle));
  };
  Vec3 previous = vertex(0);
  for (int i = 1; i <= count; ++i) {
    const Vec3 next = vertex(i);
    lines.AddLine(previous, next, colour);
    previous = next;
  }
}

uint32_t eZonePolygonal::OutlineColour() const {
  if (!selected && !highlighted && !IsConvex()) return kZoneNotConvex;
  return eZone::OutlineColour();
}

void eZonePolygonal::DrawOutline(eLineMesh& lines, uint32_t colour) const {
  const Vec3& at = GetPosition();
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    const float x = at.x + points[i].x;
    const float y = at.y + points[i].y;
    const float h = kZoneMarkerHalf;
    const Vec3 corners[4] = {ZoneGroundPoint(x - h, y - h), ZoneGroundPoint(x + h, y - h),
                             ZoneGroundPoint(x + h, y + h), ZoneGroundPoint(x - h, y + h)};
    for (int c = 0; c < 4; ++c) lines.AddLine(corners[c], corners[(c + 1) % 4], colour);
  }
  if (n < 2) return;
  for (size_t i = 0; i < n; ++i) {
    const Vec2& a = points[i];
    const Vec2& b = points[(i + 1) % n];
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::hypot(dx, dy);
    if (length <= 0.0f) continue;
    const int dots = std::max(1, static_cast<int>(length / kZoneDotSpacing));
    const float step = std::min(kZoneDotLength / length, 1.0f);
    for (int d = 0; d < dots; ++d) {
      const float t = static_cast<float>(d) * kZoneDotSpacing / length;
      const float u = std::min(t + step, 1.0f);
      lines.AddLine(ZoneGroundPoint(at.x + a.x + dx * t, at.y + a.y + dy * t),
                    ZoneGroundPoint(at.x + a.x + dx * u, at.y + a.y + dy * u), colour);
    }
  }
}

void eZones::Draw(Render::eContext& context) {
  if (!lines_) lines_ = tRef<eLineMesh>(new eLineMesh(eLineMesh::kMaxLines, Render::LAYER_DEBUG), kAdoptRef);
  for (auto& [name, zone] : zones_) zone->DrawEditor(context, *lines_);
  lines_->Flush(context);
}

}  // namespace Helper
