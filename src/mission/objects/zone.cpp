#include "mission/objects/zone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/error.h"
#include "core/game_time.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/objects/zones.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"
#include "scene/play_flag.h"

namespace Helper {

eSDLKeyword* eZone::s_keywords = nullptr;
namespace {
eSDLKeyword g_zoneName(eZone::s_keywords, "Name", eZone::kName);
eSDLKeyword g_zoneRadius(eZone::s_keywords, "Radius", eZone::kRadius);
eSDLKeyword g_zonePoint(eZone::s_keywords, "Point", eZone::kPoint);
eSDLKeyword g_zoneNextUpdate(eZone::s_keywords, "NextUpdate", eZone::kNextUpdate);
eSDLKeyword g_zoneInside(eZone::s_keywords, "Inside", eZone::kInside);

// The radius of the circle a polygon that is not convex stands for.
constexpr float kNonConvexRadius = 1.0f;

// How far past the circle about a zone's area a unit must stand (squared, a
// factor and the same in square units) to be left out without the exact test.
constexpr float kReachMargin = 1.001f;

double ZoneTurn(const Vec2& p, const Vec2& b, const Vec2& c) {
  return (static_cast<double>(b.x) - p.x) * (static_cast<double>(c.y) - p.y) -
         (static_cast<double>(b.y) - p.y) * (static_cast<double>(c.x) - p.x);
}
float ZoneDistance(const Vec2& a, const Vec2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Figures compared to the bit: a NaN the designer typed is as still as any
// other figure, and a signed zero that moved is a move.
template <class T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
}  // namespace

eZone::eZone() = default;

eZone::~eZone() { SoftLink<eGameEntity>::UnlinkRange(inside_.data(), inside_.data() + inside_.size()); }

const eBoundingArea& eZone::GetArea() {
  if (!area_ || !SameBits(areaPosition_, GetPosition()) || !IsBuiltShape()) {
    area_ = MakeArea();
    areaPosition_ = GetPosition();
    KeepBuiltShape();
  }
  return *area_;
}

bool eZone::Rename(const eRemapableId& name) { return eZones::Instance().Rename(*this, name); }

namespace {

// The unit whose ground circle stands for the entity (its outermost holder,
// or itself), or null when an inactive entity linked to nothing counts
// nowhere. In the refresh's loop: a call per actor costs as much as the test.
[[gnu::always_inline]] inline eGameEntity* ZoneStandIn(eGameEntity* entity) {
  if (entity == nullptr) return nullptr;
  if ((entity->GetState() & eEntity::StateHidden) != 0 && !entity->IsLinked()) return nullptr;
  // Most units stand on their own: no walk up the holders.
  eGameEntity* holder = entity->GetLinker().GetParent() ? Entity::GetOutermostHolder(entity) : entity;
  return holder == nullptr ? entity : holder;
}

// A circle area against a unit's ground circle: the exact test, in the same
// operations as the general one.
[[gnu::always_inline]] inline bool CircleReaches(const eBoundingCircle2& circle, const eGameEntity& holder) {
  const Vec3& at = holder.GetPosition();
  const float dx = circle.centre.x - at.x;
  const float dy = circle.centre.y - at.y;
  const float reach = circle.radius + holder.GetRadius();
  return reach * reach >= dx * dx + dy * dy;
}

}  // namespace

[[gnu::always_inline]] inline bool eZone::Touches(const eBoundingArea& area, int32_t type,
                                                  const eBoundingCircle2* bound, eGameEntity* entity) {
  eGameEntity* holder = ZoneStandIn(entity);
  if (holder == nullptr) return false;
  const Vec3& at = holder->GetPosition();
  const float radius = holder->GetRadius();
  if (bound) {
    // A circle is its own bound, and this is the exact test.
    if (type == eBoundingArea::kCircle2) return CircleReaches(*bound, *holder);
    const float dx = bound->centre.x - at.x;
    const float dy = bound->centre.y - at.y;
    const float reach = bound->radius + radius;
    // Far outside the circle about the area: the exact test would say no.
    // The margin keeps rounding on the exact test's side.
    if (dx * dx + dy * dy > reach * reach * kReachMargin + kReachMargin) return false;
  }
  const eBoundingCircle2 ground(Vec2(at.x, at.y), radius);
  return eBoundingArea::Intersects(type, area, ground.GetType(), ground);
}

bool eZone::Contains(eGameEntity* entity) {
  const eBoundingArea& area = GetArea();
  return Touches(area, area.GetType(), nullptr, entity);
}

void eZone::Update() {
  if (!Core::CheckPeriod(&nextUpdate_, Core::SecondsToMs(kUpdatePeriodSeconds))) return;
  const eBoundingArea& area = GetArea();
  const int32_t type = area.GetType();
  eBoundingCircle2 bound;
  area.GetBoundingCircle(bound);
  const std::vector<eZones::eSceneUnit>& units = eZones::Instance().SceneUnits();
  // Written in place into storage that only grows: a call per unit found
  // costs as much as its test.
  if (found_.size() < units.size()) {
    found_.resize(units.size());
    foundActors_.resize(units.size());
  }
  eGameEntity** foundUnit = found_.data();
  eActor** foundActor = foundActors_.data();
  size_t count = 0;
  if (type == eBoundingArea::kCircle2) {
    // The commonest zone: its circle's figures stay in registers.
    for (const eZones::eSceneUnit& unit : units) {
      const eGameEntity* holder = ZoneStandIn(unit.entity);
      if (holder == nullptr || !CircleReaches(bound, *holder)) continue;
      foundUnit[count] = unit.entity;
      foundActor[count] = unit.actor;
      ++count;
    }
  } else {
    for (const eZones::eSceneUnit& unit : units) {
      if (!Touches(area, type, &bound, unit.entity)) continue;
      foundUnit[count] = unit.entity;
      foundActor[count] = unit.actor;
      ++count;
    }
  }
  insideActors_.assign(foundActor, foundActor + count);
  // Mostly the same units as last time: their links stay as they are.
  bool same = count == inside_.size();
  for (size_t i = 0; same && i < count; ++i) same = inside_[i].Get() == foundUnit[i];
  if (same) return;
  SoftLink<eGameEntity>::UnlinkRange(inside_.data(), inside_.data() + inside_.size());
  inside_.clear();
  for (size_t i = 0; i < count; ++i) inside_.emplace_back(foundUnit[i]);
}

void eZone::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    ePointed::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(s_keywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    ePointed::Read(phase, reader);
    return;
  }
  const int32_t id = reader.GetKeywordId();
  reader.PopKeywordList();
  switch (id) {
    case kName:
      ReadName(reader, nameRead_);
      break;
    case kNextUpdate:
      Core::LoadPeriodDue(&nextUpdate_, reader);
      break;
    case kInside:
      ReadInside(reader);
      break;
    default:
      ReadOwn(id, reader);
      break;
  }
}

void eZone::ReadInside(eSDLReader& reader) {
  SoftLink<eGameEntity>::UnlinkRange(inside_.data(), inside_.data() + inside_.size());
  inside_.clear();
  insideActors_.clear();
  Scene::eActorCalls& actors = Scene::ActorCalls();
  while (reader.Peek(eSDLToken::Int)) {
    auto id = static_cast<uint16_t>(reader.GetInt());
    Scene::RemapEntityId(id);
    // An entity gone since counts as a link that died.
    if (eGameEntity* entity = Scene::FindEntity(id)) {
      inside_.emplace_back(entity);
      // Its actor, as the refresh would have kept it beside the unit.
      insideActors_.push_back((entity->GetKind() & eEntity::KindActor) != 0 ? actors.fromEntity(entity) : nullptr);
    }
  }
}

void eZone::WriteZone(eSDLWriter& writer) const {
  WritePosition(writer);
  writer.PushKeywordList(s_keywords);
  writer.OpenBlock(kName);
  WriteName(name_, writer);
  writer << eSDLWriter::EndBlock;
  WriteOwn(writer);
  if (Scene::IsPlayRunning()) WriteProgress(writer);
  writer.PopKeywordList();
}

void eZone::WriteProgress(eSDLWriter& writer) const {
  if (nextUpdate_ != 0) {
    writer.OpenBlock(kNextUpdate);
    Core::SavePeriodDue(&nextUpdate_, writer);
    writer << eSDLWriter::EndBlock;
  }
  const bool any = std::any_of(inside_.begin(), inside_.end(), [](const auto& link) { return link.Get(); });
  if (!any) return;
  writer.OpenBlock(kInside);
  for (const SoftLink<eGameEntity>& link : inside_) {
    if (const eGameEntity* entity = link.Get()) {
      writer.SetHexNext();
      writer.Stream().WriteInt(entity->GetId());
    }
  }
  writer << eSDLWriter::EndBlock;
}

// --- Circle ----------------------------------------------------------------------------

std::unique_ptr<eBoundingArea> eZoneCircle::MakeArea() const {
  const Vec3& at = GetPosition();
  return std::make_unique<eBoundingCircle2>(Vec2(at.x, at.y), radius);
}

int eZoneCircle::SegmentCount(float radius) {
  const int count = static_cast<int>(radius * 2.0f * std::numbers::pi_v<float> / 40.0f);
  return count < 15 ? 15 : count;
}

void eZoneCircle::ReadOwn(int32_t id, eSDLReader& reader) {
  if (id != kRadius) ERROR_REPORT("unexpected token");
  radius = reader.GetFloat();
}

void eZoneCircle::WriteOwn(eSDLWriter& writer) const {
  writer.OpenBlock(kRadius);
  writer.Stream().WriteFloat(radius);
  writer << eSDLWriter::EndBlock;
}

bool eZoneCircle::IsBuiltShape() const { return SameBits(builtRadius_, radius); }

void eZoneCircle::KeepBuiltShape() { builtRadius_ = radius; }

// --- Polygon ---------------------------------------------------------------------------

bool eZonePolygonal::IsConvex() const {
  const size_t n = points.size();
  if (n < 3) return true;
  bool left = false;
  bool right = false;
  double turning = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const Vec2& p = points[i];
    const Vec2& b = points[(i + 1) % n];
    const Vec2& c = points[(i + 2) % n];
    const double turn = ZoneTurn(p, b, c);
    if (turn > 0.0) left = true;
    if (turn < 0.0) right = true;
    // The exterior angle at b, so that an outline that turns one way but
    // goes round twice (a star) is refused too.
    const double dot = (static_cast<double>(b.x) - p.x) * (static_cast<double>(c.x) - b.x) +
                       (static_cast<double>(b.y) - p.y) * (static_cast<double>(c.y) - b.y);
    const double cross = (static_cast<double>(b.x) - p.x) * (static_cast<double>(c.y) - b.y) -
                         (static_cast<double>(b.y) - p.y) * (static_cast<double>(c.x) - b.x);
    turning += std::atan2(cross, dot);
  }
  if (left && right) return false;
  return !(left || right) || std::fabs(turning) < 3.0 * std::numbers::pi;
}

std::unique_ptr<eBoundingArea> eZonePolygonal::MakeArea() const {
  const Vec3& at = GetPosition();
  const Vec2 origin(at.x, at.y);
  if (!IsConvex()) return std::make_unique<eBoundingCircle2>(origin, kNonConvexRadius);
  // The area wants its points counter-clockwise.
  double twiceArea = 0.0;
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec2& a = points[i];
    const Vec2& b = points[(i + 1) % points.size()];
    twiceArea += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  std::vector<Vec2> outline;
  outline.reserve(points.size());
  double sumX = 0.0;
  double sumY = 0.0;
  for (const Vec2& point : points) {
    outline.emplace_back(point.x + origin.x, point.y + origin.y);
    sumX += outline.back().x;
    sumY += outline.back().y;
  }
  if (twiceArea < 0.0) std::reverse(outline.begin(), outline.end());
  Vec2 centre = origin;
  if (!outline.empty()) {
    const double count = static_cast<double>(outline.size());
    centre = Vec2(static_cast<float>(sumX / count), static_cast<float>(sumY / count));
  }
  auto area = std::make_unique<eBoundingPolygon2>();
  area->outline.Init(outline, centre);
  return area;
}

bool eZonePolygonal::IsBuiltShape() const {
  return builtPoints_.size() == points.size() &&
         (points.empty() || std::memcmp(builtPoints_.data(), points.data(), points.size() * sizeof(Vec2)) == 0);
}

void eZonePolygonal::KeepBuiltShape() { builtPoints_ = points; }

int eZonePolygonal::InsertPoint(const Vec3& point) {
  const Vec3& at = GetPosition();
  const Vec2 local(point.x - at.x, point.y - at.y);
  const int n = static_cast<int>(points.size());
  if (n == 0) {
    points.push_back(local);
    return 0;
  }
  int nearest = 0;
  float best = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = ZoneDistance(points[static_cast<size_t>(i)], local);
    if (i == 0 || d < best) {
      best = d;
      nearest = i;
    }
  }
  const Vec2& next = points[static_cast<size_t>((nearest + 1) % n)];
  const Vec2& previous = points[static_cast<size_t>((nearest + n - 1) % n)];
  const int index = ZoneDistance(next, local) <= ZoneDistance(previous, local) ? nearest + 1 : nearest;
  points.insert(points.begin() + index, local);
  return index;
}

void eZonePolygonal::ReadOwn(int32_t id, eSDLReader& reader) {
  if (id != kPoint) ERROR_REPORT("unexpected token");
  const float x = reader.GetFloat();
  const float y = reader.GetFloat();
  points.emplace_back(x, y);
}

void eZonePolygonal::WriteOwn(eSDLWriter& writer) const {
  for (const Vec2& point : points) {
    writer.OpenBlock(kPoint);
    writer.Stream().WriteFloat(point.x);
    writer.Stream().WriteFloat(point.y);
    writer << eSDLWriter::EndBlock;
  }
}

}  // namespace Helper
