// A time-weighted running average of recent samples: the bank filter of
// the airborne chassis, which smooths the bank an aircraft aims for so that
// its roll follows turns without jumping with every change of the turn.
//
// Samples are (game time in ms, value). The average over two or more is the
// trapezoid integral of the samples divided by the time they span (plus the
// initial value in the numerator, so that an empty history leans towards
// it); a lone sample is the average itself. Samples older than the window
// go after each addition, the newest always stays.
#pragma once

#include <cstdint>
#include <vector>

namespace Actor {

class eTimeAverage {
 public:
  struct eSample {
    int32_t time = 0;
    float value = 0.0f;
  };

  explicit eTimeAverage(int32_t window = 150, float initial = 0.0f) : window_(window), initial_(initial) {}

  // Appends the sample, computes the average and drops the samples older
  // than the window at that time.
  void Add(int32_t time, float value);

  float GetAverage() const { return average_; }
  float GetInitial() const { return initial_; }
  int32_t GetWindow() const { return window_; }
  const std::vector<eSample>& GetSamples() const { return samples_; }

 private:
  std::vector<eSample> samples_;
  float average_ = 0.0f;
  int32_t window_;
  float initial_;
};

}  // namespace Actor
