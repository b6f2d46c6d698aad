// The editing operations of the heightmap that the land editor and the land
// extenders use: growing and cropping the grid, filling a rectangle, and
// stamping another heightmap into this one at a position and rotation.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "scene/terrain/heightmap.h"

namespace {

// Rounds away from zero: floor at or below 0, ceil above.
int StampRoundAway(float value) {
  const float rounded = value <= 0.0f ? std::floor(value) : std::ceil(value);
  return static_cast<int>(std::clamp(rounded, -1.0e9f, 1.0e9f));
}

int16_t StampClampHeight(float value) {
  return static_cast<int16_t>(std::clamp(std::trunc(value), -32768.0f, 32767.0f));
}

// A grid of the size with the old cells moved by the shift where they land
// inside, the fill cell elsewhere.
eArray2D<eHeightmap::eCell> GridMovedBy(const eArray2D<eHeightmap::eCell>& old, int width, int height, int sx, int sy) {
  eArray2D<eHeightmap::eCell> grid(width, height);
  std::fill(grid.Data(), grid.End(), eHeightmap::kFillCell);
  for (int y = 0; y < old.Height(); ++y) {
    for (int x = 0; x < old.Width(); ++x) {
      if (grid.Contains(x + sx, y + sy)) grid.At(x + sx, y + sy) = old.At(x, y);
    }
  }
  return grid;
}

// Where a stamp's column (or row) of cells reads the source along one axis,
// for a stamp that is not turned: the source coordinate as the stamp
// clamps it, whether it lies on the source, the source cell it takes its
// kinds from, and the two cells and the fraction GetHeight interpolates
// between, all as the cell-by-cell stamp finds them.
struct eStampAxis {
  bool inside = false;
  int cell = 0;
  int low = 0;
  int high = 0;
  float fraction = 0.0f;
};

eStampAxis StampAxis(float local, float sourceOffset, float fsize, int32_t cellSize, int cells) {
  eStampAxis axis;
  const float last = static_cast<float>(cells) - 1.0f;
  float s = (local + sourceOffset) / fsize;
  if (s >= -0.5f && s < 0.0f) s = 0.0f;
  if (s > last && s <= static_cast<float>(cells) - 0.5f) s = last;
  axis.inside = s >= 0.0f && s <= last;
  if (!axis.inside) return axis;
  axis.cell = static_cast<int>(s);
  const int c = eHeightmap::CellCoord(local, sourceOffset, cellSize);
  axis.low = std::clamp(c, 0, cells - 1);
  axis.high = std::clamp(c + 1, 0, cells - 1);
  axis.fraction = (local + sourceOffset) / static_cast<float>(cellSize) - static_cast<float>(c);
  return axis;
}

}  // namespace

void eHeightmap::Grow(tPoint2<int> cells, tPoint2<int> shift, bool rebuild) {
  slopesFresh_ = false;
  if (levels_.empty()) levels_.push_back(std::make_unique<eLevel>());
  eLevel& level = *levels_[0];
  const int width = level.grid.Width() + cells.x;
  const int height = level.grid.Height() + cells.y;
  level.grid = GridMovedBy(level.grid, width, height, shift.x, shift.y);
  extent = {level.cellSize * level.grid.Width(), level.cellSize * level.grid.Height()};
  offset.x += static_cast<float>(level.cellSize * shift.x);
  offset.y += static_cast<float>(level.cellSize * shift.y);
  if (rebuild) RebuildLevels({0, 0}, {0, 0});
}

void eHeightmap::Crop(float x0, float y0, float x1, float y1) {
  if (levels_.empty()) return;
  slopesFresh_ = false;
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  eLevel& level = *levels_[0];
  const int size = level.cellSize;
  const auto corner = [&](float x, float y) {
    return tPoint2<int>(std::clamp(CellCoord(x, offset.x, size), 0, level.grid.Width() - 1),
                        std::clamp(CellCoord(y, offset.y, size), 0, level.grid.Height() - 1));
  };
  const tPoint2<int> c0 = corner(x0, y0);
  const tPoint2<int> c1 = corner(x1, y1);
  // The block [c0, c1) moves to the origin; the column and row beyond it
  // are the fill cell.
  eArray2D<eCell> grid(c1.x - c0.x + 1, c1.y - c0.y + 1);
  std::fill(grid.Data(), grid.End(), kFillCell);
  for (int y = c0.y; y < c1.y; ++y) {
    for (int x = c0.x; x < c1.x; ++x) grid.At(x - c0.x, y - c0.y) = level.grid.At(x, y);
  }
  level.grid = std::move(grid);
  extent = {static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0)};
  offset.x -= static_cast<float>(size * c0.x);
  offset.y -= static_cast<float>(size * c0.y);
  RebuildLevels({0, 0}, {0, 0});
}

void eHeightmap::FillRect(const Rect& rect, const eCell& value) {
  if (levels_.empty()) return;
  slopesFresh_ = false;
  eLevel& level = *levels_[0];
  const int size = level.cellSize;
  const int ox = static_cast<int>(offset.x);
  const int oy = static_cast<int>(offset.y);
  const int x0 = std::max((rect.left + ox) / size - 1, 0);
  // The range reaches the grid's last column and row, so that what a
  // removed extender wrote there is cleared too.
  const int x1 = std::min((rect.right + ox) / size + 1, level.grid.Width());
  const int y0 = std::max((rect.top + oy) / size - 1, 0);
  const int y1 = std::min((rect.bottom + oy) / size + 1, level.grid.Height());
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) level.grid.At(x, y) = value;
  }
}

void eHeightmap::Stamp(const eHeightmap& source, const Vec3& position, const Mat3& rotation, const Rect* rect) {
  if (source.levels_.empty()) return;
  slopesFresh_ = false;
  // A stamp lands within the level's bounds or not at all: one placed
  // beyond them (or nowhere: not a number) would grow the grid to reach it.
  const auto refuse = [&source] {
    ERROR_WARNING_FMT(eFormat("Heightmap stamp beyond the level's bounds - %1%")
                      << (source.name.empty() ? std::string("(unnamed)") : source.name));
  };
  const auto withinReach = [](float axis) { return std::fabs(axis) <= kLevelReach; };
  const float turn[] = {rotation.R0.x, rotation.R0.y, rotation.R1.x, rotation.R1.y};
  if (!withinReach(position.x) || !withinReach(position.y) || !std::isfinite(position.z) ||
      !withinReach(source.offset.x) || !withinReach(source.offset.y) ||
      !std::all_of(std::begin(turn), std::end(turn), [](float value) { return std::isfinite(value); })) {
    refuse();
    return;
  }
  const Vec2 savedOffset = offset;
  const tPoint2<int32_t> savedExtent = extent;
  bool wasEmpty = false;
  if (levels_.empty()) {
    Grow({2, 2}, {0, 0}, false);
    offset = Vec2(-position.x, -position.y);
    // Both grids share their cell boundaries.
    const float size = static_cast<float>(levels_[0]->cellSize);
    offset.x -= std::floor(source.offset.x / size + 0.5f) * size - source.offset.x;
    offset.y -= std::floor(source.offset.y / size + 0.5f) * size - source.offset.y;
    wasEmpty = true;
  }
  if (levels_[0]->cellSize != source.levels_[0]->cellSize) ERROR_RAISE(eFormat("Different grid cell sizes!"));
  const int size = levels_[0]->cellSize;
  const float fsize = static_cast<float>(size);

  // The source's area in its own frame, turned and placed, in cells of this
  // grid.
  const Vec2 lo(-source.offset.x, -source.offset.y);
  const Vec2 hi(static_cast<float>(source.extent.x) - source.offset.x,
                static_cast<float>(source.extent.y) - source.offset.y);
  const Vec2 corners[4] = {lo, hi, Vec2(hi.x, lo.y), Vec2(lo.x, hi.y)};
  float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
  for (const Vec2& c : corners) {
    const float x = c.x * rotation.R0.x + c.y * rotation.R1.x;
    const float y = c.x * rotation.R0.y + c.y * rotation.R1.y;
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
  }
  box[0] = (box[0] + offset.x + position.x) / fsize;
  box[2] = (box[2] + offset.x + position.x) / fsize;
  box[1] = (box[1] + offset.y + position.y) / fsize;
  box[3] = (box[3] + offset.y + position.y) / fsize;

  // Grow to hold the box, within the level's bounds: those in this grid's
  // cells, one cell of slack either way.
  eLevel& level = *levels_[0];
  const int width = level.grid.Width();
  const int height = level.grid.Height();
  const tPoint2<int> low(std::min(StampRoundAway(box[0]), 0), std::min(StampRoundAway(box[1]), 0));
  const tPoint2<int> high(std::max(StampRoundAway(box[2]), width), std::max(StampRoundAway(box[3]), height));
  if (low.x != 0 || low.y != 0 || high.x - low.x != width || high.y - low.y != height) {
    const float reach = kLevelReach / fsize + 1.0f;
    const float originX = offset.x / fsize;
    const float originY = offset.y / fsize;
    if (!(static_cast<float>(low.x) >= originX - reach && static_cast<float>(high.x) <= originX + reach &&
          static_cast<float>(low.y) >= originY - reach && static_cast<float>(high.y) <= originY + reach)) {
      if (wasEmpty) {
        levels_.clear();
        offset = savedOffset;
        extent = savedExtent;
      }
      refuse();
      return;
    }
    level.grid = GridMovedBy(level.grid, high.x - low.x, high.y - low.y, -low.x, -low.y);
    // The extent follows the grid, so the coarse levels cover what was
    // added; their sizes changed, so they are made anew.
    extent = {size * level.grid.Width(), size * level.grid.Height()};
    ClearLevels(false);
    offset.x += fsize * static_cast<float>(-low.x);
    offset.y += fsize * static_cast<float>(-low.y);
    box[0] -= static_cast<float>(low.x);
    box[2] -= static_cast<float>(low.x);
    box[1] -= static_cast<float>(low.y);
    box[3] -= static_cast<float>(low.y);
  }
  const int w = level.grid.Width();
  const int h = level.grid.Height();

  int x0 = 0;
  int y0 = 0;
  int x1 = w;
  int y1 = h;
  if (rect) {
    const int ox = static_cast<int>(offset.x);
    const int oy = static_cast<int>(offset.y);
    x0 = std::max((rect->left + ox) / size - 1, 0);
    x1 = std::min((rect->right + ox) / size + 1, w);
    y0 = std::max((rect->top + oy) / size - 1, 0);
    y1 = std::min((rect->bottom + oy) / size + 1, h);
  }
  x0 = std::max(x0, static_cast<int>(box[0]));
  y0 = std::max(y0, static_cast<int>(box[1]));
  x1 = std::min({x1, StampRoundAway(box[2]), w});
  y1 = std::min({y1, StampRoundAway(box[3]), h});

  const eLevel& from = *source.levels_[0];
  const float sw = static_cast<float>(from.grid.Width());
  const float sh = static_cast<float>(from.grid.Height());
  // What a cell of the stamp does once its source height and cell are known.
  const auto raise = [&](eCell& cell, float stamped, const eCell& fromCell) {
    const bool hasKinds = fromCell.GetPP() != 0 || fromCell.GetFX() != 0;
    const bool below = static_cast<float>(cell.height) < stamped;
    if (wasEmpty || (below && hasKinds)) {
      cell.SetKinds(fromCell.GetPP(), fromCell.GetFX());
      cell.height = StampClampHeight(stamped);
    } else if (below) {
      cell.height = StampClampHeight(stamped);
    }
    maxHeight = std::max(maxHeight, static_cast<float>(cell.height));
    if (cell.height > -1000) minHeight = std::min(minHeight, static_cast<float>(cell.height));
  };
  // A stamp that is not turned (a land's) reads the same source column for
  // every cell of a column and the same row for every cell of a row: where
  // they lie is found once per column and row, not with two divisions for
  // every cell. The source coordinate along x is then the product of the
  // first row and the cell's x alone (the other terms are zeros, whose sign
  // changes no height), and the heights are interpolated as GetHeight does.
  const bool unturned = rotation.R0.y == 0.0f && rotation.R0.z == 0.0f && rotation.R1.x == 0.0f &&
                        rotation.R1.z == 0.0f && std::isfinite(offset.x) && std::isfinite(offset.y);
  if (unturned && x1 > x0 && y1 > y0) {
    std::vector<eStampAxis> columns(static_cast<size_t>(x1 - x0));
    for (int i = x0; i < x1; ++i) {
      const float at = fsize * static_cast<float>(i) - position.x - offset.x;
      columns[static_cast<size_t>(i - x0)] =
          StampAxis(rotation.R0.x * at, source.offset.x, fsize, from.cellSize, from.grid.Width());
    }
    for (int j = y0; j < y1; ++j) {
      const float at = fsize * static_cast<float>(j) - position.y - offset.y;
      const eStampAxis row = StampAxis(rotation.R1.y * at, source.offset.y, fsize, from.cellSize, from.grid.Height());
      if (!row.inside) continue;
      const eCell* const low = &from.grid.At(0, row.low);
      const eCell* const high = &from.grid.At(0, row.high);
      const eCell* const kinds = &from.grid.At(0, row.cell);
      eCell* const target = &level.grid.At(0, j);
      for (int i = x0; i < x1; ++i) {
        const eStampAxis& column = columns[static_cast<size_t>(i - x0)];
        if (!column.inside) continue;
        const float h00 = low[column.low].height;
        const float h10 = low[column.high].height;
        const float h01 = high[column.low].height;
        const float h11 = high[column.high].height;
        const float a = h00 + row.fraction * (h01 - h00);
        const float b = h10 + row.fraction * (h11 - h10);
        raise(target[i], a + column.fraction * (b - a) + position.z, kinds[column.cell]);
      }
    }
    RebuildLevels({x0, y0}, {x1 - 1, y1 - 1});
    StampSlopes(source, x0, y0, x1, y1);
    return;
  }
  for (int j = y0; j < y1; ++j) {
    for (int i = x0; i < x1; ++i) {
      const Vec3 at(fsize * static_cast<float>(i) - position.x - offset.x,
                    fsize * static_cast<float>(j) - position.y - offset.y, 0.0f);
      // Mat3::Transform's products, here where they inline: a map's land
      // is stamped cell by cell.
      const Vec3 local(DotProduct(rotation.R0, at), DotProduct(rotation.R1, at), DotProduct(rotation.R2, at));
      float sx = (local.x + source.offset.x) / fsize;
      float sy = (local.y + source.offset.y) / fsize;
      if (sx >= -0.5f && sx < 0.0f) sx = 0.0f;
      if (sy >= -0.5f && sy < 0.0f) sy = 0.0f;
      if (sx > sw - 1.0f && sx <= sw - 0.5f) sx = sw - 1.0f;
      if (sy > sh - 1.0f && sy <= sh - 0.5f) sy = sh - 1.0f;
      if (!(sx >= 0.0f && sx <= sw - 1.0f && sy >= 0.0f && sy <= sh - 1.0f)) continue;
      const float stamped = source.GetHeight(local, 0) + position.z;
      raise(level.grid.At(i, j), stamped, from.grid.At(static_cast<int>(sx), static_cast<int>(sy)));
    }
  }
  if (x1 > x0 && y1 > y0) {
    RebuildLevels({x0, y0}, {x1 - 1, y1 - 1});
    StampSlopes(source, x0, y0, x1, y1);
  }
}

void eHeightmap::StampSlopes(const eHeightmap& source, int x0, int y0, int x1, int y1) {
  eArray2D<eCell>& grid = levels_[0]->grid;
  const eArray2D<eCell>& from = source.levels_[0]->grid;
  // UpdateSlopes over the stamped cells classes the whole grid just as
  // UpdateAllSlopes does when it starts at the first row and column and
  // reaches the last ones (three cells of margin either way); what it
  // finds for a cell follows from the heights and exclusion marks of the
  // grid and its cell size alone. A map's land stamped into its empty
  // territory leaves the territory the land's grid, whose classes were
  // found when it was read: they are taken rather than found again.
  const bool whole = x0 <= 3 && y0 <= 3 && x1 + 2 >= grid.Width() - 1 && y1 + 2 >= grid.Height() - 1;
  if (whole && source.slopesFresh_ && &source != this && grid.Width() == from.Width() &&
      grid.Height() == from.Height() && levels_[0]->cellSize == source.levels_[0]->cellSize) {
    constexpr uint16_t kSlopeBits = 0x7800;
    eCell* cell = grid.Data();
    const eCell* other = from.Data();
    for (; cell != grid.End(); ++cell, ++other) {
      if (cell->height != other->height || ((cell->kind ^ other->kind) & kExclusionMark) != 0) break;
      cell->kind = static_cast<uint16_t>((cell->kind & ~kSlopeBits) | (other->kind & kSlopeBits));
    }
    if (cell == grid.End()) {
      slopesFresh_ = true;
      return;
    }
    // A cell differs: every class is found (the classes taken so far are
    // written again).
  }
  UpdateSlopes({x0, y0}, {x1 - 1, y1 - 1});
}
