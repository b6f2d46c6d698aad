/*
 * Lays out rectangles one axis at a time: items that face each other are linked, the links are
 * followed into chains, and the chains are flattened into a plan that each resize replays. Adding
 * a stretching item updates the links and drops chains and plan, which RecomputeAxis rebuilds when
 * it finds none. Layout changes the current rectangles in place, so ResetItems has to restore the
 * reference ones before the next Layout; Apply does so once the dialogs have their new places.
 * eChildLayout ties ids to dialogs through soft links.
 */
#include "gui/widgets/child_layout.h"

#include <algorithm>

namespace GUI {

namespace {

constexpr int kAxisX = 0;
constexpr int kAxisY = 1;

// Near and far edges of a rectangle along an axis, and across it.
int32_t& Near(Rect& r, int axis) { return axis == kAxisX ? r.left : r.top; }
int32_t& Far(Rect& r, int axis) { return axis == kAxisX ? r.right : r.bottom; }
int32_t NearOf(const Rect& r, int axis) { return axis == kAxisX ? r.left : r.top; }
int32_t FarOf(const Rect& r, int axis) { return axis == kAxisX ? r.right : r.bottom; }

// Edges count: a rectangle whose right equals another's left overlaps it.
bool OverlapsInclusive(const Rect& a, const Rect& b) {
  return a.right >= b.left && b.right >= a.left && a.bottom >= b.top && b.bottom >= a.top;
}

}  // namespace

// --- eLayoutSolver ----------------------------------------------------------------------

bool eLayoutSolver::CanPlace(const Rect& rect, int32_t id) const {
  if (rect.bottom < 0 || rect.bottom > reference_.y || rect.right < 0 || rect.right > reference_.x) return false;
  for (const auto& item : stretching_) {
    // Touching is refused too: beside an item whose right edge is 100, a left edge of 100 fails
    // and 101 passes. Two managed stretching items are therefore at least 1 apart on some axis.
    if (item->id == id || OverlapsInclusive(item->reference, rect)) return false;
  }
  for (size_t i = 0; i < anchored_ids_.size(); ++i) {
    if (anchored_ids_[i] == id || OverlapsInclusive(anchored_reference_[i], rect)) return false;
  }
  return true;
}

bool eLayoutSolver::AddStretching(const Rect& rect, int32_t id, int mode) {
  if (!CanPlace(rect, id)) return false;
  for (int axis = 0; axis < 2; ++axis) {
    // A new item can change the links along both axes, and an empty chain list is what tells
    // RecomputeAxis to build chains and plan again.
    chains_[axis].clear();
    plan_[axis].clear();
  }
  auto item = std::make_unique<eLayoutItem>();
  item->id = id;
  item->index = static_cast<int32_t>(stretching_.size());
  item->reference = rect;
  item->stretches[kAxisX] = mode == 2 || mode == 3;
  item->stretches[kAxisY] = mode == 1 || mode == 3;
  eLayoutItem& added = *item;
  Index(id, added.index);
  current_rects_.push_back(rect);
  reference_rects_.push_back(rect);
  // Stored before linking, because the backward pass relinks older items by searching stretching_
  // and has to find the new one. Links hold plain pointers; they stay valid as the vector grows,
  // since each item has its own allocation.
  stretching_.push_back(std::move(item));
  LinkItem(added, kAxisX);
  LinkItem(added, kAxisY);
  return true;
}

bool eLayoutSolver::AddAnchored(const Rect& rect, int32_t id, int mode) {
  if (!CanPlace(rect, id)) return false;
  if (mode != 1) return false;
  // The first anchored child gets slot -2 and the second -3; GetRect turns -3 back into index -2 +
  // 3 = 1.
  Index(id, -2 - static_cast<int32_t>(anchored_ids_.size()));
  anchored_ids_.push_back(id);
  anchored_reference_.push_back(rect);
  anchored_current_.push_back(rect);
  return true;
}

int32_t eLayoutSolver::Gap(const Rect& a, const Rect& b, int axis) const {
  // Works in either order: for 0 to 100 and 110 to 200 the gap is 110 - 100 = 10; with the two
  // swapped the first difference is -200, and the second again gives 10.
  const int32_t gap = NearOf(b, axis) - FarOf(a, axis);
  return gap < 0 ? NearOf(a, axis) - FarOf(b, axis) : gap;
}

int32_t eLayoutSolver::FarDistance(const Rect& rect, int axis) const {
  // The far side is treated as a rectangle of no extent: in a width of 400, a right edge of 380 is
  // 20 away.
  Rect edge;
  Near(edge, axis) = axis == kAxisX ? reference_.x : reference_.y;
  Far(edge, axis) = Near(edge, axis);
  return Gap(rect, edge, axis);
}

Rect eLayoutSolver::Strip(const eLayoutItem& item, int axis, eDirection direction) const {
  // The strip is as wide across the axis as the item and begins one past its edge. Overlap counts
  // edges, so without that step the item would find itself.
  const Rect& r = item.reference;
  if (axis == kAxisX) {
    return direction == kForward ? Rect(r.right + 1, r.top, reference_.x, r.bottom)
                                 : Rect(0, r.top, r.left - 1, r.bottom);
  }
  return direction == kForward ? Rect(r.left, r.bottom + 1, r.right, reference_.y)
                               : Rect(r.left, 0, r.right, r.top - 1);
}

void eLayoutSolver::LinkItem(eLayoutItem& item, int axis) {
  LinkNeighbours(Strip(item, axis, kForward), item, axis, kForward);
  LinkNeighbours(Strip(item, axis, kBackward), item, axis, kBackward);
}

void eLayoutSolver::Relink(eLayoutItem& item, int axis) {
  // Only forward links are stored. A new item may now stand between this one and its former
  // neighbour, so the old links are dropped and searched for afresh.
  item.links[axis].clear();
  LinkNeighbours(Strip(item, axis, kForward), item, axis, kForward);
}

eLayoutItem* eLayoutSolver::FindNearest(const Rect& band, int axis, eDirection direction) const {
  eLayoutItem* best = nullptr;
  for (const auto& item : stretching_) {
    if (!OverlapsInclusive(item->reference, band)) continue;
    if (!best) {
      best = item.get();
    } else if (direction == kForward ? NearOf(item->reference, axis) < NearOf(best->reference, axis)
                                     : FarOf(item->reference, axis) > FarOf(best->reference, axis)) {
      best = item.get();
    }
  }
  return best;
}

void eLayoutSolver::SplitBand(std::vector<Rect>& work, const Rect& band, const eLayoutItem& found, int axis) {
  // Across the axis: top and bottom for x, left and right for y.
  const int across = axis == kAxisX ? kAxisY : kAxisX;
  // What lies behind the found item is reached through that item's own links, so only the
  // uncovered parts of the band are searched further. A band from 0 to 100 with an item from 30 to
  // 60 leaves 61 to 100 and 0 to 29.
  const int32_t foundNear = NearOf(found.reference, across);
  const int32_t foundFar = FarOf(found.reference, across);
  const int32_t bandNear = NearOf(band, across);
  const int32_t bandFar = FarOf(band, across);
  if (foundNear < bandNear) {
    if (foundFar >= bandFar) return;
    Rect rest = band;
    Near(rest, across) = foundFar + 1;
    work.push_back(rest);
    return;
  }
  if (foundFar < bandFar) {
    Rect after = band;
    Near(after, across) = foundFar + 1;
    work.push_back(after);
  }
  Rect before = band;
  Far(before, across) = foundNear - 1;
  work.push_back(before);
}

void eLayoutSolver::LinkNeighbours(const Rect& strip, eLayoutItem& item, int axis, eDirection direction) {
  std::vector<Rect> work{strip};
  while (!work.empty()) {
    const Rect band = work.back();
    work.pop_back();
    eLayoutItem* found = FindNearest(band, axis, direction);
    if (!found) {
      // The first band is the whole strip, and any hit in it adds a link, so the null link is
      // stored only when nothing lies ahead. CollectChains needs it to end a chain.
      if (direction == kForward && item.links[axis].empty()) {
        item.links[axis].emplace_back(nullptr, FarDistance(item.reference, axis));
      }
      continue;
    }
    if (direction == kForward) {
      found->linkedTo[axis] = true;
      item.links[axis].emplace_back(found, Gap(item.reference, found->reference, axis));
    } else {
      Relink(*found, axis);
    }
    SplitBand(work, band, *found, axis);
  }
}

void eLayoutSolver::CollectChains(int axis, eLayoutChain& path) {
  eLayoutItem* last = path.back().first;
  if (!last) {
    chains_[axis].push_back(path);
    return;
  }
  // Depth first, with one shared path: each link is pushed, followed to the end and popped, and a
  // finished path is copied. An item with two neighbours ahead therefore yields at least two
  // chains with the same beginning.
  for (const eLayoutLink& link : last->links[axis]) {
    path.push_back(link);
    CollectChains(axis, path);
    path.pop_back();
  }
}

int32_t eLayoutSolver::MaxStretch(int axis) const {
  int32_t most = 0;
  for (const eLayoutChain& chain : chains_[axis]) {
    int32_t sum = 0;
    for (const eLayoutLink& link : chain) {
      // Items that do not stretch along this axis add nothing, so a chain of fixed items sums to
      // 0.
      if (link.first && link.first->stretches[axis]) {
        sum += FarOf(link.first->reference, axis) - NearOf(link.first->reference, axis);
      }
    }
    most = std::max(most, sum);
  }
  return most;
}

void eLayoutSolver::PlanChains(int axis) {
  std::vector<bool> placed(stretching_.size(), false);
  std::vector<eStep>& plan = plan_[axis];
  plan.clear();
  for (const eLayoutChain& chain : chains_[axis]) {
    uint8_t first = eStep::kFirst;
    for (const eLayoutLink& link : chain) {
      const eLayoutItem* item = link.first;
      if (!item) continue;
      if (placed[item->index]) {
        plan.push_back({item->index, 0, static_cast<uint8_t>(first | eStep::kRead)});
      } else {
        placed[item->index] = true;
        plan.push_back(
            {item->index, link.second, static_cast<uint8_t>(first | (item->stretches[axis] ? eStep::kStretch : 0))});
      }
      first = 0;
    }
  }
  maxStretch_[axis] = MaxStretch(axis);
}

void eLayoutSolver::RecomputeAxis(int axis) {
  if (chains_[axis].empty()) {
    for (const auto& item : stretching_) {
      if (item->linkedTo[axis]) continue;
      // Chains start at items that no other links to. The first link holds the item's own near
      // edge as its gap, so from p = 0 the item lands where it was.
      eLayoutChain path{{item.get(), NearOf(item->reference, axis)}};
      CollectChains(axis, path);
    }
    PlanChains(axis);
  }
  const int32_t stretch = maxStretch_[axis];
  const int32_t change = axis == kAxisX ? current_.x - reference_.x : current_.y - reference_.y;
  // With stretching extents of 100 and 200 in the longest chain and 75 more pixels, the scale is
  // 75 / 300 = 0.25; the items become 125 and 250 and take up all 75. Nothing to stretch gives 0
  // and avoids the division.
  const float scale = stretch == 0 ? 0.0f : static_cast<float>(change) / static_cast<float>(stretch);
  scale_[axis] = scale;
  // A stretching item's far edge grows by its extent times the scale; along
  // a chain each item not placed yet sits its gap after the one before.
  // The running edge p only ever holds an integer edge, so it is kept as
  // one: truncating p + gap in float gives the same for every edge below
  // 2^24, without a float round trip per item on the chain's critical path.
  Rect* rects = current_rects_.data();
  int32_t p = 0;
  for (const eStep& step : plan_[axis]) {
    if (step.flags & eStep::kFirst) p = 0;
    Rect& r = rects[step.item];
    int32_t& nearEdge = Near(r, axis);
    int32_t& farEdge = Far(r, axis);
    if (step.flags & eStep::kRead) {
      p = farEdge;
      continue;
    }
    if (step.flags & eStep::kStretch) {
      farEdge = static_cast<int32_t>(static_cast<float>(farEdge - nearEdge) * scale + static_cast<float>(farEdge));
    }
    // Taken after the growth and before the near edge moves, so that placing the item keeps its
    // new size.
    const int32_t extent = farEdge - nearEdge;
    nearEdge = p + step.gap;
    farEdge = nearEdge + extent;
    p = farEdge;
  }
}

void eLayoutSolver::MoveAnchored() {
  const int32_t dx = current_.x - reference_.x;
  const int32_t dy = current_.y - reference_.y;
  // Shifts the current rectangles themselves, so a second Layout without ResetItems would add the
  // offset twice.
  for (Rect& r : anchored_current_) r = Rect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

void eLayoutSolver::Layout(const tPoint2<int>& size) {
  current_ = size;
  RecomputeAxis(kAxisX);
  RecomputeAxis(kAxisY);
  MoveAnchored();
}

void eLayoutSolver::Index(int32_t id, int32_t slot) {
  if (id < 0) return;
  const auto at = static_cast<size_t>(id);
  // Ids skipped over are filled with -1, so a refused child in between reads as not managed.
  if (at >= byId_.size()) byId_.resize(at + 1, -1);
  byId_[at] = slot;
}

// Ids outside the index: only a negative one can be managed.
const Rect* eLayoutSolver::FindRect(int32_t id) const {
  if (id >= 0) return nullptr;
  for (const auto& item : stretching_) {
    if (item->id == id) return &current_rects_[static_cast<size_t>(item->index)];
  }
  for (size_t i = 0; i < anchored_ids_.size(); ++i) {
    if (anchored_ids_[i] == id) return &anchored_current_[i];
  }
  return nullptr;
}

void eLayoutSolver::ResetItems() {
  current_rects_ = reference_rects_;
  anchored_current_ = anchored_reference_;
}

// --- eChildLayout -----------------------------------------------------------------------

void eChildLayout::SetInitialSize(const tPoint2<int>& size) {
  // Needed before children are added, because CanPlace and the gaps to the far edge are measured
  // against this size.
  if (size.x > 0 && size.y > 0) solver_.SetReferenceSize(size);
}

Rect eChildLayout::RectOf(const eDialog& child) {
  const tPoint2<int>& at = child.GetLocation();
  const tPoint2<int>& size = child.GetSize();
  return Rect(at.x, at.y, at.x + size.x, at.y + size.y);
}

void eChildLayout::AddStretching(eDialog* child, int mode) {
  if (!child) return;
  const int32_t id = nextId_++;
  solver_.AddStretching(RectOf(*child), id, mode);
  // The child is listed even if the solver refused it; GetRect then returns null for its id and
  // Apply passes over it.
  children_.push_back({SoftLink<eDialog>(child), id});
}

void eChildLayout::AddAnchored(eDialog* child, int mode) {
  if (!child) return;
  const int32_t id = nextId_++;
  solver_.AddAnchored(RectOf(*child), id, mode);
  children_.push_back({SoftLink<eDialog>(child), id});
}

void eChildLayout::Apply(const tPoint2<int>& size) {
  solver_.Layout(size);
  for (const eChild& child : children_) {
    eDialog* dialog = child.dialog.Get();
    const Rect* rect = solver_.GetRect(child.id);
    if (!dialog || !rect) continue;
    dialog->SetLocation({rect->left, rect->top});
    dialog->Resize(rect->right - rect->left, rect->bottom - rect->top);
  }
  solver_.ResetItems();
}

}  // namespace GUI
