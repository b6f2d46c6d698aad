// The airborne chassis ("airborne", kind 6): the chassis of aircraft. It
// derives from the wheeled chassis so that the same object rolls on its
// landing gear, and adds flight: a target altitude (an absolute height in
// metres) climbed or descended to with a limited vertical speed and
// acceleration, banking into turns through a time-averaged bank filter,
// a turn speed from the speed and the turn radius, idle circling when no
// order flies it, an attitude built every step from the flight path,
// flaps, ailerons, elevators and rudders animated from the flight state,
// and the take-off and landing on its support bones, after which it hands
// the unit back to the wheel chassis of its chassis manager.
//
// Modes: 0 on the ground, 1 flying, 2 taking off (rolling before lift-off),
// 3 landing. The manager makes this chassis current (CopyParams: mode 2, a
// check pending); the next Tick lifts off when a target altitude is set;
// an altitude of 0 starts the landing, and once more supports touch the
// ground than there are front supports it lands and the wheel chassis
// takes over. An aircraft that can no longer fly (no fuel, no side) is
// switched into physics, where the airborne body simulator
// (air_body_simulator.h) drives the falling body with the forces StepFlight
// adds from the components still intact.
//
// Units are the engine's; the description gives degrees (per second), m/s
// and m/s^2, the altitude stays in metres.
//
// Quant thread and scene loading only; draws from the game generator (the
// idle turn, the component check's first phase).
#pragma once

#include <cstdint>
#include <vector>

#include "chassis/chassis_air_time_average.h"
#include "chassis/chassis_wheel.h"
#include "math/mat34.h"
#include "math/vec2.h"
#include "math/vec3.h"

class eRevoluteBone;

namespace Actor {

class eChassisAirborne : public eChassisWheel {
 public:
  static constexpr int32_t ModeGround = 0;
  static constexpr int32_t ModeFlying = 1;
  static constexpr int32_t ModeTakeoff = 2;
  static constexpr int32_t ModeLanding = 3;

  static constexpr int32_t IdleTurnNone = 0;
  static constexpr int32_t IdleTurnLeft = 1;
  static constexpr int32_t IdleTurnRight = 2;

  // The bank filter's window (ms).
  static constexpr int32_t kBankWindow = 150;
  // A support touches the ground within this height (0.25 m).
  static constexpr float kContactReach = 5.0f;
  // Of the ground tilt rate, the share the attitude turns by on the ground.
  static constexpr float kGroundTiltShare = 0.3f;

  // The flight parameters (engine units).
  struct eFlightParams {
    float groundTiltRate = 50.0f * 3.14159265f / 180000.0f;
    float bankRate = 50.0f * 3.14159265f / 180000.0f;
    float maxBank = 45.0f * 3.14159265f / 180.0f;
    float maxElevationSpeed = 5.0f * 0.02f;
    float elevationAcceleration = 9.0f * 0.00002f;
    float maxClimbAngle = 30.0f * 3.14159265f / 180.0f;  // kept, not used by the flight model
  };

  eChassisAirborne();
  ~eChassisAirborne() override;

  static eChassisAirborne* From(eResource* resource);
  static const eChassisAirborne* From(const eResource* resource);

  // --- Resource -----------------------------------------------------------------------------
  using eChassis::Write;
  // The vehicle's items, then AirborneMode, ZSpeed, Altitude (in landing
  // mode the owner's height) and Slope where they are not their defaults.
  void Write(eSDLWriter& writer, const eChassis& reference) const override;
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eChassis> CreateNew() const override;
  // The wheel's copy, then mode, bank filter, slope, bank limits, flight
  // parameters, altitude, landing flag and the pending check.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The chassis' operations -----------------------------------------------------------------
  // A broken chassis gives up its altitude; then the base's.
  void NotifyOwner() override;
  int32_t GetKind() const override { return KindAirborne; }
  // Physics starting (keep) gives up the altitude; then the vehicle's.
  void ResetVelocity(bool keep) override;
  // The forces of the falling aircraft on the owner's body.
  void StepFlight() override;
  void PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction) override;
  void Tick() override;
  // Forward, left and right: an aircraft has no reverse.
  void GetManualCommands(uint8_t& mask) const override;
  bool IsFlying() const override { return mode_ != ModeGround; }
  // The vehicle's, then "altitude", "targetAltitude" and the function
  // "TargetAltitude".
  void HandleProperties() override;
  void CopyParams(const eChassis& other) override;
  // -1 for a reverse stretch or a kink; else forward metres x 0.15 + the
  // changes of direction.
  float PathCost(const Locomotion::ePathMetrics& metrics) const override;
  int32_t OrderMove(Order::eOrder& order, int32_t request) override;
  // None while flying.
  void InsertCollisionTrack(const Locomotion::eCursor& cursor) override;
  void DriveTick() override;
  // Full speed always: the speed rises by the start acceleration.
  void UpdateSpeedOnTask(float distanceLeft) override;
  // Only while taking off, or landing on the ground.
  void RollWheels(float distance) override;
  // The flight step, then the vehicle's move.
  void MoveTo(const Vec3& position, const Vec2& heading, float distance) override;
  // Turns by at most GetTurnRate x quant; always true.
  bool TurnTowards(const Vec2& direction) override;
  bool IsNotOverturned() const override { return true; }
  // Moving without fuel or without side: physics, mode 0.
  bool CheckSlopePhysics() override;
  void BindBones() override;

  // --- The aircraft's own operations --------------------------------------------------------------
  // Under direct control the altitude is capped by g_maxAirborneAltitude;
  // a check is requested.
  virtual void OnAltitudeChanged();
  virtual void RequestFlightCheck() { checkPending_ = true; }
  // The target altitude from mission logic, the brains and manual control
  // (a change runs OnAltitudeChanged); a non-finite value warns and
  // changes nothing.
  void TargetAltitude(float altitude);
  // The flight step to the point with the heading: altitude hold and
  // attitude in flight, supports on the ground.
  void FlightStep(const Vec3& point, const Vec2& heading);
  void UpdateControls();
  void CheckTakeoffLanding(bool wasLanding);
  void OnLanded();
  void ClearAltitude() {
    altitude_ = 0.0f;
    landing_ = true;
  }

  // --- Fields ---------------------------------------------------------------------------------------
  int32_t GetMode() const { return mode_; }
  void SetMode(int32_t mode) { mode_ = mode; }
  float GetClimbRatio() const { return climbRatio_; }
  float GetZSpeed() const { return zSpeed_; }
  void SetZSpeed(float speed) { zSpeed_ = speed; }
  int32_t GetGroundContacts() const { return groundContacts_; }
  int32_t GetIdleTurn() const { return idleTurn_; }
  int32_t GetComponentCheckTime() const { return componentCheckTime_; }
  const eTimeAverage& GetBankFilter() const { return bankFilter_; }
  float GetSlope() const { return slope_; }
  void SetSlope(float slope) { slope_ = slope; }
  float GetBankRateLimit() const { return bankRateLimit_; }
  float GetBankLimit() const { return bankLimit_; }
  const Mat34& GetFlightTransform() const { return flightTransform_; }
  bool IsTransformValid() const { return transformValid_; }
  const std::vector<eRevoluteBone*>& GetFlaps() const { return flaps_; }
  const std::vector<eRevoluteBone*>& GetAilerons() const { return ailerons_; }
  const std::vector<eRevoluteBone*>& GetElevators() const { return elevators_; }
  const std::vector<eRevoluteBone*>& GetRudders() const { return rudders_; }
  const std::vector<Vec3>& GetFrontSupports() const { return frontSupports_; }
  const std::vector<Vec3>& GetBackSupports() const { return backSupports_; }
  uint8_t GetIntactComponents() const { return intact_; }
  void SetIntactComponents(uint8_t intact) { intact_ = intact; }
  const eFlightParams& GetFlightParams() const { return params_; }
  float GetAltitude() const { return altitude_; }
  bool IsLanding() const { return landing_; }
  bool IsCheckPending() const { return checkPending_; }

 private:
  void ReadAirItem(int32_t keyword, eSDLReader& reader);
  // The warning "%1%: %2% is not a number" for the owner (or this kind).
  void WarnNotANumber(const char* what) const;
  // The "altitude" property's set: the owner placed upright at the height.
  void SetAltitudeProperty(float altitude);
  // The ground part of the flight step (modes 0, 2, 3).
  void GroundStep(const Vec3& point, const Vec2& heading);
  // The turn speed's step toward the held key (DriveTick).
  void SteerTurnSpeed();

  int32_t mode_ = ModeGround;
  float climbRatio_ = 0.0f;
  float zSpeed_ = 0.0f;
  int32_t groundContacts_ = 1;
  int32_t idleTurn_ = IdleTurnNone;
  int32_t componentCheckTime_ = 0;
  eTimeAverage bankFilter_{kBankWindow, 0.0f};
  float slope_ = 0.0f;
  float bankRateLimit_ = 1e38f;
  float bankLimit_ = 0.0f;
  Mat34 flightTransform_ = Mat34::Identity;
  bool transformValid_ = false;
  // What every quant of flight reads sits above, together with the control
  // surfaces' lists; the supports, read on the ground, below.
  bool landing_ = true;
  bool checkPending_ = false;
  uint8_t intact_ = 0;
  float altitude_ = 0.0f;
  eFlightParams params_;
  std::vector<eRevoluteBone*> flaps_;
  std::vector<eRevoluteBone*> ailerons_;
  std::vector<eRevoluteBone*> elevators_;
  std::vector<eRevoluteBone*> rudders_;
  std::vector<Vec3> frontSupports_;
  std::vector<Vec3> backSupports_;
};

// The console variable g_maxAirborneAltitude (metres).
float GetMaxAirborneAltitude();

}  // namespace Actor
