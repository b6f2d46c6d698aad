/*
 * Converts a centre and spread to and from text that holds the two ends of the range.
 */
#include "core/random_parameter.h"

#include <cstdlib>

#include "core/string_helpers.h"

void eRandomParameter::FromString(const char* text) {
  std::string head;
  std::string tail;
  if (Core::SplitFirst(text != nullptr ? text : "", head, tail, ' ')) {
    // "2 6" becomes centre 4 and spread 2, which ToString writes as "2 6" again.
    SetRange(std::strtof(head.c_str(), nullptr), std::strtof(tail.c_str(), nullptr));
  } else {
    // strtof yields 0 when it finds no number.
    center = std::strtof(head.c_str(), nullptr);
    spread = 0.0f;
  }
}

std::string eRandomParameter::ToString() const {
  char buffer[Core::kNumberTextSize];
  if (spread == 0.0f) {
    Core::Sprintf(buffer, sizeof buffer, "%g", static_cast<double>(center - spread));
  } else {
    Core::Sprintf(buffer, sizeof buffer, "%g %g", static_cast<double>(center - spread),
                  static_cast<double>(center + spread));
  }
  return buffer;
}
