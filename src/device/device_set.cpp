/*
 * Binds the start-up, polling and release steps of the input devices to the service entries of the
 * start-up and the core while the program's static objects are constructed.
 */
#include "device/device_set.h"

#include "core/core_services.h"
#include "device/input.h"
#include "device/input_generic.h"
#include "device/keyboard.h"
#include "device/mouse.h"
#include "startup/services.h"

namespace Device {

// Goes through the service entries, so the screen, media and sound releases need no direct
// dependency here.
void Shutdown() {
  Startup::eDeviceServices& devices = Startup::Devices();
  devices.shutdownScreen();
  devices.shutdownMedia();
  devices.shutdownSound();
  devices.releaseKeyboard();
  devices.releaseMouse();
  // Comes last because the mouse and the keyboard created their devices from the input object.
  devices.releaseInput();
}

namespace {

const Core::tBinding g_initInput(Startup::Devices().initInput, &InitInput);
const Core::tBinding g_initMouse(Startup::Devices().initMouse, [] { Input::Mouse().Init(); });
const Core::tBinding g_initKeyboard(Startup::Devices().initKeyboard, [] { Input::Keyboard().Init(); });
const Core::tBinding g_acquireAll(Startup::Devices().acquireAllInput, &Input::AcquireAll);
const Core::tBinding g_releaseMouse(Startup::Devices().releaseMouse, [] { Input::Mouse().Release(); });
const Core::tBinding g_releaseKeyboard(Startup::Devices().releaseKeyboard, [] { Input::Keyboard().Release(); });
const Core::tBinding g_releaseInput(Startup::Devices().releaseInput, &ReleaseInput);
const Core::tBinding g_pollInput(Core::DeviceCalls().pollInput, &Input::PollAll);
const Core::tBinding g_shutdown(Core::DeviceCalls().shutdown, &Shutdown);

}  // namespace

}  // namespace Device
