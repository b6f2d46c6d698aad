// User profiles and options: the player's profile folder with his option
// set (video, sound, game and multiplayer options and the selected mods),
// key bindings, settings and game progress; the defaults, ranges, lists and
// validation of every option; the pending flags of changes the options
// pages carry out. It calls the devices and the renderer below it directly
// (the screen's modes, the renderer's apply operations, the sound volumes)
// and answers the start-up's and the renderer's entries for the profiles
// (startup_bindings.cpp). Game control, the in-game interface and the menu
// pages above read options by path and keys with GetKey.
#pragma once

#include "user/game_options.h"
#include "user/game_progress.h"
#include "user/keys.h"
#include "user/multiplayer_options.h"
#include "user/option_devices.h"
#include "user/options.h"
#include "user/options_server.h"
#include "user/pending_flags.h"
#include "user/profile_names.h"
#include "user/profiles.h"
#include "user/settings.h"
#include "user/sound_options.h"
#include "user/video_options.h"
