// The weapon orders: what makes an actor use its current weapon (the
// current place's weapon of its weaponry). They keep the body, the chassis
// and the cover position turned to the weapon's target (eWeaponAiming, the
// child of the others), fire a burst (eWeaponFire), aim for a time
// (eWeaponAimTarget), aim until the body is ready (eWeaponWaitReady), sweep
// the aim along a line (eWeaponAimTrajectory), get the weapon ready or put
// it away (eWeaponPrepare), take a weapon item into use (eWeaponTake),
// attack what a mission selector picks (eAttackBySelector), lay suppressing
// fire on an area (eSuppressionFire) and turn the weapon by its aiming
// chain only (eRotateByIK). All but eWeaponAiming and eWeaponTake are in the
// order registry under their class names.
//
// Weapons are driven with source 3 (an order); the orders that only aim
// hold the target without asking for a round (`eWeapon::AimWithoutFire`). The aimer's states 3 and 4 mean aimed; 5, 7 and 8 still aiming;
// any other state ends a firing order as failed. Every order fails when the
// actor has no current weapon (a fire order whose weapon was thrown is
// done).
//
// Quant step.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "actor/services.h"
#include "core/tags.h"
#include "items/location.h"
#include "items/targets/target.h"
#include "math/vec3.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

class eActor;
class eSDLReader;
class eSDLWriter;

namespace Actor {
class eWeapon;
}

namespace Helper {
class eSelector;
}

namespace Order {

// The actor's current weapon, or null (no actor, no weaponry, no weapon).
Actor::eWeapon* CurrentWeaponOf(const eActor* actor);

// Whether the body lets the current weapon shoot now: true for an actor
// that is no human or has no current weapon; false in a cover spot of type
// 1 or 2 whose current position does not let the weapon aim at its target
// while another position would; otherwise whether the state machine's
// current state carries the weapon.
bool IsAimReady(eActor& actor);
// The state machine's current state carries the weapon (see the .cpp).
bool StateHoldsWeapon(const eActor& actor, const Actor::eWeapon& weapon);

// The actor's sensor records that its brain takes as target candidates and
// whose remembered point lies closer than the radius to the point, into the
// caller's list (emptied first).
void CollectTargetsNear(eActor& actor, const Vec3& point, float radius, std::vector<const Actor::Sensor::eEntry*>& out);

// The saved block of a mission selector:
//   {selector <domain> <requested source> <properties>}
// Reading another block name is the fatal error "Invalid block".
void SaveSelector(Helper::eSelector& selector, eSDLWriter& writer);
std::unique_ptr<Helper::eSelector> LoadSelector(eSDLReader& reader);

// Keeps the body, chassis and cover position turned to the current
// weapon's target; never finishes by itself (its parent stops it). Not
// registered, never saved.
class eWeaponAiming : public eSingleOrder {
 public:
  static tRef<eWeaponAiming> Create(bool mayRestoreCover);

  const char* GetClassName() const override { return "eWeaponAiming"; }
  int32_t Step(int32_t phase) override;

  bool DriverPlacesReserved() const { return driversReserved_ != 0; }
  bool CoverMoved() const { return coverMoved_ != 0; }
  int32_t GetLastTurnTime() const { return lastTurn_; }

 private:
  void ReleaseDrivers(eActor& actor);

  uint8_t driversReserved_ = 0;
  uint8_t coverMoved_ = 0;
  uint8_t mayRestoreCover_ = 0;
  int32_t lastTurn_ = 0;
};

// One burst at the target with the burst mode; the shooter flag becomes
// the weapon's forced-fire bit.
class eWeaponFire : public eSingleOrder {
 public:
  // The user-controlled actor's grace without loaded rounds, ms.
  static constexpr int32_t kOutOfAmmoGrace = 100;

  static tRef<eWeaponFire> Create(const eTarget& target, int32_t burst, bool shooterFlag);

  const char* GetClassName() const override { return "eWeaponFire"; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  const eTarget& GetTarget() const { return target_; }
  int32_t GetBurst() const { return burst_; }
  int32_t GetOutOfAmmoTime() const { return outOfAmmo_; }

  // A fire under way, as the attack by selector saves it: its fields and
  // the state of its burst. Read back, the order watches the weapon that
  // the loaded game fires already (its first step starts no new fire).
  void SaveRunning(eSDLWriter& writer) const;
  static tRef<eWeaponFire> LoadRunning(eSDLReader& reader);

 private:
  eTarget target_;
  int32_t burst_ = 0;
  uint8_t shooterFlag_ = 0;
  uint8_t throwing_ = 0;
  uint8_t finishedAtStart_ = 0;
  int32_t outOfAmmo_ = 0;
  // Read back under way: the weapon fires already.
  uint8_t resumed_ = 0;
};

// Aims at the target until the end time; with the hold flag it goes on
// while the chassis moves (motion bit 0 or 1).
class eWeaponAimTarget : public eSingleOrder {
 public:
  static tRef<eWeaponAimTarget> Create(const eTarget& target, int32_t durationMs, bool hold);

  const char* GetClassName() const override { return "eWeaponAimTarget"; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  int32_t GetEndTime() const { return end_; }

 private:
  eTarget target_;
  int32_t end_ = 0;
  uint8_t hold_ = 0;
};

// Aims at the target until the body is ready to shoot (IsAimReady).
class eWeaponWaitReady : public eSingleOrder {
 public:
  static tRef<eWeaponWaitReady> Create(const eTarget& target);

  const char* GetClassName() const override { return "eWeaponWaitReady"; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

 private:
  eTarget target_;
};

// Sweeps the aim point along the straight line to the end point.
class eWeaponAimTrajectory : public eSingleOrder {
 public:
  // Speed in metres per second: 20 world units a metre, 1000 ms a second.
  static tRef<eWeaponAimTrajectory> Create(const Vec3& start, const Vec3& end, float metresPerSecond);

  const char* GetClassName() const override { return "eWeaponAimTrajectory"; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  const Vec3& GetCurrent() const { return current_; }
  // World units per game millisecond.
  float GetSpeed() const { return speed_; }

 private:
  Vec3 current_;
  Vec3 end_;
  float speed_ = 0.0f;
};

// Gets a human's weapon ready (or puts it away) through its brain.
class eWeaponPrepare : public eSingleOrder {
 public:
  const char* GetClassName() const override { return "eWeaponPrepare"; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

 private:
  friend tRef<eWeaponPrepare> NewWeaponPrepare(bool ready, bool waitForHand);

  uint8_t ready_ = 0;
  uint8_t wait_ = 0;
  int32_t stage_ = 0;
  uint8_t accepted_ = 0;
};
tRef<eWeaponPrepare> NewWeaponPrepare(bool ready, bool waitForHand);

// Uses the weapon item of the location ("UseItem"). Not registered.
class eWeaponTake : public eSingleOrder {
 public:
  static tRef<eWeaponTake> Create(const Inventory::eLocation& location);

  const char* GetClassName() const override { return "eWeaponTake"; }
  int32_t Step(int32_t phase) override;

  int32_t GetOperation() const { return operation_; }

 private:
  Inventory::eLocation location_;
  int32_t operation_ = -1;
};

// Fires bursts at visible units the mission selector picks, a decision
// every interval, until the end deadline (none: until stopped).
class eAttackBySelector : public eSingleOrder {
 public:
  static constexpr int32_t kRecheckMs = 500;

  eAttackBySelector();
  ~eAttackBySelector() override;

  // The selector is copied; the interval and the duration in seconds.
  static tRef<eAttackBySelector> Create(Helper::eSelector& selector, int32_t burst, float intervalCentre,
                                        float intervalSpread, float durationCentre, float durationSpread);

  const char* GetClassName() const override { return "eAttackBySelector"; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  int32_t GetNextDecision() const { return next_; }
  int32_t GetEnd() const { return end_; }
  float GetIntervalCentre() const { return intervalCentre_; }
  float GetIntervalSpread() const { return intervalSpread_; }

 private:
  std::unique_ptr<Helper::eSelector> selector_;
  float intervalCentre_ = 0.0f;
  float intervalSpread_ = 0.0f;
  int32_t next_ = 0;
  int32_t end_ = 0;
  int32_t burst_ = 0;
  // The fire under way as a saved game held it, made the child at the
  // first step (when the order has its owner).
  tRef<eWeaponFire> loadedFire_;
  // A saved game's order that had fired: active, and the brain attacking,
  // again at the first step.
  bool loadedActive_ = false;
};

// Suppressing fire on a circle: the weapon with the tags made current, the
// area closed in on until the weapon reaches it, then bursts at sensed
// units there (or aim at the centre) for 8 s.
class eSuppressionFire : public eSingleOrder {
 public:
  enum eStage : int32_t { StageWeapon = 1, StageClosing = 2, StageAimArea = 3, StageFiring = 4 };
  static constexpr int32_t kDurationMs = 8000;

  static tRef<eSuppressionFire> Create(const eTags& weaponTags, const Vec3& centre, float radius);

  const char* GetClassName() const override { return "eSuppressionFire"; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  int32_t GetStage() const { return stage_; }
  int32_t GetWeaponTries() const { return weaponTries_; }
  int32_t GetMoveTries() const { return moveTries_; }
  int32_t GetBursts() const { return bursts_; }
  int32_t GetEnd() const { return end_; }
  int32_t GetNextDecision() const { return next_; }
  const eTarget& GetTarget() const { return target_; }

 private:
  int32_t Decide(eActor& actor);
  // 0 nothing to shoot at, 1 a point to shoot at, 2 an aimed target.
  int32_t PickTarget(eActor& actor, const Actor::eWeapon& weapon);

  eTags tags_;
  Vec3 centre_;
  float radius_ = 0.0f;
  eTarget target_;
  int32_t stage_ = 0;
  int32_t weaponTries_ = 0;
  int32_t moveTries_ = 0;
  // Written and read, used by nothing.
  int32_t spare_ = 0;
  int32_t bursts_ = 0;
  int32_t end_ = 0;
  int32_t next_ = 0;
};

// Turns the weapon to a target by its aiming chain only (burst 0).
class eRotateByIK : public eSingleOrder {
 public:
  static tRef<eRotateByIK> Create(const eTarget& target);

  const char* GetClassName() const override { return "eRotateByIK"; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

 private:
  eOperationTarget target_;
};

}  // namespace Order
