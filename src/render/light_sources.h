// Light sources: the point and spot lights that light views contribute.
// A view registers its source while it is active; the registry is a table
// whose freed slots are reused most recent first. Once per scene update the
// scene rebuilds the active list from the registered sources whose owners
// say they take part, sorted by priority; the ids in light lists are
// positions in that list, so they hold until the next rebuild. The editor's
// entity preview swaps the scene's lights out for its own and back again.
// Everything runs on the thread that renders and updates the scene.
#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "platform/d3d9/records.h"

namespace Render {

// What a light source asks its owner (the light view) once per scene
// update.
class eLightSourceOwner {
 public:
  // Whether the light takes part this frame.
  virtual bool TakesPart() = 0;

 protected:
  ~eLightSourceOwner() = default;
};

class eLightSource {
 public:
  // Every field zero (the light record too), registryIndex -1.
  eLightSource();
  // Leaves the registry and the active list, so that neither keeps a source
  // that is gone.
  ~eLightSource();
  eLightSource(const eLightSource&) = delete;
  eLightSource& operator=(const eLightSource&) = delete;

  // Registers (reusing the most recently freed index, else appending) or
  // unregisters; nothing when already in the requested state.
  void SetRegistered(bool on);
  // The attenuated intensity at a point: 0 beyond the range, else
  // 1 / (a0 + a1 d + a2 d^2) (0 when that denominator is not positive), for
  // a spot light shaped by its cones and falloff.
  float IntensityAt(const Vec3& point) const;
  Vec3 GetPosition() const { return Vec3(light.position.x, light.position.y, light.position.z); }

  uint8_t effectOnGround = 0;  // also lights the ground
  int32_t priority = 0;        // higher sorts first
  int32_t registryIndex = -1;  // -1 while not registered
  eLightSourceOwner* owner = nullptr;
  D3D9::eLight light;
  float rangeSquared = 0.0f;  // the cut-off of selection and lit tests
  float sortKey = 0.0f;       // lower sorts first among equal priorities
};

// Empties the registry and its free indices (scene end).
void ClearLightRegistry();
// The registry's table (slots may be null).
int32_t GetLightRegistrySize();
eLightSource* GetRegisteredLight(int32_t index);

// Empties the active list and appends every registered source whose owner
// says it takes part, sorted by higher priority, then lower sort key.
void RebuildActiveLights();
int32_t GetActiveLightCount();
// The active light with that id, or null for an id outside the list.
eLightSource* GetActiveLight(int32_t id);

// The preview switch, called in pairs (off, then on); an unpaired call does
// nothing. Off puts the default light into slot 2, keeping the old one, and
// sets the active list aside (the active list is then empty). On deletes
// the preview's lights and brings back the main light and the list.
void SwitchSceneLights(bool on);
// A new source with a copy of the record, appended to the active list (not
// registered); it lives until the scene's lights are switched on again.
eLightSource* AddPreviewLight(const D3D9::eLight& light);

// Deletes preview lights still held (a preview that never switched back),
// taking them out of the active list.
void ReleasePreviewLights();

}  // namespace Render
