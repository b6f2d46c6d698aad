// The main loop's message step while no main window exists. There are no
// window messages to take, so one step waits briefly on the terminal: a line
// typed there runs as a console command (as the console window would run it),
// and Ctrl+C or a termination request is the request to close the program,
// which the step sends as the exit request (event 1), as closing the window
// would. The wait of at most one millisecond keeps the loop from spinning a
// processor core while the logical threads have nothing due.
#pragma once

namespace Startup {

void HeadlessPump();

// For tests: forgets the console context and the handler installation, so
// the next step starts as the first one of a run.
void ResetHeadlessPump();

}  // namespace Startup
