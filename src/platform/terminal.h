// The terminal the program was started from. Until the program has windows
// of its own it runs headless, and the terminal is how a user talks to it:
// lines typed there are console commands, and an interrupt (Ctrl+C) or a
// termination request asks the program to close, as closing its window
// would.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

enum class eConsoleRead {
  Line,    // a complete line was read (without its line end)
  None,    // nothing complete arrived within the time
  Closed,  // the input is at its end or unreadable; later calls return at once
};

// Waits up to the time for a complete line on standard input, and gives it
// in the program's code page (the terminal types UTF-8). Text without a line
// end is kept for the next call; a last line without one is delivered when
// the input ends.
eConsoleRead ReadConsoleLine(std::string& line, int timeoutMs);

// True when standard input is a terminal, a pipe or a file: something a
// user or a script feeds, whose end means they are done. Input from
// /dev/null or another device never ends on purpose.
[[nodiscard]] bool IsInputFed();

// Writes text in the program's code page to standard output as UTF-8 and
// flushes it.
void WriteTerminal(std::string_view text);

// From here on the first SIGINT or SIGTERM is only recorded (a second one
// ends the process as usual, so a program that does not react can still be
// stopped).
void InstallCloseRequestHandler();
// True once per recorded request; clears it.
[[nodiscard]] bool TakeCloseRequest();

}  // namespace Platform
