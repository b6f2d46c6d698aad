// The sappers' sequences over a mine field.
//
// - Order::eMineSequence ("eMineSequence") lays mines cell by cell in a
//   laying field: the free cell nearest to the actor is reserved, the actor
//   walks within hand reach of a random point in it, takes a mine of the
//   field's tags into the right hand (unless it holds one) and lays it
//   (Order::eMine with this order's cell). The cell is released and marked
//   laid whatever the laying gave; a failed laying fails the sequence.
//   Done when no free cell is left; failed without a field or without a
//   mine to take (the cell then released unmarked: nothing was tried
//   there).
// - Order::eDefuseSequence ("eDefuseSequence") clears a scavenging field:
//   the nearest mine nobody works on is reserved, the actor walks up to it,
//   disarms it, picks it up and stows it. Done when no mine is left or the
//   next would not fit into the actor's inventory.
//
// Both hold their field by reference and save nothing: loaded, they are
// empty and fail at their first step.
//
// Quant step.
#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "mission/objects/mine_fields.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eStuff;
namespace Order {

class eMineSequence : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eMineSequence";

  enum eStage : int32_t { StageNextCell = 0, StageTake = 1, StageTaking = 2, StageLaying = 3 };

  ~eMineSequence() override;

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;

  int32_t GetStage() const { return stage_; }
  const Helper::Mining::eCellRef& GetCell() const { return cell_; }
  const Vec3& GetPoint() const { return point_; }
  bool TookItem() const { return tookItem_ != 0; }
  Helper::Mining::eLayingField* GetField() const { return field_.Get(); }

 private:
  friend tRef<eMineSequence> NewMineSequence(Helper::Mining::eLayingField* field);

  // Releases the cell, marks it laid and drops the reference.
  void CloseCell(eActor* actor);
  int32_t StartLaying();

  tRef<Helper::Mining::eLayingField> field_;
  Helper::Mining::eCellRef cell_;
  int32_t operation_ = -1;
  int32_t stage_ = StageNextCell;
  int32_t tookItem_ = 0;
  Vec3 point_;
};

tRef<eMineSequence> NewMineSequence(Helper::Mining::eLayingField* field);

class eDefuseSequence : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eDefuseSequence";

  enum eStage : int32_t { StageNextMine = 0, StageDisarm = 1, StageCollect = 2, StageStow = 3 };

  ~eDefuseSequence() override;

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;

  int32_t GetStage() const { return stage_; }
  const Helper::Defusing::eCellRef& GetCell() const { return cell_; }
  Helper::Defusing::eScavengingField* GetField() const { return field_.Get(); }

 private:
  friend tRef<eDefuseSequence> NewDefuseSequence(Helper::Defusing::eScavengingField* field);

  // Frees the cell, lets the field drop a disarmed mine, drops the
  // reference.
  void CloseCell();

  tRef<Helper::Defusing::eScavengingField> field_;
  Helper::Defusing::eCellRef cell_;
  int32_t operation_ = -1;
  int32_t stage_ = StageNextMine;
};

tRef<eDefuseSequence> NewDefuseSequence(Helper::Defusing::eScavengingField* field);

// Whether the entity's inventory has room for one unit of the stuff.
bool CouldTake(eGameEntity& entity, const eStuff& stuff);

}  // namespace Order
