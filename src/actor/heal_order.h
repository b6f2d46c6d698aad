// The heal order (Order::eHeal, registered as "eHeal"): an actor uses
// bandages on itself. The inventory's use of a bandage, the human brain and
// the player's heal action give it.
//
//   stage 0  take a bandage: done above 99 % health; otherwise one piece
//            of an item tagged "bandage" from the actor's own box, else
//            from a squad neighbour's (a human of its squad that is
//            neither dead, senseless nor inactive, within twice the squad
//            radius), is consumed; none anywhere fails the order
//   stage 1  free the hand: what the right hand holds is put away
//            ("PutFromRight") and remembered for the human brain to take
//            back
//   stage 2  heal: while the bandage gives (30 % of the maximum health),
//            the heal request ("heal-head" below 30 %, "heal-leg" below
//            60 %, else "heal-hand") is held and each quant restores the
//            quant step x 9.6 % per second; then above 85 % it is done,
//            otherwise the next quant takes another bandage
//
// A step that restores nothing (nothing was missing) ends it done. It
// checks before it consumes anything: an actor that is not a human, or has
// no vitality, ends done at its first step and keeps its bandages; one
// without a right-hand holder fails there. The human's healing flag is set
// for the whole run; for a
// user-controlled actor the interaction events "start_heal" (at the first
// health restored) and "stop_heal" (at the stop) are raised once each.
//
// Saved: nothing of its own (a loaded heal starts with a bandage again).
//
// Quant step.
#pragma once

#include <cstdint>

#include "core/tag.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eActor;

namespace Order {

class eHeal : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eHeal";

  enum eStage : int32_t { StageTakeBandage = 0, StageFreeHand = 1, StageHeal = 2 };
  // Percent of the maximum health: one bandage's worth; percent per ms.
  static constexpr float kBandage = 30.0f;
  static constexpr float kRate = 9.6f / 1000.0f;

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;

  int32_t GetStage() const { return stage_; }
  float GetHealLeft() const { return healLeft_; }
  const eTag& GetHealRequest() const { return request_; }
  int32_t GetOperation() const { return operation_; }

 private:
  friend tRef<eHeal> NewHeal();

  int32_t Work(eActor& actor);
  void SendStartHeal(eActor& actor);
  void SendStopHeal(eActor& actor);

  float healLeft_ = 0.0f;
  int32_t stage_ = StageTakeBandage;
  uint8_t startSent_ = 0;
  eTag request_;
  int32_t operation_ = -1;
  // The actor when it is a human, else null.
  eActor* human_ = nullptr;
};

// A heal with an empty heal request and no operation.
tRef<eHeal> NewHeal();

}  // namespace Order
