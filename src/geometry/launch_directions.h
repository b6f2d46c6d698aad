// Aiming a ballistic throw: the directions in which a body leaving start at a
// given speed, under a constant vertical acceleration, passes through target.
#pragma once

#include "math/vec3.h"

struct LaunchSolution {
  double time = 0.0;  // flight time to the target
  Vec3 direction;     // unit launch direction
};

// Writes up to two solutions, the flatter path first, and returns how many
// there are. When the target lies exactly at the largest reach both paths
// coincide: the one solution is written twice and counted twice. The
// computation runs in double precision. Without a vertical acceleration or a
// positive speed there is no ballistic solution: 0.
int SolveLaunchDirections(float speed, const Vec3& start, const Vec3& target, float verticalAcceleration,
                          LaunchSolution (&out)[2]);
