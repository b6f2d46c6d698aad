// The resource viewer: with the command-line switch "view" the program shows
// one model, mesh, texture map or bitmap instead of opening the editor, and
// plays its animations through the playback panel (animation_panel.h).
//
// The area sits above the editor framework and calls only areas below it;
// the program links it beside the editor.
#pragma once
