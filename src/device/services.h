// The calls the devices make into subsystems above them (the GUI, the scene)
// and into devices not built yet (sound), as service groups in
// the start-up's style (startup/services.h): each entry carries its owner's
// name, is journalled, and does the least its caller needs while unbound. The
// owners bind them when they are linked in. The main window's creation logs
// one line per group that still has unbound entries.
#pragma once

#include <string>

#include "device/input_event.h"
#include "startup/services.h"

namespace Device::Services {

struct eGuiServices : Core::eServiceGroup {
  eGuiServices()
      : eServiceGroup("GUI toolkit (for the devices)",
                      "no redraw when the main window is activated; no desktop, so input events are dropped") {}

  Core::eCall redrawNow{*this, "GUI::RedrawNow"};
  // Whether the desktop exists (unbound: it does not).
  Core::tService<bool()> hasDesktop{*this, "GUI::GetDesktop"};
  // Routes an input event to the dialogs; called only while the desktop
  // exists.
  Core::tService<void(const Input::eInputEvent&)> handleInput{*this, "GUI::HandleInput"};
};

struct eSceneServices : Core::eServiceGroup {
  eSceneServices() : eServiceGroup("Scene (for the devices)", "no scene is ever loading") {}

  // 0 no scene, 2 while one is created and loaded, 1 ready, 3 while destroyed.
  Core::tService<int()> state{*this, "Scene::State"};
};

struct eSoundServices : Core::eServiceGroup {
  eSoundServices() : eServiceGroup("Sound", "no interface sounds (the keyboard layout switch is silent)") {}

  // Plays a sound of the interface by resource name; its handle, -1 for none.
  Core::tService<int(const std::string&)> playInterface{*this, "Device::Sound::PlayInterface",
                                                        [](const std::string&) { return -1; }};
};

inline constexpr int kSceneLoading = 2;

eGuiServices& Gui();
eSceneServices& Scene();
eSoundServices& Sound();

// One debug line per group with unbound entries, as the start-up logs its own.
void LogStandIns();

}  // namespace Device::Services
