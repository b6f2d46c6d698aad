// The bind orders: they bring an actor to the right spot at a target before
// it acts there (into a vehicle's entry, next to an entity, onto a bone, beside
// a hit volume, onto a point, within hand reach of a point). Order::eBind is
// their common single order; six kinds derive from it and fill in its extra
// operations (bind_for_board.h, bind_tight.h, bind_volume.h, bind_position.h,
// bind_hand.h, bind_bone.h).
//
// The base plans in two stages. Outside the approach radius R (the kind's
// radius plus 200 units) it walks the actor into the circle of radius R
// round the target with a move task. Inside it asks the kind for candidate
// spots: at the first spot the actor already stands on it runs the kind's
// turn there and is done once nothing is left to do; otherwise it runs the
// kind's final approach. It plans again whenever its child ends (and when the
// target moved away far enough), and fails when the target is lost, no
// candidate exists, the actor made no progress between two plans, the kind
// has no final approach or the actor stays blocked (20 unblock moves at
// most).
//
//   phase 0 not planned, 1 closing in, 2 blocked, 3 final approach,
//         4 at a candidate (turning or stepping on)
//
// Distances are world units (20 to the metre) in x and y. The kinds are
// registered and saved by class name; the target goes first in every kind's
// saved fields (its kind, for an entity its 16-bit id and volume name, then
// the point). A query of kind 4 hands out a pointer to the candidate list in
// its first payload word.
//
// Quant step.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/game_entity/target_point.h"
#include "math/vec2.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eActor;
class eGameEntity;

namespace Order {

class eBind : public eSingleOrder {
 public:
  static constexpr int32_t QueryKindBind = 4;

  enum ePhase : int32_t {
    PhaseNotPlanned = 0,
    PhaseClosingIn = 1,
    PhaseBlocked = 2,
    PhaseFinalApproach = 3,
    PhaseAtCandidate = 4,
  };

  // What R grows by at the start, beyond the kind's radius.
  static constexpr float kRadiusMargin = 200.0f;
  // Unblock moves a blocked actor gets.
  static constexpr int32_t kMaxBlockedTries = 20;
  // "No position yet" for the positions remembered at a plan.
  static constexpr float kUnset = 1e38f;

  eBind() = default;

  // --- eOrder -------------------------------------------------------------------------------
  const char* GetClassName() const override { return "eBind"; }
  // The target (the kinds add their fields after it).
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;
  // Kind 4: words[0] receives a pointer to the candidate list
  // (std::vector<Vec2>), true; other kinds as a single order.
  bool Query(eOrderQuery& query) override;
  int32_t Step(int32_t phase) override;

  // --- The kinds' operations --------------------------------------------------------------------
  // Sets R for the kind (the base: 0).
  virtual void PrepareRadius() { radius_ = 0.0f; }
  // The final approach order, or null (the base: none).
  virtual tRef<eOrder> MakeApproach() { return {}; }
  // The order to run at the reached candidate, or null when nothing is left
  // to do there (the base: a turn towards the target when the actor does not
  // face it).
  virtual tRef<eOrder> MakeTurn(size_t candidate);
  // Refills the candidate list (the base leaves it empty).
  virtual void BuildCandidates() { candidates_.clear(); }
  // The target names no entity, or its entity is inactive.
  virtual bool IsTargetLost() const;
  virtual bool IsCandidateReached(size_t candidate) { return (void)candidate, false; }
  // Undoes reservations when the order stops (the base has none).
  virtual void Release() {}

  // --- Fields ---------------------------------------------------------------------------------
  const Entity::eTargetPoint& GetTarget() const { return target_; }
  Entity::eTargetPoint& Target() { return target_; }
  int32_t GetPhase() const { return phase_; }
  float GetRadius() const { return radius_; }
  const std::vector<Vec2>& GetCandidates() const { return candidates_; }
  int32_t GetChosenCandidate() const { return chosen_; }
  int32_t GetBlockedTries() const { return blockedTries_; }

  // The actor's x, y, or (0, 0) without one.
  Vec2 ActorPosition() const;
  // The target's x, y now.
  Vec2 TargetPosition() const;
  // The target's game entity, or null.
  eGameEntity* TargetEntity() const { return target_.GetEntity(); }
  // The x, y distance between the actor and candidate i is below d.
  bool IsActorWithin(size_t candidate, float d) const;

 protected:
  // Whether the target moved away enough since the last plan to plan
  // again (final approach and closing in only).
  bool HasTargetMoved() const;
  // The base turn: a rotation towards the target's position when the actor's
  // forward axis is off the direction to it (dot product below 0.9).
  tRef<eOrder> TurnTowards(const Vec3& point) const;

  Entity::eTargetPoint target_;
  float radius_ = 0.0f;
  std::vector<Vec2> candidates_;

 private:
  // One plan: the step's value.
  int32_t Plan();
  // The actor stands where it stood at the last plan (0.00001 in x and y).
  bool SameAsLastPlan(const Vec2& at) const;

  int32_t phase_ = PhaseNotPlanned;
  Vec2 lastActor_{kUnset, kUnset};
  Vec2 lastTarget_{kUnset, kUnset};
  int32_t chosen_ = 0;
  int32_t blockedTries_ = 0;
};

}  // namespace Order
