// Small checks and records for the people who support the program: whether
// files can be written before the editor saves over them, and a block of
// version and build information written to "log/ibv.log" on a hidden key
// sequence (Ctrl+Shift+Alt+I, then W). The console variables of multiplayer
// synchronisation are registered here too; of them only mp_syncLevel is read
// (by the simulation, looked up by name).
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

namespace Core {

// True when a save of the name would be let through: its disk file (the
// resource layer's, through Core::IoCalls().getDiskPath) does not
// exist or may be written (the system's answer and the permission bits), and
// its folder, or the nearest that exists, takes the save's temporary file.
// A file whose permission bits forbid writing counts as read-only also for
// root, which could write it anyway: the user protected it on purpose.
bool CanWriteFile(const std::string& name);
// True when the list is empty or every name can be written; stops at the
// first that cannot.
bool CanWriteFiles(const std::vector<std::string>& names);

// Writes the 128-byte block to "log/ibv.log" beside the program's log,
// created anew. Nothing happens when the file cannot be opened.
void WriteLogBlock();
// The full path of that file.
std::string LogBlockPath();
inline constexpr size_t kLogBlockSize = 128;

// One key event of the desktop's key handler (a letter as its upper-case
// character). Every key clears the armed state; I with Ctrl, Shift and Alt
// arms it; W with none of them, right after, writes the block. True when the
// block was written.
bool HandleDiagnosticsKey(int key, bool ctrl, bool shift, bool alt);

}  // namespace Core
