#include "view/big_mesh/big_mesh_search_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Point cells: coordinates are clamped here before they are floored, so
// that a cell number fits its half of a key with room for a neighbour.
constexpr double kPointCellLimit = 1e9;

// Triangle cells: a triangle's box grows by this many units and this share
// of its longest edge.
constexpr double kHoldMargin = 2.0;
constexpr double kHoldMarginPerLength = 1e-3;
// A triangle whose doubled area is below this share of its longest edge
// squared (an angle below about three degrees) is a sliver.
constexpr double kSliverShare = 0.05;
// A triangle spanning more cells than this along an axis is kept for every
// point rather than listed in each cell.
constexpr int64_t kMaxSpan = 16;
// The grid has at most this many cells per triangle (plus a few).
constexpr size_t kCellsPerTriangle = 4;
// Cell numbers are clamped to this, so that far points still number a cell.
constexpr double kCellNumberLimit = 1e12;

}  // namespace

// --- eBigMeshPointCells ---------------------------------------------------------------------------

void eBigMeshPointCells::Clear() {
  slots_.clear();
  used_ = 0;
  next_.clear();
}

void eBigMeshPointCells::Reserve(size_t items) {
  next_.reserve(items);
  size_t size = 16;
  while (size < 2 * items) size *= 2;
  if (size <= slots_.size()) return;
  std::vector<eSlot> old = std::move(slots_);
  slots_.assign(size, eSlot());
  for (const eSlot& slot : old) {
    if (slot.key != 0) slots_[Slot(slot.key)] = slot;
  }
}

void eBigMeshPointCells::Grow() { Reserve(std::max<size_t>(slots_.size(), 8)); }

bool eBigMeshPointCells::CellOf(const Vec3& point, int64_t& x, int64_t& y) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
  x = static_cast<int64_t>(std::floor(std::clamp(static_cast<double>(point.x), -kPointCellLimit, kPointCellLimit)));
  y = static_cast<int64_t>(std::floor(std::clamp(static_cast<double>(point.y), -kPointCellLimit, kPointCellLimit)));
  return true;
}

uint64_t eBigMeshPointCells::Key(int64_t x, int64_t y) {
  // Both halves are above 0 for every cell number CellOf gives and its
  // neighbours, so no cell's key is 0.
  constexpr int64_t bias = int64_t{1} << 31;
  return (static_cast<uint64_t>(x + bias) << 32) | static_cast<uint64_t>(static_cast<uint32_t>(y + bias));
}

size_t eBigMeshPointCells::Slot(uint64_t key) const {
  const size_t mask = slots_.size() - 1;
  size_t at = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  while (slots_[at].key != 0 && slots_[at].key != key) at = (at + 1) & mask;
  return at;
}

uint32_t eBigMeshPointCells::Head(uint64_t key) const {
  if (slots_.empty()) return kNone;
  const eSlot& slot = slots_[Slot(key)];
  return slot.key == key ? slot.head : kNone;
}

void eBigMeshPointCells::Add(const Vec3& point, uint32_t item) {
  if (next_.size() <= item) next_.resize(size_t{item} + 1, kNone);
  int64_t x = 0, y = 0;
  if (!CellOf(point, x, y)) return;
  if (2 * (used_ + 1) > slots_.size()) Grow();
  const uint64_t key = Key(x, y);
  eSlot& slot = slots_[Slot(key)];
  if (slot.key == 0) {
    slot.key = key;
    ++used_;
  }
  next_[item] = slot.head;
  slot.head = item;
}

// --- eBigMeshTriangleCells ------------------------------------------------------------------------

void eBigMeshTriangleCells::Clear() {
  count_ = 0;
  columns_ = rows_ = 0;
  offsets_.assign(1, 0);
  items_.clear();
  everywhere_.clear();
  centroids_.clear();
  centroidOffsets_.assign(1, 0);
  centroidItems_.clear();
  centroidsFinite_ = true;
}

bool eBigMeshTriangleCells::Finite(const Vec3& point) { return std::isfinite(point.x) && std::isfinite(point.y); }

int64_t eBigMeshTriangleCells::Column(double x) const {
  return static_cast<int64_t>(std::floor(std::clamp((x - originX_) / side_, -kCellNumberLimit, kCellNumberLimit)));
}

int64_t eBigMeshTriangleCells::Row(double y) const {
  return static_cast<int64_t>(std::floor(std::clamp((y - originY_) / side_, -kCellNumberLimit, kCellNumberLimit)));
}

bool eBigMeshTriangleCells::CellOf(const Vec3& point, int64_t& x, int64_t& y) const {
  x = Column(point.x);
  y = Row(point.y);
  return x >= 0 && x < columns_ && y >= 0 && y < rows_;
}

void eBigMeshTriangleCells::Build(const std::vector<Vec3>& corners) {
  Clear();
  count_ = corners.size() / 3;
  struct eHoldBox {
    double x0, y0, x1, y1;
    bool everywhere;
  };
  std::vector<eHoldBox> boxes(count_);
  centroids_.resize(count_);
  constexpr double inf = std::numeric_limits<double>::infinity();
  double lowX = inf, lowY = inf, highX = -inf, highY = -inf;
  double extents = 0.0;
  size_t placed = 0;
  const auto cover = [&](double x0, double y0, double x1, double y1) {
    lowX = std::min(lowX, x0);
    lowY = std::min(lowY, y0);
    highX = std::max(highX, x1);
    highY = std::max(highY, y1);
  };
  for (size_t i = 0; i < count_; ++i) {
    const Vec3& a = corners[3 * i];
    const Vec3& b = corners[3 * i + 1];
    const Vec3& c = corners[3 * i + 2];
    // As the modifier computes a centroid.
    centroids_[i] = Vec3((a.x + b.x + c.x) * 0.33333334f, (a.y + b.y + c.y) * 0.33333334f, 0.0f);
    if (Finite(centroids_[i])) {
      cover(centroids_[i].x, centroids_[i].y, centroids_[i].x, centroids_[i].y);
    } else {
      centroidsFinite_ = false;
    }
    eHoldBox& box = boxes[i];
    box.everywhere = true;
    if (!Finite(a) || !Finite(b) || !Finite(c)) continue;
    const double abx = double{b.x} - a.x, aby = double{b.y} - a.y;
    const double acx = double{c.x} - a.x, acy = double{c.y} - a.y;
    const double bcx = double{c.x} - b.x, bcy = double{c.y} - b.y;
    const double longest2 = std::max({abx * abx + aby * aby, acx * acx + acy * acy, bcx * bcx + bcy * bcy});
    const double doubledArea = std::fabs(abx * acy - aby * acx);
    if (!(longest2 > 0.0) || doubledArea < kSliverShare * longest2) continue;
    const double margin = kHoldMargin + kHoldMarginPerLength * std::sqrt(longest2);
    box.x0 = std::min({double{a.x}, double{b.x}, double{c.x}}) - margin;
    box.y0 = std::min({double{a.y}, double{b.y}, double{c.y}}) - margin;
    box.x1 = std::max({double{a.x}, double{b.x}, double{c.x}}) + margin;
    box.y1 = std::max({double{a.y}, double{b.y}, double{c.y}}) + margin;
    box.everywhere = false;
    cover(box.x0, box.y0, box.x1, box.y1);
    extents += std::max(box.x1 - box.x0, box.y1 - box.y0);
    ++placed;
  }
  if (lowX > highX) {
    // Nothing finite: every triangle is kept for every point.
    for (size_t i = 0; i < count_; ++i) everywhere_.push_back(static_cast<uint32_t>(i));
    return;
  }
  originX_ = lowX;
  originY_ = lowY;
  side_ = std::max(1.0, placed > 0 ? extents / static_cast<double>(placed) : highX - lowX + highY - lowY);
  const size_t most = kCellsPerTriangle * count_ + 64;
  for (;;) {
    columns_ = Column(highX) + 1;
    rows_ = Row(highY) + 1;
    if (static_cast<double>(columns_) * static_cast<double>(rows_) <= static_cast<double>(most)) break;
    side_ *= 2.0;
  }
  const size_t cells = static_cast<size_t>(columns_) * static_cast<size_t>(rows_);

  // The boxes' cells, counted, then filled in rising order.
  std::vector<uint32_t> counts(cells + 1, 0);
  const auto spanOf = [&](const eHoldBox& box, int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) {
    x0 = Column(box.x0);
    y0 = Row(box.y0);
    x1 = Column(box.x1);
    y1 = Row(box.y1);
    return x1 - x0 < kMaxSpan && y1 - y0 < kMaxSpan;
  };
  for (size_t i = 0; i < count_; ++i) {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!boxes[i].everywhere && !spanOf(boxes[i], x0, y0, x1, y1)) boxes[i].everywhere = true;
    if (boxes[i].everywhere) {
      everywhere_.push_back(static_cast<uint32_t>(i));
      continue;
    }
    for (int64_t y = y0; y <= y1; ++y) {
      for (int64_t x = x0; x <= x1; ++x) ++counts[static_cast<size_t>(y * columns_ + x) + 1];
    }
  }
  offsets_.assign(cells + 1, 0);
  for (size_t k = 0; k < cells; ++k) offsets_[k + 1] = offsets_[k] + counts[k + 1];
  items_.resize(offsets_[cells]);
  std::vector<uint32_t> fill(offsets_.begin(), offsets_.end() - 1);
  for (size_t i = 0; i < count_; ++i) {
    if (boxes[i].everywhere) continue;
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    (void)spanOf(boxes[i], x0, y0, x1, y1);
    for (int64_t y = y0; y <= y1; ++y) {
      for (int64_t x = x0; x <= x1; ++x)
        items_[fill[static_cast<size_t>(y * columns_ + x)]++] = static_cast<uint32_t>(i);
    }
  }

  // The centroids' cells, when every centroid is a point.
  if (!centroidsFinite_) return;
  centroidOffsets_.assign(cells + 1, 0);
  for (const Vec3& c : centroids_) ++centroidOffsets_[static_cast<size_t>(Row(c.y) * columns_ + Column(c.x)) + 1];
  for (size_t k = 0; k < cells; ++k) centroidOffsets_[k + 1] += centroidOffsets_[k];
  centroidItems_.resize(count_);
  fill.assign(centroidOffsets_.begin(), centroidOffsets_.end() - 1);
  for (size_t i = 0; i < count_; ++i) {
    const Vec3& c = centroids_[i];
    centroidItems_[fill[static_cast<size_t>(Row(c.y) * columns_ + Column(c.x))]++] = static_cast<uint32_t>(i);
  }
}

bool eBigMeshTriangleCells::Nearest(const Vec3& point, uint32_t& nearest) const {
  if (count_ == 0 || !centroidsFinite_ || !Finite(point) || columns_ <= 0) return false;
  const int64_t cx = Column(point.x);
  const int64_t cy = Row(point.y);
  const auto beyond = [](int64_t at, int64_t size) { return std::max<int64_t>({0, -at, at - (size - 1)}); };
  const int64_t first = std::max(beyond(cx, columns_), beyond(cy, rows_));
  const int64_t last =
      std::max({std::abs(cx), std::abs(cx - (columns_ - 1)), std::abs(cy), std::abs(cy - (rows_ - 1))});
  bool found = false;
  float best = 0.0f;
  uint32_t bestItem = 0;
  const auto visit = [&](int64_t x, int64_t y) {
    if (x < 0 || x >= columns_ || y < 0 || y >= rows_) return;
    const size_t at = static_cast<size_t>(y * columns_ + x);
    for (uint32_t k = centroidOffsets_[at]; k < centroidOffsets_[at + 1]; ++k) {
      const uint32_t item = centroidItems_[k];
      const Vec3& c = centroids_[item];
      // As the modifier measures it.
      const float d = (c.x - point.x) * (c.x - point.x) + (c.y - point.y) * (c.y - point.y);
      if (!found || d < best || (d == best && item < bestItem)) {
        found = true;
        best = d;
        bestItem = item;
      }
    }
  };
  for (int64_t r = first; r <= last; ++r) {
    // Every centroid of ring r lies more than r - 1 cells from the point;
    // one cell more covers a point rounded into a neighbouring cell, and the
    // share the float distances' rounding.
    if (found && r >= 3) {
      const double reach = static_cast<double>(r - 2) * side_;
      if (reach * reach * (1.0 - 1e-5) > static_cast<double>(best)) break;
    }
    if (r == 0) {
      visit(cx, cy);
      continue;
    }
    for (int64_t x = std::max<int64_t>(cx - r, 0); x <= std::min<int64_t>(cx + r, columns_ - 1); ++x) {
      visit(x, cy - r);
      visit(x, cy + r);
    }
    for (int64_t y = std::max<int64_t>(cy - r + 1, 0); y <= std::min<int64_t>(cy + r - 1, rows_ - 1); ++y) {
      visit(cx - r, y);
      visit(cx + r, y);
    }
  }
  nearest = bestItem;
  return found;
}
