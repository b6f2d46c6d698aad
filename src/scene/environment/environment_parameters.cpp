/*
 * Maps the environment's parameter sets to named properties and pushes their values to the
 * renderer, the environment settings and the environment objects. Each DDA_Handle passes its
 * fields to the DDA layer with hints that say whether a value is worth writing, and each Apply
 * hands the current values on. The registry near the top turns a kind's name into a new set; it is
 * filled during static initialisation and must be complete before the first preset is built.
 */
#include "scene/environment/environment_parameters.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/value_list.h"
#include "io/repository_iterator.h"
#include "render/camera.h"
#include "render/haze.h"
#include "render/lights.h"
#include "scene/environment/environment.h"
#include "scene/environment/weather.h"
#include "scene/scene_record.h"
#include "view/mesh/group_mesh.h"

namespace Scene::Environment {

namespace {

// The smallest magnitude a float or a vector component must reach to be
// written as "non-zero", and the tolerance of "not default".
constexpr float kParameterEpsilon = 0.00001f;

// The folder and extension of the weather effects the "fx" list offers.
constexpr const char* kWeatherFolder = "/interface/scene/weather/";
constexpr const char* kWeatherExtension = ".fx";

// A value is left out of the file only by clearing FlagWrite. The conditions used below clear it
// only for a value equal or very close to the field's initial value, so changing a field's default
// means checking its condition too.
DDA::eParamHints WrittenHints(bool written) { return DDA::eParamHints(DDA::eParamHints::FlagWrite, written); }

bool IsWrittenNonZero(float value) { return std::fabs(value) >= kParameterEpsilon; }
// One component is enough to have the whole vector written: (0, 3) counts as non-zero, while (0,
// 0.000001) does not.
bool IsWrittenNonZero(const Vec2& v) {
  return std::fabs(v.x) > kParameterEpsilon || std::fabs(v.y) > kParameterEpsilon;
}
bool IsWrittenNonZero(const Vec3& v) {
  return std::fabs(v.x) > kParameterEpsilon || std::fabs(v.y) > kParameterEpsilon || std::fabs(v.z) > kParameterEpsilon;
}

// A colour property with the editor's colour browser.
void ColorParameter(const char* name, eRGBAColor* field, const char* browser, bool written = true) {
  // Only the thunder colour passes a condition for written; the other colours are always written.
  DDA::eParamHints hints;
  DDA::MakeBrowserHints(hints, browser);
  hints.SetFlag(DDA::eParamHints::FlagWrite, written);
  DDA::Parameter<eRGBAColor>(name, field, &hints);
}

// A resource name written only while it is not empty, with a browser.
void ResourceParameter(const char* name, eResourceName* field, const char* browser) {
  DDA::eParamHints hints;
  DDA::MakeBrowserHints(hints, browser);
  // Judged from the name the field holds before the Parameter call, not from one that call may
  // store.
  hints.SetFlag(DDA::eParamHints::FlagWrite, !field->empty());
  DDA::Parameter<eResourceName>(name, field, &hints);
}

void Vec2Parameter(const char* name, Vec2* field) {
  const DDA::eParamHints hints = WrittenHints(IsWrittenNonZero(*field));
  DDA::Parameter<Vec2>(name, field, &hints);
}

// The value list of "fx": the empty name, then every effect file's name
// without folder and extension.
void ListWeatherEffects(DDA::eBrowseItems& list, intptr_t, int) {
  // Clearing first keeps repeated calls from piling up entries. The empty name lets the user
  // choose no effect, and the bare names match what "fx" stores: a file rain.fx is listed as
  // "rain".
  list.Clear();
  list.Add("");
  for (IO::Repository::eIterator it(eResourceName(kWeatherFolder), kWeatherExtension); it.IsValid(); it.Next()) {
    list.Add(it.GetName().GetPart(eResourceName::PartBase).c_str());
  }
}

// --- The kind registry ---------------------------------------------------------------------

struct eParameterKind {
  std::string name;
  eParametersCreator create;
};

// Created on first use, so a registration made during static initialisation finds the list
// whichever source file is initialised first.
std::vector<eParameterKind>& ParameterKinds() {
  static auto* kinds = new std::vector<eParameterKind>;  // never destroyed: registrations outlive every user
  return *kinds;
}

bool SameParameterKind(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    // The casts matter: tolower is undefined for a negative char other than EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  // Both strings must end together: "sky" against "skyline" leaves the loop at i = 3 with b[3] =
  // 'l' and does not match.
  return i == a.size() && b[i] == '\0';
}

// Gives each set type a plain function that fits eParametersCreator. The caller owns the new
// object; ePreset puts it in a unique_ptr.
template <class T>
eNamedParameters* CreateParametersOf() {
  return new T;
}

// Registered in this order: the order in which kinds are searched.
struct eParameterKindRegistration {
  eParameterKindRegistration() {
    RegisterParameters("haze", &CreateParametersOf<eHazeParameters>);
    RegisterParameters("light", &CreateParametersOf<eLightParameters>);
    RegisterParameters("shadow", &CreateParametersOf<eShadowParameters>);
    RegisterParameters("sky", &CreateParametersOf<eSkyParameters>);
    RegisterParameters("cloudsonwater", &CreateParametersOf<eCloudsOnWaterParameters>);
    RegisterParameters("thunder", &CreateParametersOf<eThunderParameters>);
    RegisterParameters("weather", &CreateParametersOf<eWeatherParameters>);
    RegisterParameters("wind", &CreateParametersOf<eWindParameters>);
  }
};
// Its constructor fills the registry before main. A preset built during another file's static
// initialisation could run earlier, find no kinds and end in the fatal error of CreateParameters.
const eParameterKindRegistration g_environmentKinds;

}  // namespace

// Duplicates are not checked: a second entry of the same kind is appended and listed, but
// CreateParameters never reaches it.
void RegisterParameters(const char* kind, eParametersCreator create) { ParameterKinds().push_back({kind, create}); }

// The kind must not be null, and the caller takes ownership of the result.
eNamedParameters* CreateParameters(const char* kind) {
  for (const eParameterKind& entry : ParameterKinds()) {
    if (!SameParameterKind(entry.name, kind)) continue;
    eNamedParameters* set = entry.create();
    // The requested spelling serves as well as the registered one, because SetName lower-cases it:
    // "Light" and "light" both give a set named "light".
    set->SetName(kind);
    return set;
  }
  // Must not return, since no value follows it for the caller.
  ERROR_RAISE(eFormat("unknown environment parameters \"%1%\"") << kind);
}

std::vector<std::string> RegisteredParameterKinds() {
  std::vector<std::string> names;
  for (const eParameterKind& entry : ParameterKinds()) names.push_back(entry.name);
  return names;
}

// --- Haze ------------------------------------------------------------------------------------

void eHazeParameters::DDA_Handle() {
  DDA::SwitchParameter("enable", &enable);
  ColorParameter("color", &color, "color_browser_with_update");
  DDA::Parameter<float>("start", &start);
  DDA::Parameter<float>("end", &end);
}

void eHazeParameters::Apply() {
  ::Render::eHaze& haze = ::Render::GetHaze();
  haze.enabled = enable;
  // The exact comparison skips the change call when the same distance is applied again. The new
  // value is stored first, so OnStartChanged already sees it; the end distance works the same way.
  if (start != haze.baseStart) {
    haze.baseStart = start;
    haze.OnStartChanged();
  }
  if (end != haze.baseEnd) {
    haze.baseEnd = end;
    haze.OnEndChanged();
  }
  haze.colour = color.GetValue();
  // While a level loads its camera is not placed yet; the load places it.
  if (Scene::GetState() != Scene::StateLoading) eCamera::Perspective().Update("eHazeParameters.Apply");
}

// --- Light -----------------------------------------------------------------------------------

void eLightParameters::DDA_Handle() {
  DDA::eParamHints directionHints;
  DDA::MakeBrowserHints(directionHints, "direction_browser_with_update");
  DDA::Parameter<Vec3>("direction", &direction, &directionHints);
  ColorParameter("ambient", &ambient, "color_browser_with_update");
  ColorParameter("diffuse", &diffuse, "color_browser_with_update");
  ColorParameter("specular", &specular, "color_browser_with_update");
  // Compared with the set's default of 0.2, not with the 1 that the settings start from: 0.2 is
  // left out of the file and 1 is written.
  const DDA::eParamHints intensityHints =
      WrittenHints(std::fabs(lightsIntensity - kDefaultIntensity) > kParameterEpsilon);
  DDA::Parameter<float>("lightsIntensity", &lightsIntensity, &intensityHints);
  DDA::SwitchParameter("night", &night);
  const DDA::eParamHints visionHints = WrittenHints(std::fabs(nightVision - kDefaultNightVision) > kParameterEpsilon);
  DDA::Parameter<float>("night_vision", &nightVision, &visionHints);
}

Vec3 eLightParameters::AppliedDirection() const {
  Vec3 unit = ::Render::UnitLightVector(direction);
  // Tests the unit vector, so the slope decides and not the length: (5, 0, 0) becomes (1, 0, 0)
  // and is replaced, while the default direction has a unit z of about -0.62 and is kept. A
  // direction with a clearly positive z also passes unchanged.
  if (std::fabs(unit.z) < kParameterEpsilon) unit = Vec3(0.0f, 0.0f, -1.0f);
  return unit;
}

void eLightParameters::Apply() {
  ::Render::SetMainLightDirection(AppliedDirection());
  ::Render::SetLightAmbient(ambient.GetValue());
  ::Render::SetLightDiffuse(diffuse.GetValue());
  ::Render::SetLightSpecular(specular.GetValue());
  ::Render::SetDaylight(!night);
  // The night switch goes two ways: inverted to the renderer as daylight above, and as it is into
  // the settings that IsNight reads.
  SetNight(night);
  SetLightsIntensity(lightsIntensity);
  SetNightVision(nightVision);
}

// --- Shadow ----------------------------------------------------------------------------------

void eShadowParameters::DDA_Handle() {
  DDA::Parameter<float>("alpha", &alpha);
  ColorParameter("color", &color, "color_browser_with_update");
}

// Only stores the values, with no clamping of alpha; the views and the renderer fetch it later
// through GetShadowAlpha and GetShadowScale.
void eShadowParameters::Apply() { SetShadow(color, alpha); }

// --- Sky and clouds on water ------------------------------------------------------------------

void eSkyCommonParameters::DDA_Handle() {
  DDA::SwitchParameter("enable", &enable);
  ResourceParameter("texture", &texture, "texture_browser");
  Vec2Parameter("size", &size);
  Vec2Parameter("scrollSpeed", &scrollSpeed);
}

void eSkyParameters::DDA_Handle() {
  // The override replaces the base handler, so without this call the switch, texture, size and
  // scroll speed would no longer be handled.
  eSkyCommonParameters::DDA_Handle();
  Vec2Parameter("axis", &axis);
  Vec2Parameter("location", &location);
  ResourceParameter("globalEnvironment", &globalEnvironment, "texture_browser");
}

void eSkyParameters::Apply() {
  ApplySky(*this);
  // Grouped meshes that show the global environment texture are keyed by
  // their textures, which the sky has just replaced.
  eGroupMesh::Rekey();
}

void eCloudsOnWaterParameters::DDA_Handle() {
  eSkyCommonParameters::DDA_Handle();
  Vec2Parameter("windSpeed", &windSpeed);
}

void eCloudsOnWaterParameters::Apply() { ApplyCloudsOnWater(*this); }

// --- Wind ------------------------------------------------------------------------------------

void eWindParameters::DDA_Handle() {
  const DDA::eParamHints speedHints = WrittenHints(IsWrittenNonZero(speed));
  // Only the speed is conditional; the amplitude is written even at its default of 2.
  DDA::Parameter<Vec3>("speed", &speed, &speedHints);
  DDA::Parameter<float>("amplitude", &amplitude);
}

void eWindParameters::Apply() {
  // Metres per second to world units per millisecond: 20 units a metre,
  // 1000 ms a second.
  Vec3 velocity = speed;
  // 20 / 1000 = 0.02, so a speed of (5, 0, 0) gives (0.1, 0, 0). Scaling a copy keeps the set in
  // metres per second; scaling the field would shrink it at each Apply.
  velocity.Scale(0.02f);
  SetWind(velocity, amplitude);
}

// --- Thunder ---------------------------------------------------------------------------------

void eThunderParameters::DDA_Handle() {
  DDA::SwitchParameter("enable", &enable);
  Vec2Parameter("interval", &interval);
  // An exact comparison of the whole 32-bit value, so a change of alpha alone also gets the colour
  // written.
  ColorParameter("color", &color, "color_browser", color.GetValue() != kDefaultColor);
  ResourceParameter("sound", &sound, "sound_browser");
}

void eThunderParameters::Apply() { ApplyThunder(*this); }

// --- Weather ---------------------------------------------------------------------------------

void eWeatherParameters::DDA_Handle() {
  DDA::SwitchParameter("enable", &enable);
  const DDA::eParamHints densityHints = WrittenHints(IsWrittenNonZero(density));
  DDA::Parameter<float>("density", &density, &densityHints);
  // "fx" offers a list instead of a browser and so cannot use ResourceParameter; the rule that an
  // empty name is not written is repeated here.
  DDA::eParamHints fxHints;
  fxHints.SetEditor(DDA::eParamHints::EditorCombo);
  fxHints.SetListMode(DDA::eParamHints::ListText);
  fxHints.SetListCallback(&ListWeatherEffects, 0);
  fxHints.SetFlag(DDA::eParamHints::FlagWrite, !fx.empty());
  DDA::Parameter<eResourceName>("fx", &fx, &fxHints);
  ResourceParameter("sound", &sound, "sound_browser");
}

void eWeatherParameters::Apply() { ApplyWeather(*this); }

}  // namespace Scene::Environment
