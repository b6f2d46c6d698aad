// The render start-up and shut-down around every life of the Direct3D
// device. The screen runs the shut-down before each mode change (and before
// it releases the device) and the start-up right after it has created or
// reset the device (both bound to its render services).
//
// The start-up sets the device's default states (lighting with a local
// viewer and normalised normals, the mip bias and anisotropy of the first
// samplers, dithering, a white fixed-function material, the texture stages
// that blend two textures by the diffuse alpha), reads the capabilities
// into Render::Caps, refuses a device without vertex or pixel shaders (a
// box with "fail_minimum_reqirements", then the program ends with exit
// code 1), asks whether to go on with less than 40,000,000 bytes of video
// memory ("fail_minimum_memory"), fills the linear gamma ramp once per run,
// applies the video options and starts the render modules in a fixed order:
// shadows, bloom, post-processing, the fog-of-war overlay, the material
// kinds, the vertex declarations, lights, occlusion culling and the water
// reflection's target. Last come the common mesh, the dummy texture and the
// frame's two event queries. The shut-down releases them in its own order,
// each step safe for a module that was never started. Every step is
// journalled under its owner's name.
#pragma once

#include "platform/d3d9/interfaces.h"
#include "platform/window/native_window.h"

namespace Render {

void Startup();
void Shutdown();

// The mip bias of the video settings on samplers 0, 1 and 2.
void ApplyMipBias();
// The display's gamma ramp from the player's gamma, brightness and contrast
// (each 1 leaves the linear ramp), on the main window's display; the video
// settings then say the ramp was changed. Values outside gamma 0.1 to 10,
// brightness 0 to 2 and contrast 0.1 to 10 are taken at the nearest end (a
// value that is not a number as 1): gamma 0 would make the ramp infinite.
void SetGamma(float gamma, float brightness, float contrast);
// When the video options changed the display's gamma: the linear ramp back
// on the main window's display, and the switch cleared.
void RestoreGamma();

// The linear ramp (red, green, blue; entry i = i x 256); all zero before the
// first start-up.
const Platform::Window::eGammaRamp& GetLinearGammaRamp();
// The frame's event queries (index 0 or 1); null outside a start-up's life
// or when the device has none.
D3D9::eQuery9* GetFrameQuery(int index);

}  // namespace Render
