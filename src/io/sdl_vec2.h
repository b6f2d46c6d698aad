// 2D vectors (and other pairs of floats) in text data files.
#pragma once

#include "geometry/math/vec2.h"

class eSDLReader;

// Up to two numbers: both 0, then x when a number follows, then y when
// another number follows. Anything else is left unread.
Vec2& LoadVec2(eSDLReader& reader, Vec2& value);
