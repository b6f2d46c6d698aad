// The console variables of the path networks, registered in one place.
#pragma once

#include "core/console.h"

namespace Pather::Network {

// Cell side in world units, read at Build and kept for the network's life.
extern Core::eConsoleVariable g_pnetGridSize;
// Records reserved up front by every build (negative reads as 0).
extern Core::eConsoleVariable g_pnetPreallocatePortals;
extern Core::eConsoleVariable g_pnetPreallocateNodes;
// Build and rebuild figures on the log's debug channel.
extern Core::eConsoleVariable pro_pnetBuild;

// g_pnetGridSize clamped to 64..8192, so no cell is empty or inverted.
float GridSize();

}  // namespace Pather::Network
