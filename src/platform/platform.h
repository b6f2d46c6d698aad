// The platform layer: the small set of operating-system services the engine
// was designed against (clocks, files and folders, the user's documents
// folder, message boxes, the single-byte character table, threads and events,
// the single-instance guard, the process and display queries, the terminal,
// the Direct3D 9 layer in d3d9/ with the names of its result codes, the D3DX
// image layer in d3dx/ (image files, conversions and mips over the Direct3D
// interface), and the window layer in window/: windows, message queues,
// painting and the desktop),
// provided here on top of POSIX and SDL2. Nothing in it knows about the engine; every other
// area may call it, and it calls no other area. Each service has a test back
// end (an overridable counter, a scripted message box, an environment
// override of the documents folder) so that everything runs headless.
//
// The larger stand-ins (the Direct3D layer in d3d9/, and the window, input and
// sound layers) each live in a folder of their own: one abstract interface
// with a banner saying what the engine calls, a test back end and a real back
// end in separate files, picked once at start-up. Code on SDL2 sits in files
// and names of its own (sdl2_*), since "SDL" is the text data language.
#pragma once

#include "platform/char_table.h"
#include "platform/clock.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx.h"
#include "platform/display.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/result_codes.h"
#include "platform/single_instance.h"
#include "platform/terminal.h"
#include "platform/thread.h"
#include "platform/user_folder.h"
#include "platform/window/window_system.h"
