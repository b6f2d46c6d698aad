// The root brain state of crewed vehicles ("vehicle" in the brain-state
// registry, a root; the brain of the same name is another registry's). It
// decides what a vehicle does when nobody orders it, reading the vehicle
// brain (vehicle_brain.h).
//
// Each brain pass ticks a list of steps, each under its own order key; a
// step that takes over installs its state order and ends the list, except
// where noted:
//
//   emit_on_enemy        an AI vehicle with "emit_passangers_on_enemy" lets
//                        its passengers out at the first target
//   emit_on_burn         a burning AI vehicle waits 1-3 s, then every
//                        occupant leaves into hiding (eEmitAndBurn)
//   emit_on_sink         sinking: the crew scatters (eEmitOnSink); goes on
//   emit_on_upside_down  tilted past 70 degrees: "upside_down" is raised and
//                        the crew scatters; goes on
//   emit_wrong_crew      every 2.5 s an occupant the vehicle does not accept
//                        as crew is let out (no take-over)
//   interface            given orders run
//   emit_on_attack       attacked ("emit_on_attack")
//   emit_crew_on_injure  a crew member attacked from closer than 3 m
//   emit_on_mandie       an ally seen dead ("emit_on_mandie")
//   finding_enemy        the search found a target
//   moving               the move towards the move point leads into danger
//   following            the commander moved away
//   repairer             a crew member with a repair kit is sent out to
//                        mend broken components, and checked on (no
//                        take-over)
//   crush                a moving enemy tank's danger zone holds the vehicle
//   check_last_enemy     the primary target is remembered for a search
//
// and when nothing runs it thinks: the turret looks around, it waits for
// its repairer, returns to its squad slot, carries out its move task, turns
// the hull for a weapon that cannot traverse, approaches or detours around
// the primary target, returns to its zone, searches where the last enemy
// was, follows its waypoints.
//
// Events: 1 attached, 10 the player's repair request, 11 behind a waypoint
// order, 12 behind a move, follow or search order, 13 the hull traverse
// ended. Draws come from the current generator in the order the steps
// list them. Quant step (brain passes).
#pragma once

#include <cstdint>

#include "actor/brain_state.h"
#include "core/soft_link.h"
#include "core/tag.h"
#include "entity/entity.h"
#include "math/vec2.h"
#include "platform/counted_ref.h"

class eActor;

namespace Order {
class eOrder;
}

namespace Actor {

class eVehicleBrain;
namespace Sensor {
struct eEntry;
}

class eVS_Root : public eBrainState {
 public:
  // The notify kinds of its state orders.
  static constexpr int32_t kRepairRequest = 10;
  static constexpr int32_t kWaypointDone = 11;
  static constexpr int32_t kMoveDone = 12;
  static constexpr int32_t kTraverseDone = 13;
  // Upside down beyond this tilt (70 degrees).
  static constexpr float kUpsideDown = 1.2217305f;
  // The last position before any move or follow order.
  static constexpr float kNoPosition = -1e38f;

  void HandleEvent(const eBrainEvent& event) override;
  void Tick() override;
  void Think() override;

  // --- What the steps keep (read by tests) -------------------------------------------------
  float GetCrushTime() const { return crushTime_; }
  float GetCrushLength() const { return crushLength_; }
  bool IsMoveIssued() const { return moveIssued_; }
  bool IsFollowIssued() const { return followIssued_; }
  bool IsFindingEnemy() const { return findingEnemy_; }
  bool IsIntoDanger() const { return intoDanger_; }
  bool IsWrongCrewPending() const { return wrongCrewPending_; }
  int32_t GetLookTime() const { return lookTime_; }
  eActor* GetRepairer() const;
  int32_t GetRepairCheckTime() const { return repairCheckTime_; }
  int32_t GetRepairCallTime() const { return repairCallTime_; }
  int32_t GetRepairAttempts() const { return repairAttempts_; }

  // The entity's up axis against the world's: tilted beyond 70 degrees.
  static bool IsUpsideDown(const eEntity& entity);
  // Some component broken, unmarked and repairable.
  static bool HasBrokenComponents(const eActor& actor);

 private:
  eActor* Actor() const;
  eVehicleBrain* VehicleBrain() const;
  // The first target while the AI moves the vehicle, else null.
  const Sensor::eEntry* Primary() const;
  bool CanChase() const;
  bool IsEngaged(const Sensor::eEntry* primary) const;
  // A key's step: WantOrder with the step's name.
  bool Want(const char* step);
  void Text(const char* text) { SetText(text, true); }
  // A new state order: a wait when the seconds are positive, then the emit
  // order.
  void Emit(float waitSeconds, tRef<Order::eOrder> emit);
  void EmitWrongCrew();
  bool MoveToPosition();
  bool FollowCommander();
  void CallRepairer();
  void CheckRepairer();
  bool CrushDanger() const;
  void LookAround();
  bool Detour(const Sensor::eEntry& primary);
  // The search around the last enemy's position (none outside the zone).
  void FindEnemy();
  bool FollowWaypoint();
  // Whether the point lies in the zone circle (always, outside move mode
  // "zone").
  bool InZone(const Vec2& point) const;

  float crushTime_ = 10000.0f;
  float crushLength_ = 60.0f;
  Vec2 lastPosition_{kNoPosition, kNoPosition};
  bool moveIssued_ = false;
  bool followIssued_ = false;
  bool findingEnemy_ = false;
  Vec2 commanderPoint_{0.0f, 0.0f};
  bool intoDanger_ = false;
  int32_t dangerCheckTime_ = 0;
  int32_t wrongCrewCheckTime_ = 0;
  int32_t lookTime_ = 0;
  bool wrongCrewPending_ = false;
  SoftLink<eEntity> repairer_;
  // The place the repairer left, which he boards again.
  eTag repairPlace_;
  int32_t repairCheckTime_ = 0;
  int32_t repairCallTime_ = 0;
  int32_t repairAttempts_ = 0;
};

}  // namespace Actor
