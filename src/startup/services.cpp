#include "startup/services.h"

#include "core/core_services.h"
#include "core/log_message.h"
#include "startup/headless_pump.h"

namespace Startup {

eDeviceServices::eDeviceServices()
    : eServiceGroup("Devices",
                    "the unbound device steps do nothing; without the main window's pump the main loop runs "
                    "headless and reads console commands from the terminal"),
      pumpMessage(*this, "Device::eWindowMain::PumpMessage", &HeadlessPump) {}

eRenderServices::eRenderServices()
    : eServiceGroup("Rendering", "no camera settings, texture presets, fonts, texture map or texture sets") {}

eEntityServices::eEntityServices()
    : eServiceGroup("Entities",
                    "no level-of-detail classes, entity descriptions, manager settings, colliders or "
                    "materials") {}

eExtenderServices::eExtenderServices() : eServiceGroup("Entity extenders", "no enumerator groups") {}

eSceneServices::eSceneServices() : eServiceGroup("Scene", "no environment data or grass") {}

eGuiServices::eGuiServices() : eServiceGroup("GUI toolkit", "no desktop, dialogs or skin") {}

eEditorServices::eEditorServices() : eServiceGroup("Editor framework", "no entity catalogue") {}

eInteractionServices::eInteractionServices() : eServiceGroup("Interaction rules", "no interaction rules") {}

eStuffServices::eStuffServices() : eServiceGroup("Items and weapons", "no stuff kinds or ballistics") {}

eActorServices::eActorServices() : eServiceGroup("Actors", "no talks") {}

eAiServices::eAiServices() : eServiceGroup("AI", "no target selectors") {}

ePerceptionServices::ePerceptionServices() : eServiceGroup("Perception", "no visions") {}

eHumanServices::eHumanServices() : eServiceGroup("Humans", "no blows, abilities or breeds") {}

eGameControlServices::eGameControlServices()
    : eServiceGroup("Game control", "no shared sprite or interface settings") {}

eMenuServices::eMenuServices()
    : eServiceGroup("Menu pages",
                    "no user profiles, pages or music; the option \"mods\" lives in memory only, and the exit "
                    "request ends the main loop at once"),
      currentOptions(*this, "User::Current", [] { return &StandInOptions(); }) {}

eDeviceServices& Devices() {
  static eDeviceServices group;
  return group;
}
eRenderServices& Rendering() {
  static eRenderServices group;
  return group;
}
eEntityServices& Entities() {
  static eEntityServices group;
  return group;
}
eExtenderServices& Extenders() {
  static eExtenderServices group;
  return group;
}
eSceneServices& Scene() {
  static eSceneServices group;
  return group;
}
eGuiServices& Gui() {
  static eGuiServices group;
  return group;
}
eEditorServices& Editor() {
  static eEditorServices group;
  return group;
}
eInteractionServices& Interaction() {
  static eInteractionServices group;
  return group;
}
eStuffServices& Stuff() {
  static eStuffServices group;
  return group;
}
eActorServices& Actors() {
  static eActorServices group;
  return group;
}
eAiServices& Ai() {
  static eAiServices group;
  return group;
}
ePerceptionServices& Perception() {
  static ePerceptionServices group;
  return group;
}
eHumanServices& Humans() {
  static eHumanServices group;
  return group;
}
eGameControlServices& GameControl() {
  static eGameControlServices group;
  return group;
}
eMenuServices& Menus() {
  static eMenuServices group;
  return group;
}

std::vector<eServiceGroup*> AllGroups() {
  return {&Core::DeviceCalls(),
          &Devices(),
          &Core::RenderCalls(),
          &Rendering(),
          &Entities(),
          &Core::AnimationCalls(),
          &Extenders(),
          &Scene(),
          &Core::GuiCalls(),
          &Gui(),
          &Editor(),
          &Interaction(),
          &Stuff(),
          &Actors(),
          &Ai(),
          &Perception(),
          &Humans(),
          &Core::SceneViewCalls(),
          &GameControl(),
          &Menus()};
}

void LogStandIns() {
  for (const eServiceGroup* group : AllGroups()) {
    // The menu pages also own the exit request; a group that bound every
    // call but left the request to the start-up still runs a stand-in.
    bool standIn = !group->AllBound();
    if (group == &Menus() && !Menus().IsExitRequestOwned()) standIn = true;
    if (!standIn) continue;
    std::string unbound;
    for (const eServiceBase* service : group->Services()) {
      if (service->IsBound()) continue;
      unbound += unbound.empty() ? " (unbound: " : ", ";
      unbound += service->Name();
    }
    if (!unbound.empty()) unbound += ")";
    Core::eLogMessage(Core::eLogMessage::Debug) << group->Subsystem() << " not built yet: " << group->Note() << unbound
                                                << "\n";
  }
}

}  // namespace Startup
