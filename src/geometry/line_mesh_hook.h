// Where the geometry code's debug drawing meets the views' line mesh.
//
// The line mesh (a dynamic buffer of coloured segments submitted once per
// frame) belongs to the views area, which sits above geometry; geometry only
// ever adds lines to one. The views area installs the function that does so
// when it starts. Until then, and in every program that has no views, lines
// are dropped.
#pragma once

#include <cstdint>

#include "math/vec3.h"

class eLineMesh;

namespace Geometry {

// Adds the line from -> to in the 0xAARRGGBB colour to mesh, or to the
// shared debug line mesh when mesh is null; false when the line was dropped
// (a full mesh).
using eAddLineFunction = bool (*)(eLineMesh* mesh, const Vec3& from, const Vec3& to, uint32_t argb);

// Installs the function (null uninstalls it). Set once at start-up.
void SetAddLineFunction(eAddLineFunction function);

// Hands the line to the installed function; false when none is installed.
bool AddDebugLine(eLineMesh* mesh, const Vec3& from, const Vec3& to, uint32_t argb);

}  // namespace Geometry
