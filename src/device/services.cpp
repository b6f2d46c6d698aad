#include "device/services.h"

#include "core/log_message.h"
#include "device/render_services.h"

namespace Device::Services {

eGuiServices& Gui() {
  static eGuiServices group;
  return group;
}

eSceneServices& Scene() {
  static eSceneServices group;
  return group;
}

eSoundServices& Sound() {
  static eSoundServices group;
  return group;
}

void LogStandIns() {
  const Core::eServiceGroup* groups[] = {&Gui(), &Scene(), &Sound(), &Render()};
  for (const Core::eServiceGroup* group : groups) {
    if (group->AllBound()) continue;
    Core::eLogMessage(Core::eLogMessage::Debug) << group->Subsystem() << " not built yet: " << group->Note() << "\n";
  }
}

}  // namespace Device::Services
