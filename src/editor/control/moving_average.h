// A moving average of the last N samples, as the scene view smooths the
// mouse's turns, the edge push and the eyes of the active unit: a ring of N
// samples and their mean. After a reset the next sample fills every slot (the
// mean is that sample, T's zero until then); each later one replaces the oldest and moves the
// mean by the difference over N, so the mean costs nothing to keep.
#pragma once

#include <array>
#include <cstddef>

#include "math/vec2.h"
#include "math/vec3.h"

namespace MovingAverageDetail {

inline void Step(float& mean, float sample, float oldest, float n) { mean += (sample - oldest) / n; }
inline void Step(Vec2& mean, const Vec2& sample, const Vec2& oldest, float n) {
  Step(mean.x, sample.x, oldest.x, n);
  Step(mean.y, sample.y, oldest.y, n);
}
inline void Step(Vec3& mean, const Vec3& sample, const Vec3& oldest, float n) {
  Step(mean.x, sample.x, oldest.x, n);
  Step(mean.y, sample.y, oldest.y, n);
  Step(mean.z, sample.z, oldest.z, n);
}

}  // namespace MovingAverageDetail

template <class T, size_t N>
class tMovingAverage {
 public:
  // The mean goes back to T's zero until the next sample.
  void Reset() {
    filled_ = false;
    mean_ = T{};
  }
  // The mean after the sample.
  const T& Add(const T& sample) {
    if (!filled_) {
      ring_.fill(sample);
      mean_ = sample;
      next_ = 0;
      filled_ = true;
      return mean_;
    }
    MovingAverageDetail::Step(mean_, sample, ring_[next_], static_cast<float>(N));
    ring_[next_] = sample;
    next_ = (next_ + 1) % N;
    return mean_;
  }
  // The mean; T's zero before the first sample after a reset.
  const T& Mean() const { return mean_; }
  bool IsFilled() const { return filled_; }

 private:
  std::array<T, N> ring_{};
  T mean_{};
  size_t next_ = 0;
  bool filled_ = false;
};
