/*
 * Passes each input event straight to the GUI services, without queueing it.
 */
#include "device/input_event.h"

#include "device/services.h"

namespace Device::Input {

void Deliver(const eInputEvent& event) {
  Services::eGuiServices& gui = Services::Gui();
  if (!gui.hasDesktop()) return;
  gui.handleInput(event);
}

}  // namespace Device::Input
