// The part of a material that the physics reads: how bodies rub ("Friction")
// and bounce ("Restitution") on a hit volume or on the ground.
//
// The entities own the whole material record (ricochet, damage, wounds, ...)
// and the material table read from "/set/material.set"; their record derives
// from this one. The table is reached through Physics::EntityCalls().
#pragma once

namespace Physics {

class eMaterialRecord {
 public:
  // The defaults of a new record.
  eMaterialRecord() = default;
  eMaterialRecord(float friction, float restitution) : friction_(friction), restitution_(restitution) {}
  virtual ~eMaterialRecord() = default;

  float Friction() const { return friction_; }
  float Restitution() const { return restitution_; }

 protected:
  float friction_ = 1.0f;
  float restitution_ = 0.3f;
};

}  // namespace Physics
