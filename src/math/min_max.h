// Growing a [min, max] interval to take in a value.
#pragma once

// Moves at most one bound: the minimum when the value lies below it, otherwise
// the maximum when the value lies above it. An inverted interval (min > max)
// therefore only ever has its minimum pulled down.
inline void ExpandMinMax(float value, float& min, float& max) {
  if (min > value) {
    min = value;
  } else if (value > max) {
    max = value;
  }
}

// Clamps value into [lo, hi]: a value below lo, or not a number, becomes lo;
// otherwise a value above hi becomes hi.
inline void ClampFloat(float& value, float lo, float hi) {
  if (!(value >= lo)) {
    value = lo;
  } else if (value > hi) {
    value = hi;
  }
}
