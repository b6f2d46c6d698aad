// The keyboard's scan codes as the engine knows them: set-1 codes of a PC
// keyboard, extended keys with bit 7 set (right Ctrl 0x9D, keypad Enter
// 0x9C, Delete 0xD3). The desktop reports keys by their USB usage on the
// keyboard page, which is what SDL's scan codes are.
#pragma once

#include <cstdint>

namespace Platform::Input {

// The scan code of a USB keyboard usage; 0 for a key the engine has no code
// for.
uint8_t ScanCodeOfUsage(int usage);

}  // namespace Platform::Input
