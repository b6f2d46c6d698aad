// The boarding bind (Order::eBindForBoard, "eBindForBoard"): brings the
// actor to an entry of a vehicle or building it is to board, for a place by
// name. Each plan inside the approach radius reserves the place for the
// actor and takes the entries (doors) from which the place can be reached;
// each entry whose door bone is found in the graph owner's skeleton gives
// one candidate, the first free spot of rings round the spot in front of the
// door (ring k of radius k x the unit radius holds 2k + 1 spots spread over
// the half circle facing out). Every candidate is kept with its entry name,
// so an entry without a free spot has no candidate and the turn, the
// approach and the boarding order always reserve the door of the candidate
// they hold.
//
// Reached within the actor's radius + 32. Approach: the cheapest path to a
// candidate, joining that door's queue. At a candidate the actor claims the
// door: refused, it waits 0.2 to 0.7 s and tries again; granted, it steps
// onto the spot (straight, directly) or, standing on it, turns to the target.
// Stopping releases the door, the queue and the place. Lost as the base, or
// when the target has no boarding graph. Saved after the target: the place
// name ("" none).
//
// Quant step.
#pragma once

#include <vector>

#include "actor/bind_order.h"
#include "core/soft_link.h"
#include "core/tag.h"
#include "entity/entity.h"

namespace Entity {
class eBoarder;
}

namespace Order {

class eBindForBoard : public eBind {
 public:
  static constexpr const char* kClassName = "eBindForBoard";

  static tRef<eOrder> Create(eGameEntity* target, const eTag& place);

  ~eBindForBoard() override;

  const char* GetClassName() const override { return kClassName; }
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;
  void PrepareRadius() override;
  tRef<eOrder> MakeApproach() override;
  tRef<eOrder> MakeTurn(size_t candidate) override;
  void BuildCandidates() override;
  bool IsTargetLost() const override;
  bool IsCandidateReached(size_t candidate) override;
  void Release() override;

  const eTag& GetPlaceName() const { return place_; }
  // The entry of each candidate, index for index.
  const std::vector<eTag>& GetEntries() const { return entries_; }
  eEntity* GetGraphOwner() const { return graphOwner_.Get(); }

 private:
  // The boarder whose doors the actor uses: the graph owner's, or null.
  Entity::eBoarder* DoorBoarder() const;

  SoftLink<eEntity> graphOwner_;
  std::vector<eTag> entries_;
  eTag place_;
};

}  // namespace Order
