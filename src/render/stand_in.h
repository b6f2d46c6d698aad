// The renderer's stand-ins for modules that are not built yet. Each one does
// the least its caller needs and says so once in the log:
//
//   static const bool noted = Render::NoteStandIn("Render: no dummy texture ...");
#pragma once

namespace Render {

// Writes the line on the debug channel; returns true, so that a
// function-local static writes it only once.
bool NoteStandIn(const char* text);

}  // namespace Render
