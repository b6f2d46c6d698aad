// The avoid-grenade order (Order::eAvoidGrenade, "eAvoidGrenade"): what a
// soldier does when a grenade lands near him. Each step decides afresh, in
// a fixed order of preference: wait out a grenade that is no longer
// dangerous (0.5 to 1.5 s, then done), stay down in the cover he holds,
// drop flat facing away after an escape, kick a grenade lying still at his
// feet, run to one lying close, run a short way in the best of 16
// directions (a user-controlled soldier only turns), run into shielding
// cover, or run out of the blast circle. It fails only when none of these
// can be done. Movement goes through child orders; lying down and cover
// postures are state-machine requests under a private owner, which the
// stop releases (then "hold-nothing"); the stop also clears the chassis'
// grenade flag. Nothing is saved.
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>

#include "core/soft_link.h"
#include "core/tag.h"
#include "entity/entity.h"
#include "order/single_order.h"

class eGameEntity;

namespace Cover {
class eSpot;
}

namespace Actor {
struct eRoute;
}

namespace Order {

class eAvoidGrenade : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eAvoidGrenade";
  enum eStage : int32_t { StageDeciding = 0, StageEscaping = 1, StageDown = 2, StageWaiting = 3 };
  // The chassis flag of a soldier avoiding a grenade.
  static constexpr uint32_t kChassisFlag = 0x100;

  static tRef<eOrder> Create(eGameEntity* grenade);

  ~eAvoidGrenade() override;

  const char* GetClassName() const override { return kClassName; }
  void GetDebugText(std::string& text) const override;
  int32_t Step(int32_t phase) override;

  int32_t GetStage() const { return stage_; }
  bool IsPostureRequested() const { return posture_; }
  int32_t GetWaitEnd() const { return waitEnd_; }
  eGameEntity* GetGrenade() const;

 private:
  int32_t Decide(eActor& actor);
  bool IsDangerous(const eGameEntity& grenade) const;
  bool IsShielded(const Cover::eSpot& spot, const eGameEntity& grenade) const;
  void FreeHands(eActor& actor);
  void RunAlong(eActor& actor, const Actor::eRoute& route);
  void RequestPosture(eActor& actor, const char* name);
  bool Kick(eActor& actor, eGameEntity& grenade);
  bool RunToGrenade(eActor& actor, const eGameEntity& grenade);
  bool FindEscape(eActor& actor, const eGameEntity& grenade);
  bool TakeCover(eActor& actor, const eGameEntity& grenade);
  bool RunOutside(eActor& actor, const eGameEntity& grenade);

  SoftLink<eEntity> grenade_;
  int32_t stage_ = StageDeciding;
  bool posture_ = false;
  int32_t waitEnd_ = 0;
  eTag owner_;
};

}  // namespace Order
