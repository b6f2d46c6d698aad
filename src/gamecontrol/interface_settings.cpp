#include "gamecontrol/interface_settings.h"

#include <optional>
#include <string>
#include <typeinfo>

#include "core/random.h"
#include "core/service.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/param_hints.h"
#include "gui/cursors.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "render/image/bitmap_loading.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_animation.h"
#include "scene/services.h"
#include "startup/services.h"

namespace GameControl {

namespace {

// Whether a sprite's name leads to a picture: a material file that exists,
// or a bitmap the picture loader finds (not its missing-picture checker).
bool SpriteNameResolves(std::string name) {
  if (name.ends_with(".mtl")) return IO::Repository::Exists(eResourceName(name));
  Bitmap::NormalizeName(name);
  bool isImage = false;
  return Bitmap::FindBitmapFile(name, isImage).has_value();
}

void LoadAimSpot(eSettings::eAimSpot& spot) {
  spot.sprite.Reset();
  if (spot.name.empty() || !SpriteNameResolves(spot.name.str())) return;
  spot.sprite = GUI::CreateSprite(spot.name.str());
}

// A mark's name: read and written as a resource name; taking one (from a
// file or an editor) loads its sprite.
void AimSpotParameter(const char* name, eSettings::eAimSpot& spot) {
  const int32_t code = DDA::DeclareParameter(name, &typeid(eResourceName), DDA::eParamHints::Default());
  if (code == DDA::eOperation::None) return;
  // A file's read and write become a set and a get through the reader and
  // the writer, which the halves serve.
  DDA::CurrentOperation()->Resolve();
  if (code == DDA::eOperation::Get || code == DDA::eOperation::Pack) {
    DDA::Parameter<eResourceName>::Get(spot.name);
  } else {
    DDA::Parameter<eResourceName>::Set(spot.name);
    LoadAimSpot(spot);
  }
}

}  // namespace

eSettings::eSettings() = default;
eSettings::~eSettings() = default;

void eSettings::DDA_Handle() {
  if (DDA::BeginGroup("aim_spot")) {
    AimSpotParameter("busy", busyAimSpot);
    AimSpotParameter("ground", groundAimSpot);
    AimSpotParameter("normal", normalAimSpot);
    AimSpotParameter("target", targetAimSpot);
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("selection")) {
    if (DDA::BeginGroup("scale")) {
      DDA::Parameter<float>("normal", &normalSelectionScale);
      DDA::Parameter<float>("squad_member", &squadMemberSelectionScale);
      DDA::EndGroup();
    }
    if (DDA::BeginGroup("colors")) {
      DDA::Parameter<eRGBAColor>("examining", &examiningColor);
      DDA::Parameter<eRGBAColor>("manual", &manualColor);
      DDA::Parameter<eRGBAColor>("active", &activeColor);
      DDA::Parameter<eRGBAColor>("selected", &selectedColor);
      DDA::Parameter<eRGBAColor>("selectable", &selectableColor);
      DDA::Parameter<eRGBAColor>("senseless", &senselessColor);
      DDA::EndGroup();
    }
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("inventory")) {
    DDA::Parameter<tPoint2<int>>("cell_size", &inventoryCellSize);
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("structure")) {
    if (DDA::BeginGroup("colors")) {
      DDA::Parameter<eRGBAColor>("work", &structureWorkColor);
      DDA::Parameter<eRGBAColor>("repairing", &structureRepairingColor);
      DDA::Parameter<eRGBAColor>("broken", &structureBrokenColor);
      DDA::eParamHints picker;
      DDA::MakeBrowserHints(picker, "color_browser");
      DDA::Parameter<eRGBAColor>("destroyed", &structureDestroyedColor, &picker);
      DDA::EndGroup();
    }
    DDA::EndGroup();
  }
}

void eSettings::Reset() {
  // A fresh instance holds every default; the sprites go with the old one.
  eSettings defaults;
  busyAimSpot = defaults.busyAimSpot;
  groundAimSpot = defaults.groundAimSpot;
  normalAimSpot = defaults.normalAimSpot;
  targetAimSpot = defaults.targetAimSpot;
  normalSelectionScale = defaults.normalSelectionScale;
  squadMemberSelectionScale = defaults.squadMemberSelectionScale;
  examiningColor = defaults.examiningColor;
  manualColor = defaults.manualColor;
  activeColor = defaults.activeColor;
  selectedColor = defaults.selectedColor;
  selectableColor = defaults.selectableColor;
  senselessColor = defaults.senselessColor;
  inventoryCellSize = defaults.inventoryCellSize;
  structureWorkColor = defaults.structureWorkColor;
  structureRepairingColor = defaults.structureRepairingColor;
  structureBrokenColor = defaults.structureBrokenColor;
  structureDestroyedColor = defaults.structureDestroyedColor;
}

eSettings& GetSettings() {
  // Never destroyed: its sprites belong to the renderer, which the
  // shut-down releases before the program's statics go.
  static auto* settings = new eSettings();
  return *settings;
}

void LoadInterfaceSettings() {
  eSettings& settings = GetSettings();
  settings.Reset();
  const eResourceName file(eSettings::kFileName);
  if (!IO::Repository::Exists(file)) return;
  eSDLReader reader(file, eSettings::kSignature);
  DDA::Unpack(settings, reader);
  reader.Close();
}

void ReleaseInterfaceSettings() { GetSettings().Reset(); }

void RestartInterfaceSprites() {
  // A restart draws each animated sprite's random phase: from the
  // interface's generator, also while a load points the current one at the
  // game's.
  const Core::eRandomScope draws(Core::g_InterfaceRandom);
  eSettings& settings = GetSettings();
  for (eSettings::eAimSpot* spot :
       {&settings.busyAimSpot, &settings.groundAimSpot, &settings.normalAimSpot, &settings.targetAimSpot}) {
    if (spot->sprite) spot->sprite->ControlTimers(Sprite::eTimerState::Restart);
  }
  GUI::RestartCursorAnimations();
}

namespace {

const Core::tBinding<void()> g_loadSettings(Startup::GameControl().loadSettings, &LoadInterfaceSettings);
const Core::tBinding<void()> g_clearSettings(Startup::GameControl().clearSettings, &ReleaseInterfaceSettings);
const Core::tBinding<void()> g_resetLevelDisplay(Scene::GameControlCalls().resetLevelDisplay,
                                                 &RestartInterfaceSprites);

}  // namespace

}  // namespace GameControl
