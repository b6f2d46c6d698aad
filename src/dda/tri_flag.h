// A switch that may also be left unset: "-" (-1) leaves whatever it would
// change as it is, "on" (1) and "off" (0) set it. Declared as an enumerated
// property (enumeration.h), so an unset switch is shown as "-" and not
// written:
//
//   DDA::EnumParameter("inactive", &inactive_);
#pragma once

#include <cstdint>

#include "dda/enumeration.h"

namespace DDA {

enum eTriFlag : int32_t { TriUnset = -1, TriOff = 0, TriOn = 1 };

template <>
struct eEnumTraits<eTriFlag> {
  static const eEnumeration& Get();
};

}  // namespace DDA
