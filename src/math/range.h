// A closed interval [min, max] of values.
#pragma once

template <class T>
struct tRange {
  T min{};
  T max{};

  constexpr tRange() = default;
  constexpr tRange(T min_, T max_) : min(min_), max(max_) {}
};
