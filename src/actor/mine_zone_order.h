// A mine-laying vehicle's work over a zone.
//
// - Order::eChargeMiner ("eChargeMiner"), the vehicle's: brings one crew
//   miner to the vehicle (onto its "examine" bones, else right up to it),
//   then moves a mine of the field's tags from the vehicle's box into the
//   miner's. Done at once when the miner has one; failed without a miner.
// - Order::eMineZone ("eMineZone"), given by the mission's "mine" command:
//   the vehicle lets out its crew of the places without a visor towards a
//   point behind it (its radius + 5 m against its x axis), recharges each
//   crew member and sends it laying mines in a laying field over the zone
//   (Order::eMineSequence); a crew member that comes back idle is recharged
//   and sent again, the last idle one in crew order first. Once the field is
//   complete, no cell is left to lay or the vehicle ran dry and nobody
//   carries a mine any more, everybody boards again; when every
//   boarding order has ended the zone's event (when one is named) is set.
//   Stopped, the crew is reset and sent to board, and the event is set.
//
// Neither saves anything beyond its class name; loaded, they are empty and
// fail at their first step.
//
// Quant step.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/soft_link.h"
#include "entity/entity.h"
#include "mission/objects/mine_fields.h"
#include "mission/remapable_id.h"
#include "order/order.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eActor;

namespace Order {

class eChargeMiner : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eChargeMiner";

  ~eChargeMiner() override;

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;

  eEntity* GetMiner() const { return miner_.Get(); }
  const eOrderStatus& GetStatus() const { return status_; }

 private:
  friend tRef<eChargeMiner> NewChargeMiner(eActor* miner, Helper::Mining::eLayingField* field);

  SoftLink<eEntity> miner_;
  tRef<Helper::Mining::eLayingField> field_;
  eOrderStatus status_;
};

tRef<eChargeMiner> NewChargeMiner(eActor* miner, Helper::Mining::eLayingField* field);

class eMineZone : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eMineZone";
  // The world scale: units to the metre.
  static constexpr float kWorldScale = 20.0f;

  enum eStage : int32_t {
    StageEmit = 0,
    StageEmitting = 1,
    StageNextCharge = 3,
    StageCharging = 4,
    StageRecharge = 5,
    StageRecharging = 6,
    StageBoard = 7,
    StageBoarding = 8,
  };

  struct eCrewEntry {
    SoftLink<eEntity> actor;
    eOrderStatus status;
  };

  ~eMineZone() override;

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;

  int32_t GetStage() const { return stage_; }
  size_t GetCurrent() const { return current_; }
  const std::vector<std::unique_ptr<eCrewEntry>>& GetCrew() const { return crew_; }
  Helper::Mining::eLayingField* GetField() const { return field_.Get(); }
  const Helper::eRemapableId& GetEvent() const { return event_; }

 private:
  friend tRef<eOrder> NewMineZone(uint8_t player, const Helper::eRemapableId& zone,
                                  const Helper::eRemapableId& event);

  // Whether some cell is neither mined nor laid (reserved ones count).
  bool HasCellLeft() const;
  void CollectCrew(eActor& vehicle);
  // The entry's actor sent to lay mines (an entry without one: cleared).
  void SendToLay(eCrewEntry& entry);
  // The entry's actor sent to board the vehicle, its brain reset first
  // when asked.
  void SendToBoard(eActor& vehicle, eCrewEntry& entry, bool reset);
  void PostEvent();

  tRef<Helper::Mining::eLayingField> field_;
  std::vector<std::unique_ptr<eCrewEntry>> crew_;
  int32_t stage_ = StageEmit;
  size_t current_ = 0;
  Helper::eRemapableId event_;
};

// Null when no zone of the name exists; else an order with a new laying
// field of the player over the zone, and the event.
tRef<eOrder> NewMineZone(uint8_t player, const Helper::eRemapableId& zone, const Helper::eRemapableId& event);

}  // namespace Order
