/*
 * Keeps skeletons in a quadtree of cells, from one root cell at level 0 down to the leaves at
 * finest_, so that a shadow pass can skip whole regions. Each cell has two halves, 0 for all
 * skeletons and 1 for occluding ones, each with a count, a merged box and a mark. Insert, Remove
 * and Move change a leaf and then call UpdateCell, which rebuilds that cell and its ancestors;
 * CollectShadowViews walks down from a given cell. A separate list holds moving skeletons until
 * ProcessMoved has updated them. Build must run first: with no levels, the calls that place or
 * look up skeletons do nothing.
 */
#include "entity/view_pyramid.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "bone/bone.h"
#include "bone/services.h"
#include "bone/skeleton.h"
#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "entity/entity_names.h"
#include "entity/game_entity.h"
#include "render/services.h"
#include "render/shadow/caster_items.h"
#include "view/view.h"

namespace {

// A box of no size at height 0, which gives an empty cell a defined position.
Box3 PointBoxAt(const Vec2& centre) {
  const Vec3 point(centre.x, centre.y, 0.0f);
  return Box3(point, point);
}

bool IsUsableBox(const Box3& box) {
  const float extents[3] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
  // The finite test catches NaN and infinity, which a plain comparison with the limit would partly
  // let through. Taking the absolute value also turns away inverted boxes with hugely negative
  // extents.
  for (const float extent : extents) {
    if (!std::isfinite(extent) || std::fabs(extent) >= SpatialPyramid::eViewPyramid::kMaxExtent) return false;
  }
  return true;
}

// The views of a bone and every bone below it.
void CollectPyramidViews(eBone& bone, std::vector<eView*>& out) {
  for (const ViewEntry& entry : bone.GetViews()) {
    if (entry.view) out.push_back(entry.view.Get());
  }
  for (const tRef<eBone>& child : bone.GetChildren()) CollectPyramidViews(*child, out);
}

}  // namespace

namespace SpatialPyramid {

// The query is asked only while the mark is 0. UpdateCell sets the mark to 1, so a cell whose
// contents just changed counts as visible until a walk clears it. Without a query, as when
// occlusion tests are unsupported, the answer is false.
bool View::eNode::IsOccluded(int half) {
  static Core::eConsoleVariable r_occlusionHierarchy("r_occlusionHierarchy", true);
  eNodeHalf& part = halves[half];
  if (!r_occlusionHierarchy.GetBool() || part.marked != 0 || !part.query) return false;
  return part.query->IsOccluded();
}

eViewPyramid& eViewPyramid::Get() {
  // Never destroyed: skeletons released at exit still find it.
  static auto* pyramid = new eViewPyramid;
  return *pyramid;
}

eViewPyramid::~eViewPyramid() {
  ReleaseSkeletons();
  ReleaseQueries();
}

void eViewPyramid::Build(int32_t levels, const Vec2& min, const Vec2& max) {
  // The old levels go first, even when the new count is zero or negative, so such a call leaves
  // the pyramid empty.
  ReleaseLevels();
  if (levels <= 0) return;
  Vec2 corner = max;
  // A rectangle without width or height would put every position at the
  // origin's cell edge: it gets one unit.
  if (!(max.x - min.x > 0.0f)) corner.x = min.x + 1.0f;
  if (!(max.y - min.y > 0.0f)) corner.y = min.y + 1.0f;
  Allocate(levels, min, corner);
  const bool queries = Render::Occlusion::IsSupported();
  for (int32_t level = 0; level < levels; ++level) {
    for (int32_t y = 0; y < Side(level); ++y) {
      for (int32_t x = 0; x < Side(level); ++x) {
        View::eNode& node = NodeAt(level, x, y);
        for (int half = 0; half < 2; ++half) {
          View::eNodeHalf& part = node.halves[half];
          part.box = PointBoxAt(CellCentre(level, x, y));
          // The query receives the address of its node, so nodes must stay where they are while
          // queries exist; the second argument tells the occluder half apart.
          if (queries) part.query = Render::eOcclusionTest::Create(&node, half == 1);
        }
      }
    }
  }
}

void eViewPyramid::Init(int32_t levels, const Box2& area) {
  Build(levels, Vec2(area.min.x, area.min.y), Vec2(area.max.x, area.max.y));
}

void eViewPyramid::ReleaseLevels() {
  // Skeletons are told first that they are in no leaf, or they would keep indices into freed
  // cells. Queries are released before Free because the nodes hold the pointers to them.
  ReleaseSkeletons();
  ReleaseQueries();
  Free();
  levels_ = 0;
  finest_ = 0;
}

Box2 eViewPyramid::GetArea() const {
  if (Levels() == 0) return Box2();
  return Box2(Origin(), Vec2(Origin().x + Size().x, Origin().y + Size().y));
}

void eViewPyramid::ReleaseSkeletons() {
  for (View::eLeaf& leaf : leaves_) {
    // A leaf index of -1 means "in no leaf", which Insert, Remove and Move test. The list of
    // moving skeletons is left alone.
    for (eSkeleton* skeleton : leaf.skeletons) skeleton->SetPyramidLeaf(-1);
    leaf.skeletons.clear();
  }
}

void eViewPyramid::ReleaseQueries() {
  for (std::vector<View::eNode>& level : nodes_) {
    for (View::eNode& node : level) {
      for (View::eNodeHalf& part : node.halves) {
        if (part.query) part.query->Release();
        // Clearing the pointer makes a second release harmless, as when ReleaseLevels is followed
        // by the destructor.
        part.query = nullptr;
      }
    }
  }
}

size_t eViewPyramid::GetNodeCount() const {
  size_t count = 0;
  for (const std::vector<View::eNode>& level : nodes_) count += level.size();
  return count;
}

void eViewPyramid::AddToLeaf(eSkeleton* skeleton, int32_t x, int32_t y) {
  LeafAt(x, y).skeletons.push_back(skeleton);
  // The skeleton remembers its leaf as one number, row times side plus column. With side 8, cell
  // (3, 2) is 19, and Remove and Move get it back as 19 % 8 = 3 and 19 / 8 = 2.
  skeleton->SetPyramidLeaf(static_cast<int32_t>(Index(finest_, x, y)));
}

void eViewPyramid::RemoveFromLeaf(eSkeleton* skeleton) {
  // The skeleton must be in a leaf: the index is used unchecked and the search is expected to
  // succeed. Callers test for a negative index first and refresh the cell afterwards.
  std::vector<eSkeleton*>& skeletons = leaves_[static_cast<size_t>(skeleton->GetPyramidLeaf())].skeletons;
  skeletons.erase(std::find(skeletons.begin(), skeletons.end(), skeleton));
  skeleton->SetPyramidLeaf(-1);
}

void eViewPyramid::Insert(eSkeleton* skeleton, const Vec3& position) {
  if (Levels() == 0) return;
  // This test comes before the one for an existing leaf, so a skeleton already placed whose box
  // has turned bad stays in its old leaf. One unusable box merged in would spoil every ancestor's
  // box.
  if (!IsUsableBox(skeleton->GetViewVolume())) {
    const auto* owner = dynamic_cast<const eEntity*>(skeleton->GetOwner());
    ERROR_WARNING_FMT(eFormat("eViewPyramid::Insert failed: invalid bounding box %1%") << Entity::GetDebugName(owner));
    return;
  }
  // Already in: it moves instead of standing in two leaves.
  if (skeleton->GetPyramidLeaf() >= 0) {
    Move(skeleton, position, position);
    return;
  }
  // The position alone picks the leaf, so a box may reach beyond its cell; the cell's merged box
  // therefore follows the contents and not the grid.
  const int32_t x = CellX(position.x);
  const int32_t y = CellY(position.y);
  AddToLeaf(skeleton, x, y);
  UpdateCell(x, y);
}

void eViewPyramid::Remove(eSkeleton* skeleton, const Vec3& position) {
  (void)position;  // its leaf is known
  // The index is read before RemoveFromLeaf resets it, as the cell to refresh is worked out from
  // it.
  const int32_t leaf = skeleton->GetPyramidLeaf();
  if (leaf < 0 || Levels() == 0) return;
  RemoveFromLeaf(skeleton);
  const int32_t side = Side(finest_);
  UpdateCell(leaf % side, leaf / side);
}

void eViewPyramid::Move(eSkeleton* skeleton, const Vec3& from, const Vec3& to) {
  (void)from;  // its leaf is known
  const int32_t leaf = skeleton->GetPyramidLeaf();
  if (leaf < 0 || Levels() == 0) return;
  const int32_t side = Side(finest_);
  const int32_t oldX = leaf % side;
  const int32_t oldY = leaf / side;
  const int32_t x = CellX(to.x);
  const int32_t y = CellY(to.y);
  if (x != oldX || y != oldY) {
    RemoveFromLeaf(skeleton);
    AddToLeaf(skeleton, x, y);
    UpdateCell(oldX, oldY);
  }
  // This runs even when the cell stays the same, because the skeleton's box may have changed.
  // After a change of cell, ancestors shared by both cells are computed twice, and this second
  // pass leaves them right.
  UpdateCell(x, y);
}

void eViewPyramid::AddMoved(eSkeleton* skeleton) {
  // The search keeps each skeleton on the list at most once, which lets RemoveMoved erase a single
  // entry.
  if (std::find(moved_.begin(), moved_.end(), skeleton) == moved_.end()) moved_.push_back(skeleton);
}

void eViewPyramid::RemoveMoved(eSkeleton* skeleton) {
  auto found = std::find(moved_.begin(), moved_.end(), skeleton);
  if (found == moved_.end()) return;
  moved_.erase(found);
  // Departures are noted only during ProcessMoved, whose copied list would otherwise still lead to
  // this skeleton.
  if (processing_) leftWhileProcessing_.insert(skeleton);
}

void eViewPyramid::ProcessMoved(bool force) {
  // A skeleton's update may take others off the list: the walk goes over a
  // copy and passes by those that left meanwhile.
  const std::vector<eSkeleton*> moved = moved_;
  std::unordered_set<eSkeleton*> done;
  processing_ = true;
  leftWhileProcessing_.clear();
  for (eSkeleton* skeleton : moved) {
    // This check must come before the pointer is used. A skeleton that left stays skipped for this
    // walk even if it is added again, and one first added during the walk waits for the next call.
    if (leftWhileProcessing_.count(skeleton)) continue;
    if (!skeleton->UpdateVolumes(force)) continue;
    skeleton->SetSkeletonFlag(eSkeleton::Moving, false);
    done.insert(skeleton);
  }
  processing_ = false;
  leftWhileProcessing_.clear();
  // Finished skeletons are removed only after the walk; those whose update returned false stay
  // listed with their moving flag untouched.
  if (!done.empty()) std::erase_if(moved_, [&done](eSkeleton* skeleton) { return done.count(skeleton) != 0; });
}

bool eViewPyramid::IsOccluding(const eSkeleton& skeleton) {
  if (skeleton.GetSkeletonFlags() & eSkeleton::GroundViews) return false;
  const auto* owner = dynamic_cast<const eGameEntity*>(skeleton.GetOwner());
  return owner && owner->HasOccluder();
}

void eViewPyramid::UpdateCell(int32_t x, int32_t y) {
  if (Levels() == 0) return;
  {
    View::eNode& node = NodeAt(finest_, x, y);
    View::eNodeHalf& all = node.halves[0];
    View::eNodeHalf& occluders = node.halves[1];
    all.count = 0;
    occluders.count = 0;
    for (const eSkeleton* skeleton : LeafAt(x, y).skeletons) {
      const Box3& box = skeleton->GetViewVolume();
      // The first box replaces the old one instead of merging with it, so a cell can shrink when a
      // skeleton leaves or gets smaller.
      if (all.count++ == 0) {
        all.box = box;
      } else {
        all.box.Merge(box);
      }
      if (!IsOccluding(*skeleton)) continue;
      if (occluders.count++ == 0) {
        occluders.box = box;
      } else {
        occluders.box.Merge(box);
      }
    }
    for (View::eNodeHalf& part : node.halves) {
      if (part.count == 0) part.box = PointBoxAt(CellCentre(finest_, x, y));
      // Both halves are marked even when empty, so no occlusion result from before the change is
      // used for this cell.
      part.marked = 1;
    }
  }
  // Halving the coordinates gives the parent cell: from (5, 2) at level 3 the climb visits (2, 1),
  // (1, 0) and (0, 0).
  for (int32_t level = finest_ - 1; level >= 0; --level) {
    x /= 2;
    y /= 2;
    View::eNode& parent = NodeAt(level, x, y);
    for (int half = 0; half < 2; ++half) {
      View::eNodeHalf& part = parent.halves[half];
      part.count = 0;
      for (int k = 0; k < 4; ++k) {
        // The low bit of k picks the column and the next bit the row, so k = 0 to 3 visits (0,0),
        // (1,0), (0,1) and (1,1) within the parent.
        const View::eNodeHalf& child = NodeAt(level + 1, 2 * x + (k & 1), 2 * y + ((k >> 1) & 1)).halves[half];
        // Empty children are passed over so that their placeholder points do not stretch the
        // parent's box. A parent whose count ends at 0 keeps its former box, so readers must test
        // the count first.
        if (child.count <= 0) continue;
        if (part.count == 0) {
          part.box = child.box;
        } else {
          part.box.Merge(child.box);
        }
        part.count += child.count;
      }
      part.marked = 1;
    }
  }
}

bool eViewPyramid::GetRootBox(Box3& box) const {
  if (Levels() == 0) return false;
  const View::eNodeHalf& root = NodeAt(0, 0, 0).halves[0];
  // On failure the caller's box is left unchanged.
  if (root.count == 0) return false;
  box = root.box;
  return true;
}

// The shadow pass's walk: an empty cell is skipped untested; a cell the
// caster test rejects, or that is occluded, keeps the mark an earlier walk
// left; otherwise the mark is cleared and set again when a view below is
// taken. A view is taken when it casts and receives in the shadow pass
// (its shadow word has 0x4 and 0x100 and not 0x200) and the test accepts
// its box.
bool eViewPyramid::CollectShadowViews(int32_t x, int32_t y, int32_t level, const Render::Shadow::eCasterTest& test,
                                      std::vector<eView*>& out) {
  if (Levels() == 0 || level < 0 || level > finest_) return false;
  View::eNode& node = NodeAt(level, x, y);
  View::eNodeHalf& part = node.halves[0];
  if (part.count == 0) return false;
  if (test.Accepts(part.box) && !node.IsOccluded(0)) {
    // Clearing the mark lets the next walk ask the occlusion query if nothing is taken this time;
    // a cell that yields a view is marked again and is not tested for occlusion.
    part.marked = 0;
    if (level == finest_) {
      std::vector<eView*> views;
      for (eSkeleton* skeleton : LeafAt(x, y).skeletons) CollectPyramidViews(*skeleton, views);
      for (eView* view : views) {
        Box3 box;
        const uint16_t flags = Render::Services::Views().getViewShadowBox(*view, box);
        // Both bits of 0x104 must be set and 0x200 clear: 0x104 passes, while 0x004 and 0x304 are
        // turned away.
        if ((flags & 0x104) != 0x104 || (flags & 0x200) || !test.Accepts(box)) continue;
        out.push_back(view);
        part.marked = 1;
      }
    } else {
      for (int k = 0; k < 4; ++k) {
        // All four children are walked even after one succeeds, since each may add views. A
        // rejected child still returns its older mark, which then marks this cell too.
        if (CollectShadowViews(2 * x + (k & 1), 2 * y + ((k >> 1) & 1), level + 1, test, out)) part.marked = 1;
      }
    }
  }
  return part.count != 0 && part.marked != 0;
}

namespace {

// These namespace-scope objects connect the call slots of the bone and render libraries to the
// pyramid. Each lambda asks for the pyramid when called, so making the bindings does not create
// it.
const Core::tBinding g_pyramidInsert(Bone::ViewPyramidCalls().insert, [](eSkeleton* skeleton, const Vec3& position) {
  eViewPyramid::Get().Insert(skeleton, position);
});
const Core::tBinding g_pyramidRemove(Bone::ViewPyramidCalls().remove, [](eSkeleton* skeleton, const Vec3& position) {
  eViewPyramid::Get().Remove(skeleton, position);
});
const Core::tBinding g_pyramidMove(Bone::ViewPyramidCalls().move,
                                   [](eSkeleton* skeleton, const Vec3& from, const Vec3& to) {
                                     eViewPyramid::Get().Move(skeleton, from, to);
                                   });
const Core::tBinding g_pyramidAddMoved(Bone::ViewPyramidCalls().addMoved,
                                       [](eSkeleton* skeleton) { eViewPyramid::Get().AddMoved(skeleton); });
const Core::tBinding g_pyramidRemoveMoved(Bone::ViewPyramidCalls().removeMoved,
                                          [](eSkeleton* skeleton) { eViewPyramid::Get().RemoveMoved(skeleton); });
const Core::tBinding g_pyramidShadowViews(Render::Services::Entities().collectShadowViews,
                                          [](int32_t x, int32_t y, int32_t level,
                                             const Render::Shadow::eCasterTest& test, std::vector<eView*>& out) {
                                            return eViewPyramid::Get().CollectShadowViews(x, y, level, test, out);
                                          });
const Core::tBinding g_pyramidRootBox(Render::Services::Entities().getPyramidRootBox,
                                      [](Box3& box) { return eViewPyramid::Get().GetRootBox(box); });

}  // namespace

}  // namespace SpatialPyramid
