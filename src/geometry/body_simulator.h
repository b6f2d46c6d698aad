// Body simulators: what moves a game entity by physics while it is simulated
// (a thrown grenade, a falling crate, a toppling pillar, a body in water).
// A simulator owns the entity's rigid body. Every quant it samples the
// entity's physical volumes against the ground and the water (Simulate),
// posts the ground contacts for the contact resolution, raises impact and
// splash interactions, and then steps the body and writes its transform back
// into the entity (Advance), ending the simulation when the body has come to
// rest.
//
// The entity owns its simulator: it creates one by the simulator name of its
// description (Create), sets itself as the entity, calls Attach, calls
// Simulate and Advance every quant while simulated, tells OnSimulation when
// simulation starts and stops, and deletes it with itself. Kinds register
// themselves by name beside their class ("generic", "grenade", "pillar" here;
// other subsystems add theirs).
//
// The simulators never write the entity's state bits: on-ground and in-water
// go through the entity, which passes a change back to OnGround and
// SetWaterMode. The sample and ground-contact lists are shared scratch: one
// simulator runs at a time, on the quant step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/rigid_body.h"
#include "math/mat34.h"
#include "math/vec3.h"

namespace Physics {
class eMaterialRecord;
class eSimulatedEntity;
class eVolumeRecord;
}  // namespace Physics

class eBodySimulator {
 public:
  // Where an outline point of a physical volume is now.
  struct eSamplePoint {
    Vec3 point;  // world
    Physics::eVolumeRecord* volume;
  };

  eBodySimulator() = default;
  // The body goes with the simulator, and its waiting contacts with it.
  virtual ~eBodySimulator() = default;
  eBodySimulator(const eBodySimulator&) = delete;
  eBodySimulator& operator=(const eBodySimulator&) = delete;

  // Called once after the entity was set.
  virtual void Attach() {}
  // Simulation of the entity starts (true) or stops; a stop takes the body's
  // waiting contacts out of the contact list.
  virtual void OnSimulation(bool started);
  // One quant's contacts with the ground and the water.
  virtual void Simulate();
  // One quant's step of the body, written back into the entity.
  virtual void Advance();
  // The entity's on-ground state changed.
  virtual void OnGround(bool /*onGround*/) {}
  // The entity's in-water state changed: in water the body is damped ten
  // times faster and falls with half the gravity.
  virtual void SetWaterMode(bool inWater);
  // Posts a contact of the body with the ground, with the combined friction
  // and restitution of the ground's material (a) and the volume's (b).
  virtual void AddContact(const Vec3& point, const Vec3& normal, float depth, const Physics::eMaterialRecord& a,
                          const Physics::eMaterialRecord& b);

  // Mass, moments, centre of mass and rest extents from the entity's volumes
  // (each weighed by its description's density and its volume figure), then
  // placed at the entity. An entity without volume weight is a unit box of
  // its mass at its origin.
  void SetupBody();
  // Places the body at an entity transform, pending impulses applied.
  void PlaceAtEntity(const Mat34& transform);
  // Appends the outline points, in world coordinates, of every volume of the
  // entity whose flag word has one of the bits of groupMask.
  static void CollectPoints(Physics::eSimulatedEntity& entity, uint16_t groupMask, std::vector<eSamplePoint>& out);

  void SetEntity(Physics::eSimulatedEntity* entity) { entity_ = entity; }
  Physics::eSimulatedEntity* GetEntity() const { return entity_; }
  eRigidBody& GetBody() { return body_; }
  const eRigidBody& GetBody() const { return body_; }
  // The splash period's due time (0 before the first test): a saved game
  // keeps it, so that a loaded body tests on the quanta it did and draws no
  // new phase.
  int32_t GetSplashDue() const { return splashTimer_; }
  void SetSplashDue(int32_t due) { splashTimer_ = due; }

  // A new simulator of the kind registered under the name (compared without
  // regard to case); null for a name nobody registered.
  static std::unique_ptr<eBodySimulator> Create(const std::string& name);

 protected:
  // A point sample below the ground (or within reach of it, for the pillar).
  struct eGroundContact {
    Physics::eVolumeRecord* volume;
    Vec3 point;
    Vec3 normal;
    float depth;
  };

  // A ground impact: the entity's impact interaction with the speed and the
  // volume that struck, and the generic terrain effect at the foot point.
  void RaiseImpact(float speed, Physics::eVolumeRecord* volume, const Vec3& foot);

  static std::vector<eSamplePoint>& SamplePoints();

  eRigidBody body_;
  Physics::eSimulatedEntity* entity_ = nullptr;
  // Next due time of the 80 ms splash period; 0 until the first test.
  int32_t splashTimer_ = 0;
};

using eBodySimulatorCreator = std::unique_ptr<eBodySimulator> (*)();

// Registers a kind from a static initialiser, one line beside the kind:
//   const eBodySimulatorRegistrar g_grenade("grenade", CreateSimulator<eGrenadeSimulator>);
struct eBodySimulatorRegistrar {
  eBodySimulatorRegistrar(const char* name, eBodySimulatorCreator creator);
};

template <class T>
std::unique_ptr<eBodySimulator> CreateSimulator() {
  return std::make_unique<T>();
}
