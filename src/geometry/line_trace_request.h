// The physics' request for a line trace through the scene: a segment tested
// against the terrain, the water surface and the entities, with the hits
// sorted by distance. The scene runs it (its own trace fills these records);
// Run goes through Physics::SceneCalls(), since geometry lies below the
// scene and cannot name its types.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/physics_calls.h"
#include "math/vec3.h"

namespace Physics {
class eSimulatedEntity;
class eVolumeRecord;

struct eTraceHitRecord {
  enum eKind : int32_t { kTerrain = 1, kWater = 2, kEntityBox = 3, kEntityVolume = 4 };

  int32_t kind = 0;
  float distance = 0.0f;  // along the direction from the start
  Vec3 point;
  eSimulatedEntity* entity = nullptr;  // kinds 3 and 4
  eVolumeRecord* volume = nullptr;     // kind 4
};

class eLineTraceRequest {
 public:
  // Flag bits used here; the scene defines the others.
  static constexpr uint32_t kTestEntities = 0x2;
  static constexpr uint32_t kTestVolumes = 0x2000;        // volume hits instead of bounding boxes
  static constexpr uint32_t kVolumeCategory10 = 0x10000;  // volumes of category bit 0x0010
  static constexpr uint32_t kWithinLength = 0x100000;     // no volume hit beyond the segment

  // The ignored entity is never hit.
  eLineTraceRequest(uint32_t flags, eSimulatedEntity* ignored, int32_t group)
      : flags_(flags), ignored_(ignored), group_(group) {}

  // The segment as a ray: a unit direction and a length; a segment shorter
  // than 0.00001 points up with length 0.
  void SetSegment(const Vec3& start, const Vec3& end) {
    start_ = start;
    end_ = end;
    Vec3 d;
    end.Minus(d, start);
    if (d.LengthSquared() > 1e-10f) {
      length_ = direction_.SetLength(d, 1.0f);
    } else {
      direction_ = Vec3::UnitZ;
      length_ = 0.0f;
    }
  }

  // Whether anything was hit; with a list, its hits are added to it and the
  // whole list is sorted by distance.
  bool Run(std::vector<eTraceHitRecord>* hits) const { return SceneCalls().runLineTrace(*this, hits); }

  uint32_t GetFlags() const { return flags_; }
  eSimulatedEntity* GetIgnored() const { return ignored_; }
  int32_t GetGroup() const { return group_; }
  const Vec3& GetStart() const { return start_; }
  const Vec3& GetEnd() const { return end_; }
  const Vec3& GetDirection() const { return direction_; }
  float GetLength() const { return length_; }

 private:
  uint32_t flags_;
  eSimulatedEntity* ignored_;
  int32_t group_;
  Vec3 start_;
  Vec3 end_;
  Vec3 direction_ = Vec3::UnitZ;
  float length_ = 0.0f;
};

}  // namespace Physics
