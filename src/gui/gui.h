// The GUI toolkit: the retained tree of dialogs from which every window of
// the program is built. This area owns the dialog base (its tree, event
// table, notification, input handling and painting), the desktop with the
// routing of keys, mouse and wheel and the focus rules, the dialog factory,
// the GUI event queue and the dispatch stack that makes it safe for a
// handler to destroy its own dialog, the drawing context every pixel of the
// GUI goes through, the cursors, the clipboard, screenshots and video-mode
// changes asked by windows, and the GUI's start-up, frame and shut-down;
// the skins from the key tree and the class-default skinners every dialog
// reads its look from, the effect viewer that gives dialogs their pictures
// (with hit masks), the dialog-state store the editor saves, the console
// window with its text buffer (the log's sink) and command history, the
// hint window, the context menus built from the entries pending
// program-wide, the one drag at a time between dialogs (with the drag of
// inventory items), and in pages/ the pages shown by name with their history
// and the page scripts that fill them; in widgets/ the standard controls:
// input validators, buttons, check boxes
// and radio buttons, static texts, group boxes, pictures, progress bars,
// colour views, frame sheets, frame views, scroll bars and sliders, list
// boxes, tree views, combo boxes, input lines, dialog boxes with the
// standard boxes (message, confirmation, input, selection), and the GUI's
// named value lists; in dda/ the property editor that shows and edits any
// reflected object, its value editors and item commands, the server boxes
// and windows, and the document editor; in menu/ the widgets of the menus,
// the options window and the in-game windows: the layout record and its
// factories, the three menu button looks, the fade behind modal windows,
// the menu picture button and check box, the locator of reference-screen
// scales and the menu skins' scoped selection (the frame view they frame
// themselves with is in widgets/).
//
// It calls the areas below it directly: the devices (input events and their
// key codes, the mouse and keyboard state, the screen's modes and
// screenshots, the main window, the window layer's clipboard and pointer),
// the renderer (render contexts and the dialog layer, clear rectangles,
// sprites, rich text and text labels, the dialog buffer pool), the views'
// line drawing, reflection (the user's options by path) and the core
// (events, timers, soft links, console variables, the log). The subsystems
// above it (game control's scene view, the menu pages) are reached through
// its service groups (services.h).
//
// Who calls it: the core's frame (Core::GuiCalls: the event-queue flush
// from the clock and quant steps, the drawing of each frame), the input
// devices (Device::Services::Gui: each input message, redraws), the start-up
// (Startup::Gui: creating and destroying the desktop), and the windows,
// pages and editors built on it.
//
// Everything runs on the main thread; only GUI::Draw may run on the core's
// render worker, inside the core's render lock, never during routing or a
// flush.
#pragma once

#include "gui/clipboard.h"
#include "gui/console.h"
#include "gui/context_menu.h"
#include "gui/cursors.h"
#include "gui/dda/dda_editor.h"
#include "gui/dda/item_commands.h"
#include "gui/dda/server_box.h"
#include "gui/dda/server_editor.h"
#include "gui/dda/value_editors.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dialog.h"
#include "gui/dialog_factory.h"
#include "gui/dialog_states.h"
#include "gui/dispatch_stack.h"
#include "gui/drag_drop.h"
#include "gui/draw_context.h"
#include "gui/event_queue.h"
#include "gui/focus_order.h"
#include "gui/fx_dialog.h"
#include "gui/fx_viewer.h"
#include "gui/gui_frame.h"
#include "gui/hint.h"
#include "gui/hit_mask.h"
#include "gui/input_root.h"
#include "gui/item_location.h"
#include "gui/pages/dialog_page.h"
#include "gui/pages/page_actions.h"
#include "gui/pages/page_script.h"
#include "gui/pages/pages.h"
#include "gui/screen_calls.h"
#include "gui/services.h"
#include "gui/skinner.h"
#include "gui/skins.h"
#include "gui/text_functions.h"
#include "gui/widgets/button.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/color_view.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/dialog_box.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/frame_sheet.h"
#include "gui/widgets/frame_view.h"
#include "gui/widgets/group.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/input_validator.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/picture_dialog.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/scroller.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "gui/widgets/value_lists.h"
