// The waterborne body simulator ("water"): what keeps a boat afloat once
// physics holds it (it is sinking, or a blast threw it). Over the general
// body simulator it adds buoyancy before every step: vertical forces that
// grow with the depth below the water level less the boat's current water
// line. An intact hull is carried at four corners of its floating volumes'
// extent, a quarter of the weight each at depth 0; once a floating volume
// has lost its flag (holed), each remaining one carries its share by size
// at its centre, so a damaged boat tilts and goes down where it was hit.
// Both damping times are held at 400 ms while it floats.
//
// Quant step only.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/body_simulator.h"
#include "math/vec3.h"

namespace Actor {

class eChassisWater;

class eWaterborneSimulator : public eBodySimulator {
 public:
  // The hull extents until measured, and without floating volumes (3 m).
  static constexpr float kDefaultHullExtent = 60.0f;
  // The buoyancy's growth per unit of depth (1 / 2 m).
  static constexpr float kDepthGrowth = 0.025f;
  // Both damping times while floating (ms).
  static constexpr float kFloatDamping = 0.4f * 1000.0f;

  // One buoyant force: where it acts and what it is.
  struct eBuoyancy {
    Vec3 point;
    Vec3 force;
  };

  // Counts the entity's floating volumes (flag 0x800).
  void Attach() override;
  // The base's; a start measures the hull over the floating volumes'
  // points.
  void OnSimulation(bool started) override;
  // The buoyancy, then the base's step.
  void Advance() override;

  // Adds this quant's buoyancy to the body and sets its damping; the
  // forces are appended to `applied` when given.
  void AddBuoyancy(std::vector<eBuoyancy>* applied = nullptr);
  // The entity's floating volumes' points: hull length and width as the
  // spread of their projections on its forward and side axes.
  void MeasureHull();

  // The water chassis of the simulated actor (its current chassis, else
  // the manager's "water" one); null when it has none.
  eChassisWater* GetWaterChassis() const;

  int32_t GetFloatingCount() const { return floatingCount_; }
  float GetHullLength() const { return hullLength_; }
  float GetHullWidth() const { return hullWidth_; }

 private:
  int32_t floatingCount_ = 0;
  float hullLength_ = kDefaultHullExtent;
  float hullWidth_ = kDefaultHullExtent;
};

}  // namespace Actor
