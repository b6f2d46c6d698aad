/*
 * Turns boxes and float ranges into short display text, rounding each number first.
 */
#include "scene/region_values.h"

#include <cmath>

#include "core/format.h"

namespace Scene {

float RoundForDisplay(float v, int decimals) {
  // Any count other than 3 gives two decimals: 0.375 is scaled to 37.5, becomes 38 after adding
  // 0.5 and flooring, and shows as 0.38.
  const float scale = decimals == 3 ? 1000.0f : 100.0f;
  return v >= 0 ? std::floor(v * scale + 0.5f) / scale : std::ceil(v * scale - 0.5f) / scale;
}

std::string BoxDisplayText(const Box2& box) {
  return eFormat("{(%1% %2%) (%3% %4%)}") << RoundForDisplay(box.min.x, 2) << RoundForDisplay(box.min.y, 2)
                                          << RoundForDisplay(box.max.x, 2) << RoundForDisplay(box.max.y, 2);
}

std::string RangeDisplayText(const tRange<float>& range) {
  return eFormat("(%1% %2%)") << RoundForDisplay(range.min, 3) << RoundForDisplay(range.max, 3);
}

}  // namespace Scene
