// Rendering and images: everything the engine shows becomes Direct3D 9 draw
// calls here. Producers fill render operations and submit them by layer to a
// render context; layers sort them, switch materials seldom and draw through
// the one render device, which caches the device's state and sends only what
// changed before each draw. Around that core stand the picture pipeline,
// sprites and text, the camera, lights, shadows, haze, fog of war and
// post-processing. It calls the core, the math types and the platform's
// Direct3D layer (through the screen's device); the views, the GUI, the scene
// and the editors call it.
#pragma once

#include "render/render_device.h"
#include "render/screen_formats.h"
#include "render/surface.h"
#include "render/video_settings.h"
