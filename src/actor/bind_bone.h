// The bone bind (Order::eBindBone, "eBindBone"): brings the actor onto one
// of an entity's bones whose names begin with a name (the "examine" bones of
// something to examine). Every matching bone is a candidate at its position,
// reached within 1 unit; the final approach is the cheapest exact path below
// cost 100000 to one of them; there the actor turns along the bone's x axis
// (unless it faces that way already or the bone sits at the entity's
// position). Saved after the target: the bone name.
//
// Order::CreateExamineBind picks the bind with which an actor walks up to
// something it examines: onto its "examine" bones when its skeleton has any,
// else right up to it (a tight bind without stop distance).
//
// Quant step.
#pragma once

#include <string>
#include <vector>

#include "actor/bind_order.h"

class eBone;

namespace Order {

class eBindBone : public eBind {
 public:
  static constexpr const char* kClassName = "eBindBone";

  static tRef<eOrder> Create(eGameEntity* target, const std::string& boneName);

  const char* GetClassName() const override { return kClassName; }
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;
  void PrepareRadius() override;
  tRef<eOrder> MakeApproach() override;
  tRef<eOrder> MakeTurn(size_t candidate) override;
  void BuildCandidates() override;
  bool IsCandidateReached(size_t candidate) override { return IsActorWithin(candidate, 1.0f); }

  const std::string& GetBoneName() const { return boneName_; }
  const std::vector<eBone*>& GetBones() const { return bones_; }

 private:
  std::string boneName_;
  // The matched bones, one per candidate (rebuilt with the candidates).
  std::vector<eBone*> bones_;
};

// The bind onto the entity's "examine" bones, or right up to it.
tRef<eOrder> CreateExamineBind(eGameEntity* target);

}  // namespace Order
