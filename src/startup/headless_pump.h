// The main loop's message step while no main window exists. There are no
// window messages to take, so one step waits briefly on the terminal: a line
// typed there runs as a console command (as the console window would run it),
// and Ctrl+C or a termination request is the request to close the program,
// which the step sends as the exit request (event 1), as closing the window
// would. The wait of at most one millisecond keeps the loop from spinning a
// processor core while the logical threads have nothing due.
//
// Until the program has a console window of its own, the terminal is that
// window: the log lines meant for the console are written there, and the end
// of what is typed (Ctrl+D, or the end of a script piped in) quits as `q`
// does.
#pragma once

#include <string>

namespace Startup {

void HeadlessPump();

// Binds the console's output to the terminal, unless a console window has
// bound it already. The executable calls it before the start-up.
void UseTerminalAsConsole();
// A log line for the console as the terminal shows it: markup stripped, line
// ends as the terminal wants them, the code page converted to UTF-8.
void PrintToTerminal(const std::string& line);
// When the terminal is the console: the one line that says the program is
// up, "<product> <version> - log: <path> - type q to quit".
void AnnounceOnTerminal();

// For tests: forgets the console context and the handler installation, so
// the next step starts as the first one of a run.
void ResetHeadlessPump();

}  // namespace Startup
