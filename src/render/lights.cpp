/*
 * Holds the three directional light slots and the daylight flag, and converts light colours to and
 * from ARGB words. Slot 2 is the master: UpdateHighlightSlots copies it whole into slots 0 and 1
 * and then scales their ambient. The setters write all three slots, so the highlight slots stay in
 * step without a refresh unless the ambient changes. Code that writes slot 2 through GetLightSlot
 * gets no such refresh and has to call UpdateHighlightSlots for the highlights to follow.
 */
#include "render/lights.h"

#include <cmath>

#include "core/console.h"
#include "math/math_constants.h"
#include "render/camera.h"
#include "render/light_selection.h"
#include "render/light_sources.h"

namespace Render {
namespace {

Core::eConsoleVariable r_highlightAmount("r_highlightAmount", 2.0f);
// Registered for the console and scripts that set them; the renderer reads
// neither.
Core::eConsoleVariable r_lightEnableFake("r_lightEnableFake", 0);
Core::eConsoleVariable r_lightOff("r_lightOff", 0);

constexpr int32_t kMainSlot = 2;

D3D9::eLight g_lightSlots[3];
bool g_daylight = true;

D3D9::eVector ToVector(const Vec3& v) { return {v.x, v.y, v.z}; }

uint32_t ArgbFromColour(const D3D9::eColorValue& c) {
  // Truncates, so 0.29 becomes 73 (0x49). Channels are expected between 0 and 1, as only the low
  // byte is kept.
  auto byte = [](float channel) { return static_cast<uint32_t>(static_cast<int32_t>(channel * 255.0f)) & 0xFF; };
  return (byte(c.a) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

}  // namespace

D3D9::eColorValue ColourFromArgb(uint32_t colour) {
  return {static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
          static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>(colour >> 24) / 255.0f};
}

const D3D9::eLight& GetDefaultLight() {
  static const D3D9::eLight light = [] {
    D3D9::eLight record;
    record.type = D3D9::LIGHT_DIRECTIONAL;
    record.direction = {0.0f, 0.0f, -1.0f};
    return record;
  }();
  return light;
}

// Returns the slot itself, so a caller can change the light in place.
D3D9::eLight& GetLightSlot(int32_t index) { return g_lightSlots[index >= 0 && index < 3 ? index : kMainSlot]; }

void InitLights() {
  for (D3D9::eLight& slot : g_lightSlots) {
    slot = D3D9::eLight{};
    slot.type = static_cast<D3D9::eLightType>(0);
  }
  D3D9::eLight& main = g_lightSlots[kMainSlot];
  main.type = D3D9::LIGHT_DIRECTIONAL;
  main.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
  main.specular = {1.0f, 1.0f, 1.0f, 1.0f};
  main.ambient = {0.29f, 0.29f, 0.29f, 1.0f};
  main.direction = ToVector(UnitLightVector(Vec3(-1.0f, -1.0f, -1.5f)));
  // Has to come last, since it copies the finished main light. The shadow-map camera is not aimed
  // here; SetMainLightDirection does that.
  UpdateHighlightSlots();
}

void ReleaseLights() {
  ReleasePreviewLights();
  ReleaseLightCandidates();
}

void UpdateHighlightSlots() {
  const float amount = r_highlightAmount.GetFloat();
  const D3D9::eLight& main = g_lightSlots[kMainSlot];
  D3D9::eLight& bright = g_lightSlots[0];
  // Starting from a fresh copy of slot 2 keeps repeated calls from multiplying the ambient again.
  // With the default amount 2, a main ambient of 0.29 gives 0.58 in slot 0, and 0.58, 0.29, 0.29
  // in slot 1.
  bright = main;
  bright.ambient.r *= amount;
  bright.ambient.g *= amount;
  bright.ambient.b *= amount;
  D3D9::eLight& reddish = g_lightSlots[1];
  reddish = main;
  reddish.ambient.r *= amount;
  reddish.ambient.g *= amount * 0.5f;
  reddish.ambient.b *= amount * 0.5f;
}

void SetMainLightDirection(const Vec3& direction) {
  const Vec3 unit = UnitLightVector(direction);
  for (D3D9::eLight& slot : g_lightSlots) slot.direction = ToVector(unit);
  // Each setter updates the camera with its property's name.
  eCamera& camera = eCamera::ShadowMap();
  // A light travelling straight down, (0, 0, -1), gives pi - pi/2 = pi/2, and a level one gives 0.
  camera.SetViewAngle(std::acos(unit.z) - MATH_HALF_PI);
  camera.SetYawAngle(-(std::atan2(unit.y, unit.x) + MATH_HALF_PI));
}

void SetLightAmbient(uint32_t colour) {
  for (D3D9::eLight& slot : g_lightSlots) slot.ambient = ColourFromArgb(colour);
  // The loop has just put the plain ambient into slots 0 and 1, so their highlight must be derived
  // again or it would be lost.
  UpdateHighlightSlots();
}

void SetLightDiffuse(uint32_t colour) {
  D3D9::eColorValue value = ColourFromArgb(colour);
  // The alpha byte of the word is ignored, so a colour given without alpha still lights as opaque.
  value.a = 1.0f;
  for (D3D9::eLight& slot : g_lightSlots) slot.diffuse = value;
}

void SetLightSpecular(uint32_t colour) {
  for (D3D9::eLight& slot : g_lightSlots) slot.specular = ColourFromArgb(colour);
}

Vec3 GetMainLightDirection() { return LightVector(g_lightSlots[kMainSlot].direction); }

uint32_t GetMainLightAmbient() { return ArgbFromColour(g_lightSlots[kMainSlot].ambient); }

uint32_t GetMainLightDiffuse() { return ArgbFromColour(g_lightSlots[kMainSlot].diffuse); }

void SetViewerLights() {
  SetMainLightDirection(Vec3(-0.780869f, 0.0f, -0.624695f));
  SetLightDiffuse(0xFFFFFFFF);
  SetLightAmbient(0xFF949494);
  SetLightSpecular(0xFFFFFFFF);
}

void SetDaylight(bool on) { g_daylight = on; }

bool IsDaylight() { return g_daylight; }

}  // namespace Render
