// Laying one mine (Order::eMine, "eMine"): the actor drops the mine it holds
// in its right hand, the mine's entity is put at the chosen point (a zero
// point leaves it where it fell), the laying animations play with the hand
// reserved, and the mine is armed for the actor's player with the actor
// recorded as its layer. A mine already on the ground is armed even when
// the order is stopped during the animations. When a laying field's cell
// was handed over, the cell is released and marked laid at the end, so it
// is not tried again whatever became of the laying.
//
// The stuff tags are taken from the held stuff at the start and must hold
// "mine"; an empty hand ends the order done, having laid nothing.
//
// Saved: stage, a reserved integer (kept as read), the mine's entity id
// (65535 none), the point, the tags, the laying animations (names, speed,
// flags, duration, cycle delay, delay). The cell is not saved.
//
// Quant step.
#pragma once

#include <cstdint>

#include "actor/play_animations_order.h"
#include "core/soft_link.h"
#include "core/tags.h"
#include "entity/entity.h"
#include "math/vec3.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eActor;
class eGameEntity;

namespace Helper::Mining {
struct eCellRef;
}

namespace Order {

class eMine : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eMine";

  enum eStage : int32_t { StageDrop = 0, StagePlacing = 1, StageAnimating = 2 };

  ~eMine() override;

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  int32_t GetStage() const { return stage_; }
  int32_t GetReserved() const { return reserved_; }
  eEntity* GetMine() const { return mine_.Get(); }
  const Vec3& GetPoint() const { return point_; }
  const eTags& GetTags() const { return tags_; }
  const ePlayAnimations::eDesc& GetDesc() const { return desc_; }
  const Helper::Mining::eCellRef* GetCell() const { return cell_; }

 private:
  friend tRef<eMine> NewMine(const ePlayAnimations::eDesc& desc, const Vec3& point, Helper::Mining::eCellRef* cell);

  void ReserveHand(eActor& actor, bool on);
  // Arms a linked mine entity that is tagged "mine" for the actor and drops
  // the link, then releases the cell and marks it laid.
  void Finish(eActor& actor);
  // Finishing after the animations: false when the mine is gone.
  bool Complete(eActor& actor);

  Vec3 point_;
  eTags tags_;
  ePlayAnimations::eDesc desc_;
  int32_t stage_ = StageDrop;
  int32_t reserved_ = 0;
  Helper::Mining::eCellRef* cell_ = nullptr;
  SoftLink<eEntity> mine_;
  int32_t operation_ = -1;
  bool handReserved_ = false;
};

tRef<eMine> NewMine(const ePlayAnimations::eDesc& desc, const Vec3& point, Helper::Mining::eCellRef* cell);

// Arms the mine entity for the actor's player ("mined" through the mine
// extender's property, the miner set as it is) and records the actor as the
// one who laid it. Nothing for an entity without a mine extender.
void ArmMine(eGameEntity& mine, eActor& actor);

// The laying animations of the sapper orders.
ePlayAnimations::eDesc LayingAnimations();

}  // namespace Order
