// The device set: the order in which the devices come up and go down. The
// start-up's device steps (splash, main window, input object, screen, mouse,
// keyboard, then sound and media) and the shut-down's are bound here to the
// devices; Shutdown is the emergency stop after a failed device creation and
// at the fatal end of the process.
#pragma once

namespace Device {

// Screen, media, sound, keyboard, mouse, input object, in that order. Each
// release checks what it holds, so it may run after a normal shut-down or
// twice.
void Shutdown();

}  // namespace Device
