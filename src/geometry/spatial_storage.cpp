/*
 * Tracks which handles' boxes overlap in x and y, and turns that set into begin, continue and end
 * events. Insert, Move and Remove keep one sorted endpoint list per axis and add or drop pairs as
 * endpoints pass each other; z waits until Update. Update runs the exact intersection test on
 * pairs with a moved handle and compares the outcome with the previous pass through two bits in
 * the pair word. A pyramid beside the lists supplies the pairs of handles placed without a hint
 * and answers unregistered queries. Init must run first: it creates the buckets, the pyramid and
 * the anchors.
 */
#include "geometry/spatial_storage.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/error.h"
#include "geometry/area_pyramid.h"
#include "geometry/bounding_object.h"

namespace {

// An endpoint's word is its handle's id in the low 31 bits, with the top bit set when it is the
// minimum of the interval.
constexpr uint32_t kMinBit = 0x80000000u;
constexpr uint32_t kIdBits = 0x7FFFFFFFu;
constexpr uint32_t kNow = 1u << 30;     // overlapping at this pass
constexpr uint32_t kBefore = 1u << 31;  // overlapping at the previous pass
// A pair word holds the smaller id in bits 0 to 14 and the larger in bits 15 to 29, which leaves
// the top two bits for the state of the last two passes.
constexpr uint32_t kKeyBits = 0x3FFFFFFFu;
constexpr uint32_t kBeginBits = 3;  // a begin is also a continue to those who want only that
constexpr uint32_t kContinueBits = 2;
constexpr uint32_t kEndBits = 4;
constexpr float kFarLeft = -1e38f;

int32_t Smaller(uint32_t word) { return static_cast<int32_t>(word & 0x7FFF); }
int32_t Larger(uint32_t word) { return static_cast<int32_t>((word >> 15) & 0x7FFF); }

// The lists are sorted by (value, kind) with a maximum before a minimum of
// the same value, so that the order of two handles' endpoints always agrees
// with the strict comparison of their values.
bool KeyLess(float value, bool isMin, float otherValue, bool otherIsMin) {
  // When one box ends at 5 and another starts at 5, the end sorts first, so boxes that merely
  // touch count as apart. Between two endpoints of the same kind and value neither is less, and a
  // walk stops there.
  return value < otherValue || (value == otherValue && !isMin && otherIsMin);
}

// The lists and scratch records are shared by every storage: one thread, and
// no operation inside another (a listener changing a storage while it is
// told of an event).
class eExclusive {
 public:
  // The owner is fixed by the first guard ever constructed, so whichever thread first changes,
  // queries or updates any storage is the one all storages are then bound to.
  eExclusive() {
    static const std::thread::id owner = std::this_thread::get_id();
    if (std::this_thread::get_id() != owner) ERROR_REPORT("Spatial storage used from a second thread");
    if (Busy()) ERROR_REPORT("Spatial storage re-entered");
    Busy() = true;
  }
  ~eExclusive() { Busy() = false; }
  eExclusive(const eExclusive&) = delete;
  eExclusive& operator=(const eExclusive&) = delete;

 private:
  static bool& Busy() {
    static bool busy = false;
    return busy;
  }
};

// The partners collected by Remove and found or copied by Insert.
std::vector<int32_t>& ScratchPartners() {
  // Kept between calls so that its capacity is reused. Each user clears it first and must be done
  // with it before another user starts.
  static std::vector<int32_t> partners;
  return partners;
}

// The pyramid's entries around a new handle, whose endpoints start its walks.
std::vector<const SpatialPyramid::Area::eEntry*>& ScratchNeighbours() {
  static std::vector<const SpatialPyramid::Area::eEntry*> neighbours;
  return neighbours;
}

}  // namespace

// --- the storage ---

eSpatialStorage::eSpatialStorage() {
  // An empty list is a head linked to itself. Walks end when they reach the head again, and Link
  // and Unlink need no null cases.
  for (eEndpointList& list : lists_) list.head.next = list.head.prev = &list.head;
}

// The table has to be emptied before the members are destroyed: an anchor still found in it would
// try to unregister itself from its destructor.
eSpatialStorage::~eSpatialStorage() { Clear(); }

void eSpatialStorage::Init(const Box3& mapBox) {
  Clear();
  building_ = false;
  mapBox_ = mapBox;
  buckets_.assign(kBuckets, {});
  pyramid_ = std::make_unique<SpatialPyramid::eAreaPyramid>();
  pyramid_->Init(kPyramidLevels, Vec2(mapBox.min.x, mapBox.min.y), Vec2(mapBox.max.x, mapBox.max.y));
  // Comes last because registering the anchors already writes pairs into the buckets and reads the
  // map box.
  BuildAnchors(kAnchorColumns, kAnchorRows);
}

// Registered handles are dropped without any end event. They keep their old id, but since their
// table slot is gone they count as unregistered from here on.
void eSpatialStorage::Clear() {
  table_.clear();
  lowestFree_ = 0;
  buckets_.clear();
  for (eEndpointList& list : lists_) ClearList(list);
  if (pyramid_) pyramid_->Clear();
  // The table no longer holds the anchors, so they go without unregistering.
  anchors_.clear();
  anchorSpheres_.clear();
}

// Frees the nodes without touching the handles that point at them, so the table must be emptied
// first. The spare list has to go too, as its pointers lead into the freed blocks.
void eSpatialStorage::ClearList(eEndpointList& list) {
  list.head.next = list.head.prev = &list.head;
  list.count = 0;
  list.blocks.clear();
  list.lastBlockUsed = list.lastBlockSize = 0;
  list.spare.clear();
  list.disorder = 0;
}

// Takes a released node first, then the next one of the last block, then opens a new block. Blocks
// are never resized, so node addresses stay valid for the axis records and links that hold them. A
// reused node still carries old contents, so the caller must assign all of it.
eSpatialStorage::eEndpoint* eSpatialStorage::NewNode(eEndpointList& list) {
  if (!list.spare.empty()) {
    eEndpoint* node = list.spare.back();
    list.spare.pop_back();
    return node;
  }
  if (list.lastBlockUsed == list.lastBlockSize) {
    constexpr size_t kBlock = 1024;
    list.blocks.push_back(std::make_unique<eEndpoint[]>(kBlock));
    list.lastBlockSize = kBlock;
    list.lastBlockUsed = 0;
  }
  return &list.blocks.back()[list.lastBlockUsed++];
}

void eSpatialStorage::ReleaseNode(eEndpointList& list, eEndpoint* node) { list.spare.push_back(node); }

// Copies the nodes into a single block in list order, so that neighbours in the list are
// neighbours in memory, and points each handle's record at its copies. Node pointers taken before
// this call are invalid after it.
void eSpatialStorage::Compact(int32_t axis) {
  eEndpointList& list = lists_[axis];
  // The new block is sized by this count, so every link and unlink has to be matched in it; a
  // count that is too low would make the copy loop write past the block.
  const size_t count = static_cast<size_t>(list.count);
  auto block = std::make_unique<eEndpoint[]>(count == 0 ? 1 : count);
  eEndpoint* previous = &list.head;
  size_t k = 0;
  for (eEndpoint* node = list.head.next; node != &list.head; node = node->next, ++k) {
    eEndpoint& copy = block[k];
    copy = *node;
    copy.prev = previous;
    // Only the head and the copies are relinked, so node->next still follows the old chain. The
    // last copy points at an old node until the loop is over and the ring is closed.
    previous->next = &copy;
    previous = &copy;
    eHandle::eAxisRecord& record = table_[node->word & kIdBits]->axes_[axis];
    if (node->word & kMinBit) {
      record.minNode = &copy;
    } else {
      record.maxNode = &copy;
    }
  }
  previous->next = &list.head;
  list.head.prev = previous;
  list.blocks.clear();
  list.blocks.push_back(std::move(block));
  // Marks the block as full, so the next NewNode opens a fresh block instead of writing behind the
  // copies.
  list.lastBlockUsed = list.lastBlockSize = k;
  list.spare.clear();
  list.disorder = 0;
}

void eSpatialStorage::BuildAnchors(int32_t columns, int32_t rows) {
  // While this is set, Insert accepts a handle without a starting point and keeps it out of the
  // pyramid, so the anchors are found only through the lists, the pairs and their own array.
  building_ = true;
  columns_ = columns;
  rows_ = rows;
  cellWidth_ = (mapBox_.max.x - mapBox_.min.x) / static_cast<float>(columns);
  cellHeight_ = (mapBox_.max.y - mapBox_.min.y) / static_cast<float>(rows);
  const size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  anchorSpheres_.resize(count);
  anchors_.resize(count);  // never resized again while they are registered
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < columns; ++j) {
      const int32_t index = i * columns + j;
      eBoundingSphere3& sphere = anchorSpheres_[static_cast<size_t>(index)];
      sphere.radius = kAnchorRadius;
      sphere.centre = Vec3(mapBox_.min.x + (static_cast<float>(j) + 0.5f) * cellWidth_,
                           mapBox_.min.y + (static_cast<float>(i) + 0.5f) * cellHeight_, 0.0f);
      eHandle& anchor = anchors_[static_cast<size_t>(index)];
      // With category and mask both 0 no handle is interested in an anchor, nor an anchor in any
      // handle: its pairs produce no events and no query results.
      anchor.Init(this, &sphere, 0, 0);
      // The table starts empty, so each anchor's id equals its index and the previous anchor is a
      // valid hint. Index 0 passes -1, which names nobody and starts from the far left.
      anchor.Register(index - 1);
    }
  }
  building_ = false;
}

// The result is only a place to start walking from. A distant anchor makes the walk longer but
// leads to the same order and the same pairs.
int32_t eSpatialStorage::FindAnchor(float xMin, float xMax, float yMin, float yMax) const {
  if (building_) return -1;
  // Truncated toward zero and clamped; far-off or unmeasurable bounds take a
  // border anchor.
  const auto cell = [](float at, int32_t count) {
    if (!(at >= 1.0f)) return 0;
    if (!(at < static_cast<float>(count - 1))) return count - 1;
    return static_cast<int32_t>(at);
  };
  const int32_t column = cell((xMin + xMax) * 0.5f / cellWidth_ - 0.5f, columns_);
  const int32_t row = cell((yMin + yMax) * 0.5f / cellHeight_ - 0.5f, rows_);
  return column + columns_ * row;
}

const eSpatialStorage::eHandle& eSpatialStorage::Anchor(int32_t index) const {
  return anchors_[static_cast<size_t>(index)];
}

// The pyramid object alone is not enough, since without levels it has no cells to hold entries.
bool eSpatialStorage::HasWorld() const { return pyramid_ && pyramid_->Levels() > 0; }

eSpatialStorage::eHandle* eSpatialStorage::HandleAt(int32_t id) const {
  if (id < 0 || id >= static_cast<int32_t>(table_.size())) return nullptr;
  return table_[static_cast<size_t>(id)];
}

// Compares addresses, not just ids: a copied handle carries the id of its source, but the slot
// holds the source, so the copy counts as unregistered.
eSpatialStorage::eHandle* eSpatialStorage::Registered(const eHandle& handle) const {
  eHandle* held = HandleAt(handle.id_);
  return held == &handle ? held : nullptr;
}

int32_t eSpatialStorage::AllocateId(eHandle& handle) {
  int32_t id = -1;
  // No slot below lowestFree_ is free, so the search can begin there. If id 2 is removed, the mark
  // drops to 2, the next handle gets 2 and the search after that starts at 3.
  for (int32_t i = lowestFree_; i < static_cast<int32_t>(table_.size()); ++i) {
    if (!table_[static_cast<size_t>(i)]) {
      id = i;
      break;
    }
  }
  if (id < 0) {
    // A pair word holds 15 bits per id.
    if (table_.size() >= static_cast<size_t>(kMaxHandles)) ERROR_REPORT("Spatial storage full");
    id = static_cast<int32_t>(table_.size());
    table_.push_back(nullptr);
    lowestFree_ = id + 1;
  } else {
    lowestFree_ = id + 1;
  }
  table_[static_cast<size_t>(id)] = &handle;
  handle.id_ = id;
  // Makes the next Update test the new handle's pairs; pairs of two unmoved handles only repeat
  // their previous state.
  handle.moved_ = true;
  return id;
}

int32_t eSpatialStorage::Insert(eHandle& handle, int32_t hint) {
  const eExclusive exclusive;
  // A second id for one handle would leave the first behind in the table.
  if (Registered(handle)) ERROR_REPORT("Invalid ID");
  // A hint must name a registered handle; anything else starts from an
  // anchor.
  eHandle* near = HandleAt(hint);
  if (near == &handle) near = nullptr;

  // The hint was looked up before this on purpose: a hint equal to the id about to be given finds
  // an empty slot and counts as no hint, rather than naming the handle itself.
  const int32_t id = AllocateId(handle);
  if (id < 0 || id >= static_cast<int32_t>(table_.size()) || table_[static_cast<size_t>(id)] != &handle ||
      handle.id_ != id) {
    ERROR_REPORT("Not allocated");
  }

  eBoundingBox3 box;
  handle.object_->GetBoundingBox(box);
  if (!near && !building_) {
    PlaceWithoutHint(handle, box);
    handle.z_ = eHandle::eZRecord{box.min.z, box.max.z};
    // Entered only after its own overlap search, or the handle would be found as its own partner.
    // The centre also needs all three stored intervals, so z must be set before it.
    pyramid_->Insert(id, handle.StoredCentre(), &handle);
    return id;
  }

  std::vector<int32_t>& partners = ScratchPartners();
  partners.clear();
  if (!near) {
    // Only while the anchors are built: from the far left of both lists,
    // with no pairs.
    for (int32_t axis = 0; axis < 2; ++axis) {
      eEndpoint* first = lists_[axis].head.next;
      // The node fields serve here as the position to link in front of, not as the handle's own
      // nodes. In an empty list that position is the head.
      handle.axes_[axis] = eHandle::eAxisRecord{kFarLeft, kFarLeft, first, first};
    }
    handle.z_ = eHandle::eZRecord{kFarLeft, kFarLeft};
  } else {
    // The same intervals as the near handle, just in front of its endpoints:
    // the new handle overlaps what that one overlaps, and that one itself
    // unless it has no extent.
    handle.axes_[0] = near->axes_[0];
    handle.axes_[1] = near->axes_[1];
    handle.z_ = near->z_;
    int32_t buckets[63];
    BucketsOf(near->id_, buckets);
    for (int32_t bucket : buckets) {
      for (uint32_t word : buckets_[static_cast<size_t>(bucket)]) {
        if (Smaller(word) == near->id_) {
          partners.push_back(Larger(word));
        } else if (Larger(word) == near->id_) {
          partners.push_back(Smaller(word));
        }
      }
    }
    // Pairs are added after the search has finished because AddPair may grow a bucket that the
    // loop above would still be reading.
    for (int32_t partner : partners) AddPair(id, partner);
    const auto spans = [](const eHandle::eAxisRecord& r) { return r.min < r.max; };
    // An interval without extent does not overlap its own copy under the strict comparison: for 5
    // to 5 the test 5 < 5 fails. Pairing the two anyway would contradict what the sweeps find.
    if (spans(near->axes_[0]) && spans(near->axes_[1])) AddPair(id, near->id_);
  }

  for (int32_t axis = 0; axis < 2; ++axis) {
    eHandle::eAxisRecord& record = handle.axes_[axis];
    const eHandle::eAxisRecord& other = handle.axes_[1 - axis];
    eEndpointList& list = lists_[axis];
    eEndpoint* minNode = NewNode(list);
    *minNode = eEndpoint{nullptr, nullptr, record.min, static_cast<uint32_t>(id) | kMinBit, other.min, other.max};
    Link(minNode, record.minNode);
    eEndpoint* maxNode = NewNode(list);
    *maxNode = eEndpoint{nullptr, nullptr, record.max, static_cast<uint32_t>(id), other.min, other.max};
    Link(maxNode, record.maxNode);
    // Up to this line the record still named the near handle's nodes, which were needed as link
    // positions for both endpoints.
    record.minNode = minNode;
    record.maxNode = maxNode;
    list.count += 2;
    list.disorder += 2;
  }

  // The sweeps carry the borrowed intervals to the real box and correct the copied pairs on the
  // way. Their cost grows with the number of endpoints in between, so a hint close to the new
  // place pays off.
  Sweep(handle, 0, box.min.x, box.max.x);
  Sweep(handle, 1, box.min.y, box.max.y);
  handle.z_ = eHandle::eZRecord{box.min.z, box.max.z};
  if (!building_) pyramid_->Insert(id, handle.StoredCentre(), &handle);
  return id;
}

void eSpatialStorage::PlaceWithoutHint(eHandle& handle, const Box3& box) {
  const int32_t id = handle.id_;
  const float low[2] = {box.min.x, box.min.y};
  const float high[2] = {box.max.x, box.max.y};

  // The pairs: exactly the registered handles whose stored intervals overlap
  // the new ones on both axes, as the sweeps would have found them.
  std::vector<int32_t>& partners = ScratchPartners();
  partners.clear();
  pyramid_->Overlapping(box, partners);
  // Anchors are not in the pyramid and have to be tested one by one. Their pairs matter even
  // without events, because a handle inserted with an anchor as its hint copies them.
  for (const eHandle& anchor : anchors_) {
    if (anchor.axes_[0].min < high[0] && low[0] < anchor.axes_[0].max && anchor.axes_[1].min < high[1] &&
        low[1] < anchor.axes_[1].max) {
      partners.push_back(anchor.id_);
    }
  }
  for (int32_t partner : partners) AddPair(id, partner);

  // The pairs are complete by now, so the endpoints only have to be sorted in; passing others on
  // the way changes nothing in the pair set.
  std::vector<const SpatialPyramid::Area::eEntry*>& neighbours = ScratchNeighbours();
  neighbours.clear();
  pyramid_->Around(box, neighbours);
  // The anchor's index can be used as an id because the anchors were the first handles registered.
  const eHandle& anchor = *HandleAt(FindAnchor(box.min.x, box.max.x, box.min.y, box.max.y));
  for (int32_t axis = 0; axis < 2; ++axis) {
    eEndpointList& list = lists_[axis];
    // Each endpoint starts from the neighbours' endpoint nearest to it, chosen
    // by the boxes the pyramid keeps (the stored intervals), else from the
    // anchor's minimum.
    const auto nearest = [&](float value) {
      const eHandle::eAxisRecord* from = &anchor.axes_[axis];
      bool fromMax = false;
      // With the anchor's minimum at 10, a neighbour from 30 to 41 and a new endpoint at 42, the
      // distances are 32, 12 and 1, so the walk starts at the neighbour's maximum. On a tie the
      // earlier candidate stays.
      float best = std::fabs(from->min - value);
      for (const SpatialPyramid::Area::eEntry* entry : neighbours) {
        const float ends[2] = {axis == 0 ? entry->box.min.x : entry->box.min.y,
                               axis == 0 ? entry->box.max.x : entry->box.max.y};
        for (int32_t end = 0; end < 2; ++end) {
          const float distance = std::fabs(ends[end] - value);
          if (distance < best) {
            best = distance;
            from = &entry->handle->axes_[axis];
            fromMax = end == 1;
          }
        }
      }
      return fromMax ? from->maxNode : from->minNode;
    };
    const int32_t other = 1 - axis;
    eEndpoint* minNode = NewNode(list);
    *minNode = eEndpoint{nullptr, nullptr, low[axis], static_cast<uint32_t>(id) | kMinBit, low[other], high[other]};
    int64_t passed = LinkInOrder(list, minNode, nearest(low[axis]));
    eEndpoint* maxNode = NewNode(list);
    *maxNode = eEndpoint{nullptr, nullptr, high[axis], static_cast<uint32_t>(id), low[other], high[other]};
    passed += LinkInOrder(list, maxNode, nearest(high[axis]));
    handle.axes_[axis] = eHandle::eAxisRecord{low[axis], high[axis], minNode, maxNode};
    list.count += 2;
    list.disorder += passed + 2;
  }
}

void eSpatialStorage::Remove(eHandle& handle) {
  const eExclusive exclusive;
  if (!Registered(handle)) ERROR_REPORT("Invalid ID");
  const int32_t id = handle.id_;
  // Uses the stored centre, not the object's present box, because the object may have moved since
  // the pyramid last filed the handle.
  pyramid_->Remove(id, handle.StoredCentre());
  for (int32_t axis = 0; axis < 2; ++axis) {
    eHandle::eAxisRecord& record = handle.axes_[axis];
    Unlink(record.minNode);
    Unlink(record.maxNode);
    ReleaseNode(lists_[axis], record.minNode);
    ReleaseNode(lists_[axis], record.maxNode);
    record.minNode = record.maxNode = nullptr;
    lists_[axis].count -= 2;
  }
  handle.id_ = -1;
  table_[static_cast<size_t>(id)] = nullptr;
  lowestFree_ = std::min(lowestFree_, id);

  // Partners are gathered first and told only when the handle has left the table and all its pair
  // words are gone, so a listener already sees the final state.
  std::vector<int32_t>& told = ScratchPartners();
  told.clear();
  int32_t buckets[63];
  BucketsOf(id, buckets);
  for (int32_t bucket : buckets) {
    std::vector<uint32_t>& words = buckets_[static_cast<size_t>(bucket)];
    size_t kept = 0;
    for (uint32_t word : words) {
      const bool mine = Smaller(word) == id || Larger(word) == id;
      if (!mine) {
        words[kept++] = word;
        continue;
      }
      // Only pairs that touched at the last pass are told; for the others there is nothing to end.
      // The partner alone gets the event, not the handle being removed.
      if (word & kNow) told.push_back(Smaller(word) == id ? Larger(word) : Smaller(word));
    }
    words.resize(kept);
  }
  for (int32_t partner : told) {
    if (eHandle* other = HandleAt(partner)) Deliver(*other, handle, kEndBits, 1);
  }
}

// Brings the lists, pairs and pyramid in line with the object's current box. A touching pair that
// comes apart in x or y gets its end event during the sweeps, while a new overlap waits for Update
// to report its begin.
void eSpatialStorage::Move(eHandle& handle) {
  const eExclusive exclusive;
  if (!Registered(handle)) ERROR_REPORT("Invalid ID");
  handle.moved_ = true;
  // Has to be read before the sweeps overwrite the stored intervals, as the pyramid needs the old
  // centre to find the entry.
  const Vec3 oldCentre = handle.StoredCentre();
  eBoundingBox3 box;
  handle.object_->GetBoundingBox(box);
  Sweep(handle, 0, box.min.x, box.max.x);
  Sweep(handle, 1, box.min.y, box.max.y);
  handle.z_ = eHandle::eZRecord{box.min.z, box.max.z};
  pyramid_->Move(handle.id_, oldCentre, handle.StoredCentre());
}

// A disabled handle keeps its endpoints and pairs, so enabling it again needs no new search.
// Update and Query read the flag when they test a pair.
void eSpatialStorage::SetEnabled(eHandle& handle) {
  const eExclusive exclusive;
  if (!Registered(handle)) return;
  pyramid_->RefreshEntry(handle.id_, handle.StoredCentre());
}

// Appends the enabled handles that match the mask and truly intersect. A registered handle takes
// its candidates from the pair set, which reflects the boxes of the last Insert or Move; an
// unregistered one asks the pyramid, which does not know the anchors.
void eSpatialStorage::Query(const eHandle& handle, std::vector<eHandle*>& out) {
  const eExclusive exclusive;
  if (!Registered(handle)) {
    if (pyramid_) pyramid_->Query(out, *handle.object_, handle.mask_);
    return;
  }
  const int32_t id = handle.id_;
  const int32_t type = handle.object_->GetType();
  int32_t buckets[63];
  BucketsOf(id, buckets);
  for (int32_t bucket : buckets) {
    for (uint32_t word : buckets_[static_cast<size_t>(bucket)]) {
      int32_t partnerId;
      if (Smaller(word) == id) {
        partnerId = Larger(word);
      } else if (Larger(word) == id) {
        partnerId = Smaller(word);
      } else {
        continue;
      }
      eHandle* partner = table_[static_cast<size_t>(partnerId)];
      if ((handle.mask_ & partner->category_) == 0 || !partner->IsEnabled()) continue;
      if (eBoundingObject::Intersect(type, *handle.object_, partner->object_->GetType(), *partner->object_)) {
        out.push_back(partner);
      }
    }
  }
}

void eSpatialStorage::Update() {
  const eExclusive exclusive;
  for (std::vector<uint32_t>& words : buckets_) {
    for (uint32_t& word : words) {
      eHandle& a = *table_[static_cast<size_t>(Smaller(word))];
      eHandle& b = *table_[static_cast<size_t>(Larger(word))];
      if (a.moved_ || b.moved_) {
        // Cleared first, so a pair that fails any of the tests below counts as apart. The z
        // intervals are compared before the exact test because no sweep has looked at them yet.
        word &= ~kNow;
        const bool interested = (a.category_ & b.mask_) != 0 || (b.category_ & a.mask_) != 0;
        if (a.IsEnabled() && b.IsEnabled() && interested && a.z_.max > b.z_.min && b.z_.max > a.z_.min &&
            eBoundingObject::Intersect(a.object_->GetType(), *a.object_, b.object_->GetType(), *b.object_)) {
          word |= kNow;
        }
      } else {
        // Nothing moved, so the previous result still holds and the exact test is skipped. Such a
        // pair can only continue, and it goes no further unless one side wants to hear that.
        word = (word & kBefore) ? (word | kNow) : (word & ~kNow);
        const bool wantsContinue = ((a.flags_ | b.flags_) & eHandle::kWantsContinue) != 0;
        if (!wantsContinue || !(word & kNow)) continue;
      }
      const bool now = (word & kNow) != 0;
      const bool before = (word & kBefore) != 0;
      uint32_t bits = 0;
      if (now && !before) {
        bits = kBeginBits;
      } else if (now && before) {
        bits = kContinueBits;
      } else if (before) {
        bits = kEndBits;
      }
      if (bits) {
        // Deliver returns 1 when the first handle's mask accepts its partner. The second is then
        // told as side 1, or as side 0 if the first was not concerned.
        const int32_t side = Deliver(a, b, bits, 0);
        Deliver(b, a, bits, side);
      }
      // The present result becomes the previous one for the next pass, which is what lets a begin
      // be told from a continue.
      word = now ? (word | kBefore) : (word & ~kBefore);
    }
  }
  // The marks are cleared only after the last pair, because one moved handle can be part of many
  // pairs.
  for (eHandle* handle : table_) {
    if (handle) handle->moved_ = false;
  }
  // Once the sweeps have passed about as many endpoints as a list holds, its
  // nodes are put back in list order.
  for (int32_t axis = 0; axis < 2; ++axis) {
    if (lists_[axis].disorder > lists_[axis].count) Compact(axis);
  }
}

// Tells one handle about its partner, at most one event per call. The result says whether its mask
// accepts the partner, even if its flags asked for none of the offered events.
int32_t eSpatialStorage::Deliver(eHandle& handle, eHandle& partner, uint32_t eventBits, int32_t side) {
  if ((handle.mask_ & partner.category_) == 0) return 0;
  // A begin offers bits 3, so a handle that wants only continues is left with 2 and receives the
  // start of a contact as a continue.
  const uint32_t wanted = eventBits & handle.flags_ & 0xF;
  eEvent event;
  if (wanted & eHandle::kWantsBegin) {
    event = kBegin;
  } else if (wanted & eHandle::kWantsContinue) {
    event = kContinue;
  } else if (wanted & eHandle::kWantsEnd) {
    event = kEnd;
  } else {
    return 1;
  }
  if ((handle.flags_ & eHandle::kKeepsContacts) && event != kContinue) {
    std::vector<eContact>& contacts = handle.contacts_;
    // Any old entry for the partner is removed before a begin adds a new one, so a partner is
    // listed at most once. This happens before the listener is called, which therefore sees the
    // updated list.
    contacts.erase(
        std::remove_if(contacts.begin(), contacts.end(), [&](const eContact& c) { return c.partner == &partner; }),
        contacts.end());
    if (event == kBegin) contacts.push_back(eContact{side, &partner});
  }
  if (listener_) listener_->OnEvent(handle, partner, event, side);
  return 1;
}

// --- endpoint lists and sweeps ---

void eSpatialStorage::Link(eEndpoint* node, eEndpoint* before) {
  // Passing the head as the position appends the node at the end of the list. The old predecessor
  // must be read and relinked before before->prev is overwritten.
  node->next = before;
  node->prev = before->prev;
  before->prev->next = node;
  before->prev = node;
}

// Walks from start in the direction of the value, links the node and returns how many endpoints it
// passed. Starting at 10 with 12, 13 and 15 behind it, a node of 14 passes two and lands in front
// of 15. The start must be a linked endpoint, not the head, since its value is compared.
int64_t eSpatialStorage::LinkInOrder(eEndpointList& list, eEndpoint* node, eEndpoint* start) {
  eEndpoint* const head = &list.head;
  const auto isMin = [](const eEndpoint* e) { return (e->word & kMinBit) != 0; };
  const bool nodeIsMin = isMin(node);
  int64_t passed = 0;
  if (KeyLess(node->value, nodeIsMin, start->value, isMin(start))) {
    eEndpoint* p = start->prev;
    while (p != head && KeyLess(node->value, nodeIsMin, p->value, isMin(p))) {
      p = p->prev;
      ++passed;
    }
    Link(node, p->next);
  } else {
    eEndpoint* n = start->next;
    while (n != head && KeyLess(n->value, isMin(n), node->value, nodeIsMin)) {
      n = n->next;
      ++passed;
    }
    Link(node, n);
  }
  return passed;
}

void eSpatialStorage::Unlink(eEndpoint* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = node->prev = nullptr;
}

// Moves both endpoints of one axis, growing the interval before shrinking it so that it never
// turns inside out. Going from 0..2 to 5..7, the maximum first moves to 7 and then the minimum to
// 5. A partner at 3..4 is added as the maximum passes 3 and dropped as the minimum passes 4; it
// was never marked as touching, so no event results.
void eSpatialStorage::Sweep(eHandle& handle, int32_t axis, float newMin, float newMax) {
  eHandle::eAxisRecord& record = handle.axes_[axis];
  eEndpoint* const head = &lists_[axis].head;
  int64_t passed = 0;
  const uint32_t own = static_cast<uint32_t>(handle.id_);
  const auto isMin = [](const eEndpoint* e) { return (e->word & kMinBit) != 0; };
  const auto idOf = [](const eEndpoint* e) { return e->word & kIdBits; };
  // Moves node to stand in front of `before`.
  const auto place = [](eEndpoint* node, eEndpoint* before) {
    // If the node already stands there, nothing may be relinked: linking a node in front of itself
    // would cut it out of the ring.
    if (before == node || node->next == before) return;
    Unlink(node);
    Link(node, before);
  };

  // The minimum moves left: each maximum passed may start an overlap.
  if (newMin < record.min) {
    eEndpoint* node = record.minNode;
    // Written before the walk because Reconsider reads the new value from the node. The record
    // keeps the old interval until the end, so all four cases compare against where the handle
    // started.
    node->value = newMin;
    eEndpoint* p = node->prev;
    while (p != head && KeyLess(newMin, true, p->value, isMin(p))) {
      if (!isMin(p) && idOf(p) != own) Reconsider(handle, axis, *p);
      p = p->prev;
      ++passed;
    }
    place(node, p->next);
  }
  // The maximum moves right: each minimum passed may start an overlap.
  if (newMax > record.max) {
    eEndpoint* node = record.maxNode;
    node->value = newMax;
    eEndpoint* n = node->next;
    while (n != head && KeyLess(n->value, isMin(n), newMax, false)) {
      if (isMin(n) && idOf(n) != own) Reconsider(handle, axis, *n);
      n = n->next;
      ++passed;
    }
    place(node, n);
  }
  // The minimum moves right: each maximum passed may end an overlap.
  if (newMin > record.min) {
    eEndpoint* node = record.minNode;
    node->value = newMin;
    eEndpoint* n = node->next;
    while (n != head && KeyLess(n->value, isMin(n), newMin, true)) {
      if (!isMin(n) && idOf(n) != own) Reconsider(handle, axis, *n);
      n = n->next;
      ++passed;
    }
    place(node, n);
  }
  // The maximum moves left: each minimum passed may end an overlap.
  if (newMax < record.max) {
    eEndpoint* node = record.maxNode;
    node->value = newMax;
    eEndpoint* p = node->prev;
    while (p != head && KeyLess(newMax, false, p->value, isMin(p))) {
      if (isMin(p) && idOf(p) != own) Reconsider(handle, axis, *p);
      p = p->prev;
      ++passed;
    }
    place(node, p->next);
  }
  lists_[axis].disorder += passed;
  record.min = newMin;
  record.max = newMax;
  // The other axis's nodes carry this interval.
  const eHandle::eAxisRecord& other = handle.axes_[1 - axis];
  for (eEndpoint* node : {other.minNode, other.maxNode}) {
    node->otherMin = newMin;
    node->otherMax = newMax;
  }
}

void eSpatialStorage::Reconsider(eHandle& handle, int32_t axis, const eEndpoint& passed) {
  // The other axis from the stored intervals. The pair set already agrees
  // with them, so a pair apart there is not in the set and stays out.
  const eHandle::eAxisRecord& mineThere = handle.axes_[1 - axis];
  // The passed node carries its handle's interval on the other axis, so a pair apart there is
  // rejected without looking up the table.
  if (!(mineThere.min < passed.otherMax && passed.otherMin < mineThere.max)) return;
  // This axis from the nodes: the moving one already holds its new value.
  const int32_t otherId = static_cast<int32_t>(passed.word & kIdBits);
  const eHandle::eAxisRecord& mine = handle.axes_[axis];
  const eHandle::eAxisRecord& theirs = table_[static_cast<size_t>(otherId)]->axes_[axis];
  // The values decide, not the direction of the walk. This may ask for a pair that already exists
  // or is already gone; AddPair and RemovePair both leave such a case as it is.
  if (mine.minNode->value < theirs.max && theirs.min < mine.maxNode->value) {
    AddPair(handle.id_, otherId);
  } else {
    RemovePair(handle.id_, otherId);
  }
}

// --- pairs ---

uint32_t eSpatialStorage::PairKey(int32_t a, int32_t b) {
  const uint32_t smaller = static_cast<uint32_t>(std::min(a, b));
  const uint32_t larger = static_cast<uint32_t>(std::max(a, b));
  // Both argument orders give the same key: for ids 3 and 5 it is 5 * 32768 + 3 = 163843.
  return ((larger << 15) | smaller) & kKeyBits;
}

int32_t eSpatialStorage::FindPair(int32_t bucket, uint32_t key) const {
  const std::vector<uint32_t>& words = buckets_[static_cast<size_t>(bucket)];
  for (size_t i = 0; i < words.size(); ++i) {
    // The state bits are masked off, so a pair is found whatever its last passes saw.
    if ((words[i] & kKeyBits) == key) return static_cast<int32_t>(i);
  }
  return -1;
}

void eSpatialStorage::AddPair(int32_t a, int32_t b) {
  const int32_t bucket = Bucket(std::min(a, b), std::max(a, b));
  const uint32_t key = PairKey(a, b);
  // A new word has both state bits clear, so the next Update reports a begin if the objects really
  // touch. A pair already present keeps its state.
  if (FindPair(bucket, key) < 0) buckets_[static_cast<size_t>(bucket)].push_back(key);
}

void eSpatialStorage::RemovePair(int32_t a, int32_t b) {
  const int32_t smaller = std::min(a, b);
  const int32_t larger = std::max(a, b);
  const int32_t bucket = Bucket(smaller, larger);
  const int32_t at = FindPair(bucket, PairKey(a, b));
  if (at < 0) return;
  std::vector<uint32_t>& words = buckets_[static_cast<size_t>(bucket)];
  const uint32_t word = words[static_cast<size_t>(at)];
  // The word goes before the end is told, and its history with it: if the pair forms again before
  // the next Update, that pass reports a new begin.
  words.erase(words.begin() + at);
  if ((word & kNow) == 0) return;
  eHandle* s = HandleAt(smaller);
  eHandle* l = HandleAt(larger);
  if (s && l) {
    Deliver(*s, *l, kEndBits, 0);
    Deliver(*l, *s, kEndBits, 1);
  }
}

// Lists the buckets that can hold a pair of this id, each once, so no pair is visited twice. For
// id 33 the low part is 1: as the smaller id it uses 1, 33, 65 and so on, as the larger 32 to 63.
// Bucket 33 is in both rows, hence 32 + 32 - 1 = 63.
void eSpatialStorage::BucketsOf(int32_t id, int32_t (&out)[63]) {
  const int32_t low = id & 31;
  int32_t n = 0;
  // As the smaller id: buckets k * 32 + low; as the larger: low * 32 + k.
  // Merged in increasing order, the shared bucket low * 32 + low once.
  int32_t k = 0;
  int32_t m = 0;
  while (k < 32 || m < 32) {
    // A row that is used up yields a value above every bucket number, so the other row is taken
    // until it ends too.
    const int32_t asSmaller = k < 32 ? k * 32 + low : 1 << 30;
    const int32_t asLarger = m < 32 ? low * 32 + m : 1 << 30;
    if (asSmaller == asLarger) {
      out[n++] = asSmaller;
      ++k;
      ++m;
    } else if (asSmaller < asLarger) {
      out[n++] = asSmaller;
      ++k;
    } else {
      out[n++] = asLarger;
      ++m;
    }
  }
}

bool eSpatialStorage::HasPair(int32_t a, int32_t b) const {
  // There are no buckets before Init and after Clear. A true result means the boxes overlap in x
  // and y, not that the objects touch.
  if (buckets_.empty()) return false;
  return FindPair(Bucket(std::min(a, b), std::max(a, b)), PairKey(a, b)) >= 0;
}

size_t eSpatialStorage::PairCount() const {
  size_t count = 0;
  // Pairs with anchors are counted too.
  for (const std::vector<uint32_t>& words : buckets_) count += words.size();
  return count;
}

// --- handles ---

eSpatialStorage::eHandle::eHandle() = default;

// The copy takes over the id and the node pointers, but these still belong to the source. Only the
// handle in the table slot counts as registered, so destroying the copy leaves the source's
// entries alone.
eSpatialStorage::eHandle::eHandle(const eHandle& other)
    : storage_(other.storage_),
      object_(other.object_),
      user_(other.user_),
      category_(other.category_),
      mask_(other.mask_),
      flags_(other.flags_),
      userByte_(other.userByte_),
      id_(other.id_),
      axes_{other.axes_[0], other.axes_[1]},
      z_(other.z_),
      moved_(other.moved_),
      contacts_(other.contacts_) {}

eSpatialStorage::eHandle& eSpatialStorage::eHandle::operator=(const eHandle& other) {
  if (this == &other) return *this;
  // Overwriting a registered handle would lose its id and node pointers, while the table and the
  // lists would still refer to it.
  if (IsRegistered()) ERROR_REPORT("Invalid ID");
  storage_ = other.storage_;
  object_ = other.object_;
  user_ = other.user_;
  category_ = other.category_;
  mask_ = other.mask_;
  flags_ = other.flags_;
  userByte_ = other.userByte_;
  id_ = other.id_;
  axes_[0] = other.axes_[0];
  axes_[1] = other.axes_[1];
  z_ = other.z_;
  moved_ = other.moved_;
  contacts_ = other.contacts_;
  return *this;
}

eSpatialStorage::eHandle::~eHandle() {
  // Partners in contact receive their end event from here, so the listener can be called while a
  // handle is being destroyed.
  if (IsRegistered()) Unregister();
}

// Reads the storage whenever one is set, and the destructor calls this, so a storage must outlive
// even the unregistered handles that name it.
bool eSpatialStorage::eHandle::IsRegistered() const { return storage_ && storage_->Registered(*this); }

void eSpatialStorage::eHandle::Init(eSpatialStorage* storage, eBoundingObject* object, uint32_t category,
                                    uint32_t mask) {
  Set(storage, object, category, mask);
}

void eSpatialStorage::eHandle::Set(eSpatialStorage* storage, eBoundingObject* object, uint32_t category,
                                   uint32_t mask) {
  if (IsRegistered()) ERROR_REPORT("Invalid ID");
  storage_ = storage;
  object_ = object;
  category_ = category;
  mask_ = mask;
  user_ = 0;
  // Drops every event flag set earlier, so the wishes for events and contact keeping must be set
  // after Init or Set.
  flags_ = kEnabled;
  id_ = -1;
}

void eSpatialStorage::eHandle::CopySettings(const eHandle& other) {
  storage_ = other.storage_;
  category_ = other.category_;
  mask_ = other.mask_;
  // Only the setting bits come from the other handle; the remaining bits stay as they were here.
  flags_ = (flags_ & ~kSettingFlags) | (other.flags_ & kSettingFlags);
  userByte_ = other.userByte_;
}

// Needs a storage and an object from Init or Set. The id returned can serve as the hint for
// another handle placed nearby.
int32_t eSpatialStorage::eHandle::Register(int32_t hint) { return storage_->Insert(*this, hint); }

void eSpatialStorage::eHandle::Unregister() {
  if (storage_) storage_->Remove(*this);
  // Remove tells only the partners, so this handle's own contact list has to be emptied by hand.
  contacts_.clear();
}

// Must be called after the object has moved or changed size, as the storage compares stored boxes
// and does not watch the object.
void eSpatialStorage::eHandle::Update() {
  if (storage_) storage_->Move(*this);
}

void eSpatialStorage::eHandle::SetEnabled(bool enabled) {
  if (enabled == IsEnabled()) return;
  flags_ = enabled ? (flags_ | kEnabled) : (flags_ & ~kEnabled);
  // The flag has to change first, because the storage is handed the handle and not the new state.
  if (IsRegistered()) storage_->SetEnabled(*this);
}

void eSpatialStorage::eHandle::Query(std::vector<eHandle*>& out) const {
  if (storage_) storage_->Query(*this, out);
}

void eSpatialStorage::eHandle::Destroy() {
  if (IsRegistered()) Unregister();
  contacts_.clear();
  contacts_.shrink_to_fit();
}

Vec3 eSpatialStorage::eHandle::StoredCentre() const {
  // The middle of the intervals as last stored, for example 4 for an x range of 2 to 6. Insert,
  // Move and Remove all give the pyramid this same value, so an entry is looked up by the centre
  // it was filed under.
  return Vec3((axes_[0].min + axes_[0].max) * 0.5f, (axes_[1].min + axes_[1].max) * 0.5f, (z_.min + z_.max) * 0.5f);
}
