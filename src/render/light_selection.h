// Which lights reach what: the light list of one object (the active lights
// whose range reaches its bounding box and whose cone meets its bounding
// sphere, the nearest few when the light quality limits them), the tag that
// travels with a list, and two questions answered on the processor: whether
// a point is lit (unit vision at night) and how a colour looks lit (grass).
#pragma once

#include <cstdint>

#include "math/box3.h"
#include "math/vec3.h"

namespace Render {

struct eLightList;

// Fills the light list of an object from the active lights and returns the
// count. The limit is `maximum` when not negative, else the light-quality
// limit (VideoSettings().lightLimit); with a limit of 0 from the settings
// the list is empty. Over a positive limit only the nearest lights are kept
// (nearest first); otherwise the ids stay in active-list order. A light is
// listed when its squared distance to the box is below its rangeSquared
// (strictly), and a spot light only when its cone (half-angle phi / 2)
// meets the sphere. The list's id storage only grows.
int32_t SelectLights(const Box3& box, const Vec3& sphereCentre, float sphereRadius, eLightList& list,
                     int32_t maximum = -1);
// The list's tag: CRC-32 (no inversions) over the ids as 16-bit
// little-endian words, seeded with 0xFFFFFFFF; 0 for an empty list.
uint32_t LightListChecksum(const eLightList& list);

// Whether the sphere touches the cone with the apex, unit axis and
// half-angle (radians).
bool SphereIntersectsCone(const Vec3& centre, float radius, const Vec3& apex, const Vec3& axis, float halfAngle);

// False in daylight. Otherwise whether some registered source (active or
// not) has the point within its range and an intensity above the
// threshold there.
bool IsLitAt(const Vec3& point, float threshold);

// Lights an ARGB colour at a point with a unit normal: the main light's
// diffuse, with point lights the active lights' (only those that light the
// ground when groundOnly), then the main light's ambient added. Alpha
// stays. Writes the result into colour and returns it.
uint32_t LightColourAt(uint32_t& colour, const Vec3& point, const Vec3& normal, bool groundOnly, bool withPointLights);

// Frees the reused candidate list of SelectLights.
void ReleaseLightCandidates();

}  // namespace Render
