// The stream modes the io tests open files with most.
#pragma once

#include <cstdint>

#include "io/stream.h"

namespace IoTests {

inline constexpr uint16_t kRead = IO::eStream::ModeRead;
inline constexpr uint16_t kCreate = IO::eStream::ModeWrite | IO::eStream::ModeCreate;

}  // namespace IoTests
