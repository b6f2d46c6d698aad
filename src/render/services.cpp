#include "render/services.h"

namespace Render::Services {

eGameControlServices::eGameControlServices()
    : eServiceGroup("Game control (for the renderer)", "no scene view: the scene fills the back buffer") {}

eGameControlServices& GameControl() {
  static eGameControlServices* group = new eGameControlServices();  // never destroyed: late callers stay safe
  return *group;
}

}  // namespace Render::Services
