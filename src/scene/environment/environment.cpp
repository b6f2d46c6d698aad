/*
 * Keeps a single record of settings that the applied parameter sets write through the setters and
 * that other modules read through the getters. Init and Shutdown make and destroy the sky's
 * objects and the weather and fill or empty the presets; neither calls ResetSettings itself. The
 * bindings at the end register these functions with the start-up, view and renderer services
 * during static initialisation.
 */
#include "scene/environment/environment.h"

#include "core/service.h"
#include "render/scene_services.h"
#include "scene/environment/weather.h"
#include "startup/services.h"
#include "view/services.h"

namespace Scene::Environment {

namespace {

// What the renderer and the views read before any set was applied: the
// renderer's own start values.
struct eEnvironmentSettings {
  bool night = false;
  // Not the value of a default light set: applying an untouched eLightParameters changes this from
  // 1 to 0.2, as an untouched eShadowParameters takes the shadow alpha from 0.5 to 0.3.
  float lightsIntensity = 1.0f;
  float nightVision = eLightParameters::kDefaultNightVision;
  eRGBAColor shadowColor{0, 10, 20, 255};
  float shadowAlpha = 0.5f;
  Vec3 wind{0.0f, 0.0f, 0.0f};
  float sway = 2.0f;
};

// Built on the first call, so a getter reached during another file's static initialisation still
// finds the start values.
eEnvironmentSettings& EnvironmentSettings() {
  static eEnvironmentSettings settings;
  return settings;
}

}  // namespace

void Init() {
  // Destroying first lets Init run again without a Shutdown; the weather goes before the sky's
  // objects, the reverse of their creation.
  DestroyWeather();
  DestroySkyObjects();
  CreateSkyObjects();
  CreateWeather();
  ePresets& presets = Presets();
  presets.Clear();
  presets.Load();
}

void Shutdown() {
  DestroyWeather();
  DestroySkyObjects();
  Presets().Clear();
}

// In this namespace Render names this function, so the renderer's namespace needs the leading
// colons.
void Render(::Render::eContext& context) {
  RenderSky(context);
  RenderOverlays(context);
  RenderWeather(context);
}

bool IsNight() { return EnvironmentSettings().night; }
float GetLightsIntensity() { return EnvironmentSettings().lightsIntensity; }
float GetNightVision() { return EnvironmentSettings().nightVision; }
eRGBAColor GetShadowColor() { return EnvironmentSettings().shadowColor; }
float GetShadowAlpha() { return EnvironmentSettings().shadowAlpha; }
float GetShadowScale() { return EnvironmentSettings().shadowAlpha; }
Vec3 GetWind() { return EnvironmentSettings().wind; }
float GetWindSway() { return EnvironmentSettings().sway; }

void SetNight(bool night) { EnvironmentSettings().night = night; }
void SetLightsIntensity(float intensity) { EnvironmentSettings().lightsIntensity = intensity; }
void SetNightVision(float level) { EnvironmentSettings().nightVision = level; }
void SetShadow(eRGBAColor color, float alpha) {
  EnvironmentSettings().shadowColor = color;
  EnvironmentSettings().shadowAlpha = alpha;
}
void SetWind(const Vec3& velocity, float swayAmplitude) {
  EnvironmentSettings().wind = velocity;
  EnvironmentSettings().sway = swayAmplitude;
}
// Assigns a fresh record, so a new field is reset through its own initialiser.
void ResetSettings() { EnvironmentSettings() = eEnvironmentSettings(); }

namespace {

const Core::tBinding g_loadEnvironment(Startup::Scene().loadEnvironment, &Init);
const Core::tBinding g_clearEnvironment(Startup::Scene().clearEnvironment, &Shutdown);
const Core::tBinding g_nightForViews(View::SceneCalls().isNight, &IsNight);
const Core::tBinding g_swayForViews(View::SceneCalls().getWindSwayAmplitude, &GetWindSway);
const Core::tBinding g_windForViews(View::SceneCalls().getWind, &GetWind);
const Core::tBinding g_intensityForViews(View::SceneCalls().getLightsIntensity, &GetLightsIntensity);
const Core::tBinding g_shadowAlphaForViews(View::SceneCalls().getShadowAlpha, &GetShadowAlpha);
const Core::tBinding g_shadowScaleForRenderer(::Render::Services::Scene().getShadowScale, &GetShadowScale);

}  // namespace

}  // namespace Scene::Environment
