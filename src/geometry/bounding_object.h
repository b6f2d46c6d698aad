// The common base of the program's simple shapes: the extents of entities and
// their hit volumes, obstacles and search areas, placement and selection
// areas, the culling bounds of views and meshes. A shape is either an area
// (bounding_area.h: a 2D shape in the map plane, unbounded in height) or a
// volume (bounding_volume.h: a 3D shape); both report a numeric type code,
// and the pairwise tests and the data-file loaders dispatch on it.
//
// The high four bits of a code give its group: 1 area, 2 volume, 5 handler.
#pragma once

#include <cstdint>
#include <memory>

#include "math/box3.h"
#include "math/vec3.h"

class eBoundingBox3;

class eBoundingObject {
 public:
  enum eType : int32_t {
    kBox2 = 0x10,
    kCircle2 = 0x11,
    kCapsule2 = 0x12,
    kObb2 = 0x13,
    kPolygon2 = 0x14,
    kCompoundArea = 0x15,
    kSphere3 = 0x20,
    kBox3 = 0x21,
    kCapsule3 = 0x22,
    kLozenge3 = 0x23,
    kCompoundVolume = 0x24,
    kHandler = 0x50,
  };
  static constexpr int32_t kAreaGroup = 1;
  static constexpr int32_t kVolumeGroup = 2;
  static constexpr int32_t kHandlerGroup = 5;
  static constexpr int32_t Group(int32_t type) { return (type >> 4) & 0xF; }

  eBoundingObject() = default;
  eBoundingObject(const eBoundingObject&) = default;
  eBoundingObject& operator=(const eBoundingObject&) = default;
  virtual ~eBoundingObject() = default;

  // The axis-aligned box of the shape (areas reach from -1e38 to 1e38 in z).
  virtual void GetBoundingBox(eBoundingBox3& out) const = 0;
  // A copy of the same class with every field.
  [[nodiscard]] virtual std::unique_ptr<eBoundingObject> Clone() const = 0;
  virtual void Move(const Vec3& offset) = 0;
  // Places the shape's reference point (its centre, a capsule's middle, ...)
  // at p, keeping its size.
  virtual void SetCenter(const Vec3& p) = 0;
  // Whether the box lies wholly inside the shape; false unless a class can
  // tell cheaply.
  virtual bool ContainsBox(const Box3& box) const;
  virtual bool Contains(const Vec3& p) const = 0;
  virtual int32_t GetType() const = 0;

  // Whether the two shapes meet; touching counts. Area pairs and volume pairs
  // go to their own tests; a volume meeting an area is tested by its outline
  // on the map plane (spheres, capsules and lozenges only: another volume is
  // the fatal error "Unknown SSV3 type bounding object"), so heights are
  // ignored; any pair with a handler meets. Other codes are the fatal error
  // "Unknown bounding object types combination".
  static bool Intersect(int32_t typeA, const eBoundingObject& a, int32_t typeB, const eBoundingObject& b);
};
