// The pathfinding's console variables, registered in one place and read at
// each use, so a change from the console applies from the next search.
#pragma once

#include "core/console.h"

namespace Pather::Vars {

// Non-zero: each grid search logs its grid size and coverage.
extern Core::eConsoleVariable pathStat;
// Non-zero (the default): every built grid path is optimised.
extern Core::eConsoleVariable pathOptimize;
// The number of smoothing passes over every built grid path.
extern Core::eConsoleVariable pathSmooth;
// Non-zero: every built grid path logs its straight distance, cost and
// their ratio.
extern Core::eConsoleVariable pathHeuristic;

}  // namespace Pather::Vars
