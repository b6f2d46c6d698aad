// Shadow maps: the shadow type in use and its resources, started by the
// render start-up and stopped by the shut-down.
#pragma once

#include <cstdint>

namespace Render::Shadow {

// Starts the shadows (reading the option unless skipOption); the type that
// results.
int32_t Init(bool skipOption);
// Releases the resources and marks the shadows stopped; safe when stopped.
void Shutdown();

}  // namespace Render::Shadow
