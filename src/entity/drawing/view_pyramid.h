// The view pyramid: the scene's spatial index of entity models. A complete
// quadtree over the scene rectangle, stored level by level (a pyramid of
// grids, SpatialPyramid::eTemplate): the leaves hold the skeletons that
// stand in their cell, and every node keeps, in two halves, the box and
// count of everything below it and of the models below it that may hide
// others (occluders), with a hardware occlusion test of each half where the
// renderer offers them. Skeletons insert, move and remove themselves as
// their boxes change (bone/services.h); the shadow pass walks it for the
// views that cast (CollectShadowViews) and the shadow height limit reads
// its root box.
//
// A change touches one leaf and one node per level up to the root; nothing
// is ever rebalanced. A model that comes in or whose box grows only widens
// the boxes on its way up; one that leaves or shrinks has its cell recounted
// from its leaf, as it may have bounded them. A position outside the
// rectangle falls into the nearest border cell. Each skeleton remembers its
// leaf, so a remove or a move finds it even when the position it is given is
// stale.
//
// Changed by the quant's skeleton updates and read by the render step, which
// run in turn on the main loop; nothing is locked.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "geometry/spatial_pyramid.h"
#include "math/box2.h"
#include "math/box3.h"
#include "math/vec3.h"
#include "render/occlusion.h"

class eEntity;
class eSkeleton;
class eView;

namespace Render::Shadow {
class eCasterTest;
}

namespace SpatialPyramid {

namespace View {

struct eNodeHalf {
  Box3 box;                                 // a point at the cell centre while the count is 0
  int32_t count = 0;                        // skeletons below
  uint8_t marked = 1;                       // set when recomputed; cleared and set again by the visibility walks
  Render::eOcclusionTest* query = nullptr;  // counted: the node holds one reference
};

class eNode final : public Render::eOcclusionOwner {
 public:
  eNode() = default;
  eNode(const eNode& other) = default;
  eNode& operator=(const eNode& other) = default;
  ~eNode() = default;

  Box3 GetOcclusionBox(bool secondBox) const override { return halves[secondBox ? 1 : 0].box; }
  // Only with r_occlusionHierarchy, for a half not marked that has a query:
  // the query's answer.
  bool IsOccluded(int half);

  // 0: every skeleton below; 1: the occluders below.
  eNodeHalf halves[2];
};

// A skeleton in a leaf, with the box and occluder bit it had at its last
// insert or move, so that a cell update reads only its leaf.
struct eLeafEntry {
  eSkeleton* skeleton = nullptr;  // not owned
  Box3 box;
  bool occluding = false;
};

struct eLeaf {
  std::vector<eLeafEntry> entries;  // in insertion order
};

}  // namespace View

class eViewPyramid : public eTemplate<View::eNode, View::eLeaf> {
 public:
  // Models whose box reaches this far along an axis are refused.
  static constexpr float kMaxExtent = 1000000.0f;

  // The one pyramid of the program.
  static eViewPyramid& Get();

  eViewPyramid() = default;
  ~eViewPyramid() override;

  // Covers the rectangle with `levels` levels (a side of no length counts
  // as 1): empty leaves, every node half empty at its cell centre, with an
  // occlusion test where the renderer has them. Skeletons still held are
  // let go first.
  void Build(int32_t levels, const Vec2& min, const Vec2& max);
  // The scene's start: Build over its world rectangle.
  void Init(int32_t levels, const Box2& area);
  // The scene's end: every skeleton let go, the levels and tests freed.
  void ReleaseLevels();
  int32_t GetLevelCount() const { return Levels(); }
  Box2 GetArea() const;

  // The skeleton's view volume into the leaf of the position; a box that
  // is not finite or too large is refused with a warning.
  void Insert(eSkeleton* skeleton, const Vec3& position);
  // Out of its leaf; nothing when it is in none.
  void Remove(eSkeleton* skeleton, const Vec3& position);
  // Into the leaf of the new position (both cells updated, the old first),
  // or only its cell updated when the leaf stays; nothing when it is in none.
  void Move(eSkeleton* skeleton, const Vec3& from, const Vec3& to);
  void AddMoved(eSkeleton* skeleton);
  void RemoveMoved(eSkeleton* skeleton);
  // Each moving skeleton updates its boxes (eSkeleton::UpdateVolumes with
  // the flag); one that reports nothing pending loses its moving flag and
  // leaves the list, the others stay for the next call, in order.
  void ProcessMoved(bool force);
  const std::deque<eSkeleton*>& GetMoved() const { return moved_; }

  // Recomputes the leaf (x, y)'s node and its ancestors up to the root.
  void UpdateCell(int32_t x, int32_t y);
  // The box of the root cell; false without levels or skeletons.
  bool GetRootBox(Box3& box) const;
  // Appends the views below the cell that cast shadows and pass the test;
  // whether the cell holds such a view (see view_pyramid.cpp).
  bool CollectShadowViews(int32_t x, int32_t y, int32_t level, const Render::Shadow::eCasterTest& test,
                          std::vector<eView*>& out);

  // Appends the owners of the models below the cell whose boxes overlap
  // the box (Entity::CollectInBox).
  void CollectInBox(int32_t x, int32_t y, int32_t level, const Box3& box, std::vector<eEntity*>& out) const;

  // Whether the skeleton counts in the second node half: its owner has an
  // occluder and it is no ground model.
  static bool IsOccluding(const eSkeleton& skeleton);
  // Nodes over every level.
  size_t GetNodeCount() const;

 private:
  void ReleaseSkeletons();
  void ReleaseQueries();
  void RemoveFromLeaf(eSkeleton* skeleton);
  void AddToLeaf(eSkeleton* skeleton, int32_t x, int32_t y);
  // The skeleton's entry in its leaf, or null.
  View::eLeafEntry* FindEntry(eSkeleton* skeleton);
  // The skeleton's entry takes its box and occluder bit as they are now.
  const View::eLeafEntry& RefreshEntry(eSkeleton* skeleton);
  // The leaf (x, y)'s node and its ancestors after an entry came in (added
  // 1) or its box grew in place (added 0): the counts go up and the boxes
  // widen to hold the box, in the occluders' halves too when the entry is
  // an occluder (occluderAdded: 1 when it just became one). The same nodes
  // as a recount gives, without reading the leaf; a cell only marked while
  // deferring.
  void GrowCell(int32_t x, int32_t y, const Box3& box, int32_t added, bool occluding, int32_t occluderAdded);
  void RecomputeLeafNode(int32_t x, int32_t y);
  void RecomputeParent(int32_t level, int32_t x, int32_t y);
  // Recomputes the cells touched while deferring, each once, level by
  // level up to the root.
  void FlushDirtyCells();

  // In listing order. A scene going down takes its skeletons off in the
  // order they were listed, from the front: a deque does that in constant
  // time where a vector would move all the rest each time.
  std::deque<eSkeleton*> moved_;
  // While ProcessMoved walks: whether some skeleton left the list meanwhile.
  bool processing_ = false;
  bool leftWhileProcessing_ = false;
  // While ProcessMoved walks, cell updates only mark the leaf: many moving
  // models share their ancestors, which are then recomputed once.
  bool deferring_ = false;
  std::vector<std::vector<uint8_t>> dirty_;  // per level, per cell
  std::vector<int32_t> dirtyCells_;          // the marked leaves, in marking order
};

}  // namespace SpatialPyramid
