// The physical material of a hit volume or of the ground, as the physics
// reads it: how bodies rub ("Friction") and bounce ("Restitution") on it.
//
// The entities own the whole record (ricochet, damage, wounds, ...) and the
// material table read from "/set/material.set"; they are not built yet, so
// this is the part of the record that contacts need, which the entities will
// take over. The table is reached through Physics::EntityCalls().
#pragma once

class eGameEntityMaterial {
 public:
  // The defaults of a new record.
  eGameEntityMaterial() = default;
  eGameEntityMaterial(float friction, float restitution) : friction_(friction), restitution_(restitution) {}

  float Friction() const { return friction_; }
  float Restitution() const { return restitution_; }

 private:
  float friction_ = 1.0f;
  float restitution_ = 0.3f;
};
