// The devices: the program's windows and what stands between the engine and
// the machine's input, display and sound. Today it owns the main window (a
// borderless window covering the desktop, its window procedure and the
// message-pump step of the main loop), the splash window, which shows a
// picture and a row of progress dots on a thread of its own while the program
// starts, the mouse and the keyboard with the key codes and key names of
// bindings, the sound manager with its buffers, voices, folder banks and
// per-quant arbitration, the sound front end and the media streams (sound/,
// on the sound library of platform/sound/), and the order in which the
// devices come up and go down. The
// windows run on the window layer (platform/window/), the mouse and keyboard
// on the input layer (platform/input/): real ones with a display, virtual
// ones headless or in tests (window_system.h, input.h). It sits
// above the start-up, whose device service entries it binds; the calls it
// makes into subsystems above it go through its own service groups
// (services.h).
#pragma once

#include "device/device_set.h"
#include "device/input.h"
#include "device/input_event.h"
#include "device/input_generic.h"
#include "device/key_code.h"
#include "device/keyboard.h"
#include "device/mouse.h"
#include "device/services.h"
#include "device/sound/media_manager.h"
#include "device/sound/sound_front_end.h"
#include "device/sound/sound_manager.h"
#include "device/window.h"
#include "device/window_main.h"
#include "device/window_splash.h"
#include "device/window_system.h"
