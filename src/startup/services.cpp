#include "startup/services.h"

#include "core/eventable.h"
#include "startup/core_init.h"
#include "startup/headless_pump.h"

namespace Startup {

// The base is constructed before the members, so an entry may take *this as its group. pumpMessage
// gets a function because the main loop must still read the terminal without a window.
eDeviceServices::eDeviceServices()
    : eServiceGroup("Devices"),
      pumpMessage(*this, "Device::eWindowMain::PumpMessage",
                  "the main loop runs headless and reads console commands from the terminal", &HeadlessPump) {}

eRenderServices::eRenderServices() : eServiceGroup("Rendering") {}

eEntityServices::eEntityServices() : eServiceGroup("Entities") {}

eExtenderServices::eExtenderServices() : eServiceGroup("Entity extenders") {}

eSceneServices::eSceneServices() : eServiceGroup("Scene") {}

eGuiServices::eGuiServices() : eServiceGroup("GUI toolkit") {}

eEditorServices::eEditorServices() : eServiceGroup("Editor framework") {}

eInteractionServices::eInteractionServices() : eServiceGroup("Interaction rules") {}

eStuffServices::eStuffServices() : eServiceGroup("Items and weapons") {}

eActorServices::eActorServices() : eServiceGroup("Actors") {}

eAiServices::eAiServices() : eServiceGroup("AI") {}

ePerceptionServices::ePerceptionServices() : eServiceGroup("Perception") {}

eHumanServices::eHumanServices() : eServiceGroup("Humans") {}

eGameControlServices::eGameControlServices() : eServiceGroup("Game control") {}

eMenuServices::eMenuServices()
    : eServiceGroup("Menu pages"),
      currentOptions(*this, "User::GetOptions", "the option \"mods\" lives in memory only",
                     [] { return &StandInOptions(); }),
      requestQuit(*this, "GUI::Pages::RequestQuit", "quitting asks about nothing", [] {
        eEvent event;
        event.id = Core::kEventExitRequest;
        eEvent::Send(event);
      }) {}

// ownsExitRequest is a plain flag and no entry, so the base's list cannot know of it; it is added
// here.
std::vector<std::string> eMenuServices::StandIns() const {
  std::vector<std::string> standIns = eServiceGroup::StandIns();
  if (!ownsExitRequest) standIns.emplace_back("the exit request (it ends the main loop at once)");
  return standIns;
}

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

namespace {

// Calling the accessors here completes the groups before this object, so they are destroyed after
// it and its pointers stay valid throughout its life. A new group has to be added here to be
// reported.
const Core::eReportedGroups g_reportedStartupGroups{
    &Devices(), &Rendering(), &Entities(), &Extenders(),  &Scene(),  &Gui(),         &Editor(), &Interaction(),
    &Stuff(),   &Actors(),    &Ai(),       &Perception(), &Humans(), &GameControl(), &Menus()};

}  // namespace

}  // namespace Startup
