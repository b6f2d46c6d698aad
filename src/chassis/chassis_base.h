// The chassis base: the movement model every actor moves through. It holds
// what every chassis kind shares (the owner, the manual command bits, the
// velocity, the movement speed, mode, type and mode limit, the terrain speed
// factor, the per-quant motion state bits reported to the owner, the drive
// state the movement orders write, the driver places, the switch condition
// the chassis manager tests, the track marks and the collision-track flag)
// and the virtual interface the orders, the actor, the manager and the kinds
// use. The base itself cannot move: its movement operations warn or end the
// program with a fatal error, and a kind supplies them.
//
// An actor without a chassis of its own holds an empty handle, the shared
// chassis without owner (SharedEmpty), which answers with the base
// behaviour: it never works, so it can neither move nor drive.
//
// Quant thread and scene loading only: ChooseCandidatePath keeps one scratch
// list and is not reentrant.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/referenced.h"
#include "core/tag.h"
#include "entity/placement/placer.h"
#include "io/resource.h"
#include "math/mat34.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "mission/commands/enumerations.h"
#include "pather/locomotion_path.h"
#include "pather/path_metrics.h"
#include "platform/counted_ref.h"

class eActor;
class eChecksum;
class eGameEntity;
class eSDLReader;
class eSDLWriter;

namespace IO {
class eStream;
}

namespace Order {
class eOrder;
}

namespace Pather {
struct ePathBuffer;
class eCollisionTrack;
}  // namespace Pather

namespace Actor {

class eTracks;

// The names the data files give the movement modes ("slow" ... "spot",
// "none" for -1) and the movement types ("normal", "crawl", "squat",
// "swim", "none"); an out-of-range value gives "none".
const char* GetMovementModeName(int32_t mode);
const char* GetMovementTypeName(int32_t type);

class eChassis : public eResource {
 public:
  // --- Command bits: manual control ---------------------------------------------------
  static constexpr int32_t CommandForward = 1 << 0;
  static constexpr int32_t CommandBackward = 1 << 1;
  static constexpr int32_t CommandLeft = 1 << 2;
  static constexpr int32_t CommandRight = 1 << 3;
  static constexpr int32_t CommandKeys = 0xF;
  // Direct control engaged (the kinds and game control set it).
  static constexpr int32_t CommandDirect = 1 << 4;

  // --- Flags ----------------------------------------------------------------------------
  static constexpr uint16_t FlagBroken = 1 << 0;
  static constexpr uint16_t FlagIgnorePatherBounds = 1 << 1;
  static constexpr uint16_t FlagTrackInserted = 1 << 2;
  static constexpr uint16_t FlagDisableForward = 1 << 5;
  static constexpr uint16_t FlagDisableBackward = 1 << 6;
  // Pushing against an unpushable body this quant (the actor clears it at
  // the end of its tick).
  static constexpr uint16_t FlagPushBlocked = 1 << 9;
  // What a copy takes from its prototype.
  static constexpr uint16_t DescriptionFlags = FlagIgnorePatherBounds | FlagDisableForward | FlagDisableBackward;

  // --- Drive state (the movement orders write it) ---------------------------------------
  static constexpr int32_t DriveIdle = 0;
  static constexpr int32_t DriveRotating = 1;
  static constexpr int32_t DriveMoving = 2;
  static constexpr int32_t DriveBlocked = 3;
  static constexpr int32_t DriveWaiting = 4;

  // --- Drive requests and results of OrderMove and OrderRotate -------------------------
  static constexpr int32_t RequestStart = 0;
  static constexpr int32_t RequestStop = 1;
  static constexpr int32_t RequestWait = 2;
  static constexpr int32_t RequestContinue = 3;
  static constexpr int32_t RequestBlocked = 4;
  // 0, 1 and 5 fail the order; 2, 3 and 4 keep it running; 6 completes it.
  static constexpr int32_t ResultRunning = 3;
  static constexpr int32_t ResultCannot = 5;
  static constexpr int32_t ResultDone = 6;

  // --- Kind numbers (GetKind) ------------------------------------------------------------
  static constexpr int32_t KindGeneric = 0;
  static constexpr int32_t KindFoot = 1;
  static constexpr int32_t KindWheel = 2;
  static constexpr int32_t KindTrack = 3;
  static constexpr int32_t KindRailway = 4;
  static constexpr int32_t KindWater = 5;
  static constexpr int32_t KindAirborne = 6;
  static constexpr int32_t KindHumanCarrier = 7;

  // --- Events sent to the owner -----------------------------------------------------------
  static constexpr int32_t EventStop = 20;
  static constexpr int32_t EventStateBit = 21;
  static constexpr int32_t EventChanged = 22;

  // The per-quant motion bits the state report covers (0 to 5).
  static constexpr int32_t kStateBits = 6;
  // The default look-ahead distance of the move order (5 m).
  static constexpr float kLookAhead = 100.0f;
  // Pressing for longer than this (ms) makes UpdateBlockedTimer true.
  static constexpr float kBlockedTime = 1000.0f;

  // When this kind applies (tested by the chassis manager): a list of
  // terrain types, negated or not, and whether the kind takes over when the
  // unit climbs out of water. Copies of a chassis share one condition.
  class eSwitchCondition : public eReferenced {
   public:
    // Reads the `Switch` item's sub-blocks (the reader just past the
    // keyword); a malformed one is the fatal "unexpected token".
    void Read(eSDLReader& reader);
    // With `exitFromWater` the exit flag; else whether the terrain type
    // under the point is listed (not listed when negated).
    bool Test(const Vec3& point, bool exitFromWater) const;

    std::vector<eTag> terrains;
    uint8_t negate = 0;
    uint8_t exitFromWater = 0;
  };

  // The moving path the move order follows: the chassis' locomotion path,
  // held by the order (as a counted resource) and by the chassis while it
  // drives (drive states 2 to 4).
  class eMovePath : public eResource {
   public:
    Locomotion::ePath path;
    Locomotion::eCursor cursor;
  };

  eChassis();
  ~eChassis() override;
  eChassis(const eChassis&) = delete;
  eChassis& operator=(const eChassis&) = delete;

  // The chassis without owner of every actor kind that loads none.
  static eChassis& SharedEmpty();
  // The chassis when the resource is one (null and foreign resources: null).
  static eChassis* From(eResource* resource);
  static const eChassis* From(const eResource* resource);

  // --- Resource ------------------------------------------------------------------------
  using eResource::Write;
  // Writes against a default object of the class.
  void Write(eSDLWriter& writer, uint32_t context) override;
  // Writes what differs from the reference: `Broken`, `DisableForward` and
  // `DisableBackward`, and with the scene's instance-state save option the
  // movement mode, limit and speed that are not their defaults.
  virtual void Write(eSDLWriter& writer, const eChassis& reference) const;
  // One item of the chassis block (the phases below zero are the
  // resource's); unknown items go to the resource.
  void Read(int32_t phase, eSDLReader& reader) override;
  [[nodiscard]] bool WantsCopy(uint32_t flags) const override;
  tRef<eResource> New() const override { return CreateNew(); }
  // A new object of the same class with defaults.
  virtual tRef<eChassis> CreateNew() const;
  // The description part of another chassis: heading, kind, a deep copy of
  // the track marks (untraced and unbound), the shared switch condition,
  // the description flags and the driver places. A source that is no
  // chassis copies nothing of it.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The interface of the kinds ---------------------------------------------------------
  // After the owner is set.
  virtual void Activate() {}
  // Tells the owner that its chassis changed ({22, 0, 0}).
  virtual void NotifyOwner();
  // The drive state, four bytes little-endian.
  virtual void SaveState(IO::eStream& stream) const;
  // Registers the driver places with the owner's placer, priority 1.
  virtual void LockDriverPlaces();
  virtual void RemoveCollisionTrackIfAny();
  virtual int32_t GetKind() const { return KindGeneric; }
  // Sent when the owner's physics simulation starts (true) or stops
  // (false); without `keep` the velocity becomes zero.
  virtual void ResetVelocity(bool keep);
  // Binds the track marks to the owner's bones.
  virtual void UpdateTracks();
  // The speed factor from the owner's pather profile for the terrain; the
  // track marks receive the scene.
  virtual void SetTerrain(uint8_t terrain);
  virtual void StepFlight() {}
  virtual float GetMaxSpeed() const { return 0.0f; }
  virtual float GetTurnRate() const { return 0.0f; }
  // The actor's physics step: the owner's transform fitted to the ground
  // for a position and a direction (either may be null).
  virtual void PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction);
  virtual void Tick() {}
  virtual bool IsMoving() const { return false; }
  // An owner, not broken, the owner active.
  virtual bool IsWorking() const;
  virtual bool IsUpright() const { return true; }
  // Adds the command bits manual control may use.
  virtual void GetManualCommands(uint8_t& mask) const;
  // Sets or clears command bit 0 to 3 (command 0 to 3); any other command
  // is the fatal "unknown manual command".
  virtual void ManualCommand(int32_t command, bool on);
  virtual float GetModeSpeed(int32_t mode, int32_t type) const;
  virtual void SetMaxSpeed(float speed);
  // The base warns "Chassis::<operation> - unsupported for entity <name>".
  virtual void SetMovementSpeed(float speed);
  virtual void SetMovementMode(int32_t mode);
  virtual void SetMovementType(int32_t type);
  virtual void SetMovementModeLimit(int32_t limit);
  virtual void SetStrafeAngle(float angle);
  virtual void ApplyMovementType(int32_t type);
  virtual void RefreshSpeed() {}
  virtual void OnCollide(int32_t flags, eGameEntity* other);
  // The velocity becomes zero.
  virtual void ResetMotion();
  virtual bool IsSwimming() const { return false; }
  virtual bool IsFlying() const { return false; }
  // Whether the owner may be put at the point (free-place search).
  virtual bool IsPlaceAllowed(const Vec3& point) const;
  // The kind's properties inside the "chassis" group; base none.
  virtual void HandleProperties() {}
  // Actor events forwarded to the chassis (18, 28, 37).
  virtual void OnEvent(int32_t code, intptr_t first, intptr_t second);
  // The running state of another chassis (a switch of kind).
  virtual void CopyParams(const eChassis& other);
  // The manager switches away from this kind.
  virtual void Deactivate();
  // Drops the driver places, clears command bits 0 to 3, {20, 0, 0} to the
  // owner.
  virtual void Stop();
  // The cost of a candidate path; negative rejects it.
  virtual float PathCost(const Locomotion::ePathMetrics& metrics) const;
  // The locomotion path for the pather's points (`flag`: the move order's
  // option bit 0). Base: fatal.
  virtual void CreateLocomotionPath(const Pather::ePathBuffer& points, Locomotion::ePath& path, bool flag);
  virtual int32_t OrderMove(Order::eOrder& order, int32_t request);
  virtual int32_t OrderRotate(Order::eOrder& order, int32_t request);
  virtual void InsertCollisionTrack(const Locomotion::eCursor& cursor);
  // One movement step under direct control.
  virtual void DriveTick() {}
  // Clears flag bit 2 and takes the owner's collision track away.
  virtual void RemoveCollisionTrack();

  // --- The base's own operations ----------------------------------------------------------
  // Works, the owner is not linked, the limit is not -1 and every driver
  // place is manned.
  bool CanMove() const;
  // Works and the driver places are manned or mannable by the crew at hand.
  bool CanDrive() const;
  // The driver places' crew request activated (crew goes to them) or
  // removed.
  void SetDriverPlacesActive(bool on);
  // Another request's places, priority and id, registered.
  void SetDriverGroup(const Entity::ePlacer::eCrewRequest& group);
  // The changed motion bits to the owner as {21, bit, value}: bits turned
  // off first (4, 0, 1), then every differing bit 0 to 5.
  void ReportStateChanges();
  void ClearStateBits() { currentState_ = 0; }
  // Keeps the owner inside its player's map rectangle: a step that leaves
  // it further is refused whole (the new position becomes the old one).
  // Whether the step was refused.
  bool ClampToBounds(Vec3& position, const Vec3& old) const;
  // The cheapest admissible candidate exchanged into `path` (ties keep the
  // list order); false and `path` untouched without one. `skipCheck`: no
  // ground cost is integrated.
  bool ChooseCandidatePath(Locomotion::ePath& path, std::vector<Locomotion::ePath>& candidates, const Vec2& heading,
                           bool skipCheck);
  // Sets flag bit 2 and stores the track.
  void InsertTrack(const Pather::eCollisionTrack& track);
  // With a true flag the track marks stop tracing.
  void StopTrackTrace(bool stop);
  // True once the owner has pressed for more than a second (then counted
  // again from 0); false and reset while flag bit 9 is clear.
  bool UpdateBlockedTimer();
  bool SwitchApplies(bool exitFromWater) const;
  // The velocity zeroed and a running move (drive states 2 to 4) ended:
  // drive state 0, the collision track removed.
  void ResetTarget();
  // Folds the drive state, command bits, movement mode, type, speed and
  // heading into the checksum.
  void AddToChecksum(eChecksum& checksum) const;
  // The private copy an actor holds: CreateNew, CopyFrom, the owner set,
  // Activate.
  tRef<eChassis> Instantiate(eActor* owner) const;

  // --- Fields ---------------------------------------------------------------------------------
  eActor* GetOwner() const { return owner_; }
  void SetOwner(eActor* owner) { owner_ = owner; }
  int32_t GetCommandBits() const { return commands_; }
  void SetCommandBits(int32_t bits) { commands_ = bits; }
  bool IsDirectControl() const { return (commands_ & CommandDirect) != 0; }
  // Ends direct control: bit 4 cleared, Stop.
  void EndDirectControl();
  const Vec3& GetVelocity() const { return velocity_; }
  void SetVelocity(const Vec3& velocity) { velocity_ = velocity; }
  int32_t GetMovementType() const { return movementType_; }
  int32_t GetRequestedMovementType() const { return requestedType_; }
  float GetMovementSpeed() const { return movementSpeed_; }
  float GetSpeedFactor() const { return speedFactor_; }
  int32_t GetMovementMode() const { return movementMode_; }
  int32_t GetMovementModeLimit() const { return modeLimit_; }
  int32_t GetEffectiveMode() const { return effectiveMode_; }
  uint32_t GetReportedState() const { return reportedState_; }
  uint32_t GetCurrentState() const { return currentState_; }
  void SetStateBits(uint32_t bits, bool on) { currentState_ = on ? (currentState_ | bits) : (currentState_ & ~bits); }
  eTracks* GetTracks() const { return tracks_.get(); }
  // The set made on first use.
  eTracks& GetOrCreateTracks();
  float GetBlockedTimer() const { return blockedTimer_; }
  const Vec2& GetHeading() const { return heading_; }
  void SetHeading(const Vec2& heading) { heading_ = heading; }
  int32_t GetDriveState() const { return driveState_; }
  void SetDriveState(int32_t state);
  float GetLookAhead() const { return lookAhead_; }
  const Vec2& GetAimDirection() const { return aimDirection_; }
  const eSwitchCondition* GetSwitchCondition() const { return switch_.Get(); }
  const Entity::ePlacer::eCrewRequest& GetDriverPlaces() const { return driver_; }
  uint16_t GetFlags() const { return flags_; }
  bool HasFlag(uint16_t flag) const { return (flags_ & flag) != 0; }
  void SetFlag(uint16_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  bool IsBroken() const { return HasFlag(FlagBroken); }
  const eTag& GetKindTag() const { return kind_; }
  void SetKindTag(const eTag& kind) { kind_ = kind; }
  // The move order's own option bits (kept for it, read nowhere here).
  uint8_t GetOrderOptions() const { return orderOptions_; }
  void SetOrderOptions(uint8_t bits, bool on) {
    orderOptions_ = static_cast<uint8_t>(on ? (orderOptions_ | bits) : (orderOptions_ & ~bits));
  }
  // The path of the running move order (null when none runs).
  eMovePath* GetMovePath() const { return movePath_.Get(); }
  void SetMovePath(tRef<eMovePath> path) { movePath_ = std::move(path); }

 protected:
  // The pather's points, which run from the goal back to the start, as a
  // route from the start to the goal.
  static std::vector<Vec2> RouteFromStart(const Pather::ePathBuffer& points);
  // The warning of an unsupported setter.
  void WarnUnsupported(const char* operation) const;
  // Read's one item of the chassis keyword list.
  void ReadItem(int32_t keyword, eSDLReader& reader);

  eActor* owner_ = nullptr;
  // The state bits and the flags beside the owner: every quant's calls
  // (clear, tick, the push-blocked flag, the report to the owner) then
  // read and write the object's first cache line only.
  uint32_t reportedState_ = 0;
  uint32_t currentState_ = 0;
  uint16_t flags_ = 0;
  int32_t commands_ = 0;
  Vec3 velocity_{0.0f, 0.0f, 0.0f};
  int32_t movementType_ = 0;
  int32_t requestedType_ = 0;
  float movementSpeed_ = 0.0f;
  float speedFactor_ = 1.0f;
  int32_t movementMode_ = MovementNormal;
  int32_t modeLimit_ = MovementFast;
  int32_t effectiveMode_ = MovementNormal;
  std::unique_ptr<eTracks> tracks_;
  float blockedTimer_ = 0.0f;
  Vec2 heading_{1.0f, 0.0f};
  int32_t driveState_ = DriveIdle;
  float lookAhead_ = kLookAhead;
  Vec2 aimDirection_{1.0f, 0.0f};
  tRef<eSwitchCondition> switch_;
  Entity::ePlacer::eCrewRequest driver_;
  eTag kind_;
  uint8_t orderOptions_ = 0;
  tRef<eMovePath> movePath_;
};

}  // namespace Actor
