// The distance haze: the scene fades into a coloured haze with distance,
// drawn as linear range fog plus two vertex shader constants. One global
// haze holds the switch, colour and distances; the camera fits its far plane
// to it and the render contexts clear to its colour while it is on.
//
// What is here so far is what the camera, the contexts and the layers call:
// the per-primitive set-up, turning it off, the haze rectangle of a 3D layer
// and the zoom follow-up. The scene (the camera clipper of the current
// player, the camera distance) and the editor's unbounded view are not built
// yet: until they are, the zoom leaves the preset distances and the
// rectangle is unbounded, each said once in the log.
#pragma once

#include <cstdint>

namespace Render {

class ePrimitive;

class eHaze {
 public:
  // Moves the distances with the zoom: start and end (and cameraEnd) become
  // the preset's times the clip-distance setting, pushed out by how far the
  // camera is beyond its clipper's minimum distance.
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

}  // namespace Render
