// The occluder set: the solid hit volumes of the entities in a region,
// gathered once so that many line-of-sight questions can be asked cheaply.
// The visibility grid builds one per region (flags 0x186012, or 0x186016 to
// keep only entities with the visibility bit) and asks from eye points
// above the terrain whether each line is blocked.
//
// Each record is an entity with its solid volumes (those the trace's volume
// filter accepts) and its openings (windows, hatches: volume flag 0x0100). A
// line is blocked by the first solid it enters within its length, unless
// the solid may be pierced (flag 0x0200) and the openings of its entity
// cover the whole stretch of the line inside it. The solid that blocked
// moves to the front of its record, so that the next question, usually
// from nearby, tests it first.
//
// The records point at entities and volumes: a set must not outlive a
// change of the scene. Built and asked on the simulation thread.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "scene/terrain/line_trace.h"

class eBoundingVolume;

namespace Scene {

class eOccluderSet : public eLineTrace {
 public:
  struct eOccluder {
    eGameEntity* entity = nullptr;
    std::vector<Entity::eVolume*> solids;
    std::vector<Entity::eVolume*> openings;
  };
  // A stretch of a line, from and to a distance along it.
  using eInterval = std::pair<float, float>;

  eOccluderSet() : eLineTrace(0, nullptr, -1) {}

  // Gathers the entities of the area storage that meet the volume and pass
  // the entity filter of the flags, with their volumes whose outline boxes
  // meet the volume's box; entities without a solid are left out.
  void Build(uint32_t flags, const eBoundingVolume& volume, eGameEntity* ignored);
  // Whether the line from start to end is blocked.
  bool IsBlocked(const Vec3& start, const Vec3& end);

  const std::vector<eOccluder>& GetOccluders() const { return occluders_; }

  // Whether some part of the stretch (a, b) is covered by none of the
  // intervals.
  static bool IsUncovered(float a, float b, std::span<const eInterval> intervals);

 private:
  std::vector<eOccluder> occluders_;
};

}  // namespace Scene
