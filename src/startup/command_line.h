// The command line in the key tree, and the paths of the resource viewer.
//
// The command line is a list of switches, each a token beginning with '-'
// followed by its values: "-edit -level x y" becomes the key "cmdline/edit"
// (no value) and "cmdline/level" with the value "x" and the child "0" = "y".
// The key "cmdline" itself holds the program's own path. The subtree is
// built twice at start (before anything is mounted, to find the viewer
// switch, and after the key tree is loaded) and again on every rebuild of
// the key tree; the line itself is read once, so a wrong token is warned
// about once.
//
// Main thread only.
#pragma once

#include <string>

namespace Core {

// Rebuilds the subtree "cmdline" from the process's command line
// (Platform::GetCommandLine).
void ParseCommandLine();
// The same from a given command line (the program name first).
void ParseCommandLine(const std::string& commandLine);

// The program's file, lower-cased, with '/' separators.
std::string GetModulePath();

// Parses the command line; true when it holds the switch "-view".
bool CheckViewerMode();

// The viewer's start: the value of "cmdline/view" names the resource to open;
// a name that is no file there (or no name at all) is warned about.
// A bare file name is taken relative to the current folder when that lies in
// a game tree ("<game>/resource/models/" gives "resource/models/<name>"); the
// program then works from the game folder and returns at exit.
void PrepareViewerPaths();
// Changes back to the folder PrepareViewerPaths left, when it left one.
void RestoreStartDirectory();

// What the resource viewer opens (empty when nothing was settled).
const std::string& GetViewerStartResource();
// The folder to return to at exit (empty when there is none).
const std::string& GetStartDirectory();

// For tests: forgets the start resource and the start directory.
void ResetViewerPaths();

}  // namespace Core
