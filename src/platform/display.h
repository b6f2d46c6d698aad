// The desktop's colour depth, which the start-up checks before anything
// else: the program refuses to run on fewer than 8 bits per pixel.
#pragma once

namespace Platform {

// Bits per pixel of the desktop. Headless (no display, or KESTRAND_HEADLESS
// set) there is no desktop to refuse, and the answer is 32. The connection
// to the display that the question opens stays open until the window layer
// starts and takes it over (or ReleaseDisplayConnection): an X server that
// lost its only client resets, and refuses the next one for a moment.
int GetDisplayBitsPerPixel();
// Closes the connection the question kept, when nothing else uses it.
void ReleaseDisplayConnection();

// For tests: a depth to answer instead (0 restores the real answer).
void SetDisplayDepthOverride(int bitsPerPixel);

}  // namespace Platform
