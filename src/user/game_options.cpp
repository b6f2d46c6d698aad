/*
 * Serves the game group's options on the live fields, one handler call each, and brings the scroll
 * speed back into range when asked to validate. The slider and the check share one range, so the
 * page cannot offer a value that validation then replaces.
 */
#include "user/game_options.h"

#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "user/option_hints.h"

namespace User {
namespace {

constexpr float kScrollSpeedRange[2] = {0.03f, 0.3f};
constexpr float kMiddleScrollSpeed = 0.165f;

}  // namespace

void eGame::DDA_Handle() {
  const DDA::eParamHints check = Hints::Switch();
  DDA::Parameter<bool>("subtitles", &subtitles, &check);
  DDA::Parameter<bool>("invert_mouse_wheel", &invertMouseWheel, &check);
  if (DDA::BeginGroup("aiming")) {
    // The page lists the vehicle switch as soon as this one turns on.
    DDA::eParamHints aiming = check;
    aiming.SetFlag(DDA::eParamHints::FlagApplyAtOnce, true).SetFlag(DDA::eParamHints::FlagNode, true);
    DDA::Parameter<bool>("auto_aiming", &autoAiming, &aiming);
    // Tested after the switch above was served, so the request that turns auto-aiming on already
    // reaches this entry.
    if (autoAiming) DDA::Parameter<bool>("auto_aim_vehicle", &autoAimVehicle, &check);
    DDA::EndGroup();
  }
  DDA::Parameter<bool>("auto_load_last_profile", &autoLoadLastProfile, &check);
  DDA::Parameter<bool>("slow_down_while_inventory_exchange", &slowDownWhileInventoryExchange, &check);
  const DDA::eParamHints slider = Hints::Slider(kScrollSpeedRange);
  DDA::Parameter<float>("camera_scroll_speed", &cameraScrollSpeed, &slider);
  DDA::Parameter<bool>("rts_style_selection", &rtsStyleSelection, &check);
}

void eGame::Validate() {
  // The negated test also catches NaN, which fails both comparisons. A value of 0.5 becomes the
  // middle speed 0.165, not the nearer bound 0.3.
  if (!(cameraScrollSpeed >= kScrollSpeedRange[0] && cameraScrollSpeed <= kScrollSpeedRange[1])) {
    cameraScrollSpeed = kMiddleScrollSpeed;
  }
}

}  // namespace User
