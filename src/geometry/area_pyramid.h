// The pyramid of the spatial storage's handles, kept by the centre of their
// bounds: which enabled handles of given categories meet a bounding object.
// Each cell's node sums up the handles below it (count, the union of their
// boxes, the OR of their categories), so a query skips whole subtrees, and a
// finest cell wholly inside the query object takes its entries without exact
// tests.
//
// A handle is moved or removed with the position it was entered under; one
// looked up in another cell is not found.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/spatial_pyramid.h"
#include "geometry/spatial_storage.h"
#include "math/box3.h"
#include "math/vec2.h"
#include "math/vec3.h"

namespace SpatialPyramid {

namespace Area {

struct eNode {
  int32_t count = 0;        // entries below this cell, enabled or not
  Box3 box;                 // the union of their bounding boxes
  uint32_t categories = 0;  // the OR of their category words
};

struct eEntry {
  uint32_t key = 0;  // bit 31: the handle's enabled flag; bits 0-30 its categories
  eSpatialStorage::eHandle* handle = nullptr;
  int32_t id = -1;  // the handle's id, kept here so a search reads no handle
  // The bounding box of the handle's object when it was entered or last
  // moved (its object changes only before the storage moves it), so the
  // summaries are redone without asking every object again.
  Box3 box;
};

struct eLeaf {
  std::vector<eEntry> entries;
};

}  // namespace Area

class eAreaPyramid : public eTemplate<Area::eNode, Area::eLeaf> {
 public:
  // levels levels over the rectangle min..max (x and y); every node empty
  // with its box collapsed to the cell's centre at height 0.
  void Init(int32_t levels, const Vec2& min, const Vec2& max);
  void Clear() { Free(); }

  // The id is not used: the handle carries its own.
  void Insert(int32_t id, const Vec3& position, eSpatialStorage::eHandle* handle);
  // The first entry of the position's cell whose handle has the id; nothing
  // when none has.
  void Remove(int32_t id, const Vec3& position);
  void Move(int32_t id, const Vec3& oldPosition, const Vec3& newPosition);
  // Rewrites the entry's key from its handle's enabled flag and categories;
  // the summaries stay.
  void RefreshEntry(int32_t id, const Vec3& position);
  // Appends the entries of the finest cell holding the box's centre and of
  // the eight cells around it (valid until the pyramid next changes).
  void Around(const Box3& box, std::vector<const Area::eEntry*>& entries) const;
  // Appends, in descent order, the ids of the entries whose boxes overlap the
  // box on x and on y, strictly (a.min < b.max and b.min < a.max).
  void Overlapping(const Box3& box, std::vector<int32_t>& ids) const;
  // Appends every enabled handle whose categories meet the mask and whose
  // object meets object, in descent order (and entry order in a cell).
  void Query(std::vector<eSpatialStorage::eHandle*>& results, const eBoundingObject& object, uint32_t mask);

 private:
  static uint32_t KeyOf(const eSpatialStorage::eHandle& handle);
  // Index of the entry with the id in the leaf, or -1.
  static int32_t Find(const Area::eLeaf& leaf, int32_t id);
  // The summaries from a finest cell up towards level 0, recounted from
  // the leaf's entries, as far as they change: after an entry left the cell
  // or its box shrank.
  void UpdateNode(int32_t x, int32_t y);
  // The summaries from a finest cell up to level 0 after an entry came in
  // (added 1) or its box grew in place (added 0): each count goes up, the
  // categories take the entry's, each box widens to hold the entry's box.
  // The same summaries as UpdateNode gives, without reading the leaf.
  void GrowNode(int32_t x, int32_t y, int32_t added, uint32_t categories, const Box3& box);
  // A node's box recounted from its entries or children.
  void RecountBox(int32_t level, int32_t x, int32_t y);
  void Descend(int32_t level, int32_t x, int32_t y);
  void DescendOverlapping(int32_t level, int32_t x, int32_t y, const Box3& box, std::vector<int32_t>& ids) const;

  // The query in progress.
  std::vector<eSpatialStorage::eHandle*>* results_ = nullptr;
  const eBoundingObject* object_ = nullptr;
  int32_t objectType_ = 0;
  Box3 queryBox_;
  uint32_t queryMask_ = 0;
};

}  // namespace SpatialPyramid
