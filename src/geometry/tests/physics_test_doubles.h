// Doubles of what the body simulators reach above the geometry: a game
// entity that records what it is told, a trace volume with outline points of
// the test's choosing, and a guard that unbinds every physics service when a
// test ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/referenced.h"
#include "geometry/body_contact.h"
#include "geometry/physics_calls.h"
#include "geometry/simulated_entity.h"
#include "geometry/trace_volume.h"
#include "geometry/volume_record.h"
#include "platform/counted_ref.h"

namespace GeometryTest {

// A volume known only by its outline points (local) and its volume figure.
class ePointsVolume : public TraceVolume::eObject {
 public:
  ePointsVolume(std::vector<Vec3> points, float volume) {
    outlinePoints_ = std::move(points);
    volume_ = volume;
  }
  int TraceSegment(const TraceVolume::ePlacementPair&, const Vec3&, const Vec3&, TraceVolume::eHit&) const override {
    return TraceVolume::kMissed;
  }
  int PointQuery(const TraceVolume::ePlacementPair&, const Vec3&, TraceVolume::eSurfacePoint&) const override {
    return 0;
  }
  void AppendOutline(const Mat34&, std::vector<Vec3>&) const override {}
  int GetShapeType() const override { return 0; }
};

// A game entity that keeps what the simulators tell it.
class eFakeEntity : public Physics::eSimulatedEntity {
 public:
  Mat34 transform = Mat34::Identity;
  float mass = 10.0f;
  float radius = 1.0f;
  std::vector<std::unique_ptr<Physics::eVolumeRecord>> volumes;
  uint32_t state = 0;
  int transformChanges = 0;
  int lastChange = 0;
  int lastChangeFlag = -1;
  int stops = 0;
  int fallen = 0;
  int impactHandler = 7;
  bool collides = true;
  eBone* skeleton = nullptr;

  // A physical volume at the entity's origin with the given local points.
  Physics::eVolumeRecord& AddVolume(std::vector<Vec3> points, float volumeFigure = 1.0f, float density = 1.0f) {
    auto volume = std::make_unique<Physics::eVolumeRecord>();
    volume->traceVolume = tRef<TraceVolume::eObject>(new ePointsVolume(std::move(points), volumeFigure), kAdoptRef);
    volume->description->density = density;
    volume->world = transform;
    volumes.push_back(std::move(volume));
    pointers_.push_back(volumes.back().get());
    return *volumes.back();
  }

  Mat34& GetTransform() override { return transform; }
  void OnTransformChanged(int change, int flag) override {
    ++transformChanges;
    lastChange = change;
    lastChangeFlag = flag;
  }
  float GetRadius() const override { return radius; }
  float GetMass() const override { return mass; }
  std::span<Physics::eVolumeRecord* const> GetVolumes() override { return pointers_; }
  void SetOnGround(bool onGround) override { Set(kStanding, onGround); }
  void SetInWater(bool inWater) override { Set(kSimulatorMode, inWater); }
  bool IsInWater() const override { return (state & kSimulatorMode) != 0; }
  void SetPillarFallen() override {
    ++fallen;
    state |= kPillarFallen;
  }
  void StopSimulation() override { ++stops; }
  bool CanCollideWith(const Physics::eSimulatedEntity&) const override { return collides; }
  int GetImpactHandler() const override { return impactHandler; }
  eBone* GetSkeleton() override { return skeleton; }

 private:
  void Set(uint32_t bit, bool on) { state = on ? (state | bit) : (state & ~bit); }

  std::vector<Physics::eVolumeRecord*> pointers_;
};

// Unbinds every physics service and empties the contact list when it goes.
class ePhysicsServicesGuard {
 public:
  ePhysicsServicesGuard() { Physics::ClearContacts(); }
  ~ePhysicsServicesGuard() {
    const Core::eServiceGroup* groups[] = {&Physics::SceneCalls(), &Physics::InteractionCalls(),
                                           &Physics::EntityCalls(), &Physics::BoneCalls()};
    for (const Core::eServiceGroup* group : groups) {
      for (const Core::eServiceBase* service : group->Services()) const_cast<Core::eServiceBase*>(service)->Unbind();
    }
    Physics::ClearContacts();
  }
  ePhysicsServicesGuard(const ePhysicsServicesGuard&) = delete;
  ePhysicsServicesGuard& operator=(const ePhysicsServicesGuard&) = delete;
};

}  // namespace GeometryTest
