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
