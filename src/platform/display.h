// The desktop's colour depth, which the start-up checks before anything
// else: the program refuses to run on fewer than 8 bits per pixel.
#pragma once

namespace Platform {

// Bits per pixel of the desktop. Headless (no display, or KESTRAND_HEADLESS
// set) there is no desktop to refuse, and the answer is 32.
int GetDisplayBitsPerPixel();

// For tests: a depth to answer instead (0 restores the real answer).
void SetDisplayDepthOverride(int bitsPerPixel);

}  // namespace Platform
