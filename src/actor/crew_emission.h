// Where a vehicle's crew goes when it bails out: the emit policies the
// vehicle's root state hands its emit orders (emit_order.h), registered by
// class name in the emit policies' registry so that a saved emit order or
// walker finds them again.
//
// - eEmitWithBody: the base of the four; it holds the vehicle by a soft
//   link and its 16-bit actor id. A loaded policy knows only the id
//   (remapped for the file being read); its first use resolves it. A
//   vehicle that is gone gives a null vehicle, and then the policy does
//   nothing: no draw, no order, the stored point as its target.
// - eEmitOnSink ("eEmitOnSink"): the crew scatters to the vehicle's sides,
//   60 to 89 degrees off its heading at 1.5 to 3.5 vehicle radii; a crew
//   member who leaves within 10 degrees of the rear picks a side at random.
//   Each gets a queued move task there and then eResetWaypointOnly, which
//   gives him his own movement back once the run is over. Any door (flags 5).
// - eEmitOnAttack ("eEmitOnAttack"): the same run, and a human waits 0.4 to
//   0.9 s before he acts.
// - eEmitAndBurn ("eEmitAndBurn"): three in ten leavers catch the vehicle's
//   fire and can no longer be selected; all run to a random point 3 to 5
//   vehicle radii away and hide within 10 m.
// - eEmitAndRepair ("eEmitAndRepair"): the crew member steps out towards
//   the vehicle and is told to repair it (the smart repair).
// - Order::eResetWaypointOnly ("eResetWaypointOnly"): a single order that
//   is done at once; when it goes, its actor's move control is enabled
//   again.
//
// Saved: the point (three floats), then the vehicle's actor id (0, the
// scene's "none", for no vehicle). Draws come from the current generator in the order each operation
// lists. Quant step.
#pragma once

#include <cstdint>
#include <memory>

#include "actor/emit_order.h"
#include "core/soft_link.h"
#include "entity/entity.h"
#include "math/vec3.h"
#include "mission/commands/services.h"
#include "order/single_order.h"

class eActor;
class eSDLReader;
class eSDLWriter;

class eEmitWithBody : public Helper::eEmitPolicy {
 public:
  // The id written for no vehicle: the scene's "none".
  static constexpr uint16_t kNoVehicle = 0;

  eEmitWithBody() = default;
  explicit eEmitWithBody(eActor* vehicle);

  // The stored point (what the last choice of a point gave).
  Vec3 GetTargetPoint() const override { return point_; }
  // The point, then the actor id: remapped for the file being read; one
  // outside 0 to 65535 warns "Invalid actor id <id> in <class>" and names
  // no vehicle.
  void Read(eSDLReader& reader) override;
  void Write(eSDLWriter& writer) const override;

  // The vehicle, the loaded id resolved at the first call; null when gone.
  eActor* GetVehicle() const;
  // The id a save writes: the vehicle's, the loaded id not yet resolved,
  // or 0.
  uint16_t GetVehicleId() const;

 protected:
  void StorePoint(const Vec3& point) const { point_ = point; }
  // The vehicle's heading: the angle of its direction vector.
  static float Heading(const eActor& vehicle);
  static Vec3 Position(const eActor& vehicle);

 private:
  // Mutable: the boarder asks for the target point through a const call,
  // and both the point chosen then and the vehicle found at the first use
  // are what the policy keeps (and saves) from then on.
  mutable Vec3 point_;
  mutable SoftLink<eEntity> vehicle_;
  mutable uint16_t pendingId_ = kNoVehicle;
};

class eEmitOnSink : public eEmitWithBody {
 public:
  static constexpr const char* kClassName = "eEmitOnSink";
  // Any reachable door, the nearest to the point.
  static constexpr uint32_t kFlags = 5;

  eEmitOnSink() = default;
  explicit eEmitOnSink(eActor* vehicle) : eEmitWithBody(vehicle) {}

  const char* GetClassName() const override { return kClassName; }
  uint32_t GetEmitFlags() const override { return kFlags; }
  // A point to a random side; stored.
  Vec3 GetTargetPoint() const override;
  // The sideways run (see the top of the file).
  void Apply(eActor* actor) const override;

  bool IsAttack() const { return attack_; }

  // The side and the run's point for a crew member at `from`: the side of
  // the rear he leaves on, a random one within 10 degrees of it.
  Vec3 RunPoint(const eActor& vehicle, const Vec3& from) const;

 protected:
  eEmitOnSink(eActor* vehicle, bool attack) : eEmitWithBody(vehicle), attack_(attack) {}
  // The point at heading + s x k degrees (k in [60, 89]), 1.5 to 3.5 radii
  // out, at the vehicle's height.
  Vec3 SidePoint(const eActor& vehicle, float side) const;

 private:
  bool attack_ = false;
};

class eEmitOnAttack : public eEmitOnSink {
 public:
  static constexpr const char* kClassName = "eEmitOnAttack";
  // The human's wait before he acts: 0.4 + 0.5r s.
  static constexpr float kDelay = 0.4f;
  static constexpr float kDelaySpread = 0.5f;

  eEmitOnAttack() : eEmitOnSink(nullptr, true) {}
  explicit eEmitOnAttack(eActor* vehicle) : eEmitOnSink(vehicle, true) {}

  const char* GetClassName() const override { return kClassName; }
};

class eEmitAndBurn : public eEmitWithBody {
 public:
  static constexpr const char* kClassName = "eEmitAndBurn";
  static constexpr float kBurnChance = 0.3f;
  // The hideout's radius: 10 m.
  static constexpr float kHideRadius = 200.0f;

  eEmitAndBurn() = default;
  explicit eEmitAndBurn(eActor* vehicle) : eEmitWithBody(vehicle) {}

  const char* GetClassName() const override { return kClassName; }
  // With probability 0.3 the crew member burns for good and loses "select".
  void OnEmit(eActor* actor) const override;
  // A random point 3 to 5 radii away; stored.
  Vec3 GetTargetPoint() const override;
  // A queued move task to the stored point, then a hideout.
  void Apply(eActor* actor) const override;
};

class eEmitAndRepair : public eEmitWithBody {
 public:
  static constexpr const char* kClassName = "eEmitAndRepair";

  eEmitAndRepair() = default;
  explicit eEmitAndRepair(eActor* vehicle) : eEmitWithBody(vehicle) {}

  const char* GetClassName() const override { return kClassName; }
  // The vehicle's position (the stored point without a vehicle).
  Vec3 GetTargetPoint() const override;
  // A queued smart repair of the vehicle.
  void Apply(eActor* actor) const override;
};

namespace Order {

class eResetWaypointOnly : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eResetWaypointOnly";

  static tRef<eResetWaypointOnly> Create();

  // The owner's brain enables its move control again (not while the brain
  // itself goes).
  ~eResetWaypointOnly() override;

  const char* GetClassName() const override { return kClassName; }
};

}  // namespace Order
