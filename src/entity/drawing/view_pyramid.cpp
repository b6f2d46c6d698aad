#include "entity/drawing/view_pyramid.h"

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
#include "entity/entity_queries.h"
#include "entity/game_entity/game_entity.h"
#include "render/services.h"
#include "render/shadow/caster_items.h"
#include "view/view.h"

namespace {

// Box3::Merge, here where the cell updates can inline it.
void MergeBox(Box3& box, const Box3& other) {
  box.min.x = std::min(box.min.x, other.min.x);
  box.min.y = std::min(box.min.y, other.min.y);
  box.min.z = std::min(box.min.z, other.min.z);
  box.max.x = std::max(box.max.x, other.max.x);
  box.max.y = std::max(box.max.y, other.max.y);
  box.max.z = std::max(box.max.z, other.max.z);
}

// Whether every bound is a number: only then is a union of boxes the same
// in any order, so that widening a summary by one box gives what recounting
// all of them would.
bool IsOrdered(const Box3& box) {
  return box.min.x == box.min.x && box.min.y == box.min.y && box.min.z == box.min.z && box.max.x == box.max.x &&
         box.max.y == box.max.y && box.max.z == box.max.z;
}

bool Holds(const Box3& box, const Box3& other) {
  return box.min.x <= other.min.x && box.min.y <= other.min.y && box.min.z <= other.min.z && box.max.x >= other.max.x &&
         box.max.y >= other.max.y && box.max.z >= other.max.z;
}

Box3 PointBoxAt(const Vec2& centre) {
  const Vec3 point(centre.x, centre.y, 0.0f);
  return Box3(point, point);
}

bool IsUsableBox(const Box3& box) {
  const float extents[3] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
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
  ReleaseLevels();
  if (levels <= 0) return;
  Vec2 corner = max;
  // A rectangle without width or height would put every position at the
  // origin's cell edge: it gets one unit.
  if (!(max.x - min.x > 0.0f)) corner.x = min.x + 1.0f;
  if (!(max.y - min.y > 0.0f)) corner.y = min.y + 1.0f;
  Allocate(levels, min, corner);
  dirty_.assign(static_cast<size_t>(levels), {});
  for (int32_t level = 0; level < levels; ++level)
    dirty_[level].assign(static_cast<size_t>(Side(level)) * Side(level), 0);
  const bool queries = Render::Occlusion::IsSupported();
  for (int32_t level = 0; level < levels; ++level) {
    for (int32_t y = 0; y < Side(level); ++y) {
      for (int32_t x = 0; x < Side(level); ++x) {
        View::eNode& node = NodeAt(level, x, y);
        for (int half = 0; half < 2; ++half) {
          View::eNodeHalf& part = node.halves[half];
          part.box = PointBoxAt(CellCentre(level, x, y));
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
  ReleaseSkeletons();
  ReleaseQueries();
  Free();
  dirty_.clear();
  dirtyCells_.clear();
  levels_ = 0;
  finest_ = 0;
}

Box2 eViewPyramid::GetArea() const {
  if (Levels() == 0) return Box2();
  return Box2(Origin(), Vec2(Origin().x + Size().x, Origin().y + Size().y));
}

void eViewPyramid::ReleaseSkeletons() {
  for (View::eLeaf& leaf : leaves_) {
    for (const View::eLeafEntry& entry : leaf.entries) entry.skeleton->SetPyramidLeaf(-1);
    leaf.entries.clear();
  }
}

void eViewPyramid::ReleaseQueries() {
  for (std::vector<View::eNode>& level : nodes_) {
    for (View::eNode& node : level) {
      for (View::eNodeHalf& part : node.halves) {
        if (part.query) part.query->Release();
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
  LeafAt(x, y).entries.push_back({skeleton, skeleton->GetViewVolume(), IsOccluding(*skeleton)});
  skeleton->SetPyramidLeaf(static_cast<int32_t>(Index(finest_, x, y)));
}

void eViewPyramid::RemoveFromLeaf(eSkeleton* skeleton) {
  std::vector<View::eLeafEntry>& entries = leaves_[static_cast<size_t>(skeleton->GetPyramidLeaf())].entries;
  entries.erase(std::find_if(entries.begin(), entries.end(),
                             [skeleton](const View::eLeafEntry& entry) { return entry.skeleton == skeleton; }));
  skeleton->SetPyramidLeaf(-1);
}

View::eLeafEntry* eViewPyramid::FindEntry(eSkeleton* skeleton) {
  for (View::eLeafEntry& entry : leaves_[static_cast<size_t>(skeleton->GetPyramidLeaf())].entries) {
    if (entry.skeleton == skeleton) return &entry;
  }
  return nullptr;
}

const View::eLeafEntry& eViewPyramid::RefreshEntry(eSkeleton* skeleton) {
  View::eLeafEntry& entry = *FindEntry(skeleton);
  entry.box = skeleton->GetViewVolume();
  entry.occluding = IsOccluding(*skeleton);
  return entry;
}

void eViewPyramid::Insert(eSkeleton* skeleton, const Vec3& position) {
  if (Levels() == 0) return;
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
  const int32_t x = CellX(position.x);
  const int32_t y = CellY(position.y);
  AddToLeaf(skeleton, x, y);
  const View::eLeafEntry& entry = LeafAt(x, y).entries.back();
  GrowCell(x, y, entry.box, 1, entry.occluding, entry.occluding ? 1 : 0);
}

void eViewPyramid::Remove(eSkeleton* skeleton, const Vec3& position) {
  (void)position;  // its leaf is known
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
    const View::eLeafEntry& entry = LeafAt(x, y).entries.back();
    GrowCell(x, y, entry.box, 1, entry.occluding, entry.occluding ? 1 : 0);
    return;
  }
  const View::eLeafEntry before = *FindEntry(skeleton);
  const View::eLeafEntry& after = RefreshEntry(skeleton);
  // A box that only grew, of a model that hides others as much as before or
  // more, widens the summaries; otherwise the box may have held a bound of
  // them, and the cell is recounted.
  if (IsOrdered(before.box) && Holds(after.box, before.box) && (after.occluding || !before.occluding)) {
    GrowCell(x, y, after.box, 0, after.occluding, after.occluding && !before.occluding ? 1 : 0);
  } else {
    UpdateCell(x, y);
  }
}

void eViewPyramid::AddMoved(eSkeleton* skeleton) {
  if (skeleton->IsListedMoving()) return;
  skeleton->SetListedMoving(true);
  moved_.push_back(skeleton);
}

void eViewPyramid::RemoveMoved(eSkeleton* skeleton) {
  if (!skeleton->IsListedMoving()) return;
  skeleton->SetListedMoving(false);
  auto found = std::find(moved_.begin(), moved_.end(), skeleton);
  if (found != moved_.end()) moved_.erase(found);
  if (processing_) leftWhileProcessing_ = true;
}

void eViewPyramid::ProcessMoved(bool force) {
  // The list is taken out for the walk: a skeleton's update may list others
  // (they go after those that stay) or take them off (they are passed by).
  std::deque<eSkeleton*> listed;
  listed.swap(moved_);
  std::deque<eSkeleton*> kept;
  processing_ = true;
  leftWhileProcessing_ = false;
  deferring_ = Levels() > 0;
  for (eSkeleton* skeleton : listed) {
    if (!skeleton->IsListedMoving()) continue;
    if (skeleton->UpdateVolumes(force)) {
      skeleton->SetSkeletonFlag(eSkeleton::Moving, false);
      skeleton->SetListedMoving(false);
    } else {
      kept.push_back(skeleton);
    }
  }
  processing_ = false;
  deferring_ = false;
  FlushDirtyCells();
  if (leftWhileProcessing_) {
    // One that stayed may have left later in the walk, and may even have
    // been listed again since: each listed one once.
    std::erase_if(kept, [](const eSkeleton* skeleton) { return !skeleton->IsListedMoving(); });
    std::unordered_set<eSkeleton*> seen(kept.begin(), kept.end());
    std::erase_if(moved_, [&seen](eSkeleton* skeleton) { return seen.count(skeleton) != 0; });
  }
  kept.insert(kept.end(), moved_.begin(), moved_.end());
  moved_.swap(kept);
}

bool eViewPyramid::IsOccluding(const eSkeleton& skeleton) {
  if (skeleton.GetSkeletonFlags() & eSkeleton::GroundViews) return false;
  // Only a game entity has occluders; the kind bit spares the cast for the
  // others.
  const Bone::eSkeletonOwner* owner = skeleton.GetOwner();
  if (!owner || !(owner->GetOwnerKind() & eEntity::KindGameEntity)) return false;
  const auto* entity = dynamic_cast<const eGameEntity*>(owner);
  return entity && entity->HasOccluder();
}

void eViewPyramid::UpdateCell(int32_t x, int32_t y) {
  if (Levels() == 0) return;
  if (deferring_) {
    // ProcessMoved recomputes each touched cell once when it is done.
    const size_t leaf = Index(finest_, x, y);
    if (!dirty_[finest_][leaf]) {
      dirty_[finest_][leaf] = 1;
      dirtyCells_.push_back(static_cast<int32_t>(leaf));
    }
    return;
  }
  RecomputeLeafNode(x, y);
  for (int32_t level = finest_ - 1; level >= 0; --level) {
    x /= 2;
    y /= 2;
    RecomputeParent(level, x, y);
  }
}

void eViewPyramid::GrowCell(int32_t x, int32_t y, const Box3& box, int32_t added, bool occluding,
                            int32_t occluderAdded) {
  if (Levels() == 0) return;
  if (deferring_) {
    UpdateCell(x, y);
    return;
  }
  // Each level widens by its widened child's box (the entry's at the leaf).
  // A node with a bound that is not a number is recounted instead, and so is
  // every level above it: a union's bound that is not a number hides the
  // others of its side, so a recounted box may have narrowed.
  const int halves = occluding ? 2 : 1;
  Box3 grown[2] = {box, box};
  bool recount = false;
  for (int32_t level = finest_; level >= 0; --level) {
    View::eNode& node = NodeAt(level, x, y);
    for (int half = 0; half < halves && !recount; ++half) {
      const View::eNodeHalf& part = node.halves[half];
      if (part.count != 0 && !(IsOrdered(part.box) && IsOrdered(grown[half]))) recount = true;
    }
    if (recount && level == finest_) {
      RecomputeLeafNode(x, y);
    } else if (recount) {
      RecomputeParent(level, x, y);
    } else {
      for (int half = 0; half < 2; ++half) {
        View::eNodeHalf& part = node.halves[half];
        part.marked = 1;
        if (half >= halves) continue;
        if (part.count == 0) {
          part.box = grown[half];
        } else {
          MergeBox(part.box, grown[half]);
        }
        part.count += half == 0 ? added : occluderAdded;
      }
    }
    for (int half = 0; half < halves; ++half) grown[half] = node.halves[half].box;
    x /= 2;
    y /= 2;
  }
}

void eViewPyramid::RecomputeLeafNode(int32_t x, int32_t y) {
  View::eNode& node = NodeAt(finest_, x, y);
  View::eNodeHalf& all = node.halves[0];
  View::eNodeHalf& occluders = node.halves[1];
  all.count = 0;
  occluders.count = 0;
  for (const View::eLeafEntry& entry : LeafAt(x, y).entries) {
    const Box3& box = entry.box;
    if (all.count++ == 0) {
      all.box = box;
    } else {
      MergeBox(all.box, box);
    }
    if (!entry.occluding) continue;
    if (occluders.count++ == 0) {
      occluders.box = box;
    } else {
      MergeBox(occluders.box, box);
    }
  }
  for (View::eNodeHalf& part : node.halves) {
    if (part.count == 0) part.box = PointBoxAt(CellCentre(finest_, x, y));
    part.marked = 1;
  }
}

void eViewPyramid::RecomputeParent(int32_t level, int32_t x, int32_t y) {
  View::eNode& parent = NodeAt(level, x, y);
  for (int half = 0; half < 2; ++half) {
    View::eNodeHalf& part = parent.halves[half];
    part.count = 0;
    for (int k = 0; k < 4; ++k) {
      const View::eNodeHalf& child = NodeAt(level + 1, 2 * x + (k & 1), 2 * y + ((k >> 1) & 1)).halves[half];
      if (child.count <= 0) continue;
      if (part.count == 0) {
        part.box = child.box;
      } else {
        MergeBox(part.box, child.box);
      }
      part.count += child.count;
    }
    part.marked = 1;
  }
}

void eViewPyramid::FlushDirtyCells() {
  if (dirtyCells_.empty()) return;
  std::vector<int32_t> cells;
  cells.swap(dirtyCells_);
  std::vector<int32_t> parents;
  for (int32_t level = finest_; level >= 0; --level) {
    const int32_t side = Side(level);
    parents.clear();
    for (const int32_t cell : cells) {
      dirty_[level][static_cast<size_t>(cell)] = 0;
      const int32_t x = cell % side;
      const int32_t y = cell / side;
      if (level == finest_) {
        RecomputeLeafNode(x, y);
      } else {
        RecomputeParent(level, x, y);
      }
      if (level == 0) continue;
      const size_t parent = Index(level - 1, x / 2, y / 2);
      if (dirty_[level - 1][parent]) continue;
      dirty_[level - 1][parent] = 1;
      parents.push_back(static_cast<int32_t>(parent));
    }
    cells.swap(parents);
  }
}

bool eViewPyramid::GetRootBox(Box3& box) const {
  if (Levels() == 0) return false;
  const View::eNodeHalf& root = NodeAt(0, 0, 0).halves[0];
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
    part.marked = 0;
    if (level == finest_) {
      std::vector<eView*> views;
      for (const View::eLeafEntry& entry : LeafAt(x, y).entries) CollectPyramidViews(*entry.skeleton, views);
      for (eView* view : views) {
        Box3 box;
        const uint16_t flags = Render::Services::Views().getViewShadowBox(*view, box);
        if ((flags & 0x104) != 0x104 || (flags & 0x200) || !test.Accepts(box)) continue;
        out.push_back(view);
        part.marked = 1;
      }
    } else {
      for (int k = 0; k < 4; ++k) {
        if (CollectShadowViews(2 * x + (k & 1), 2 * y + ((k >> 1) & 1), level + 1, test, out)) part.marked = 1;
      }
    }
  }
  return part.count != 0 && part.marked != 0;
}

void eViewPyramid::CollectInBox(int32_t x, int32_t y, int32_t level, const Box3& box,
                                std::vector<eEntity*>& out) const {
  const View::eNodeHalf& part = NodeAt(level, x, y).halves[0];
  if (part.count == 0 || !Box3::Overlaps(part.box, box)) return;
  if (level == finest_) {
    for (const View::eLeafEntry& entry : LeafAt(x, y).entries) {
      if (!Box3::Overlaps(entry.box, box)) continue;
      // A skeleton stands in one leaf and an entity has one skeleton: each
      // entity comes once.
      if (auto* entity = dynamic_cast<eEntity*>(entry.skeleton->GetOwner())) out.push_back(entity);
    }
    return;
  }
  for (int k = 0; k < 4; ++k) CollectInBox(2 * x + (k & 1), 2 * y + ((k >> 1) & 1), level + 1, box, out);
}

namespace {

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

namespace Entity {

void CollectInBox(const Box3& box, std::vector<eEntity*>& out) {
  const SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::eViewPyramid::Get();
  if (pyramid.Levels() > 0) pyramid.CollectInBox(0, 0, 0, box, out);
}

}  // namespace Entity
