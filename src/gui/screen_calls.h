// What windows ask of the screen through the GUI: a video mode from the
// user's options, a frame drawn at once (progress during long work), and
// screenshots into the user folder's "screenshots/".
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace GUI {

// Flags: bit 0 the mode from the options (else the screen's selected mode),
// bit 1 a frame drawn at once afterwards, bit 2 handed to the mode change.
// A device with the low-memory restrictions gets at most 1024 x 768.
void SetResolution(uint32_t flags);
// One frame at once, when the desktop exists and the main window is active.
void RedrawNow();
// Does nothing: the window layer keeps the screen saver off instead.
void NudgeMouse();

// The screenshot folder followed by the name; a name without an extension
// gets ".jpg" (s_shotJpg), else ".tga" (s_shotTga), else ".bmp".
std::string MakeScreenshotPath(const std::string& name);
// Writes the screen to the path of the name (folders made as needed); a
// failed write leaves no file. False when nothing was written.
bool SaveScreenshot(const std::string& name);
// The first free name "yymmdd-hhmm-nn" (nn from 00 to 99) of the local time;
// nothing when all hundred exist.
void TakeScreenshot();
void TakeScreenshotAt(const std::tm& local);

// Writes a screenshot instead of the screen (null: the screen's).
void SetScreenshotWriterForTests(std::function<bool(const std::string& path)> writer);

}  // namespace GUI
