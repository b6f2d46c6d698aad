// The sectors of the fog of war: the plan shapes that the current player's
// units see. A circle round a unit (simple mode), a vision cone of one of a
// unit's active visors (full mode), and a mission zone that a command opened
// for good. Each answers whether it contains a point and gives the box it
// covers, from which the fog grid is rasterised; each carries the key and
// the revision under which the renderer caches its vision mesh.
//
// Cones are made and dropped by the hundred five times a second, so they
// come from pools of 1,024 records that live for the whole program: a
// freed record goes on a free list and is the next one handed out.
//
// Units: world units, radians. Quant thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/soft_link.h"
#include "math/box2.h"
#include "math/vec3.h"
#include "mission/remapable_id.h"

class eActor;
class eBoundingArea;

namespace Visibility {

class eSectorFog {
 public:
  enum eKind : int32_t { KindCircle = 0, KindVisor = 1, KindArea = 2 };

  eSectorFog() = default;
  eSectorFog(const eSectorFog&) = delete;
  eSectorFog& operator=(const eSectorFog&) = delete;
  virtual ~eSectorFog() = default;

  virtual eKind GetKind() const { return KindCircle; }
  // A circle: the point is nearer than the radius to the centre (in 3D).
  virtual bool Contains(const Vec3& point) const;
  // The box the sector covers, clipped to `clip`.
  virtual Box2 GetBox(const Box2& clip) const;

  Vec3 centre;
  float radius = 0.0f;
  // The renderer's cache key of the sector's mesh: a number and an owner
  // (circles: 0 and the actor; cones: the vision's serial and the visor;
  // zones: 2 and the area), and the revision at which the mesh was laid on
  // the ground.
  uint32_t keyNumber = 0;
  const void* keyPointer = nullptr;
  uint16_t revision = 0;
};

// A vision cone: within the range, either a curved front (forward >= curve
// x |lateral|^power) or, with power 0, a plain wedge of half angle halfFov
// about the heading.
class eSectorVisor final : public eSectorFog {
 public:
  // From the pools (see above).
  static void* operator new(size_t size);
  static void operator delete(void* memory);

  eKind GetKind() const override { return KindVisor; }
  bool Contains(const Vec3& point) const override;
  Box2 GetBox(const Box2& clip) const override;

  float heading = 0.0f;
  float rangeSq = 0.0f;
  float halfFov = 0.0f;
  float power = 0.0f;
  float curve = 0.0f;
  float uncover = 0.0f;
  // The unit whose visor this is.
  SoftLink<eActor> unit;
};

// A mission zone opened by the fog_in_zone command: its area, copied when
// the zone is opened, and the zone's name.
class eSectorArea final : public eSectorFog {
 public:
  eSectorArea(const eBoundingArea& area, const Helper::eRemapableId& zone);
  ~eSectorArea() override;

  eKind GetKind() const override { return KindArea; }
  bool Contains(const Vec3& point) const override;
  Box2 GetBox(const Box2& clip) const override;

  const eBoundingArea& GetArea() const { return *area_; }
  const Helper::eRemapableId& GetZone() const { return zone_; }

 private:
  std::unique_ptr<eBoundingArea> area_;
  Helper::eRemapableId zone_;
};

// The visor-sector pools' figures: pools made, records in use, records on
// the free list.
struct eSectorPoolStats {
  size_t pools = 0;
  size_t used = 0;
  size_t free = 0;
};
eSectorPoolStats GetSectorPoolStats();

}  // namespace Visibility
