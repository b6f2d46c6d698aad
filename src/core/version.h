// The program's version text and application title, the version line written to
// the log at start-up, and the console command s_version.
//
// The version text is "1.04e." followed by the number of patches mounted at
// start-up ("1.04e.0" without patches). The application title is the
// localised "product_name" and "editor_name" joined by a blank; it is also the
// main window's title. The texts live above the core (Core::IoCalls()): until
// the start-up binds them the keys stand for themselves. Both are rebuilt
// into a program-wide buffer on each call: a caller copies what it keeps.
// Main thread only.
#pragma once

namespace Core {

const char* GetVersionText();
const char* GetAppTitle();
// Stores the number of patches the resource tree mounted at start-up.
void SetPatchCount(int count);

// One line on the message channel: application title, ", ver ", version text and
// the local date and time as " [dd.mm.yyyy, hh:mm]".
void LogVersion();

}  // namespace Core
