#include "geometry/math/vec2.h"
#include "geometry/math/vec3.h"
