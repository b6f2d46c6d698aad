// A simulated entity: the game entity as the body simulators see it, its
// transform, mass, radius and hit volumes, the state bits they report through
// it, and what they ask of it (stop simulating, may it collide with another).
// The geometry cannot name the entities above it: the game entity
// (entity/game_entity/game_entity.h) implements this interface, and tests use doubles of
// it.
//
// The entity owns its simulator (body_simulator.h): it creates it by the
// simulator name of its description, calls Simulate and Advance every quant
// while it is simulated, tells it when simulation starts and stops, and
// deletes it with itself.
#pragma once

#include <cstdint>
#include <span>

#include "math/mat34.h"

class eBone;

namespace Physics {

class eVolumeRecord;

class eSimulatedEntity {
 public:
  // Bits of the game entity's flag word that the simulators report; only the
  // entity writes them.
  static constexpr uint32_t kStanding = 1u << 1;        // on ground
  static constexpr uint32_t kSimulatorMode = 1u << 11;  // in water
  static constexpr uint32_t kPillarFallen = 1u << 12;

  virtual ~eSimulatedEntity() = default;

  // The world transform (three rotation rows and the origin). Simulators
  // write it in place and then call OnTransformChanged.
  virtual Mat34& GetTransform() = 0;
  // What changed: 1 position, 2 rotation, 3 both; the flag says the change
  // comes from the simulator (2 after a physics step, 0 otherwise).
  virtual void OnTransformChanged(int change, int flag) = 0;
  // The description's radius times the root bone's scale.
  virtual float GetRadius() const = 0;
  // The mass from its data plus any additional mass.
  virtual float GetMass() const = 0;
  // Its hit volumes, in the order of creation.
  virtual std::span<eVolumeRecord* const> GetVolumes() = 0;

  // Set the standing bit (1) or the simulator-mode bit (11); a change is
  // passed on to the simulator's OnGround or SetWaterMode.
  virtual void SetOnGround(bool onGround) = 0;
  virtual void SetInWater(bool inWater) = 0;
  virtual bool IsInWater() const = 0;
  // Sets the pillar-fallen bit (12) for good.
  virtual void SetPillarFallen() = 0;
  // Clears the simulated bit and ends the simulation (the simulator hears of
  // it through OnSimulation).
  virtual void StopSimulation() = 0;
  // Neither excluded by the other's flags nor outside this one's collision
  // classes.
  virtual bool CanCollideWith(const eSimulatedEntity& other) const = 0;

  // The description's impact handler of the interaction rules (255: none).
  virtual int GetImpactHandler() const = 0;
  // The root bone of its skeleton, or null.
  virtual eBone* GetSkeleton() = 0;
};

}  // namespace Physics
