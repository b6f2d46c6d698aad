// The 32-bit colour 0xAARRGGBB with its text form: one of sixteen named
// colours, or eight hexadecimal digits.
#pragma once

#include <cstdint>

class eRGBAColor {
 public:
  constexpr eRGBAColor() = default;
  constexpr explicit eRGBAColor(uint32_t value) : value_(value) {}
  constexpr eRGBAColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
      : value_(static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
               static_cast<uint32_t>(green) << 8 | blue) {}

  constexpr uint32_t GetValue() const { return value_; }
  constexpr void SetValue(uint32_t value) { value_ = value; }
  constexpr uint8_t Red() const { return static_cast<uint8_t>(value_ >> 16); }
  constexpr uint8_t Green() const { return static_cast<uint8_t>(value_ >> 8); }
  constexpr uint8_t Blue() const { return static_cast<uint8_t>(value_); }
  constexpr uint8_t Alpha() const { return static_cast<uint8_t>(value_ >> 24); }
  constexpr bool operator==(const eRGBAColor&) const = default;

  // The named colour's name, or "%02x%02x%02x%02x" of red, green, blue, alpha,
  // in a 16-byte buffer (one per thread) that the next call overwrites.
  const char* ToString() const;
  // Parses a name, "0x"/hexadecimal digits or up to four decimal bytes (six
  // or eight digits alone are hexadecimal); a null text gives 0.
  void FromString(const char* text);

 private:
  uint32_t value_ = 0;
};

// The sixteen named colours, opaque.
namespace Colors {
inline constexpr eRGBAColor Black{0xFF000000}, DBlue{0xFF00007F}, DGRed{0xFF7F0000}, DGreen{0xFF007F00},
    DCyan{0xFF007F7F}, DMagenta{0xFF7F007F}, DYellow{0xFF7F7F00}, DGray{0xFF3F3F3F}, Gray{0xFF7F7F7F}, Blue{0xFF0000F0},
    Red{0xFFFF0000}, Green{0xFF00FF00}, Cyan{0xFF00FFFF}, Magenta{0xFFFF00FF}, Yellow{0xFFFFFF00}, White{0xFFFFFFFF};

// The same sixteen, fully transparent (alpha 0).
namespace Transparent {
inline constexpr eRGBAColor Black{0x00000000}, DBlue{0x0000007F}, DGRed{0x007F0000}, DGreen{0x00007F00},
    DCyan{0x00007F7F}, DMagenta{0x007F007F}, DYellow{0x007F7F00}, DGray{0x003F3F3F}, Gray{0x007F7F7F}, Blue{0x000000F0},
    Red{0x00FF0000}, Green{0x0000FF00}, Cyan{0x0000FFFF}, Magenta{0x00FF00FF}, Yellow{0x00FFFF00}, White{0x00FFFFFF};
}  // namespace Transparent
}  // namespace Colors

namespace Core {

// Opaque status colour in three steps: red above 2/3, yellow above 1/3, green.
eRGBAColor StatusColor(float value);
// Opaque colour that fades from 255 to 127 within each third: green for low
// values, yellow in the middle, red for high ones.
eRGBAColor DamageColor(float value);

}  // namespace Core
