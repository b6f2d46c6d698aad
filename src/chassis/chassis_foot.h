// The foot chassis: how soldiers, civilians and animals walk. It keeps
// thirteen speed triples (speed, the speed the walking animation looks
// right at, turn rate) by movement mode and posture, chooses the mode from a
// requested mode or speed under the mode limit and the terrain factor, asks
// the unit's animation state machine for every posture change (standing,
// crawling, squatting, swimming, which starts and ends by itself in deep
// water), follows locomotion paths (with sideways and backward strafe
// motions towards an aim direction), turns in place, drives from the keys
// under direct control and publishes its predicted positions as a
// collision track.
//
// A posture change is requested (SetMovementType), carried out by the
// animation state machine and confirmed by ApplyMovementType, which the
// humans' animation handler calls; between the two the requested type
// differs from the movement type and speed changes wait. A unit without a
// state machine (or with an unloaded one) is granted every state at once.
//
// Registered as the chassis kind "foot" (kind number 1). Quant thread and
// scene loading only.
#pragma once

#include <cstdint>

#include "chassis/chassis_base.h"
#include "core/tag.h"
#include "math/vec2.h"
#include "math/vec3.h"

namespace Actor {

class eWeapon;

// Speeds in world units per millisecond, the turn rate in radians per
// millisecond.
struct eSpeedTriple {
  float speed = 0.0f;
  float animationSpeed = 1.0f;
  float turnRate = 0.0f;
  bool operator==(const eSpeedTriple&) const = default;
};

// A way of walking a two-point path while facing elsewhere.
struct eStrafeMotion {
  // Trajectory::eBasic's direction code: 0 forth, 1 back, 2 left, 3 right.
  uint8_t code = 0;
  // The period in the low four bits, the phase in the high four: with a
  // period p not 0 the motion is used only when the count of strafe paths
  // made so far, modulo p, equals the phase.
  uint8_t periodPhase = 0;
  float maxLength = 0.0f;
  float speed = 0.0f;
  float value = 0.0f;
  // Names the unit's animation handler plays the motion by.
  eTag first;
  eTag second;

  int32_t GetPeriod() const { return periodPhase & 0xF; }
  int32_t GetPhase() const { return periodPhase >> 4; }
  bool operator==(const eStrafeMotion&) const = default;
};

class eChassisFoot : public eChassis {
 public:
  // Set while the unit has no aim target (its brain writes it every
  // update); either bit forbids strafing.
  static constexpr uint16_t FlagNoAimTarget = 1 << 7;
  // Set while the grenade-avoidance order runs.
  static constexpr uint16_t FlagAvoidingGrenade = 1 << 8;

  // The triples' order.
  enum eTripleIndex : int32_t {
    TripleWalk = 0,
    TripleSpot,
    TripleSneak,
    TripleBow,
    TripleRunSlow,
    TripleRunNormal,
    TripleRunFast,
    TripleCrawlSlow,
    TripleCrawlNormal,
    TripleCrawlFast,
    TripleSwimSlow,
    TripleSwimNormal,
    TripleSwimFast,
    kTripleCount
  };
  static constexpr int32_t kMaxStrafeMotions = 6;
  // Movement types.
  static constexpr int32_t TypeStand = 0;
  static constexpr int32_t TypeCrawl = 1;
  static constexpr int32_t TypeSquat = 2;
  static constexpr int32_t TypeSwim = 3;
  // The collision track: 0.3 s between points, at most eight points.
  static constexpr int32_t kTrackStep = 300;
  static constexpr int32_t kTrackPoints = 8;

  eChassisFoot();
  ~eChassisFoot() override;

  // --- The base's operations -------------------------------------------------------------
  // The foot items (`Run`, `Crawl`, `Swim`, `Strafe`); every other item is
  // the base's. A seventh strafe item is the fatal "Too many strafe
  // motions", an unknown sub-item "unexpected token".
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eChassis> CreateNew() const override;
  // The base's copy, the triples and the strafe motions; the maxima
  // recomputed; movement speed and turn rate from the current mode's
  // triple.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  void LockDriverPlaces() override;
  int32_t GetKind() const override { return KindFoot; }
  void SetTerrain(uint8_t terrain) override;
  float GetMaxSpeed() const override { return maxima_.x; }
  float GetTurnRate() const override { return maxima_.y; }
  void PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction) override;
  void Tick() override;
  bool IsMoving() const override;
  void GetManualCommands(uint8_t& mask) const override;
  void ManualCommand(int32_t command, bool on) override;
  float GetModeSpeed(int32_t mode, int32_t type) const override;
  void SetMovementSpeed(float speed) override;
  void SetMovementMode(int32_t mode) override;
  void SetMovementType(int32_t type) override;
  void SetMovementModeLimit(int32_t limit) override;
  void SetStrafeAngle(float angle) override;
  void ApplyMovementType(int32_t type) override;
  void RefreshSpeed() override;
  void OnCollide(int32_t flags, eGameEntity* other) override;
  bool IsSwimming() const override { return movementType_ == TypeSwim; }
  void Stop() override;
  void CreateLocomotionPath(const Pather::ePathBuffer& points, Locomotion::ePath& path, bool flag) override;
  int32_t OrderMove(Order::eOrder& order, int32_t request) override;
  int32_t OrderRotate(Order::eOrder& order, int32_t request) override;
  void InsertCollisionTrack(const Locomotion::eCursor& cursor) override;
  void DriveTick() override;

  // --- Its own ------------------------------------------------------------------------------
  // The triple of the mode and type, speed and turn rate times the human
  // owner's speed factor.
  eSpeedTriple GetModeTriple(int32_t mode, int32_t type) const;
  // The mode whose triple speed is closest to the speed: walk, slow,
  // normal, fast for standing and squatting, slow, normal, fast for
  // crawling and swimming, the earlier on a tie.
  int32_t ModeForSpeed(float speed, int32_t type) const;
  // The movement speed over the animation speed of the current triple.
  float AnimationRate() const;
  bool MustSwim(int32_t type) const;
  void SetHeadingAndPlace(const Vec3& position, const Vec2& direction);
  void Turn(float angle);
  float AngleTo(const Vec2& direction) const;
  // The next OrderMove answers 3 without advancing the cursor.
  void SkipNextStep() { skipStep_ = 1; }
  // Turns an idle soldier towards the direction by at most turn rate ×
  // quant length, asking the state machine for nothing (nothing while an
  // order drives it or under direct control).
  void TurnWithWeapon(const Vec2& direction);
  // The weapon the body turns for while it aims (flag bit 7 clear); null
  // ends the aiming and sets bit 7 again.
  void SetAimingWeapon(eWeapon* weapon);
  eWeapon* GetAimingWeapon() const { return aimingWeapon_; }
  // Whether the whole body turns for that weapon (it aims and bit 7 is
  // clear).
  bool IsTurningFor(const eWeapon* weapon) const;
  void SetAimDirection(const Vec2& direction) { aimDirection_ = direction; }
  // How a standing soldier under direct control faces while moving along
  // the wanted direction w with a target in the unit direction t: w itself,
  // unless w points away from the target (w·t below -0.2); then w turned
  // by pi + 0.1·s, s the side of the target (1, -1, or 0 within 0.00001),
  // so that he backs away facing it.
  static Vec2 FacingWhileMoving(const Vec2& wanted, const Vec2& toTarget);

  // --- Fields -------------------------------------------------------------------------------
  const Vec3& GetMaxima() const { return maxima_; }
  float GetCurrentTurnRate() const { return turnRate_; }
  int32_t GetReturnType() const { return returnType_; }
  float GetSwimHeight() const { return swimHeight_; }
  void SetSwimHeight(float height) { swimHeight_ = height; }
  bool IsInterrupted() const { return interrupted_ != 0; }
  bool IsSwimHeightFixed() const { return swimHeightFixed_ != 0; }
  const Vec2& GetControlDirection() const { return controlDirection_; }
  int32_t GetRequestedMode() const { return requestedMode_; }
  float GetRequestedSpeed() const { return requestedSpeed_; }
  bool IsSpeedDriven() const { return speedDriven_ != 0; }
  const eSpeedTriple& GetTriple(int32_t index) const { return triples_[index]; }
  int32_t GetStrafeMotionCount() const { return strafeCount_; }
  const eStrafeMotion& GetStrafeMotion(int32_t index) const { return strafe_[index]; }
  int32_t GetStrafeUses() const { return strafeUses_; }
  int32_t GetCurrentStrafeMotion() const { return currentStrafe_; }

 private:
  void ReadTriples(eSDLReader& reader, int32_t item);
  void ReadStrafe(eSDLReader& reader);
  const eSpeedTriple& BaseTriple(int32_t mode, int32_t type) const;
  float HumanFactor(int32_t mode, int32_t type) const;
  void ComputeModeAndSpeed(int32_t& mode, float& speed) const;
  void UpdateSpeed();
  // Kind 0 request of the animation state; whether it is fulfilled.
  bool RequestState(const char* name, int32_t kind) const;
  bool IsSinking() const;
  bool IsHeldByPhysics() const;
  uint8_t TerrainUnder() const;
  // One sinking or floating step: the owner placed again at its position.
  void PlaceAgain();
  // The heading turned towards the facing by at most turn rate × quant.
  Vec2 TurnedTowards(const Vec2& facing) const;
  void Trace();

  Vec3 maxima_;
  float turnRate_;
  int32_t returnType_ = 0;
  float swimHeight_ = 1e38f;
  uint8_t interrupted_ = 0;
  uint8_t swimHeightFixed_ = 0;
  Vec2 controlDirection_{1.0f, 0.0f};
  int32_t requestedMode_ = MovementNormal;
  float requestedSpeed_ = 0.0f;
  int32_t speedDriven_ = 0;
  eSpeedTriple triples_[kTripleCount];
  int32_t strafeCount_ = 0;
  int32_t strafeUses_ = 0;
  int32_t currentStrafe_ = 0;
  eStrafeMotion strafe_[kMaxStrafeMotions];
  // The running state of the operations the humans and the weapons call.
  uint8_t skipStep_ = 0;
  uint8_t rotateAnimated_ = 0;
  eWeapon* aimingWeapon_ = nullptr;
};

}  // namespace Actor
