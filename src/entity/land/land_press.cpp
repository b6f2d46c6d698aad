/*
 * Writes the heights of triangles into a grid of 16-bit height cells. The constructor opens the
 * whole grid, LimitTo narrows the writable cells, and Press turns a triangle into a cell range,
 * tests the cell points against its three sides and hands the plane's height to Write. Write
 * decides whether the cell changes, then updates its slope mark, its terrain types and the range
 * of heights written. A limit acts on later triangles, so LimitTo has to come before the presses
 * it should hold back.
 */
#include "entity/land/land_press.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Entity {

namespace {

// Coordinates are held inside this before they become cell numbers, so
// that a stray vertex cannot overflow the conversion.
constexpr double kPressFar = 1e9;
constexpr double kPressLowest = -32768.0;
constexpr double kPressHighest = 32767.0;

bool IsWaterKind(uint16_t pp) { return pp >= 3 && pp <= 5; }

// The cell number of a world coordinate: the sum truncated toward zero,
// then divided with truncation.
int32_t PressCellOf(double coordinate, float offset, int32_t cellSize) {
  // With offset 20 and cell size 50, coordinate 130 gives 150 / 50 = 3, and -60 gives -40 / 50 =
  // 0, not -1.
  const double shifted = std::clamp(coordinate + static_cast<double>(offset), -kPressFar, kPressFar);
  return static_cast<int32_t>(std::trunc(shifted)) / cellSize;
}

// Twice the signed area of (a, b, p) in the plane.
double PressSide(const Vec3& a, const Vec3& b, double px, double py) {
  return (static_cast<double>(b.x) - a.x) * (py - a.y) - (static_cast<double>(b.y) - a.y) * (px - a.x);
}

}  // namespace

eLandPress::eLandPress(const eHeightCells& grid, eMode mode)
    : grid_(grid), mode_(std::move(mode)), limit_(0, 0, grid.width - 1, grid.height - 1) {}

void eLandPress::LimitTo(const Rect& world) {
  const auto first = [](int32_t at, float offset, int32_t size) {
    return static_cast<int32_t>(
        std::clamp(std::ceil((at + static_cast<double>(offset)) / size), -kPressFar, kPressFar));
  };
  const auto last = [](int32_t at, float offset, int32_t size) {
    return static_cast<int32_t>(
        std::clamp(std::floor((at + static_cast<double>(offset)) / size), -kPressFar, kPressFar));
  };
  if (grid_.cellSize <= 0) return;
  // Rounds inward and intersects with the limit so far, so repeated calls can only narrow it. With
  // offset 20 and cell size 50, world x from 100 to 250 gives ceil(2.4) = 3 to floor(5.4) = 5,
  // whose points lie at 130 and 230.
  limit_.Set(std::max(limit_.left, first(world.left, grid_.offsetX, grid_.cellSize)),
             std::max(limit_.top, first(world.top, grid_.offsetY, grid_.cellSize)),
             std::min(limit_.right, last(world.right, grid_.offsetX, grid_.cellSize)),
             std::min(limit_.bottom, last(world.bottom, grid_.offsetY, grid_.cellSize)));
}

void eLandPress::Press(const Vec3& a, const Vec3& b, const Vec3& c) {
  if (!grid_.IsValid()) return;
  // NaN would survive std::clamp and make the conversion to a cell number undefined, so the
  // triangle is dropped before anything changes.
  for (const Vec3* p : {&a, &b, &c}) {
    if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return;
  }
  const int32_t size = grid_.cellSize;
  const double minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
  const double minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
  int32_t x0 = PressCellOf(minX, grid_.offsetX, size);
  int32_t x1 = PressCellOf(maxX, grid_.offsetX, size);
  int32_t y0 = PressCellOf(minY, grid_.offsetY, size);
  int32_t y1 = PressCellOf(maxY, grid_.offsetY, size);
  // Comes before the touched range is widened, so a triangle outside the limit leaves no trace
  // there.
  if (x1 < limit_.left || y1 < limit_.top || x0 > limit_.right || y0 > limit_.bottom) return;
  x0 = std::max(x0, limit_.left);
  y0 = std::max(y0, limit_.top);
  x1 = std::min(x1, limit_.right);
  y1 = std::min(y1, limit_.bottom);
  if (touched_) {
    cells_.Set(std::min(cells_.left, x0), std::min(cells_.top, y0), std::max(cells_.right, x1),
               std::max(cells_.bottom, y1));
  } else {
    cells_.Set(x0, y0, x1, y1);
  }
  touched_ = true;

  // The plane n . p + d = 0 through the corners.
  const double ux = static_cast<double>(b.x) - a.x, uy = static_cast<double>(b.y) - a.y,
               uz = static_cast<double>(b.z) - a.z;
  const double vx = static_cast<double>(c.x) - a.x, vy = static_cast<double>(c.y) - a.y,
               vz = static_cast<double>(c.z) - a.z;
  const double nx = uy * vz - uz * vy;
  const double ny = uz * vx - ux * vz;
  const double nz = ux * vy - uy * vx;
  const double d = -(nx * a.x + ny * a.y + nz * a.z);
  const double top = std::max({a.z, b.z, c.z});

  for (int32_t j = y0; j <= y1; ++j) {
    const double py = static_cast<double>(j) * size - grid_.offsetY;
    // Both factors are widened first, so the product cannot overflow 32 bits on a large grid.
    eHeightCell* row = grid_.cells + static_cast<size_t>(j) * static_cast<size_t>(grid_.width);
    for (int32_t i = x0; i <= x1; ++i) {
      const double px = static_cast<double>(i) * size - grid_.offsetX;
      // The three values add up to twice the triangle's area. When that is 0, a point off the line
      // gets both signs and is skipped, while a point on the line gives three zeros even beyond
      // the ends, so the bounds must decide.
      const double s0 = PressSide(a, b, px, py);
      const double s1 = PressSide(b, c, px, py);
      const double s2 = PressSide(c, a, px, py);
      // Either winding; points on a side are inside.
      if ((s0 < 0 || s1 < 0 || s2 < 0) && (s0 > 0 || s1 > 0 || s2 > 0)) continue;
      // A triangle without area holds only the points of its segment.
      if (s0 == 0 && s1 == 0 && s2 == 0 && (px < minX || px > maxX || py < minY || py > maxY)) continue;
      // An upright triangle meets the vertical line nowhere: its top.
      const double height = nz != 0.0 ? -(nx * px + ny * py + d) / nz : top;
      Write(row[i], static_cast<float>(std::clamp(height, kPressLowest, kPressHighest)));
    }
  }
}

void eLandPress::Write(eHeightCell& cell, float height) {
  // The untruncated height is compared: over a cell of 10, a height of 9.9 changes nothing, while
  // 10.7 passes and stores 10. Equal heights pass too, so the mark and types are still refreshed.
  if (!mode_.replaces && static_cast<float>(cell.height) > height) return;
  cell.height = static_cast<int16_t>(std::trunc(height));
  cell.kind = static_cast<uint16_t>(mode_.noNormals ? (cell.kind | eHeightCell::kExcludedFromSlopes)
                                                    : (cell.kind & ~eHeightCell::kExcludedFromSlopes));
  if (mode_.terrainType != 0) {
    uint16_t code = mode_.terrainType;
    // Without a waterCode function the code becomes 0, which keeps the cell's types.
    if (IsWaterKind(code & 0xFF)) code = mode_.waterCode ? mode_.waterCode(height) : 0;
    if (code != 0) {
      // Packs the two bytes into bits 0-10: 0x0207 becomes 7 | (2 << 4) = 0x27.
      const auto types = static_cast<uint16_t>((code & 0xF) | (((code >> 8) & 0x7F) << 4));
      cell.kind = static_cast<uint16_t>((cell.kind & ~eHeightCell::kTypeMask) | types);
    }
  }
  if (!written_) {
    // The first height seeds both ends; starting from the initial 0 would pull 0 into the range.
    low_ = high_ = height;
    written_ = true;
  } else {
    low_ = std::min(low_, height);
    high_ = std::max(high_, height);
  }
}

}  // namespace Entity
