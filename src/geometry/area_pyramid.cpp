/*
 * Files each handle's entry in the finest cell under its position and keeps a summary node for
 * each cell of each level, so that searches from level 0 drop whole subtrees. Changes touch the
 * leaf first and its summaries second: GrowNode widens them cheaply when something came in or
 * grew, UpdateNode recounts them when something left or shrank. Query parks its arguments in
 * members that Descend reads, so one pyramid runs one query at a time; Overlapping hands its
 * arguments down instead and can stay const. Around reads the leaves directly and uses no summary.
 */
#include "geometry/area_pyramid.h"

#include <algorithm>

#include "geometry/bounding_object.h"

namespace SpatialPyramid {

namespace {

constexpr uint32_t kEnabledKey = 0x80000000u;
constexpr uint32_t kCategoryKey = 0x7FFFFFFFu;

// The union of two boxes, written here so that the summaries, redone on
// every move, stay in line.
inline void Unite(Box3& box, const Box3& other) {
  // Each comparison is false when either side is not a number: such a bound in other is ignored,
  // while one already in box stays. The result then depends on which box came first, which is why
  // GrowNode checks with Ordered before it relies on this.
  if (other.min.x < box.min.x) box.min.x = other.min.x;
  if (other.min.y < box.min.y) box.min.y = other.min.y;
  if (other.min.z < box.min.z) box.min.z = other.min.z;
  if (other.max.x > box.max.x) box.max.x = other.max.x;
  if (other.max.y > box.max.y) box.max.y = other.max.y;
  if (other.max.z > box.max.z) box.max.z = other.max.z;
}

// A bound that is not a number equals nothing, itself included, so such a node always counts as
// changed and UpdateNode goes on to its parent.
inline bool Same(const Area::eNode& a, const Area::eNode& b) {
  return a.count == b.count && a.categories == b.categories && a.box.min.x == b.box.min.x &&
         a.box.min.y == b.box.min.y && a.box.min.z == b.box.min.z && a.box.max.x == b.box.max.x &&
         a.box.max.y == b.box.max.y && a.box.max.z == b.box.max.z;
}

Box3 CollapsedTo(const Vec2& centre) {
  const Vec3 c(centre.x, centre.y, 0.0f);
  return Box3(c, c);
}

// Whether every bound is a number. Only then is a union the same whatever
// the order of its boxes, so that growing a summary by one box gives what
// recomputing it from all of them would.
inline bool Ordered(const Box3& box) {
  // Only a value that is not a number differs from itself; infinite bounds pass.
  return box.min.x == box.min.x && box.min.y == box.min.y && box.min.z == box.min.z && box.max.x == box.max.x &&
         box.max.y == box.max.y && box.max.z == box.max.z;
}

// Whether the box holds the other (bounds not numbers hold nothing).
inline bool Holds(const Box3& box, const Box3& other) {
  // Equal bounds count as held, so an entry moved with an unchanged box still takes the cheap path
  // in Move.
  return box.min.x <= other.min.x && box.min.y <= other.min.y && box.min.z <= other.min.z && box.max.x >= other.max.x &&
         box.max.y >= other.max.y && box.max.z >= other.max.z;
}

}  // namespace

void eAreaPyramid::Init(int32_t levels, const Vec2& min, const Vec2& max) {
  Allocate(levels, min, max);
  for (int32_t level = 0; level < levels_; ++level) {
    const int32_t side = Side(level);
    for (int32_t y = 0; y < side; ++y) {
      for (int32_t x = 0; x < side; ++x) NodeAt(level, x, y).box = CollapsedTo(CellCentre(level, x, y));
    }
  }
}

uint32_t eAreaPyramid::KeyOf(const eSpatialStorage::eHandle& handle) {
  // Category bit 31 is cut off so that it cannot pass for the enabled flag.
  return (handle.IsEnabled() ? kEnabledKey : 0u) | (handle.GetCategory() & kCategoryKey);
}

int32_t eAreaPyramid::Find(const Area::eLeaf& leaf, int32_t id) {
  for (size_t i = 0; i < leaf.entries.size(); ++i) {
    if (leaf.entries[i].id == id) return static_cast<int32_t>(i);
  }
  return -1;
}

void eAreaPyramid::Insert(int32_t, const Vec3& position, eSpatialStorage::eHandle* handle) {
  const int32_t x = CellX(position.x);
  const int32_t y = CellY(position.y);
  eBoundingBox3 box;
  handle->GetObject()->GetBoundingBox(box);
  // The entry must be in the leaf before GrowNode runs, since that may fall back on RecountBox,
  // which reads the leaf.
  LeafAt(x, y).entries.push_back(Area::eEntry{KeyOf(*handle), handle, handle->GetId(), box});
  GrowNode(x, y, 1, handle->GetCategory(), box);
}

void eAreaPyramid::Remove(int32_t id, const Vec3& position) {
  const int32_t x = CellX(position.x);
  const int32_t y = CellY(position.y);
  Area::eLeaf& leaf = LeafAt(x, y);
  const int32_t at = Find(leaf, id);
  if (at < 0) return;
  // Erasing rather than swapping with the last entry keeps the others in order, and with them the
  // order of query results.
  leaf.entries.erase(leaf.entries.begin() + at);
  UpdateNode(x, y);
}

void eAreaPyramid::Move(int32_t id, const Vec3& oldPosition, const Vec3& newPosition) {
  const int32_t ox = CellX(oldPosition.x);
  const int32_t oy = CellY(oldPosition.y);
  Area::eLeaf& from = LeafAt(ox, oy);
  const int32_t at = Find(from, id);
  if (at < 0) return;
  // A copy, because the entry may go to another leaf and be erased from this one. Its key and box
  // are brought up to date on the way.
  Area::eEntry entry = from.entries[static_cast<size_t>(at)];
  entry.key = KeyOf(*entry.handle);
  eBoundingBox3 box;
  entry.handle->GetObject()->GetBoundingBox(box);
  entry.box = box;
  const int32_t nx = CellX(newPosition.x);
  const int32_t ny = CellY(newPosition.y);
  if (nx == ox && ny == oy) {
    // A box that only grew widens the summaries; one that shrank may have
    // held a bound of them, which only a recount can tell.
    Area::eEntry& held = from.entries[static_cast<size_t>(at)];
    // Compared while held still has the old box. An old box of x 2..4 and a new one of 1..5 takes
    // the cheap path; a new one of 3..6 does not, as the bound 2 may have been the cell's own.
    const bool grew = Ordered(held.box) && Holds(entry.box, held.box);
    held = entry;
    if (grew) {
      GrowNode(ox, oy, 0, entry.handle->GetCategory(), entry.box);
    } else {
      UpdateNode(ox, oy);
    }
    return;
  }
  LeafAt(nx, ny).entries.push_back(entry);
  from.entries.erase(from.entries.begin() + at);
  // Cells above both leaves first lose the entry in this recount and then get it back from
  // GrowNode, so their counts end where they began.
  UpdateNode(ox, oy);
  GrowNode(nx, ny, 1, entry.handle->GetCategory(), entry.box);
}

void eAreaPyramid::RefreshEntry(int32_t id, const Vec3& position) {
  Area::eLeaf& leaf = LeafAt(CellX(position.x), CellY(position.y));
  const int32_t at = Find(leaf, id);
  if (at < 0) return;
  Area::eEntry& entry = leaf.entries[static_cast<size_t>(at)];
  // Switching the enabled flag needs no work on the nodes, since they sum up disabled entries too.
  entry.key = KeyOf(*entry.handle);
}

void eAreaPyramid::Around(const Box3& box, std::vector<const Area::eEntry*>& entries) const {
  if (levels_ <= 0) return;
  const int32_t cx = CellX((box.min.x + box.max.x) * 0.5f);
  const int32_t cy = CellY((box.min.y + box.max.y) * 0.5f);
  const int32_t last = Side(finest_) - 1;
  // Cut off at the rim: around a corner cell of a level at least two cells wide this visits four
  // cells, not nine.
  for (int32_t y = std::max(cy - 1, 0); y <= std::min(cy + 1, last); ++y) {
    for (int32_t x = std::max(cx - 1, 0); x <= std::min(cx + 1, last); ++x) {
      for (const Area::eEntry& entry : LeafAt(x, y).entries) entries.push_back(&entry);
    }
  }
}

void eAreaPyramid::Overlapping(const Box3& box, std::vector<int32_t>& ids) const {
  if (levels_ > 0) DescendOverlapping(0, 0, 0, box, ids);
}

void eAreaPyramid::DescendOverlapping(int32_t level, int32_t x, int32_t y, const Box3& box,
                                      std::vector<int32_t>& ids) const {
  const auto overlaps = [&box](const Box3& other) {
    // Height plays no part, and boxes that only touch do not overlap: x 0..2 against 2..3 fails on
    // 2 < 2.
    return other.min.x < box.max.x && box.min.x < other.max.x && other.min.y < box.max.y && box.min.y < other.max.y;
  };
  // A cell's box holds its entries' boxes, so one that misses the box holds
  // none that meets it.
  const Area::eNode& node = NodeAt(level, x, y);
  if (node.count == 0 || !overlaps(node.box)) return;
  if (level < finest_) {
    // Bit 0 of k picks the column and bit 1 the row of the child. Cell (3, 5) with k = 2 leads to
    // (6, 11).
    for (int32_t k = 0; k < 4; ++k) DescendOverlapping(level + 1, 2 * x + (k & 1), 2 * y + (k >> 1 & 1), box, ids);
    return;
  }
  for (const Area::eEntry& entry : LeafAt(x, y).entries) {
    if (overlaps(entry.box)) ids.push_back(entry.id);
  }
}

void eAreaPyramid::GrowNode(int32_t x, int32_t y, int32_t added, uint32_t categories, const Box3& box) {
  // The box each level widens by: the entry's at the leaf, then the widened
  // child's. A bound that is not a number takes a recount, and from there
  // up every level is recounted: a union's bound that is not a number
  // hides the others of its side, so a recounted box may have narrowed.
  Box3 grown = box;
  bool recount = false;
  for (int32_t level = finest_; level >= 0; --level) {
    Area::eNode& node = NodeAt(level, x, y);
    // Read before the count goes up, or a first entry would never be seen as one.
    const bool wasEmpty = node.count == 0;
    node.count += added;
    node.categories |= categories;
    // Once set, this stays set for all the levels above.
    recount = recount || (!wasEmpty && !(Ordered(node.box) && Ordered(grown)));
    if (recount) {
      RecountBox(level, x, y);
    } else if (wasEmpty) {
      // An empty node's box is replaced, not widened: it may be a mere point at the cell's centre
      // or a leftover, and a union would stretch to it.
      node.box = grown;
    } else {
      Unite(node.box, grown);
    }
    grown = node.box;
    // Halving both indices gives the parent: (5, 2) lies under (2, 1).
    x >>= 1;
    y >>= 1;
  }
}

// Redoes the box alone; count and categories are left to the caller. It reads one level down, so
// the levels must be redone from the finest up. With nothing to read, the box stays as it was.
void eAreaPyramid::RecountBox(int32_t level, int32_t x, int32_t y) {
  Area::eNode& node = NodeAt(level, x, y);
  bool first = true;
  if (level == finest_) {
    for (const Area::eEntry& entry : LeafAt(x, y).entries) {
      if (first) {
        node.box = entry.box;
        first = false;
      } else {
        Unite(node.box, entry.box);
      }
    }
    return;
  }
  for (int32_t k = 0; k < 4; ++k) {
    const Area::eNode& child = NodeAt(level + 1, 2 * x + (k & 1), 2 * y + (k >> 1 & 1));
    if (child.count <= 0) continue;
    if (first) {
      node.box = child.box;
      first = false;
    } else {
      Unite(node.box, child.box);
    }
  }
}

void eAreaPyramid::UpdateNode(int32_t x, int32_t y) {
  {
    Area::eNode& node = NodeAt(finest_, x, y);
    const Area::eNode before = node;
    const Area::eLeaf& leaf = LeafAt(x, y);
    // Counted afresh from the leaf rather than adjusted, so the caller only has to have finished
    // changing the entries.
    node.count = static_cast<int32_t>(leaf.entries.size());
    node.categories = 0;
    if (leaf.entries.empty()) {
      node.box = CollapsedTo(CellCentre(finest_, x, y));
    } else {
      for (size_t i = 0; i < leaf.entries.size(); ++i) {
        const Area::eEntry& entry = leaf.entries[i];
        if (i == 0) {
          node.box = entry.box;
        } else {
          Unite(node.box, entry.box);
        }
        // Taken from the handle rather than the key, so it holds the whole category word as it is
        // now.
        node.categories |= entry.handle->GetCategory();
      }
    }
    // The ancestors depend on their children only.
    if (Same(node, before)) return;
  }
  for (int32_t level = finest_ - 1; level >= 0; --level) {
    x >>= 1;
    y >>= 1;
    Area::eNode& node = NodeAt(level, x, y);
    const Area::eNode before = node;
    node.count = 0;
    node.categories = 0;
    // If no child has entries, the box keeps its old bounds. Searches stop at the zero count
    // before reading it, and GrowNode overwrites it.
    bool first = true;
    for (int32_t k = 0; k < 4; ++k) {
      const Area::eNode& child = NodeAt(level + 1, 2 * x + (k & 1), 2 * y + (k >> 1 & 1));
      if (child.count <= 0) continue;
      node.count += child.count;
      node.categories |= child.categories;
      if (first) {
        node.box = child.box;
        first = false;
      } else {
        Unite(node.box, child.box);
      }
    }
    if (Same(node, before)) return;
  }
}

void eAreaPyramid::Query(std::vector<eSpatialStorage::eHandle*>& results, const eBoundingObject& object,
                         uint32_t mask) {
  // Without levels there is no root node to read.
  if (levels_ <= 0) return;
  eBoundingBox3 box;
  object.GetBoundingBox(box);
  results_ = &results;
  object_ = &object;
  objectType_ = object.GetType();
  queryBox_ = box;
  queryMask_ = mask;
  // The query's members are reset on every way out, a fatal error included.
  struct eReset {
    eAreaPyramid& pyramid;
    ~eReset() {
      pyramid.results_ = nullptr;
      pyramid.object_ = nullptr;
      pyramid.objectType_ = 0;
      pyramid.queryBox_ = Box3();
      pyramid.queryMask_ = 0;
    }
  } reset{*this};
  Descend(0, 0, 0);
}

void eAreaPyramid::Descend(int32_t level, int32_t x, int32_t y) {
  const Area::eNode& node = NodeAt(level, x, y);
  // The summaries can only rule a subtree out. The categories may come from one handle and the box
  // from another, so the entries still need their own tests.
  if (node.count == 0 || (node.categories & queryMask_) == 0 || !Box3::Overlaps(node.box, queryBox_)) return;
  if (level < finest_) {
    for (int32_t k = 0; k < 4; ++k) Descend(level + 1, 2 * x + (k & 1), 2 * y + (k >> 1 & 1));
    return;
  }
  // The node's box holds the box of each entry, so an object that contains it meets them all and
  // the exact tests can be skipped. The enabled flag and the categories are still checked one by
  // one.
  const bool wholeCell = object_->ContainsBox(node.box);
  for (const Area::eEntry& entry : LeafAt(x, y).entries) {
    if ((entry.key & kEnabledKey) == 0 || (entry.key & kCategoryKey & queryMask_) == 0) continue;
    const eBoundingObject& other = *entry.handle->GetObject();
    if (wholeCell || eBoundingObject::Intersect(objectType_, *object_, other.GetType(), other)) {
      results_->push_back(entry.handle);
    }
  }
}

}  // namespace SpatialPyramid
