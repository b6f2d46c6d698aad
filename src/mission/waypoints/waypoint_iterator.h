// A unit's or squad's place on a waypoint route: the first waypoint, the one
// it came from, the one it heads for, the one after, and the direction of
// travel. It holds names, not waypoints (except the resolved target), so
// waypoints deleted or renamed later simply stop being found. Forward, the
// next waypoint is chosen when the target is resolved; backward, the walk
// goes towards the first waypoint by the predecessors on a walk from it.
//
// The saved form is one keyword block per field that differs from a new
// iterator's ("Actor", "First", "From", "To", "Next", "Suspended",
// "Direction"); reading takes them in any order and is meant for a new
// iterator. The owner resolves after loading.
//
// Main thread.
#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "mission/remapable_id.h"

class eActor;
class eSDLReader;
class eSDLWriter;

namespace Helper {

class eWaypoint;

class eWaypointIterator {
 public:
  enum eDirection : int32_t { Unknown = -1, Forward = 0, Backward = 1 };
  static constexpr uint32_t FlagSuspended = 0x1;

  // To the first waypoint (from and next empty, not suspended), resolved.
  void Start(const eRemapableId& first, eActor* actor);
  // The target waypoint found by name, and the choice ahead: forward the
  // next waypoint, backward the one towards the first. Null when the
  // target names no waypoint (nothing else changes then).
  eWaypoint* Resolve();
  // The target is reached: one step on in the present direction, resolved.
  void Advance();
  // A new direction turns the route round at once.
  void SetDirection(int32_t direction);
  void Suspend() { flags_ |= FlagSuspended; }
  void Resume() { flags_ &= ~FlagSuspended; }
  bool IsSuspended() const { return (flags_ & FlagSuspended) != 0; }

  // Up to three points for the mover: the target, the waypoint after it and
  // a fresh choice beyond (which need not be what Advance chooses later).
  // 0 without a resolved target.
  int GetPoints(Vec3 (&out)[3]) const;

  void Save(eSDLWriter& writer) const;
  void Load(eSDLReader& reader);

  int32_t GetDirection() const { return direction_; }
  eActor* GetActor() const { return actor_; }
  const eRemapableId& GetFirst() const { return first_; }
  const eRemapableId& GetFrom() const { return from_; }
  const eRemapableId& GetTo() const { return to_; }
  const eRemapableId& GetNext() const { return next_; }
  eWaypoint* GetCurrent() const { return current_; }

 private:
  int32_t direction_ = Forward;
  eActor* actor_ = nullptr;
  eRemapableId first_;
  eRemapableId from_;
  eRemapableId to_;
  eRemapableId next_;
  eWaypoint* current_ = nullptr;
  uint32_t flags_ = 0;
};

}  // namespace Helper
