// The environment's parameter sets: the eight reflected objects a preset
// bundles (light, shadow, wind, haze, sky, clouds on water, weather,
// thunder). Each declares its properties once in DDA_Handle, with the rule
// that decides whether a value is written to a preset file, and knows how to
// push its values to its target in Apply: the renderer's sun, haze and
// shadow settings, the environment's wind, or the environment objects of the
// sky, the clouds on water, the thunder and the weather.
//
// Kinds are made by name through a registry (CreateParameters), so that a
// preset builds its sets in one fixed order and an unknown kind in a data
// file is a fatal error naming it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/rgba_color.h"
#include "core/tag.h"
#include "dda/server.h"
#include "io/resource_name.h"
#include "math/vec2.h"
#include "math/vec3.h"

namespace Scene::Environment {

// The base of every parameter set and of the preset: a name (a set made by
// the registry carries its kind, a preset its preset name) and Apply.
class eNamedParameters : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "environment parameters"; }
  // Pushes the values to their target; the base has none.
  virtual void Apply() {}

  // The name as the named vector reads it, and a new one, lower-cased and
  // interned.
  const std::string& GetName() const { return name.GetText(); }
  void SetName(const char* text) { name.InitFromCString(text); }

  eTag name;
};

// Distance haze.
class eHazeParameters : public eNamedParameters {
 public:
  void DDA_Handle() override;
  void Apply() override;

  bool enable = false;
  eRGBAColor color{180, 190, 210, 255};
  float start = 2000.0f;
  float end = 4200.0f;
};

// The sun.
class eLightParameters : public eNamedParameters {
 public:
  static constexpr float kDefaultIntensity = 0.2f;
  static constexpr float kDefaultNightVision = 0.13f;

  void DDA_Handle() override;
  void Apply() override;

  // The direction the sun light is set to: "direction" normalised, (0, 0, 1)
  // for a vector too short to have one, and (0, 0, -1) for a horizontal one
  // (a sun on the horizon would cast endless shadows).
  Vec3 AppliedDirection() const;

  Vec3 direction{-0.78f, 0.0f, -0.62f};
  eRGBAColor ambient{75, 75, 75, 255};
  eRGBAColor diffuse{127, 127, 127, 255};
  eRGBAColor specular{255, 255, 255, 255};
  float lightsIntensity = kDefaultIntensity;
  bool night = false;
  float nightVision = kDefaultNightVision;
};

class eShadowParameters : public eNamedParameters {
 public:
  void DDA_Handle() override;
  void Apply() override;

  float alpha = 0.3f;
  eRGBAColor color{0, 10, 20, 255};
};

// What the sky and the clouds on water share: a switch, a texture and its
// size and scroll speed.
class eSkyCommonParameters : public eNamedParameters {
 public:
  void DDA_Handle() override;

  bool enable = false;
  eResourceName texture;
  Vec2 scrollSpeed{0.0f, 0.0f};
  Vec2 size{0.0f, 0.0f};
};

// The sky dome and the global environment texture. "texture", "size",
// "scrollSpeed", "axis" and "location" are kept for the editor only.
class eSkyParameters : public eSkyCommonParameters {
 public:
  void DDA_Handle() override;
  void Apply() override;

  Vec2 axis{0.0f, 0.0f};
  Vec2 location{0.0f, 0.0f};
  eResourceName globalEnvironment;
};

class eCloudsOnWaterParameters : public eSkyCommonParameters {
 public:
  void DDA_Handle() override;
  void Apply() override;

  Vec2 windSpeed{0.0f, 0.0f};
};

// The wind: "speed" in metres per second, "amplitude" the sway of grass and
// vegetation.
class eWindParameters : public eNamedParameters {
 public:
  void DDA_Handle() override;
  void Apply() override;

  Vec3 speed{0.0f, 0.0f, 0.0f};
  float amplitude = 2.0f;
};

// Timed thunder: "interval" x is the mean pause between claps in seconds, y
// the largest deviation from it; "color" the flash light.
class eThunderParameters : public eNamedParameters {
 public:
  static constexpr uint32_t kDefaultColor = 0xff686c73;

  void DDA_Handle() override;
  void Apply() override;

  bool enable = false;
  Vec2 interval{0.0f, 0.0f};
  eRGBAColor color{kDefaultColor};
  eResourceName sound;
};

// Rain or snow: the effect file's plain name (no folder, no extension), its
// density and a looping sound.
class eWeatherParameters : public eNamedParameters {
 public:
  void DDA_Handle() override;
  void Apply() override;

  bool enable = false;
  float density = 0.0f;
  eResourceName fx;
  eResourceName sound;
};

// --- The kind registry ---------------------------------------------------------------------

using eParametersCreator = eNamedParameters* (*)();

// Appends a kind; each kind registers itself at start-up.
void RegisterParameters(const char* kind, eParametersCreator create);

// A new set of the kind (compared without regard to case; the first
// registered match wins), named with the kind in lower case. An unknown kind
// is the fatal error "unknown environment parameters \"kind\"".
eNamedParameters* CreateParameters(const char* kind);

// The registered kinds in registration order.
std::vector<std::string> RegisteredParameterKinds();

}  // namespace Scene::Environment
