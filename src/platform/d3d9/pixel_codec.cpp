/*
 * Turns one pixel of a format into a 32-bit colour word and back, through one switch for reading
 * and one for writing. Narrow channels are widened on the way in by Widen and cut by shifts on the
 * way out, while the float formats go through the half and float helpers. HasPixelCodec lists the
 * formats both switches handle, and callers should ask it first: for another format ReadPixel
 * gives 0 and WritePixel leaves the bytes alone.
 */
#include "platform/d3d9/pixel_codec.h"

#include <cstring>

#include "platform/little_endian.h"
namespace D3D9 {
namespace {

// A channel of `bits` bits widened to 8 by repeating its top bits.
uint32_t Widen(uint32_t value, uint32_t bits) {
  // A channel of no bits counts as full; it also keeps the loop below from running forever, as
  // filled would never grow.
  if (bits == 0) return 0xFF;
  uint32_t result = value << (8 - bits);
  // For 5 bits, 0x10 becomes 0x80 and then 0x80 | 0x04 = 0x84; 0x1F becomes 0xFF, so full stays
  // full.
  for (uint32_t filled = bits; filled < 8; filled += bits) result |= result >> bits;
  return result & 0xFF;
}

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// A float in [0, 1] as a byte, rounded; out of range and NaN are clamped.
uint32_t UnitToByte(float value) {
  // The negated test catches NaN too, since a comparison with NaN is false; NaN must not reach the
  // cast below.
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 0xFF;
  return static_cast<uint32_t>(value * 255.0f + 0.5f);
}

float HalfToFloat(uint32_t half) {
  const uint32_t sign = (half & 0x8000u) << 16;
  const uint32_t exponent = (half >> 10) & 0x1F;
  uint32_t mantissa = half & 0x3FF;
  uint32_t bits = 0;
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000u | (mantissa << 13);
  } else if (exponent != 0) {
    // 112 is the difference of the exponent biases, 127 - 15: the half 0x3C00 has exponent 15,
    // which becomes 127, the float 1.0.
    bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  } else if (mantissa != 0) {
    // A subnormal half is a normal float: shift the mantissa up to its leading one.
    uint32_t shifted = 113;
    // The half 0x0200 needs one shift to reach 0x400, which leaves shifted at 112, so the float is
    // 2 to the power -15.
    while (!(mantissa & 0x400)) {
      mantissa <<= 1;
      --shifted;
    }
    bits = sign | (shifted << 23) | ((mantissa & 0x3FF) << 13);
  } else {
    bits = sign;
  }
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// Only values in [0, 1] reach here (from a byte), so no overflow or NaN case.
uint32_t FloatToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  // The float bias is replaced by the half's: 1/255 has the float exponent 119 and gets 7 here,
  // still a normal half.
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
  if (exponent <= 0) return 0;  // below the smallest normal half: 1/255 is well above it
  const uint32_t mantissa = bits & 0x7FFFFF;
  uint32_t half = (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
  if (mantissa & 0x1000) ++half;  // round half up; a carry moves into the exponent correctly
  return half;
}

}  // namespace

// Keep this list in step with the switches in ReadPixel and WritePixel when a format is added.
bool HasPixelCodec(eFormat format) {
  switch (format) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_A8B8G8R8:
    case FMT_X8B8G8R8:
    case FMT_R8G8B8:
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_X4R4G4B4:
    case FMT_A8:
    case FMT_L8:
    case FMT_A8L8:
    case FMT_L16:
    case FMT_R16F:
    case FMT_R32F:
      return true;
    default:
      return false;
  }
}

uint32_t ReadPixel(eFormat format, const uint8_t* p) {
  switch (format) {
    case FMT_A8R8G8B8:
      return Platform::LoadLe32(p);
    case FMT_X8R8G8B8:
      return Platform::LoadLe32(p) | 0xFF000000u;
    case FMT_A8B8G8R8:
    case FMT_X8B8G8R8: {
      const uint32_t v = Platform::LoadLe32(p);
      const uint32_t a = format == FMT_X8B8G8R8 ? 0xFF : v >> 24;
      return Pack(a, v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    }
    case FMT_R8G8B8:
      return Pack(0xFF, p[2], p[1], p[0]);
    case FMT_R5G6B5: {
      const uint32_t v = Platform::LoadLe16(p);
      return Pack(0xFF, Widen(v >> 11, 5), Widen((v >> 5) & 0x3F, 6), Widen(v & 0x1F, 5));
    }
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5: {
      const uint32_t v = Platform::LoadLe16(p);
      const uint32_t a = format == FMT_X1R5G5B5 || (v & 0x8000) ? 0xFF : 0;
      return Pack(a, Widen((v >> 10) & 0x1F, 5), Widen((v >> 5) & 0x1F, 5), Widen(v & 0x1F, 5));
    }
    case FMT_A4R4G4B4:
    case FMT_X4R4G4B4: {
      const uint32_t v = Platform::LoadLe16(p);
      const uint32_t a = format == FMT_X4R4G4B4 ? 0xFF : Widen(v >> 12, 4);
      return Pack(a, Widen((v >> 8) & 0xF, 4), Widen((v >> 4) & 0xF, 4), Widen(v & 0xF, 4));
    }
    case FMT_A8:
      return static_cast<uint32_t>(p[0]) << 24;
    case FMT_L8:
      return Pack(0xFF, p[0], p[0], p[0]);
    case FMT_A8L8:
      return Pack(p[1], p[0], p[0], p[0]);
    // Just the high byte of the 16 bits is used, which is the second one in little-endian order.
    case FMT_L16:
      return Pack(0xFF, p[1], p[1], p[1]);
    // One-channel float formats read as red; the absent channels as 1, as samplers give them.
    case FMT_R16F:
      return Pack(0xFF, UnitToByte(HalfToFloat(Platform::LoadLe16(p))), 0xFF, 0xFF);
    case FMT_R32F: {
      float value;
      std::memcpy(&value, p, 4);
      return Pack(0xFF, UnitToByte(value), 0xFF, 0xFF);
    }
    default:
      return 0;
  }
}

void WritePixel(eFormat format, uint8_t* p, uint32_t color) {
  const uint32_t a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  switch (format) {
    case FMT_A8R8G8B8:
    // The padding byte receives the colour's alpha; ReadPixel sets it to 0xFF again for this
    // format.
    case FMT_X8R8G8B8:
      Platform::StoreLe32(p, color);
      break;
    case FMT_A8B8G8R8:
    case FMT_X8B8G8R8:
      Platform::StoreLe32(p, (a << 24) | (b << 16) | (g << 8) | r);
      break;
    case FMT_R8G8B8:
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
      break;
    case FMT_R5G6B5:
      Platform::StoreLe16(p, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
      break;
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
      // One bit of alpha is left, so 128 and above is stored as opaque and 127 and below as clear.
      Platform::StoreLe16(p, ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
      break;
    case FMT_A4R4G4B4:
    case FMT_X4R4G4B4:
      Platform::StoreLe16(p, ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
      break;
    case FMT_A8:
      p[0] = static_cast<uint8_t>(a);
      break;
    case FMT_L8:
      // Luminance from the usual weights, in whole numbers.
      p[0] = static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
      break;
    case FMT_A8L8:
      // The weights add up to 256, so white stays 255 after the shift; pure red gives 255 * 77 >>
      // 8 = 76.
      p[0] = static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
      p[1] = static_cast<uint8_t>(a);
      break;
    case FMT_L16:
      // Multiplying by 0x101 puts the same byte in both halves, so 0xFF becomes 0xFFFF and
      // ReadPixel gets the byte back unchanged.
      Platform::StoreLe16(p, ((r * 77 + g * 150 + b * 29) >> 8) * 0x101);
      break;
    case FMT_R16F:
      Platform::StoreLe16(p, FloatToHalf(static_cast<float>(r) / 255.0f));
      break;
    case FMT_R32F: {
      const float value = static_cast<float>(r) / 255.0f;
      std::memcpy(p, &value, 4);
      break;
    }
    default:
      break;
  }
}

}  // namespace D3D9
