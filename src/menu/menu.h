// The menu pages: the pages the program shows by name and what they share.
// This area owns the start page and the GUI start's first page
// (start_page.h), the menu pages over the one menu background
// (main_menu_page.h, background_page.h), the menu box (menu_dialog_box.h),
// the tree of mission locations the menus walk (navigation.h) and the player
// of the menus' media sequences (media.h). The menu widgets they are built
// from belong to the GUI toolkit (gui/menu/), so that the HUD and the
// in-game windows below this area use them too.
//
// It sits above every other library (the engine, the editor, the user
// profiles, game control) and calls them directly: the GUI's pages and
// dialog factory, the scene managers that open the level, the start-up's
// data cycle, the media manager, the key tree's command line. Nothing calls
// it by name: it binds the entries the lower libraries declare for it
// (menu_bindings.cpp) — the GUI's first page and locations, the page
// scripts' navigation, the start-up's page cycle and music, the devices'
// stop of every stream, the editor shell's return to the previous page —
// and registers its pages in the dialog factory ("start", "menu_page",
// "dp_background").
#pragma once

#include "menu/background_page.h"
#include "menu/main_menu_page.h"
#include "menu/media.h"
#include "menu/menu_dialog_box.h"
#include "menu/navigation.h"
#include "menu/start_page.h"
