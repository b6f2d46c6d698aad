// The spine of the program: the entry's checks, the ordered start-up of every
// subsystem (the editor's Core::Init and the resource viewer's
// Core::InitViewer), the main loop that alternates one window message with one
// step of the thread manager, and the shut-down in reverse order.
//
//   Core::Main  -> second copy? display depth? command line, heap, seed
//               -> Core::Run inside the catch-all ("Program will be terminated", exit code 1)
//   Core::Run   -> password, floating-point word, fault handler, Init or InitViewer,
//                  GUI desktop, main loop until Core::Quit, Shutdown
//
// Everything here runs on the main thread.
#pragma once

#include <string>

namespace Core {

// Engine events sent by the start-up.
inline constexpr int kEventExitRequest = 1;       // the console command q; answered by the shut-down
inline constexpr int kEventRegistryLoaded = 999;  // after the key tree was read

// The entry's work. Returns normally for exit code 0 (also for a second copy
// and a refused display); an exception that escapes start-up, the main loop
// or shut-down ends the process with exit code 1.
void Main();
// The program between the checks and the exit.
void Run();

// The editor's start-up and the resource viewer's.
void Init();
void InitViewer();

// Rebuilds the key tree: "/set/registry.reg", event 999, the command line,
// the camera settings.
void InitRegistry();

// One log line: "Enabling Low Fragmentation Heap " and the outcome.
void EnableLowFragmentationHeap();

// The shut-down sequence, the reverse of the start-up; harmless when nothing
// was started.
void Shutdown();

// Ends the main loop after its current step.
void Quit();
bool IsQuitRequested();

// Whether the command line chose the resource viewer (set by Main).
bool IsViewerMode();

// For tests: the quit flag and the viewer flag back to their start values.
void ResetStartupState();

}  // namespace Core
