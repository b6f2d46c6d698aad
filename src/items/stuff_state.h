// The stuffs' program-wide state, shared by the stuff record and its loader:
// the serial counter of new stuffs.
#pragma once

#include <cstdint>

namespace Stuff::Detail {

// The next stuff serial; Stuff::Deinit starts them again at 0.
int32_t NextSerial();

}  // namespace Stuff::Detail
