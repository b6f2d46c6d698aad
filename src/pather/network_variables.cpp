/*
 * Defines the path networks' console variables with their defaults and bounds the configured cell
 * size.
 */
#include "pather/network_variables.h"

#include <algorithm>

namespace Pather::Network {

Core::eConsoleVariable g_pnetGridSize("g_pnetGridSize", 640.0f);
Core::eConsoleVariable g_pnetPreallocatePortals("g_pnetPreallocatePortals", 50000);
Core::eConsoleVariable g_pnetPreallocateNodes("g_pnetPreallocateNodes", 20000);
Core::eConsoleVariable pro_pnetBuild("pro_pnetBuild", false);

float GridSize() {
  const float size = g_pnetGridSize.GetFloat();
  // Written negated because every comparison with NaN is false.
  if (!(size >= 64.0f)) return 64.0f;  // NaN too
  return std::min(size, 8192.0f);
}

}  // namespace Pather::Network
