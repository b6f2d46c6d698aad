// The simulator of thrown grenades: the first hard landing of each quant
// kills most of the grenade's speed and spin, its bounces are soft, and a
// fast grenade cannot pass through an entity between two quanta.
#pragma once

#include "geometry/body_simulator.h"

class eGrenadeSimulator : public eBodySimulator {
 public:
  // Clears the landing of the previous quant, then samples as any body.
  void Simulate() override;
  // Steps as any body; a step of more than one unit is traced against the
  // entities the grenade can collide with, and the grenade stops half a unit
  // short of the first one on its way.
  void Advance() override;
  // Into the surface faster than 3 m/s, the quant's first contact keeps 15 %
  // of the velocity and 10 % of the spin. Every contact bounces with
  // restitution 0.1.
  void AddContact(const Vec3& point, const Vec3& normal, float depth, const Physics::eMaterialRecord& a,
                  const Physics::eMaterialRecord& b) override;

 private:
  bool firstContactHandled_ = false;
};
