/*
 * Turns a cover kind into its fixed properties, works out what a spot protects against and from
 * which sides it can be used, and tracks which places are taken. A kind is an index into a
 * constant table, and a spot copies the group and levels from there when its kind is set.
 * Directional spots add a short line in front of the position, and the cover and angle tests work
 * from it. Reservations live both in the spot and in a shared point pyramid, which has to be
 * initialised for a scene before place queries can see them.
 */
#include "cover/cover_spot.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "actor/actor.h"
#include "editor/mission/cover_record.h"
#include "entity/entity.h"
#include "geometry/point_pyramid.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "cover/cover_terrain.h"
#include "scene/scene_object.h"

namespace Cover {
namespace {

// Serves as the limit for cross products, single components and squared lengths alike; as a
// squared length it stands for about 0.003 units.
constexpr float kTiny = 0.00001f;
constexpr float kSpotPi = std::numbers::pi_v<float>;
constexpr float kSpotDegree = kSpotPi / 180.0f;

struct eKindRow {
  const char* name;
  int32_t group;
  int32_t hide;
  int32_t fire;
};

// The row number is the kind, so the order must follow the Kind enum and the name table below. A
// kind inserted in one place alone would shift names or levels.
constexpr std::array<eKindRow, 13> kKinds = {{
    {"none", GroupNone, 0, 0},
    {"look_left", GroupCorner, 3, 3},
    {"look_right", GroupCorner, 3, 3},
    {"look_2way", GroupCorner, 3, 3},
    {"snipe_cover", GroupObject, 2, 3},
    {"squat_lie", GroupObject, 1, 2},
    {"hide_stand", GroupObject, 3, 0},
    {"hide_squat", GroupObject, 2, 0},
    {"open_lie", GroupObject, 1, 1},
    {"bush_stand", GroupBush, 3, 3},
    {"bush_squat", GroupBush, 2, 2},
    {"bush_lie", GroupBush, 1, 1},
    {"terrain_lie", GroupTerrain, 1, 1},
}};

// The names as a null-terminated table for FindName.
constexpr std::array<const char*, 14> kKindNames = {
    "none",     "look_left",  "look_right", "look_2way",  "snipe_cover", "squat_lie",   "hide_stand",
    "hide_squat", "open_lie", "bush_stand", "bush_squat", "bush_lie",    "terrain_lie", nullptr};

const eKindRow* KindRow(int32_t kind) {
  return kind >= 0 && kind < static_cast<int32_t>(kKinds.size()) ? &kKinds[static_cast<size_t>(kind)] : nullptr;
}

// Brings an angle into -pi..pi by whole turns, so that 270 degrees becomes -90. Differences of two
// atan2 results need this before they are compared with a limit.
float WrapAngle(float angle) {
  while (angle > kSpotPi) angle -= 2.0f * kSpotPi;
  while (angle < -kSpotPi) angle += 2.0f * kSpotPi;
  return angle;
}

float AngleOf(const Vec2& v) { return std::atan2(v.y, v.x); }

// Folds the ASCII letters A to Z by hand, so the result does not depend on the locale.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The reservation pyramid: program-wide, set up per scene.
SpatialPyramid::ePointPyramid& Reservations() {
  // Zero levels is taken below to mean that the pyramid has not been initialised.
  static SpatialPyramid::ePointPyramid pyramid;
  return pyramid;
}

constexpr int32_t kReservationLevels = 5;
constexpr float kTakenRadius = 0.3f * kMetre;

}  // namespace

// --- Kinds -----------------------------------------------------------------------------------

int32_t GetKindGroup(int32_t kind) {
  const eKindRow* row = KindRow(kind);
  return row ? row->group : GroupNone;
}

int32_t GetHideLevel(int32_t kind) {
  const eKindRow* row = KindRow(kind);
  return row ? row->hide : 0;
}

int32_t GetFireLevel(int32_t kind) {
  const eKindRow* row = KindRow(kind);
  return row ? row->fire : 0;
}

// A range test that relies on the enum order: kinds 1 to 8 are exactly the corner and object
// groups of the table.
bool IsDirectionalKind(int32_t kind) { return kind >= KindLookLeft && kind <= KindOpenLie; }

const char* GetKindName(int32_t kind) {
  const eKindRow* row = KindRow(kind);
  return row ? row->name : "???";
}

int32_t FindName(const char* const* table, std::string_view name) {
  for (int32_t i = 0; table[i] != nullptr; ++i) {
    if (EqualNoCase(table[i], name)) return i;
  }
  return -1;
}

int32_t GetKindByName(std::string_view name) {
  const int32_t index = FindName(kKindNames.data(), name);
  // An unknown name and "none" both give 0, so a caller that must tell them apart has to use
  // FindName.
  return index < 0 ? KindNone : index;
}

// Solves for the fraction t along a-b and then s along p-q; both must lie in 0..1. For a (0,0), b
// (2,0), p (1,-1), q (1,1) the cross product is 4, t is 2/4 = 0.5 and s is 1/2 = 0.5, so they
// meet.
bool SegmentsCross(const Vec2& a, const Vec2& b, const Vec2& p, const Vec2& q) {
  const Vec2 d(b.x - a.x, b.y - a.y);
  const Vec2 e(q.x - p.x, q.y - p.y);
  const float c = d.x * e.y - d.y * e.x;
  if (std::fabs(c) < kTiny) return false;
  if (std::fabs(e.x) < kTiny && std::fabs(e.y) < kTiny) return false;
  const float t = (e.x * (a.y - p.y) - e.y * (a.x - p.x)) / c;
  if (t < 0.0f || t > 1.0f) return false;
  // Divides by x if that component is large enough, else by y. The test above has ruled out both
  // being tiny.
  const float s = std::fabs(e.x) >= kTiny ? (a.x + t * d.x - p.x) / e.x : (a.y + t * d.y - p.y) / e.y;
  return s >= 0.0f && s <= 1.0f;
}

// --- Working values ----------------------------------------------------------------------

void eEvaluation::Reset() {
  quality = 0.0f;
  coveredWeight = 0.0f;
  totalWeight = 0.0f;
  // Clears just the bits of the mask; other bits of this field outlive a reset.
  seen &= ~kResetMask;
}

void eCriteria::Reset() {
  for (float& value : values) value = 0.0f;
  bias = 0.0f;
  score = 0.0f;
}

void eCriteria::Fill(float value) {
  for (float& each : values) each = value;
}

// --- Links -----------------------------------------------------------------------------------

void eLink::Set(const eEntity& owner, const Vec2& point) {
  entity = static_cast<int16_t>(owner.GetId());
  Vec3 local;
  // The point has no height, so the owner's own is used. Stored in the owner's space, the offset
  // still names the same edge after the entity has moved or turned.
  InverseTransformPoint(local, owner.GetWorldMatrix(), Vec3(point.x, point.y, owner.GetPosition().z));
  offset = Vec2(local.x, local.y);
}

// The limit is 0.6 * 20 = 12 units, compared as squares. Offsets differing by (7, 9) give 130
// against 144 and match; (9, 9) gives 162 and does not.
bool eLink::Matches(const eLink& other) const {
  if (entity != other.entity) return false;
  const Vec2 d(offset.x - other.offset.x, offset.y - other.offset.y);
  const float limit = 0.6f * kMetre;
  return d.LengthSquared() < limit * limit;
}

// --- Spots -----------------------------------------------------------------------------------

void eSpot::Init(const Vec2& point, int32_t value) {
  // Reset does not touch the link, so a reused spot would otherwise keep its old entity.
  link = eLink();
  Reset();
  position = point;
  SetKind(value);
}

void eSpot::Reset() {
  kind = group = hideLevel = fireLevel = 0;
  position = Vec2();
  // Only the spot's own note is wiped, not the entry in the pyramid. A reserved spot must go
  // through Release before it is reset or initialised again.
  reservedBy = 0;
  directional = false;
  row = 0;
  a = b = Vec2();
  mark = false;
  fromScene = false;
  evaluation = eEvaluation();
  criteria.Reset();
}

// Kind, group and levels must change together, so set the kind through here. The directional flag
// and the cover line are left to the caller.
void eSpot::SetKind(int32_t value) {
  kind = value;
  group = GetKindGroup(value);
  hideLevel = GetHideLevel(value);
  fireLevel = GetFireLevel(value);
}

void eSpot::InitFromScene(const eRecord& record) {
  Reset();
  SetKind(record.GetKind());
  position = Vec2(record.x, record.y);
  fromScene = true;
  if (!IsDirectionalKind(kind)) return;
  directional = true;
  // The angle points along the cover line from a to b, and the facing is a quarter turn
  // counterclockwise from it. At angle 0 and position (0, 0) the line lies 7 units ahead and runs
  // from a (-10, 7) to b (10, 7), from which GetAngle returns 0 again.
  const float theta = record.direction;
  const Vec2 facing(-std::sin(theta), std::cos(theta));
  const Vec2 side(std::cos(theta), std::sin(theta));
  const float front = 0.35f * kMetre;
  const float half = 0.5f * kMetre;
  a = Vec2(position.x + front * facing.x - half * side.x, position.y + front * facing.y - half * side.y);
  b = Vec2(position.x + front * facing.x + half * side.x, position.y + front * facing.y + half * side.y);
}

float eSpot::GetAngle() const { return directional ? std::atan2(b.y - a.y, b.x - a.x) : 0.0f; }

bool eSpot::CrossesCoverLine(const Vec2& p, const Vec2& q) const { return directional && SegmentsCross(a, b, p, q); }

bool eSpot::IsCoveredFrom(const Vec3& observer) const {
  // Seen from above: the spot is covered when the sight line to its position crosses the cover
  // line. The observer's height matters for terrain alone, where nothing short of full shadow
  // counts.
  if (directional) return CrossesCoverLine(Vec2(observer.x, observer.y), position);
  if (group == GroupTerrain) return GetTerrainShadow(observer, position, kTerrainProbeHeight) >= 1.0f;
  return false;
}

uint32_t eSpot::GetSides(const Vec2& point) const {
  // A corner can be used past its left end, its right end or both, depending on the kind. The bits
  // are combined, and 0 means the point is reached from neither end.
  if (group == GroupCorner) {
    uint32_t sides = 0;
    if (kind == KindLookLeft || kind == KindLook2Way) sides |= GetEndSide(point, EndA);
    if (kind == KindLookRight || kind == KindLook2Way) sides |= GetEndSide(point, EndB);
    return sides;
  }
  if (group == GroupObject) {
    Vec2 u(b.x - a.x, b.y - a.y);
    // A spot without a usable line is treated as running along x, which keeps the normal defined.
    if (u.LengthSquared() <= kTiny) u = Vec2(1.0f, 0.0f);
    const Vec2 normal(-u.y, u.x);
    const float alpha =
        std::fabs(WrapAngle(AngleOf(Vec2(point.x - position.x, point.y - position.y)) - AngleOf(normal)));
    // Up to 90 degrees off the facing the point is in front, and from 100 on it is open. The band
    // between reports both, so the answer does not flip abruptly at the edge.
    if (alpha < 90.0f * kSpotDegree) return SideFront;
    if (alpha < 100.0f * kSpotDegree) return SideFront | SideOpen;
    return SideOpen;
  }
  return SideOpen;
}

uint32_t eSpot::GetEndSide(const Vec2& point, eEnd end) const {
  Vec2 u(b.x - a.x, b.y - a.y);
  const float lengthSquared = u.LengthSquared();
  if (lengthSquared <= kTiny) {
    u = Vec2(1.0f, 0.0f);
  } else {
    const float length = std::sqrt(lengthSquared);
    u = Vec2(u.x / length, u.y / length);
  }
  const float front = 0.35f * kMetre;
  const float half = 0.5f * kMetre;
  // The corner is rebuilt from position and direction instead of taken from a or b, so it also
  // exists for a spot without a line. With position (0, 0) and u (1, 0) the centre is (0, 7) and
  // the B corner (10, 7).
  const Vec2 centre(position.x - front * u.y, position.y + front * u.x);
  const float sign = end == EndB ? 1.0f : -1.0f;
  const Vec2 corner(centre.x + sign * half * u.x, centre.y + sign * half * u.y);
  const float outward = end == EndB ? AngleOf(u) : AngleOf(u) + kSpotPi;
  const float delta = WrapAngle(AngleOf(Vec2(point.x - corner.x, point.y - corner.y)) - outward) / kSpotDegree;
  // Delta is in degrees, counterclockwise from the outward direction. For the B corner at (10, 7),
  // a point at (20, 17) lies at 45 and gives SideEndB; at (20, 6) it lies near -6 and gives both
  // bits.
  if (end == EndB) {
    if (delta <= -179.0f) return 0;
    if (delta < -10.0f) return SideOpen;
    if (delta <= 0.0f) return SideEndB | SideOpen;
    if (delta < 95.0f) return SideEndB;
    return 0;
  }
  if (delta <= -10.0f) return 0;
  if (delta < 0.0f) return SideEndA;
  if (delta <= 10.0f) return SideEndA | SideOpen;
  if (delta < 179.0f) return SideOpen;
  return 0;
}

// --- Reservations ----------------------------------------------------------------------------

void eSpot::Reserve(const eActor& actor) { Reserve(ReservationId(actor)); }

void eSpot::Reserve(uint16_t actorId) {
  // Id 0 marks a free spot and so cannot reserve. A held spot ignores further calls, even from its
  // holder, until it is released.
  if (reservedBy != 0 || actorId == 0) return;
  reservedBy = actorId;
  if (Reservations().Levels() > 0) Reservations().Insert(actorId, position);
}

void eSpot::Release() {
  if (reservedBy == 0) return;
  // Removal uses the id and position given at insertion, so the position must not change while the
  // spot is held, and the id is zeroed afterwards.
  if (Reservations().Levels() > 0) Reservations().Remove(reservedBy, position);
  reservedBy = 0;
}

uint16_t ReservationId(const eActor& actor) { return actor.GetMid(); }

void InitReservations(const Vec2& min, const Vec2& max) {
  SpatialPyramid::ePointPyramid& pyramid = Reservations();
  // Entries of the previous scene are dropped before the new bounds apply. Spots that were
  // reserved keep their own holder id.
  pyramid.Clear();
  pyramid.Init(kReservationLevels, min, max);
}

void InitReservations() {
  const Box2 world = Scene::GetWorldRectangle();
  InitReservations(world.min, world.max);
}

void ClearReservations() { Reservations().Clear(); }

bool IsTaken(const Vec2& point, uint16_t actorId) {
  if (Reservations().Levels() == 0) return false;
  std::vector<SpatialPyramid::Point::eEntry> found;
  Reservations().Query(found, point, kTakenRadius);
  if (found.empty()) return false;
  if (actorId == 0) return true;
  // Two or more entries count as taken even if one is the actor's own. For actor 7, {7} is free,
  // while {9} and {7, 9} are taken.
  return !(found.size() == 1 && found.front().id == actorId);
}

// A null actor becomes id 0, for which a reservation by anyone counts.
bool IsTaken(const Vec2& point, const eActor* actor) { return IsTaken(point, actor ? ReservationId(*actor) : 0); }

}  // namespace Cover
