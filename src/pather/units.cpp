#include "pather/units.h"

// The conversions are constant expressions; their anchors are checked where
// they are defined, so a slip in a factor stops the build.
namespace Pather::Units {

static_assert(MetresToUnits(1.0f) == 20.0f);
static_assert(SecondsToMs(1.5f) == 1500.0f);
// 36 km/h is 10 m/s, up to the last bits of the float arithmetic.
static_assert(KmhToUnitsPerMs(36.0f) - MpsToUnitsPerMs(10.0f) < 1e-7f &&
              MpsToUnitsPerMs(10.0f) - KmhToUnitsPerMs(36.0f) < 1e-7f);

}  // namespace Pather::Units
