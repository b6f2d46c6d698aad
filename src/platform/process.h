// Facts about the running process that the start-up reads: the program's
// own file, its command line as one text, and the heap policy.
#pragma once

#include <string>

namespace Platform {

// The full path of the program's file (from /proc/self/exe), case kept;
// empty when the system does not tell.
std::string GetModulePath();

// The command line as one text, the way the program's start-up expects it:
// the program name first (in double quotes when it holds a blank), then every
// argument, all separated by single blanks. Arguments are not quoted, so an
// argument with blanks inside reads back as several tokens.
std::string BuildCommandLine(int argc, const char* const* argv);
// The entry point stores the text once; GetCommandLine gives it back (empty
// until then). Tests store texts of their own.
void SetCommandLine(const std::string& line);
std::string GetCommandLine();

// The heap policy, set once at start (before the first large block): whether
// the allocator keeps small blocks apart from large ones, so that a long run
// does not fragment the heap. The C library's allocator always does (size
// classes and per-thread caches), with no switch to turn: true. It is also
// told to keep large freed blocks for the next request (process.cpp says
// why).
[[nodiscard]] bool EnableLowFragmentationHeap();

}  // namespace Platform
