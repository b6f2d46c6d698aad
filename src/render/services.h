// The renderer's calls into the subsystems above it. The main render
// context draws the scene into the scene view's rectangle of the back
// buffer, and the scene view belongs to game control; it binds the entry
// when it is built. The video options read the player's "video/" options
// from the current profile's video options object, which the menu pages
// own. Unbound, no scene view is registered (the scene draws over the whole
// back buffer) and there is no video options object (each option takes its
// value for none), and the stand-in report (Core::LogStandIns) says so. The
// scene's entries have a header of their own (scene_services.h).
#pragma once

#include <cstdint>

#include "core/service.h"

namespace DDA {
class eServer;
}

namespace Render::Services {

struct eGameControlServices : Core::eServiceGroup {
  eGameControlServices();

  // The registered scene view's position and size in screen pixels; false
  // while none is registered.
  Core::tService<bool(int32_t& x, int32_t& y, int32_t& width, int32_t& height)> getSceneViewBounds{
      *this, "eSceneView::GetBounds", "no scene view: the scene fills the back buffer"};
};

struct eMenuServices : Core::eServiceGroup {
  eMenuServices();

  // The current profile's video options object (its properties under
  // "video/"), or null while there is none.
  Core::tService<DDA::eServer*()> currentVideoOptions{*this, "User::eVideo",
                                                      "no video options: every option takes its value for no options"};
};

eGameControlServices& GameControl();
eMenuServices& Menus();

}  // namespace Render::Services
