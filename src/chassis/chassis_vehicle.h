// The vehicle chassis: the movement model every motor vehicle shares (cars
// and trucks, tanks, boats, aircraft on the ground, trains). Over the
// chassis base it keeps a drive train (a maximum speed with start, brake
// and coasting rates, a turn rate and radius, a forward and a reverse gear
// table), slope limits above which the vehicle cannot climb or falls into
// physics, a fuel tank, the slow-downs for pushing and crushing, and crash
// driving when the driver is lost or the chassis is broken. Its geometry
// (chassis_vehicle_geometry.cpp) lays the vehicle on the ground under its
// support points or contact rectangle, moves and turns it, rolls its
// wheels, binds its bones and publishes its predicted collision tracks.
//
// The class is abstract: its direct-drive step, path following, in-place
// rotation and path creation belong to the ground kinds derived from it,
// and no kind of its own is registered.
//
// Units are the engine's: world units (20 to the metre), milliseconds,
// units per millisecond, radians, radians per millisecond. The reader
// converts the description's km/h, seconds, metres and degrees.
//
// Quant thread and scene loading only.
#pragma once

#include <cstdint>
#include <vector>

#include "chassis/chassis_base.h"
#include "core/tag.h"
#include "math/mat34.h"
#include "math/vec2.h"
#include "math/vec3.h"

class eBone;
class eRevoluteBone;

namespace Actor {

class eChassisVehicle;
class eWeapon;

// A gear box: up to five ratios, strictly ascending.
struct eGearTable {
  static constexpr int32_t kMaxGears = 5;
  int32_t count = 5;
  float ratios[kMaxGears] = {0.2f, 0.3f, 0.5f, 0.7f, 1.0f};

  // The ratio of the gear (the top one past the end, the first below 0).
  float Ratio(int32_t gear) const;
};

// The `Locomotion` block as read, in engine units, handed to SetLocomotion.
// The defaults are those of keys a block leaves out.
struct eLocomotionParams {
  float maxSpeed = 25.0f / 180.0f;
  float secondSpeed = 9.0f / 180.0f;  // read, never used
  float startTime = 1000.0f;
  float brakeTime = 500.0f;
  float stopTime = 1000.0f;
  float turnRadius = 100.0f;
  float turnTime = 1000.0f;
  float turnStart = 1000.0f;
  float turnStop = 500.0f;
  float maxSlope = 0.52359878f;   // 30 degrees
  float fallSlope = 0.78539816f;  // 45 degrees
  float steerOn = 80.0f * 3.14159265f / 180000.0f;
  float steerOff = 80.0f * 3.14159265f / 180000.0f;
  float splineRadius = 40.0f;
};

// The fuel tank. Every change is told to the owner's interface (1005) when
// the owner is the active unit. A non-finite amount changes nothing.
class eFuelBag {
 public:
  // Adds min(amount, volume - remain); the amount added.
  float Add(float amount);
  // Takes min(amount, remain); the amount taken.
  float Take(float amount);
  // The remain clamped to [0, volume]; the new remain.
  float SetRemain(float value);

  float rate = 0.0f;  // per unit of distance
  float volume = 1.0f;
  float remain = 0.0f;
  std::vector<eTag> kinds;  // empty: the vehicle needs no fuel
  eChassisVehicle* owner = nullptr;

 private:
  void Notify() const;
};

class eChassisVehicle : public eChassis {
 public:
  // --- Kind flags ---------------------------------------------------------------------------
  static constexpr uint8_t KindTracked = 1 << 0;
  static constexpr uint8_t KindWheeled = 1 << 1;
  static constexpr uint8_t KindDontUseSlope = 1 << 2;

  // --- Gear directions ----------------------------------------------------------------------
  static constexpr int32_t GearForward = 0;
  static constexpr int32_t GearReverse = 1;
  static constexpr int32_t GearNone = 2;

  // --- State bits this chassis reports --------------------------------------------------------
  static constexpr uint32_t StateTurnLeft = 1u << 0;
  static constexpr uint32_t StateTurnRight = 1u << 1;
  static constexpr uint32_t StateSlow = 1u << 2;
  static constexpr uint32_t StateBraking = 1u << 3;
  static constexpr uint32_t StateMoving = 1u << 4;
  static constexpr uint32_t StateFuel = 1u << 5;

  // --- Crash word ---------------------------------------------------------------------------
  static constexpr uint32_t CrashActive = 1u << 0;
  static constexpr uint32_t CrashChoiceMask = 0x7u << 1;
  static constexpr uint32_t CrashChoice3 = 1u << 3;
  static constexpr uint32_t CrashDriverCheck = 1u << 4;
  static constexpr int32_t kCrashPeriodShift = 5;
  static constexpr uint32_t kCrashPeriodMask = 0xFFFFu << kCrashPeriodShift;

  // --- Events -------------------------------------------------------------------------------
  static constexpr int32_t EventDriverCheck = 28;
  static constexpr int32_t EventCrush = 37;
  // The interface event of a fuel change.
  static constexpr int32_t InterfaceFuel = 1005;

  // The wheel radius until bones are bound.
  static constexpr float kDefaultWheelRadius = 0.00001f;
  // Tilt beyond which the vehicle counts as overturned (70 degrees).
  static constexpr float kUprightTilt = 1.2217305f;
  // Gravity in units per ms squared.
  static constexpr float kGravity = 9.81f * 20.0f / 1000000.0f;
  // A standing vehicle on too steep a slope waits this long in motion (ms).
  static constexpr int32_t kSlopeDelay = 320;
  // Collision tracks: an order's step and count, direct driving's period.
  static constexpr int32_t kOrderTrackStep = 100;
  static constexpr int32_t kOrderTrackSteps = 29;
  static constexpr int32_t kDriveTrackPeriod = 300;
  static constexpr int32_t kDriveTrackPoints = 10;

  struct eWheel {
    eRevoluteBone* bone = nullptr;
    float radius = 0.0f;
  };

  eChassisVehicle();
  ~eChassisVehicle() override;

  // The vehicle of a chassis resource (null for any other).
  static eChassisVehicle* From(eResource* resource);
  static const eChassisVehicle* From(const eResource* resource);

  // --- Resource ----------------------------------------------------------------------------
  using eChassis::Write;
  void Write(eSDLWriter& writer, const eChassis& reference) const override;
  void Read(int32_t phase, eSDLReader& reader) override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The base's operations answered here ------------------------------------------------------
  void Activate() override;
  void LockDriverPlaces() override;
  void ResetVelocity(bool keep) override;
  void UpdateTracks() override;
  float GetMaxSpeed() const override { return maxSpeed_ * speedFactor_; }
  float GetTurnRate() const override { return turnRate_ * speedFactor_; }
  void PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction) override;
  // Crash driving, then DriveTick.
  void Tick() override;
  bool IsMoving() const override;
  bool IsWorking() const override;
  bool IsUpright() const override { return IsNotOverturned(); }
  void GetManualCommands(uint8_t& mask) const override;
  float GetModeSpeed(int32_t mode, int32_t type) const override;
  void SetMaxSpeed(float speed) override { maxSpeed_ = speed; }
  void SetMovementSpeed(float speed) override;
  void SetMovementMode(int32_t mode) override;
  void SetMovementModeLimit(int32_t limit) override;
  void OnCollide(int32_t flags, eGameEntity* other) override;
  // The "fuel" property, for a vehicle with fuel kinds.
  void HandleProperties() override;
  void OnEvent(int32_t code, intptr_t first, intptr_t second) override;
  void CopyParams(const eChassis& other) override;
  void Stop() override;
  void InsertCollisionTrack(const Locomotion::eCursor& cursor) override;
  // The plain vehicle cannot drive: the fatal "unimplemented function".
  void DriveTick() override;
  void RemoveCollisionTrack() override;

  // --- The vehicle's own operations -------------------------------------------------------------
  virtual void SetLocomotion(const eLocomotionParams& params);
  // The keys of one crash-driving quant; the plain vehicle sets none.
  virtual void CrashDriveStep() {}
  // The speed along a task with the distance left to where the vehicle
  // must stand (0: brake to a stop).
  virtual void UpdateSpeedOnTask(float distanceLeft);
  virtual void RollWheels(float distance);
  // Places the vehicle after a step of motion.
  virtual void MoveTo(const Vec3& position, const Vec2& heading, float distance);
  // One quant's turn toward the direction; true when already facing it.
  virtual bool TurnTowards(const Vec2& direction);
  virtual void ConsumeFuel();
  virtual bool IsNotOverturned() const;
  // True when the vehicle must not drive this quant.
  virtual bool CheckSlopePhysics();
  virtual void UpdateSlope();
  virtual void BindBones();

  // The direct-drive speed step with the throttle pressed or not.
  void DriveSpeedStep(bool throttle);
  // At most one gear down and one up.
  void SelectGear();
  // Whether the direction changed.
  bool SetGearDirection(bool reverse);
  // Turns about the vehicle's own position.
  void TurnInPlace(float angle);
  // The common start of a path-following step: a drive result, 7 to drive
  // on.
  int32_t CheckTaskStep(Locomotion::eCursor& cursor, int32_t request);
  static constexpr int32_t ResultDriveOn = 7;
  void InsertStraightCollisionTrack(float speed);
  void InsertArcCollisionTrack(float speed, const Vec2& centre, float radius);

  // The push ratio of this quant: own mass against the mass in contact.
  float GetPushRatio() const;
  // The slope's acceleration along the direction of travel.
  float GetSlopeAcceleration() const;
  // The climbing factor of the engine's push.
  float GetClimbFactor() const;

  // --- Fields -----------------------------------------------------------------------------------
  eFuelBag& GetFuelBag() { return fuel_; }
  const eFuelBag& GetFuelBag() const { return fuel_; }
  bool HasFuelKinds() const { return !fuel_.kinds.empty(); }
  float GetStartAcceleration() const { return startAcceleration_; }
  float GetBrakeDeceleration() const { return brakeDeceleration_; }
  float GetStopDeceleration() const { return stopDeceleration_; }
  float GetTurnRadius() const { return turnRadius_; }
  float GetWheelRadius() const { return wheelRadius_; }
  float GetMaxSlope() const { return maxSlope_; }
  float GetFallSlope() const { return fallSlope_; }
  const eGearTable& GetGears(bool reverse) const { return reverse ? reverseGears_ : forwardGears_; }
  const eGearTable& GetActiveGears() const { return gearDirection_ == GearReverse ? reverseGears_ : forwardGears_; }
  float GetModeSpeedOf(int32_t mode) const { return modeSpeeds_[mode]; }
  int32_t GetGear() const { return gear_; }
  int32_t GetGearDirection() const { return gearDirection_; }
  int32_t GetGearSign() const { return gearSign_; }
  float GetSlopeAngle() const { return slopeAngle_; }
  float GetSlopeHeading() const { return slopeHeading_; }
  float GetCurrentSpeed() const { return currentSpeed_; }
  void SetCurrentSpeed(float speed) { currentSpeed_ = speed; }
  float GetCurrentTurnSpeed() const { return currentTurnSpeed_; }
  void SetCurrentTurnSpeed(float speed) { currentTurnSpeed_ = speed; }
  int32_t GetCrushSlowEnd() const { return crushSlowEnd_; }
  int32_t GetSlopeTimer() const { return slopeTimer_; }
  const std::vector<eWheel>& GetWheels() const { return wheels_; }
  const std::vector<Vec3>& GetSupportPoints() const { return supports_; }
  float GetRearOffset() const { return rearOffset_; }
  float GetFrontOffset() const { return frontOffset_; }
  float GetHalfWidth() const { return halfWidth_; }
  uint8_t GetKindFlags() const { return kindFlags_; }
  bool IsCrashDriving() const { return (crashWord_ & CrashActive) != 0; }
  uint32_t GetCrashWord() const { return crashWord_; }
  int32_t GetCrashPeriod() const { return static_cast<int32_t>((crashWord_ & kCrashPeriodMask) >> kCrashPeriodShift); }
  // Milliseconds since the crash period began.
  int32_t GetCrashTime() const { return static_cast<int32_t>(crashClock_ >> 16); }
  int32_t GetCrashTimer2() const { return static_cast<int32_t>(crashClock_ & 0xFFFFu); }
  void SetCrashTimer2(int32_t ms);
  // The weapon the hull turns for while the vehicle's root state aims it
  // (not owned, never saved; null: none).
  eWeapon* GetTraverseWeapon() const { return traverseWeapon_; }
  void SetTraverseWeapon(eWeapon* weapon) { traverseWeapon_ = weapon; }

 protected:
  // The owner is held by its physics simulation.
  bool IsOwnerSimulated() const;
  // The owner's up axis (a unit vector; vertical without an owner or for
  // a degenerate axis) and its tilt from the vertical (radians).
  Vec3 GetUpAxis() const { return UpAxisOfOwner().unit; }
  float GetUpTilt() const { return UpAxisOfOwner().tilt; }
  // The quant's length (ms).
  float QuantLength() const;
  // The plane fit of the contact points under the position and heading.
  void FitGround(Mat34& transform, const Vec3& position, const Vec2& heading) const;
  // Rolls each wheel by its side's share of an in-place turn.
  void RollWheelsInPlace(float angle);
  // The slope angle and heading of an up axis (a unit vector): its tilt
  // from the vertical and the forward axis' angle to the uphill direction.
  void SetSlopeFromUp(const Vec3& up);
  // The same with the up axis' tilt worked out already.
  void SetSlopeFromUp(const Vec3& up, float tilt);

  eFuelBag fuel_;
  float maxSpeed_ = 25.0f / 180.0f;
  float startAcceleration_ = 0.0f;
  float brakeDeceleration_ = 0.0f;
  float stopDeceleration_ = 0.0f;
  float turnRate_ = 30.0f * 3.14159265f / 180000.0f;
  float turnRadius_ = 100.0f;
  float wheelRadius_ = kDefaultWheelRadius;
  float maxSlope_ = 0.52359878f;
  float fallSlope_ = 0.78539816f;
  eGearTable forwardGears_;
  eGearTable reverseGears_;
  float modeSpeeds_[3] = {5.0f / 180.0f, 10.0f / 180.0f, 20.0f / 180.0f};
  int32_t gear_ = 0;
  int32_t gearDirection_ = GearNone;
  int32_t gearSign_ = 0;
  float slopeAngle_ = 0.0f;
  float slopeHeading_ = 0.0f;
  float currentSpeed_ = 0.0f;
  float currentTurnSpeed_ = 0.0f;
  uint32_t rotateFirst_ = 0;
  int32_t nextTrackTime_ = 0;
  int32_t crushSlowEnd_ = 0;
  int32_t slopeTimer_ = 0;
  std::vector<eWheel> wheels_;
  std::vector<Vec3> supports_;
  float rearOffset_ = -35.0f;
  float frontOffset_ = 35.0f;
  float halfWidth_ = 17.0f;
  uint8_t kindFlags_ = 0;
  uint32_t crashWord_ = 0;
  uint32_t crashClock_ = 0;
  eWeapon* traverseWeapon_ = nullptr;

 private:
  void ReadItem(int32_t keyword, eSDLReader& reader);
  void ReadLocomotion(eSDLReader& reader);
  void ReadFuelBag(eSDLReader& reader);
  void ReadSpeeds(eSDLReader& reader);
  void ReadGears(eSDLReader& reader, eGearTable& table);
  // A saved value outside its range: the warning naming the owner.
  void WarnSaved(const char* format, const char* what, int32_t value) const;

  // The owner's up axis worked out from its third axis, kept with the bits
  // it came from: a quant's checks (slope physics, working, the slope of the
  // speed step) ask for it several times between two moves, and each asks
  // for a square root, a division and an arc cosine. Worked out again
  // whenever the axis' bits differ, so every answer is the one the axis
  // gives.
  struct eUpAxis {
    Vec3 raw{0.0f, 0.0f, 1.0f};
    Vec3 unit{0.0f, 0.0f, 1.0f};
    float tilt = 0.0f;
    bool known = false;
  };
  const eUpAxis& UpAxisOfOwner() const;
  mutable eUpAxis upAxis_;
};

// The console variables of the push and crush rules.
float GetPushedMassScale();
float GetBlockedSpeedRatio();
float GetCrushSpeedRatio();
float GetCrushSlowTime();

}  // namespace Actor
