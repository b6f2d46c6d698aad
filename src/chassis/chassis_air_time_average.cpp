/*
 * Integrates the added samples over time by trapezoids to keep a smoothed value current. Samples
 * of 0 at 0 ms and 10 at 100 ms give 500 / 100 = 5 with an initial value of 0.
 */
#include "chassis/chassis_air_time_average.h"

#include <cstddef>

namespace Actor {

void eTimeAverage::Add(int32_t time, float value) {
  samples_.push_back({time, value});
  if (samples_.size() == 1) {
    average_ = value;
  } else {
    float sum = 0.0f;
    float span = 0.0f;
    for (size_t i = 0; i + 1 < samples_.size(); ++i) {
      const float dt = static_cast<float>(samples_[i + 1].time - samples_[i].time);
      sum += (samples_[i].value + samples_[i + 1].value) / 2.0f * dt;
      span += dt;
    }
    // Samples closer than 2 ms divide by 1 rather than by almost nothing.
    if (span < 2.0f) span = 1.0f;
    average_ = (initial_ + sum) / span;
  }
  // Runs after the average, so a sample past the window still counts once.
  size_t keep = 0;
  while (keep + 1 < samples_.size() && time - samples_[keep].time > window_) ++keep;
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(keep));
}

}  // namespace Actor
