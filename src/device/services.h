// The calls the devices make into subsystems above them (the GUI, the scene,
// game control), as service groups in
// the start-up's style (startup/services.h): each entry carries its owner's
// name, is journalled, and does the least its caller needs while unbound. The
// owners bind them when they are linked in. The groups are on the core's
// stand-in report (Core::LogStandIns), which names the entries still unbound.
#pragma once

#include <string>

#include "device/input_event.h"
#include "math/vec3.h"
#include "startup/services.h"

namespace Device::Services {

struct eGuiServices : Core::eServiceGroup {
  eGuiServices() : eServiceGroup("GUI toolkit (for the devices)") {}

  Core::eCall redrawNow{*this, "GUI::RedrawNow", "no redraw when the main window is activated"};
  // Whether the desktop exists (unbound: it does not).
  Core::tService<bool()> hasDesktop{*this, "GUI::GetDesktop", "no desktop, so input events are dropped"};
  // Routes an input event to the dialogs; called only while the desktop
  // exists.
  Core::tService<void(const Input::eInputEvent&)> handleInput{*this, "GUI::HandleInput"};
  // Stops everything the interface media player plays; `immediate` without
  // a fade.
  Core::tService<void(bool immediate)> stopAllMedia{*this, "GUI::eMedia::StopAll",
                                                    "the interface media player does not stop with the streams"};
};

// A scene signal as the devices hold it: the kind by its name (empty: no
// signal) and the radius in world units. The scene owns the kinds.
struct eSceneSignal {
  std::string kind;
  float radius = 0.0f;
  [[nodiscard]] bool IsSet() const { return !kind.empty(); }
};

struct eSceneServices : Core::eServiceGroup {
  eSceneServices() : eServiceGroup("Scene (for the devices)") {}

  // 0 no scene, 2 while one is created and loaded, 1 ready, 3 while destroyed.
  Core::tService<int()> state{*this, "Scene::GetState", "no scene is ever loading"};
  // How much of a 3D sound at the position reaches the listener, 0 to 1,
  // between its minimum and maximum distance.
  Core::tService<float(const Vec3& position, float minimum, float maximum)> audibility{
      *this, "Scene::GetAudibility", "3D sounds are not shaded by the scene",
      [](const Vec3&, float, float) { return 1.0f; }};
  // Whether the name is a signal kind of the scene; a sound folder naming
  // another is the fatal "Unknown signal".
  Core::tService<bool(const std::string& kind)> isSignalKind{*this, "Scene::eSignal::Read",
                                                             "signal kinds in folder.set files are not checked",
                                                             [](const std::string&) { return true; }};
  // Signals the entities within the signal's radius of the position; the
  // sender (an entity, may be null) and the extra argument pass through.
  Core::tService<void(const eSceneSignal& signal, const void* sender, const Vec3& position, const void* extra)>
      sendSignal{*this, "Scene::eSignal::Send", "sounds signal no entity"};
  // The mission's fog-of-war switch.
  Core::tService<bool()> fogOfWar{*this, "Scene::FogOfWar::IsOn",
                                  "no fog of war: playing 3D sounds keep the volume they started with"};
};

struct eGameControlServices : Core::eServiceGroup {
  eGameControlServices() : eServiceGroup("Game control (for the devices)") {}

  // Whether a game runs (its game-control object exists).
  Core::tService<bool()> gameRunning{*this, "GameControl::eGameControl::Exists",
                                     "no game runs: idle media streams stay open after a scene"};
};

inline constexpr int kSceneLoading = 2;

eGuiServices& Gui();
eSceneServices& Scene();
eGameControlServices& GameControl();

}  // namespace Device::Services
