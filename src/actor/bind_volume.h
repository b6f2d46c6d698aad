// The volume bind (Order::eBindVolume, "eBindVolume"): brings the actor
// beside one named hit volume of an entity. The candidates are samples along
// the smallest oriented box round the volume's outline (tried at 0 to 80
// degrees in steps of 10), spaced s = twice the actor's radius and centred
// on each edge; a sample closer than s to the entity's obstacle area is
// pushed out to s from it (an entity without obstacle area keeps its samples
// as they are). Reached within s; the final approach is the cheapest path
// that ends near a candidate; then the base turn. Lost when the entity or
// its volume of that name is gone. Saved: the target only.
//
// Quant step.
#pragma once

#include "actor/bind_order.h"
#include "core/tag.h"
#include "geometry/bounding_area.h"

namespace Order {

class eBindVolume : public eBind {
 public:
  static constexpr const char* kClassName = "eBindVolume";

  static tRef<eOrder> Create(eGameEntity* target, const eTag& volume);

  const char* GetClassName() const override { return kClassName; }
  void PrepareRadius() override;
  tRef<eOrder> MakeApproach() override;
  void BuildCandidates() override;
  bool IsTargetLost() const override;
  bool IsCandidateReached(size_t candidate) override { return IsActorWithin(candidate, reach_); }

  const eBoundingObb2& GetBox() const { return box_; }
  float GetSpacing() const { return spacing_; }

 private:
  eBoundingObb2 box_;
  // All three are twice the actor's radius.
  float pushDistance_ = 0.0f;
  float reach_ = 0.0f;
  float spacing_ = 0.0f;
};

}  // namespace Order
