// Render, stage and sampler states are 32-bit words; a state of a float kind
// (fog start, point size, depth bias, ...) holds the float's bit pattern.
#pragma once

#include <bit>
#include <cstdint>

namespace D3D9 {

inline float FloatOf(uint32_t bits) { return std::bit_cast<float>(bits); }
inline uint32_t BitsOf(float value) { return std::bit_cast<uint32_t>(value); }

}  // namespace D3D9
