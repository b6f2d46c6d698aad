// The game group of the option set ("game/..."): subtitles, the mouse
// wheel, auto-aiming, the camera's scroll speed and the selection style,
// read by game control and the in-game interface by path.
#pragma once

#include "user/options_server.h"

namespace User {

class eGame : public eOptionsServer {
 public:
  const char* GetServerName() const override { return "game options"; }
  void DDA_Handle() override;
  void Validate() override;

  bool subtitles = true;
  bool invertMouseWheel = false;
  bool autoAiming = false;
  // Listed only while auto-aiming is on; kept while it is off.
  bool autoAimVehicle = false;
  bool autoLoadLastProfile = false;
  bool slowDownWhileInventoryExchange = false;
  float cameraScrollSpeed = 0.165f;
  bool rtsStyleSelection = false;
};

}  // namespace User
