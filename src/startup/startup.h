// The start-up: the program's entry work, the ordered start-up and shut-down
// of every subsystem, the main loop, the game-data and mission-data cycles,
// the command line in the key tree, the guard against a second running copy,
// and mods (scanned at start, applied from the user's options when the game
// data is reloaded). It sits above the reflection layer because it calls the
// resources, the key tree and the reflected options; the subsystems above it
// (devices, rendering, entities, scene, GUI, editor, game rules, menu pages)
// reach it by binding their entries in its service groups (services.h), which
// the start-up calls in a fixed order. The executable's main calls Core::Main.
#pragma once

#include "startup/command_line.h"
#include "startup/core_init.h"
#include "startup/data_cycles.h"
#include "startup/headless_pump.h"
#include "startup/instance_mapping.h"
#include "startup/mod.h"
#include "startup/services.h"
