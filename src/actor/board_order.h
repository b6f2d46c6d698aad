// The boarding orders: an actor gets into a place of another entity's
// placer (a vehicle's seat, a building's window).
//
// - Order::eBoard ("eBoard") walks the actor to a free entry of the
//   target's boarding graph (eBindForBoard) and lets the target's boarder
//   walk it inside to the reserved place.
// - Order::eMoveToPlace ("eMoveToPlace") walks the actor onto the place's
//   link bone (eBindPosition) and puts it into the place directly.
//
// Both end once the actor is handed over (done), and fail when boarding is
// refused: a building held by another player's soldier (the actor raises
// talk event 17), or an actor target that the actor may not board. While
// the active flag is set the stop undoes what was begun: eBoard releases
// the "board-begin" request, the door and the place, eMoveToPlace the
// place. Both save only the target, so a loaded order aims at any place.
//
// Quant step.
#pragma once

#include <cstdint>

#include "core/soft_link.h"
#include "core/tag.h"
#include "entity/entity.h"
#include "entity/game_entity/target_point.h"
#include "order/single_order.h"

class eGameEntity;

namespace Order {

// What the two orders share: the target, the graph owner and entry once
// the actor stands at one, the state (0 approaching, 1 at the entry or
// place) and the wanted place's name (empty: any).
class eBoardBase : public eSingleOrder {
 public:
  static constexpr int32_t StateApproaching = 0;
  static constexpr int32_t StateAtEntry = 1;

  ~eBoardBase() override;

  // The target point only.
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  eGameEntity* GetTargetEntity() const { return target_.GetEntity(); }
  const eTag& GetPlaceName() const { return place_; }
  const eTag& GetEntryName() const { return entry_; }
  int32_t GetState() const { return state_; }

  // Whether a soldier of another player holds a place of a target that is
  // no vehicle; the actor then raises talk event 17.
  static bool IsRefusedByCrew(eActor& actor, eGameEntity& target);
  // The actor-target test, then IsRefusedByCrew.
  static bool IsRefused(eActor& actor, eGameEntity& target);

 protected:
  Entity::eTargetPoint target_;
  SoftLink<eEntity> graphOwner_;
  eTag entry_;
  int32_t state_ = StateApproaching;
  eTag place_;
};

class eBoard : public eBoardBase {
 public:
  static constexpr const char* kClassName = "eBoard";
  // Tries of the first approach.
  static constexpr uint32_t kApproachRetries = 5;

  static tRef<eOrder> Create(eGameEntity* target, const eTag& place);

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;

 private:
  int32_t Start(eActor& actor, eGameEntity& target);
  int32_t Approach(eActor& actor, eGameEntity& target);
  void ReleaseAll(eActor& actor);
};

class eMoveToPlace : public eBoardBase {
 public:
  static constexpr const char* kClassName = "eMoveToPlace";
  // The approach must end nearer than this to the place's bone (x, y).
  static constexpr float kMaxDistance = 16.0f;

  static tRef<eOrder> Create(eGameEntity* target, const eTag& place);

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;

  int16_t GetPlaceIndex() const { return index_; }

 private:
  // The world position of the place's link bone (its matrix brought up to
  // date), or the target's position without one.
  Vec3 PlacePoint(eGameEntity& target) const;

  int16_t index_ = -1;
};

}  // namespace Order
