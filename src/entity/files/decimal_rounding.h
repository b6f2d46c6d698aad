// Rounding a saved number to a few decimal places, half away from zero, as
// the entity writer stores positions, angles and scales: the value times
// 10^places is rounded to an integer in double precision and divided again.
//
// The rounding is std::round's, without its library call (the baseline
// instruction set has no rounding instruction): the integer part comes from
// the conversion to a 64-bit integer, the fraction left over is exact, and
// a fraction of a half or more moves the part away from zero. The sign of a
// zero result is the value's, as std::round keeps it.
#pragma once

#include <cmath>
#include <cstdint>

namespace Entity {

// std::round(x) for every double.
inline double RoundHalfAway(double x) {
  // Past 2^52 every double is an integer and the infinities are their own
  // results; a NaN comes back quiet (adding zero changes nothing else).
  if (!(std::fabs(x) < 4503599627370496.0)) return x + 0.0;
  const double whole = std::copysign(static_cast<double>(static_cast<int64_t>(x)), x);
  if (std::fabs(x - whole) >= 0.5) return whole + std::copysign(1.0, x);
  return whole;
}

// value x 10^places rounded half away from zero, divided again.
inline float RoundedTo(float value, int places) {
  const double scale = std::pow(10.0, places);
  return static_cast<float>(RoundHalfAway(static_cast<double>(value) * scale) / scale);
}

}  // namespace Entity
