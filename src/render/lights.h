// The lights: the lighting state of the renderer. Three light slots hold the
// scene's directional main light (slot 2) and two highlighted variants of it
// (slot 0 brighter, slot 1 reddish) that a primitive names by its
// `lightSlot` to show its object highlighted. The render start-up sets the
// default main light; the scene's environment, the resource viewer and
// screens that draw with a light of their own change it. The point and spot
// lights of light views are in light_sources.h, their choice per object and
// the processor-side lighting in light_selection.h, the shader constants in
// light_constants.h. Everything runs on the thread that renders and updates
// the scene; nothing is locked.
#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "platform/d3d9/records.h"

namespace Render {

// Clears the slots, sets slot 2 to the default directional light (diffuse
// 0.5 grey, specular white, ambient 0.29 grey, direction (-1, -1, -1.5)
// normalised) and derives the highlight slots.
void InitLights();
// Lets go of the working memory the light choice keeps between calls and of
// any preview lights still held; safe when there is none.
void ReleaseLights();

// Light slot 0, 1 or 2; any other index gives the main light's slot (2), so
// a primitive with a stray slot number is lit as an ordinary one.
D3D9::eLight& GetLightSlot(int32_t index);
// The record used where a light is missing: directional, every colour zero,
// direction (0, 0, -1).
const D3D9::eLight& GetDefaultLight();

// Slot 0 := slot 2 with the ambient red, green and blue times
// r_highlightAmount; slot 1 := slot 2 with the ambient red times the amount
// and green and blue times half of it. Ambient alpha stays.
void UpdateHighlightSlots();

// Normalises the direction (a vector with squared length not above 1e-10
// becomes (0, 0, 1)), writes it into all three slots and aims the
// shadow-map camera along it (view angle acos(z) - pi/2, then yaw
// -(atan2(y, x) + pi/2), each followed by the camera's update).
void SetMainLightDirection(const Vec3& direction);
// A colour of all three slots from an ARGB word, each channel / 255. The
// diffuse alpha is always 1; only the ambient refreshes the highlight slots.
void SetLightAmbient(uint32_t colour);
void SetLightDiffuse(uint32_t colour);
void SetLightSpecular(uint32_t colour);

Vec3 GetMainLightDirection();
// Slot 2's colour as ARGB, each channel x 255 truncated.
uint32_t GetMainLightAmbient();
uint32_t GetMainLightDiffuse();

// The resource viewer's light: direction (-0.780869, 0, -0.624695), white
// diffuse and specular, ambient grey 148.
void SetViewerLights();

// The daylight flag: the scene's environment sets it to the opposite of its
// night setting; it starts set. In daylight no point is lit by a light
// source (IsLitAt).
void SetDaylight(bool on);
bool IsDaylight();

// An ARGB word as a Direct3D colour (bytes 0-3: blue, green, red, alpha).
D3D9::eColorValue ColourFromArgb(uint32_t colour);

// A light record's vector as the engine's.
inline Vec3 LightVector(const D3D9::eVector& v) { return Vec3(v.x, v.y, v.z); }
// v at length 1; a vector with squared length not above 1e-10 gives
// (0, 0, 1).
inline Vec3 UnitLightVector(const Vec3& v) {
  Vec3 unit;
  unit.SetLength(v, 1.0f);
  return unit;
}

}  // namespace Render
