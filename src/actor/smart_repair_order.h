// The smart repair (Order::eSmartRepair, registered as "eSmartRepair"): the
// whole repair job round a repair kit. The crew member a vehicle sends out
// to mend it and the player's repair action give it. It keeps no plan:
// each decision looks at the world afresh (the target's components, where
// a kit is, how far the target is) and starts one sub-task as its child:
//
//   nothing broken     give the kit in the box back to the target (kit
//                      exchange, direction 0), else done
//   no kit in the box  fetch one: from the target's box, else the nearest
//                      of an allied soldier with a kit and a kit lying in
//                      the world within 400 units; none: turn away from
//                      the target to look for one
//   kit, near target   take it into the right hand, then repair
//   kit, far           bind tightly to the target
//
// Each kind of sub-task starts at most a limited number of times (fetch
// three, the others two): the first start at once, each later one followed
// by a pause of 1.5-3 s (fetch), 2-3 s (give back, take) or 2-6 s (repair,
// approach) drawn from the game's generator before the next decision. A
// limit reached fails the order, except the give-back's, which ends it
// done; a target gone fails it. The actor's game entity carries the tag
// "repairing" while the order runs.
//
// Saved: the target (eTarget's text form); a loaded order starts its try
// counters at 0.
//
// Quant step.
#pragma once

#include <cstdint>

#include "items/targets/target.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eActor;

namespace Order {

class eSmartRepair : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eSmartRepair";

  // The try counters.
  enum eTry : int32_t { TryRepair = 0, TryFetch = 1, TryGiveBack = 2, TryTake = 3, TryApproach = 4, TryCount = 5 };
  // Within this distance of the target the actor takes the kit and
  // repairs (10 m), and a kit is looked for within this radius (20 m).
  static constexpr float kNearDistance = 200.0f;
  static constexpr float kSearchRadius = 400.0f;

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  const eTarget& GetTarget() const { return target_; }
  int32_t GetOperation() const { return operation_; }
  uint32_t GetNextDecision() const { return nextDecision_; }
  int32_t GetTries(eTry kind) const { return tries_[kind]; }

 private:
  friend tRef<eSmartRepair> NewSmartRepair(eActor* target);

  int32_t Decide(eActor& actor);
  // Counts a try of the kind: false above the limit; from the second try
  // on the next decision waits least + (most - least) x u seconds.
  bool CountTry(int32_t limit, eTry kind, float least, float most);
  void FetchKit(eActor& actor, eActor& target);
  void TakeKitToHand(eActor& actor);
  void MarkRepairing(eActor& actor, bool on) const;

  eTarget target_;
  int32_t operation_ = -1;
  uint32_t nextDecision_ = 0;
  int32_t tries_[TryCount] = {};
};

// A smart repair of the target actor (null: none, the order fails at its
// first decision), with no operation, no decision time and its counters 0.
tRef<eSmartRepair> NewSmartRepair(eActor* target);

// Whether the target's components leave nothing to repair: none is broken
// (state 1), unmarked and with a repair time (hit volumes are not asked).
bool NothingToRepair(const eActor& target);

}  // namespace Order
