// The distance haze: the scene fades into a coloured haze with distance,
// drawn as linear range fog plus two vertex shader constants. One global
// haze holds the switch, colour and distances; the environment's haze
// parameters set its preset (baseStart, baseEnd, calling OnStartChanged or
// OnEndChanged when one changed), the zoom moves it (Update), the camera
// fits its far plane to it, the render contexts clear to its colour while it
// is on and the visibility walks skip what lies beyond it
// (IsBoxVisibleHazed).
//
// The zoom and the haze rectangle read the scene through the renderer's
// scene services (scene_services.h): the camera distance, the current
// player's camera clip region, the scene's visible area and the editor's
// unbounded view.
#pragma once

#include <cstdint>

#include "math/box3.h"
#include "math/vec3.h"

class eFrustum;

namespace Render {

class ePrimitive;

// The class has no virtual destructor: the one haze lives for the whole
// run and is never deleted through a base.
class eHaze {
 public:
  // The preset start changed: the start follows it, and an end that is not
  // beyond it moves one unit past it.
  virtual void OnStartChanged();
  // The preset end changed: a start that is not before it moves one unit
  // short of it, and the end (and cameraEnd) follow it.
  virtual void OnEndChanged();

  // Moves the distances with the zoom: start and end (and cameraEnd) become
  // the preset's times the clip-distance setting, pushed out by how far the
  // camera is beyond its clip region's minimum distance.
  void Update();
  // The device fog of one primitive (see haze.cpp).
  void Apply(const ePrimitive& primitive) const;
  // Vertex shader register 5: the haze rectangle of a 3D layer.
  void UploadRectangle() const;
  // Turns the device fog off (2D layers, layers that must not be hazed).
  static void Disable();

  float start = 2000.0f;
  float end = 4200.0f;
  float baseStart = 2000.0f;
  float baseEnd = 4200.0f;
  float cameraEnd = 4200.0f;  // the end as the camera reads it for its far plane
  bool enabled = false;
  uint32_t colour = 0xFFB4BED2;  // alpha 255, red 180, green 190, blue 210
};

eHaze& GetHaze();

// The width of the haze's fade beyond the visible area, world units: the
// scene's `r_hazeBoundaryDistance`, 500 without a scene.
float HazeBoundaryDistance();

// Whether a box can be seen through the frustum: with the haze on, a box
// whose nearest point is at least the haze's end from the frustum's apex is
// hidden in it; otherwise the frustum's own box test decides.
bool IsBoxVisibleHazed(const eFrustum& frustum, const Box3& box);
bool IsBoxVisibleHazed(const eFrustum& frustum, const Vec3& min, const Vec3& max);

}  // namespace Render
