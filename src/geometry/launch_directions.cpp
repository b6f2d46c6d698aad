/*
 * Finds launch directions through the flight time t: the offset d to the target must satisfy |d -
 * g t^2 / 2| = v t, which squared is a quadratic in t^2.
 */
#include "geometry/launch_directions.h"

#include <cmath>

int SolveLaunchDirections(float speed, const Vec3& start, const Vec3& target, float verticalAcceleration,
                          LaunchSolution (&out)[2]) {
  const double v = speed;
  const double g = verticalAcceleration;
  // A zero acceleration makes the quadratic in the squared time degenerate
  // and a zero speed leaves no direction to normalise by.
  if (!(g != 0.0) || !(v > 0.0)) return 0;

  const double dx = static_cast<double>(target.x) - start.x;
  const double dy = static_cast<double>(target.y) - start.y;
  const double dz = static_cast<double>(target.z) - start.z;
  const double dist2 = dx * dx + dy * dy + dz * dz;

  const double a = g * g / 4.0;
  const double r = -dz * g - v * v;
  const double disc = r * r - dist2 * g * g;
  // No real root means out of reach. With v = 10, g = -10 and a level target 10 away, disc is
  // exactly 0 and t^2 = 2, a 45 degree throw.
  if (disc < 0.0) return 0;

  const double root = std::sqrt(disc);
  const double candidates[2] = {(-root - r) / (2.0 * a), (root - r) / (2.0 * a)};
  int count = 0;
  for (const double tau2 : candidates) {
    // A target equal to start gives a root of 0, which would divide by zero below.
    if (!(tau2 > 0.0)) continue;
    const double tau = std::sqrt(tau2);
    const double scale = 1.0 / (v * tau);
    LaunchSolution& s = out[count++];
    s.time = tau;
    s.direction = Vec3(static_cast<float>(dx * scale), static_cast<float>(dy * scale),
                       static_cast<float>((dz - g * tau2 / 2.0) * scale));
  }
  return count;
}
