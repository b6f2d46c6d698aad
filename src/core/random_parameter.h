// A number drawn from [centre - spread, centre + spread]; spread 0 is a fixed
// value. The text form is "low high", or just the value when it is fixed.
#pragma once

#include <string>

class eSDLReader;
class eSDLWriter;

class eRandomParameter {
 public:
  float center = 0.0f;
  float spread = 0.0f;

  constexpr eRandomParameter() = default;
  constexpr eRandomParameter(float center_, float spread_) : center(center_), spread(spread_) {}

  void SetRange(float low, float high) {
    center = (low + high) * 0.5f;
    spread = high - center;
  }
  // Split at the first blank: two parts are a range, one part a fixed value.
  // A null text gives {0, 0}.
  void FromString(const char* text);
  // "%g" of the low end, then, when spread is not 0, a blank and "%g" of the high end.
  std::string ToString() const;

  // The data-file form. Defined beside the text data reader
  // (io/random_parameter_sdl.cpp): a binary that calls them links the io
  // library.
  //
  // The centre as a number and, when spread is not 0, the spread as a second.
  void Save(eSDLWriter& writer) const;
  // A string is the text form above (a range); otherwise up to two numbers,
  // centre and spread, each 0 when absent.
  void Load(eSDLReader& reader);

  constexpr bool operator==(const eRandomParameter&) const = default;
};
