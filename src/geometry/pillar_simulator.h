// The simulator of pillars, posts and other tall things that topple: the
// pillar may tip over about its base but not spin about its own axis, slide
// or jump; once its up axis leans past the limit it has fallen, for good,
// and from then on it moves as a free body.
#pragma once

#include "geometry/body_simulator.h"

class ePillarSimulator : public eBodySimulator {
 public:
  // The fallen pillar's up axis has a z below this.
  static constexpr float kFallenUp = 0.9f;

  // Remembers where the pillar stands when its simulation starts.
  void OnSimulation(bool started) override;
  // Contacts from the physical volumes' points and the points between
  // opposite ones, each a sphere of one unit against the ground; keeps the
  // base in place until the pillar falls, and raises "fallen" when it does.
  void Simulate() override;

  bool HasFallen() const { return fallen_; }
  const Vec3& GetBasePosition() const { return basePosition_; }

 private:
  Vec3 basePosition_;
  bool fallen_ = false;
};
