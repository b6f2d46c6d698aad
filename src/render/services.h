// The renderer's calls into the subsystems above it. The main render
// context draws the scene into the scene view's rectangle of the back
// buffer, and the scene view belongs to game control; it binds the entry
// when it is built. The video options read the player's "video/" options
// from the current profile's video options object, which the menu pages
// own. The shadow pass asks the views for the map mesh and a view's shadow
// box, and the entities' view pyramid for the views that cast and for its
// root cell. Unbound, no scene view is registered (the scene draws over the
// whole back buffer), there is no video options object (each option takes
// its value for none), there is no map mesh and no view pyramid (nothing
// casts or receives a shadow), and the stand-in report (Core::LogStandIns)
// says so. The scene's entries have a header of their own
// (scene_services.h).
#pragma once

#include <cstdint>
#include <vector>

#include "core/service.h"
#include "math/box3.h"

class eView;

namespace DDA {
class eServer;
}

namespace Render::Shadow {
class eCasterTest;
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

struct eViewServices : Core::eServiceGroup {
  eViewServices();

  // The map mesh's view (eBigPolyView), or null while there is no map.
  Core::tService<eView*()> getMapMeshView{*this, "eBigPolyView::GetMapMesh",
                                          "no map mesh: the ground neither casts nor receives"};
  // The boxes of the map mesh's shadow part (its first object of kind 5
  // that answers 1, Render::Shadow::FindObjectOfKind), or null without one.
  Core::tService<const std::vector<Box3>*()> getMapMeshShadowBoxes{*this, "eBigPolyView::GetShadowBoxes",
                                                                   "no map mesh shadow part: nothing is found to cast"};
  // A view's bounding box; its shadow flags (0x4 and 0x100: takes part,
  // 0x200: receives no shadow) as the result.
  Core::tService<uint16_t(const eView& view, Box3& box)> getViewShadowBox{*this, "eView::GetShadowBox",
                                                                          "views take no part in shadows"};
};

struct eEntityServices : Core::eServiceGroup {
  eEntityServices();

  // SpatialPyramid::eViewPyramid::CollectShadowViews with the pyramid's
  // output list set to `out`: appends the entity views of the cell (x, y,
  // level) and below that take part in the shadow pass and pass the test;
  // whether the cell holds a visible one.
  Core::tService<bool(int32_t x, int32_t y, int32_t level, const Shadow::eCasterTest& test, std::vector<eView*>& out)>
      collectShadowViews{*this, "SpatialPyramid::eViewPyramid::CollectShadowViews",
                         "no view pyramid: no entity view casts shadows"};
  // The bounding box of the pyramid's root cell; false while it has no
  // levels.
  Core::tService<bool(Box3& box)> getPyramidRootBox{*this, "SpatialPyramid::eViewPyramid::GetRootBox",
                                                    "no view pyramid: the shadow height limit stays"};
};

eGameControlServices& GameControl();
eMenuServices& Menus();
eViewServices& Views();
eEntityServices& Entities();

}  // namespace Render::Services
