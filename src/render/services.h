// The renderer's calls into the subsystems above it. The main render
// context draws the scene into the scene view's rectangle of the back
// buffer, and the scene view belongs to game control; it binds the entry
// when it is built. Unbound, no scene view is registered: the scene draws
// over the whole back buffer, and the stand-in report (Core::LogStandIns)
// says so.
#pragma once

#include <cstdint>

#include "core/service.h"

namespace Render::Services {

struct eGameControlServices : Core::eServiceGroup {
  eGameControlServices();

  // The registered scene view's position and size in screen pixels; false
  // while none is registered.
  Core::tService<bool(int32_t& x, int32_t& y, int32_t& width, int32_t& height)> getSceneViewBounds{
      *this, "eSceneView::GetBounds", "no scene view: the scene fills the back buffer"};
};

eGameControlServices& GameControl();

}  // namespace Render::Services
