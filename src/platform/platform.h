// The platform's base services: the small set of operating-system services
// the engine was designed against (clocks, files and folders, the user's
// documents folder, message boxes, the single-byte character table, threads
// and events, the single-instance guard, the process and display queries,
// the terminal, the names of result codes), provided here on top of POSIX
// and SDL2. Nothing in it knows about the engine; every other library may
// call it, and it calls no other. Each service has a test back end (an
// overridable counter, a scripted message box, an environment override of
// the documents folder) so that everything runs headless.
//
// The larger stand-ins are libraries of their own above this one, each in a
// folder of its own: the window layer (window/native_window.h), the input
// layer (input/system_input.h, above the window layer), the Direct3D 9 layer
// (d3d9/d3d9.h) and the D3DX layer (d3dx/d3dx.h, above the Direct3D layer).
// Each is one abstract interface with a banner saying what the engine calls,
// a test back end and a real back end in separate files, picked once at
// start-up. Code on SDL2 sits in files and names of its own (sdl2_*), since
// "SDL" is the text data language.
#pragma once

#include "platform/char_table.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/message_box.h"
#include "platform/posix_files.h"
#include "platform/process.h"
#include "platform/result_code_names.h"
#include "platform/single_instance.h"
#include "platform/terminal.h"
#include "platform/thread.h"
#include "platform/user_folder.h"
