// The Direct3D 9 layer: the display-device services the renderer, the screen
// and the video options were designed against (adapters and modes,
// capabilities, the device with its resources, states and draw calls), as our
// own interface with a recording back end for tests and an OpenGL one for
// real frames, picked once at start-up. It belongs to the platform layer and
// calls nothing above it. So far it holds the enumeration the video options
// reflect; the interface and its back ends join it with the screen.
#pragma once

#include "platform/d3d9/multisample_type.h"
