/*
 * Defines the pathfinding's console variables with their starting values: path optimising on, the
 * other three off.
 */
#include "pather/console_variables.h"

namespace Pather::Vars {

Core::eConsoleVariable pathStat("dbg_pathStat", 0);
Core::eConsoleVariable pathOptimize("dbg_pathOptimize", 1);
Core::eConsoleVariable pathSmooth("dbg_pathSmooth", 0);
Core::eConsoleVariable pathHeuristic("g_pathHeuristic", 0);

}  // namespace Pather::Vars
