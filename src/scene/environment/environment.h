// The environment: how a level looks beyond its terrain and entities. It
// owns the presets and their parameter sets (environment_presets.h,
// environment_parameters.h), the settings those sets leave for the renderer
// and the views to read (night, light intensity, night vision, shadow colour
// and alpha, the wind and the sway of vegetation), the weather with its
// visualizer (weather.h), and the start-up, shut-down and per-frame draw of
// the environment objects. The sky dome, the clouds on water, the thunder
// and the full-screen flash overlays are the sky's (the Sky... entries
// below); the environment makes, feeds, draws and destroys them through
// these entries.
//
// Everything runs on the cooperative main loop: the sets apply on the
// simulation or editor step, Render on the render step; nothing is locked.
#pragma once

#include <cstdint>

#include "core/rgba_color.h"
#include "math/vec3.h"
#include "scene/environment/environment_parameters.h"
#include "scene/environment/environment_presets.h"

namespace Render {
class eContext;
}

namespace Scene::Environment {

// Makes the environment objects (the sky's objects, then the weather), then
// reads every preset file of the folder again. Called at the program's and
// at every mission's start-up; a second call replaces what the first made.
void Init();
// Destroys the environment objects and forgets the presets.
void Shutdown();
// Draws the sky dome, the full-screen overlays and then the weather.
void Render(::Render::eContext& context);

// --- What the applied sets leave to be read -------------------------------------------------
// The light set's "night" (false until a set is applied).
bool IsNight();
// The light set's "lightsIntensity" (1 until a set is applied).
float GetLightsIntensity();
// The light set's "night_vision".
float GetNightVision();
// The shadow set's colour and alpha (alpha 0.5 until a set is applied). The
// renderer scales the strength of its shadow map by the shadow scale, which
// is the same alpha.
eRGBAColor GetShadowColor();
float GetShadowAlpha();
float GetShadowScale();
// The wind velocity in world units per millisecond (the wind set's "speed"
// in metres per second times 0.02), which particles drift with.
Vec3 GetWind();
// The sway amplitude of grass and vegetation (the wind set's "amplitude").
float GetWindSway();

void SetNight(bool night);
void SetLightsIntensity(float intensity);
void SetNightVision(float level);
void SetShadow(eRGBAColor color, float alpha);
void SetWind(const Vec3& velocity, float swayAmplitude);
// Everything above back to the values before any set was applied.
void ResetSettings();

// --- The sky's objects (the sky dome, the clouds on water, the thunder and
// the blind and eclipse overlays) ---------------------------------------------------------
// Made by Init before the weather, destroyed by Shutdown after it.
void CreateSkyObjects();
void DestroySkyObjects();
// The sets hand themselves to their objects; nothing happens while the
// objects do not exist.
void ApplySky(const eSkyParameters& set);
void ApplyCloudsOnWater(const eCloudsOnWaterParameters& set);
void ApplyThunder(const eThunderParameters& set);
// The sky dome (while enabled), then the overlays: the blind, then the
// eclipse.
void RenderSky(::Render::eContext& context);
void RenderOverlays(::Render::eContext& context);

}  // namespace Scene::Environment
