// The calls the devices make into subsystems above them (the GUI, the scene)
// and into devices not built yet (sound), as service groups in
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
};

struct eSceneServices : Core::eServiceGroup {
  eSceneServices() : eServiceGroup("Scene (for the devices)") {}

  // 0 no scene, 2 while one is created and loaded, 1 ready, 3 while destroyed.
  Core::tService<int()> state{*this, "Scene::State", "no scene is ever loading"};
  // How much of a 3D sound at the position reaches the listener, 0 to 1,
  // between its minimum and maximum distance.
  Core::tService<float(const Vec3& position, float minimum, float maximum)> audibility{
      *this, "Scene::GetAudibility", "3D sounds are not shaded by the scene",
      [](const Vec3&, float, float) { return 1.0f; }};
};

struct eSoundServices : Core::eServiceGroup {
  eSoundServices() : eServiceGroup("Sound") {}

  // Plays a sound of the interface by resource name; its handle, -1 for none.
  Core::tService<int(const std::string&)> playInterface{*this, "Device::Sound::PlayInterface",
                                                        "no interface sounds: the keyboard layout switch is silent",
                                                        [](const std::string&) { return -1; }};
};

inline constexpr int kSceneLoading = 2;

eGuiServices& Gui();
eSceneServices& Scene();
eSoundServices& Sound();

}  // namespace Device::Services
