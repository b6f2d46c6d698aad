// The railway chassis: locomotives and railway wagons. A car stands on two
// bogies (the bones "pivot_front" and "pivot_back") that follow the railway
// pieces of the map (Entity::eRailway), and couples with its neighbours at
// its visible "link" bones. Only a locomotive drives: it accelerates in the
// direction of its gear up to its movement speed, and every car coupled to
// it, directly or through other cars, is pulled or pushed so that its
// coupling stays closed. A locomotive looks ahead along the rails every
// 200 ms and brakes by itself when the way is blocked or the rails end; a
// car pushed off its rails or knocked over by physics derails ("derailed"
// among its tags) and uncouples. Among coupled cars without a locomotive,
// exactly one car at an open end moves the group.
//
// Mission logic and the editor reach it through the properties
// `locomotive` and `warmingup` and the functions "chassis/Gear" and
// "chassis/LinkState" (rail_functions.h).
//
// Trains may close into a ring (a loop of track, repeated coupling): every
// walk over the couplings carries a visit stamp, so each car is entered once
// per walk. The look-ahead follows at most 64 railway segments and brakes at
// the 64th as if the rails ended.
//
// Registered as "railway" (kind 4). Quant thread and scene loading only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "chassis/chassis_vehicle.h"
#include "core/soft_link.h"
#include "core/tag.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eBone;
class eEntity;
class eGameEntity;
class eRevoluteBone;

namespace Entity {
class eRailway;
class eVolume;
}  // namespace Entity

namespace Trajectory {
class eBasic;
}

namespace Actor {

class eChassisRailway : public eChassisVehicle {
 public:
  // --- Railway flags --------------------------------------------------------------------------
  static constexpr uint8_t RailBrake = 1u << 0;
  static constexpr uint8_t RailMoving = 1u << 1;
  static constexpr uint8_t RailLocomotive = 1u << 2;
  static constexpr uint8_t RailWarmingUp = 1u << 3;

  // The look-ahead's period (ms) and how many segments it follows at most.
  static constexpr int32_t kLookAheadPeriod = 200;
  static constexpr int32_t kLookAheadSegments = 64;
  // Couplers closer than this (1 m) in the ground plane couple.
  static constexpr float kCouplingReach = 20.0f;
  // The coupling sphere of a link bone without a volume (0.3 m).
  static constexpr float kCouplerRadius = 6.0f;
  // Coming to rest within this tilt (5 degrees) puts the car back on its
  // rails.
  static constexpr float kRerailTilt = 0.0872665f;

  // One coupling: the partner (null once it is deleted), the partner's link
  // bone, this car's own link bone, and the partner's actor id (saved, and
  // used to find the partner again after loading).
  struct eLink {
    SoftLink<eEntity> partner;
    tRef<eBone> partnerBone;
    tRef<eBone> ownBone;
    uint16_t id = 0;
  };

  // One bogie: its bone (and the same bone as a revolute joint when it is
  // one), the parameter along its railway's current segment, the change of
  // that parameter in the last placement on the same segment, and the piece
  // it stands on (locked while it does).
  struct ePivot {
    eBone* bone = nullptr;
    eRevoluteBone* revolute = nullptr;
    float railPosition = 0.0f;
    float lastRailMove = 0.0f;
    SoftLink<eEntity> railway;
    const Trajectory::eBasic* segment = nullptr;
  };

  eChassisRailway();
  ~eChassisRailway() override;

  // The railway chassis of a chassis resource (null for any other).
  static eChassisRailway* From(eResource* resource);
  static const eChassisRailway* From(const eResource* resource);
  // The railway chassis an entity currently drives with (null: none).
  static eChassisRailway* Of(eEntity* entity);

  // --- Resource -----------------------------------------------------------------------------
  using eChassisVehicle::Write;
  void Write(eSDLWriter& writer, const eChassis& reference) const override;
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eChassis> CreateNew() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The chassis' operations --------------------------------------------------------------
  void LockDriverPlaces() override;
  int32_t GetKind() const override { return KindRailway; }
  void ResetVelocity(bool keep) override;
  void PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction) override;
  void Tick() override;
  void GetManualCommands(uint8_t& mask) const override;
  void OnCollide(int32_t flags, eGameEntity* other) override;
  void ResetMotion() override;
  void HandleProperties() override;
  void OnEvent(int32_t code, intptr_t first, intptr_t second) override;
  float PathCost(const Locomotion::ePathMetrics& metrics) const override;
  void CreateLocomotionPath(const Pather::ePathBuffer& points, Locomotion::ePath& path, bool flag) override;
  int32_t OrderMove(Order::eOrder& order, int32_t request) override;
  int32_t OrderRotate(Order::eOrder& order, int32_t request) override;
  void InsertCollisionTrack(const Locomotion::eCursor& cursor) override;
  void DriveTick() override;
  void RollWheels(float distance) override;
  bool CheckSlopePhysics() override;
  void BindBones() override;
  // Raises "warm" for the owner with "on" or "off".
  virtual void UpdateWarmEffect();

  // --- The railway's own operations ---------------------------------------------------------
  void AttachToRails();
  // One quant of motion of this car: `train` and `link` name the calling
  // car and its coupling record (both null for the car that drives).
  void TrainStep(eChassisRailway* train, const eLink* link, uint32_t state);
  bool TryLink(eEntity* other);
  void LinkToNeighbours();
  void Unlink(eLink& link);
  void UnlinkAll();
  // The locomotive reachable through the couplings (null: none); `openEnd`
  // receives the last car met with a free coupler.
  eChassisRailway* FindLocomotive(eChassisRailway* from, eChassisRailway*& openEnd);
  bool IsDrivenByOther();
  // The pivot at the front of the whole train in the direction of travel,
  // and the car it belongs to.
  ePivot* FindLeadingPivot(ePivot* pivot, eChassisRailway** car = nullptr);
  void LookAhead();
  void CheckBoundsAhead();
  void InsertRailTrack(bool forced);
  float BrakingDistance() const;
  // The `LinkState` function: opens the couplings at the link bones of that
  // name and keeps them open, or makes them ready to couple again.
  void ReleaseLink(const eTag& name);
  void ArmLink(const eTag& name);
  // The `Gear` function: mode 1 forward, 2 backward, 0 unchanged; a speed
  // (km/h) of at least 0.00001 sets the movement speed.
  void ApplyGear(int32_t mode, float speedKmh);

  // --- Fields -----------------------------------------------------------------------------------
  int32_t GetRailGear() const { return railGear_; }
  void SetRailGear(int32_t gear) { railGear_ = gear; }
  uint8_t GetRailFlags() const { return railFlags_; }
  bool HasRailFlag(uint8_t flag) const { return (railFlags_ & flag) != 0; }
  void SetRailFlag(uint8_t flag, bool on) {
    railFlags_ = static_cast<uint8_t>(on ? (railFlags_ | flag) : (railFlags_ & ~flag));
  }
  bool IsLocomotive() const { return HasRailFlag(RailLocomotive); }
  const std::vector<eLink>& GetLinks() const { return links_; }
  const std::vector<eBone*>& GetLinkBones() const { return linkBones_; }
  const ePivot& GetFrontPivot() const { return front_; }
  const ePivot& GetBackPivot() const { return back_; }
  const Vec3& GetRootOffset() const { return rootOffset_; }
  uint32_t GetSavedState() const { return savedState_; }
  int32_t GetLookAheadTime() const { return lookAheadTime_; }
  void SetLookAheadTime(int32_t time) { lookAheadTime_ = time; }
  // The brake deceleration the train step uses: MaxSpeed / BrakeTime when
  // the vehicle's (BrakeTime less the coasting rate) is none.
  float GetRailBrake() const;
  // Both pivots stand on whole pieces.
  bool IsOnRails() const;
  // The piece a pivot stands on, null when it is off the rails (no piece,
  // the piece gone or broken, or without a current segment).
  static Entity::eRailway* RailwayOf(const ePivot& pivot);
  static const Trajectory::eBasic* SegmentOf(const ePivot& pivot);

 private:
  void ReadRailItem(int32_t keyword, eSDLReader& reader);
  // The pivot leaves its piece (unlocked).
  static void LeaveRails(ePivot& pivot);
  // The nearest piece to the point within the radius (its entity), and its
  // squared distance and nearest point.
  static eEntity* NearestRailway(const Vec2& point, float radius, const eEntity* except, Vec2* nearest);
  // The volume of the owner bound to the bone, made when missing.
  Entity::eVolume* CouplerVolume(eBone* bone, bool create);
  void SetCouplerFlag(eBone* bone, bool on);
  // The link record for the partner (appended when missing).
  eLink& LinkFor(eEntity* partner);
  void RemoveGoneLinks();
  // The position after a step along the forward axis, put on the rails.
  void MoveAlong(float step);
  Vec3 ForwardAxis() const;
  // The starting point of every walk over the couplings.
  static uint32_t NextVisit();
  eChassisRailway* FindLocomotiveVisit(eChassisRailway* from, eChassisRailway*& openEnd, uint32_t visit);
  void TrainStepVisit(eChassisRailway* train, const eLink* link, uint32_t state, uint32_t visit);

  std::vector<eLink> links_;
  std::vector<std::pair<eBone*, eBone*>> wheelGuides_;
  std::vector<eBone*> linkBones_;
  Vec3 rootOffset_{0.0f, 0.0f, 0.0f};
  ePivot front_;
  ePivot back_;
  uint32_t savedState_ = 0;
  int32_t railGear_ = 0;
  uint8_t railFlags_ = 0;
  Vec2 orderTarget_{0.0f, 0.0f};
  int32_t lookAheadTime_ = 0;
  bool lookAheadStarted_ = false;
  int32_t railTrackTime_ = 0;
  uint32_t visit_ = 0;
};

}  // namespace Actor
