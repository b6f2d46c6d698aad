// The main loop's message step while no main window exists. There are no
// window messages to take, so one step waits on the terminal until the next
// logical thread is due (at most 100 ms): a line typed there runs as a
// console command (as the console window would run it), and Ctrl+C or a
// termination request is the request to close the program, which the step
// sends as the exit request (event 1), as closing the window would. Waiting
// rather than polling keeps an idle program off the processor.
//
// The terminal is a second display of the console window: the log lines
// meant for the console are written there too, warnings and errors among
// them (each marked as such), and what a typed command writes on any
// channel answers it. The end of what is typed (Ctrl+D, or the
// end of a script piped in) quits as `q` does.
#pragma once

#include <string>

namespace Startup {

void HeadlessPump();
// One serving of the terminal that waits at most `waitMs` for a line: the
// headless step waits until the next logical thread is due, a main window's
// pump, which must not hold its messages up, a millisecond.
void ServeTerminal(int waitMs);

// Makes the terminal a display of the console: binds the console's output
// to the terminal, unless a console window has bound it already (the window
// then hands every line on to the terminal as well), and switches the
// console's warnings and errors on (con_warnings, con_errors): on a
// terminal nothing else would show them. The executable calls it before
// the start-up.
void UseTerminalAsConsole();
// Whether the executable asked for the terminal as a console display.
bool IsTerminalConsole();
// A log line of a channel for the console as the terminal shows it: markup
// stripped, warnings and errors marked "warning: " and "error: ", line ends
// as the terminal wants them, the code page converted to UTF-8.
void PrintToTerminal(int channel, const std::string& line);
// When the terminal is the console: the one line that says the program is
// up, "<product> <version> - log: <path> - type q to quit" ("- no log -" in
// place of the log when it could not be written).
void AnnounceOnTerminal();

// For tests: forgets the console context and the handler installation, so
// the next step starts as the first one of a run.
void ResetHeadlessPump();

}  // namespace Startup
