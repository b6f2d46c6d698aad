// A cover spot: one place where one unit takes cover, as cover searches
// hand it out. Spots are plain values: searches return lists of them, orders
// and the actor's cover part keep their own copies, the editor draws them.
// Kind 0 is the empty spot that stands for "no spot" (a move to cover loaded
// from a file starts with one and searches its spot again).
//
// The record lives here, beside the orders that hold it; its operations
// (kinds, geometry, links, reservations) are the perception library's
// (cover/cover_spot.h), which the orders reach through their services.
// Lengths are world units (20 to the metre), angles radians.
#pragma once

#include <cstdint>

#include "math/vec2.h"
#include "math/vec3.h"

class eEntity;
class eGameEntity;
class eActor;

namespace Cover {

// A scene cover record (editor/mission/cover_record.h).
struct eRecord;

// The entity that provides a spot and the spot's point in that entity's
// local frame, so that covers found again after the entity moved can be
// matched to the ones stored before.
struct eLink {
  // The entity's 16-bit scene id; -1 for none.
  int16_t entity = -1;
  Vec2 offset;

  void Set(const eEntity& owner, const Vec2& point);
  // The same entity and offsets strictly closer than 0.6 m.
  bool Matches(const eLink& other) const;
};

// The working values one search rates a spot with.
struct eEvaluation {
  // Seen flags (bits above 0x1f survive a reset).
  static constexpr uint32_t kSeenHide = 0x1;
  static constexpr uint32_t kSeenFire = 0x2;
  static constexpr uint32_t kTargetSeesHide = 0x4;
  static constexpr uint32_t kTargetSeesFire = 0x8;
  static constexpr uint32_t kInThreatRadius = 0x10;
  static constexpr uint32_t kResetMask = 0x1f;

  void Reset();

  // Bush spots: the fraction that qualified them; edge covers 0.5.
  float quality = 0.0f;
  uint32_t seen = 0;
  float coveredWeight = 0.0f;
  float totalWeight = 0.0f;
};

// The eight criteria of a spot (or the eight weights of a request), in
// this order, then the unweighted bias and the score.
struct eCriteria {
  enum : int32_t { Path, Target, Covered, Concealment, InRange, Clear, FrontRow, Preferred, kCount };

  void Reset();
  // The eight criteria (or weights) to one value; bias and score stay.
  void Fill(float value);

  float values[kCount] = {};
  float bias = 0.0f;
  float score = 0.0f;
};

// Which way a point lies from a spot (eSpot::GetSides).
enum : uint32_t {
  SideOpen = 0x20,
  SideFront = 0x40,
  SideEndA = 0x80,
  SideEndB = 0x100,
};

class eSpot {
 public:
  enum eEnd : int32_t { EndA, EndB };

  bool IsEmpty() const { return kind == 0; }

  // The link to no entity, then a reset, the position and the kind.
  void Init(const Vec2& point, int32_t kind);
  // A spot of a scene cover record: its kind, position and, for a
  // directional kind, a 1 m cover line centred 0.35 m in front of it; the
  // record's entity link is not copied.
  void InitFromScene(const eRecord& record);
  // Everything but the link back to its empty value.
  void Reset();
  // The kind with its group and levels from the kind table.
  void SetKind(int32_t value);

  // The cover line's angle (atan2 of A to B) for a directional spot, else 0.
  float GetAngle() const;
  // Directional, and the segment crosses the cover line.
  bool CrossesCoverLine(const Vec2& p, const Vec2& q) const;
  // Whether the spot is hidden from an observer at the point.
  bool IsCoveredFrom(const Vec3& observer) const;
  // Side flags of the point (SideOpen, SideFront, SideEndA, SideEndB).
  uint32_t GetSides(const Vec2& point) const;
  uint32_t GetEndSide(const Vec2& point, eEnd end) const;

  // Reservations in the cover database: the actor's 16-bit id kept in the
  // spot; a reserved spot is not reserved again, an unreserved one not
  // released.
  void Reserve(const eActor& actor);
  void Reserve(uint16_t actorId);
  void Release();

  int32_t kind = 0;
  int32_t group = 0;
  int32_t hideLevel = 0;
  int32_t fireLevel = 0;
  // Where the unit stands.
  Vec2 position;
  eLink link;
  // The reserving actor's 16-bit id; 0 when not reserved.
  int32_t reservedBy = 0;
  // Whether the cover line a-b is valid.
  bool directional = false;
  // Edge covers: 0 the front row, 1 the second.
  int32_t row = 0;
  // The cover line; its normal (-u.y, u.x) points to the front.
  Vec2 a;
  Vec2 b;
  // Set by the grenade avoidance on the spot it runs to.
  bool mark = false;
  // Built from a scene cover record, not found automatically.
  bool fromScene = false;
  eEvaluation evaluation;
  eCriteria criteria;
};

}  // namespace Cover
