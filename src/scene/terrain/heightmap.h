// The terrain height grid. Every cell holds a signed 16-bit height and two
// terrain kinds (terrain_types.h); the scene's territory owns the heightmap
// every terrain query asks, land entities own others that they stamp into
// it. The heightmap answers height, normal and cell queries, tests segments
// against the terrain, keeps a slope class per cell for the path finder, and
// while play runs keeps coarser detail levels (each cell the maximum of a
// 2 x 2 block of the finer level) so that a segment test steps over open
// space quickly. The map's own heightmap is the file "map.net".
//
// The queries are a handful of integer operations and four cell reads, with
// no allocation. Queries on a heightmap without any level are not allowed:
// callers test for one first.
//
// The file (little-endian, no padding; always written as version 2):
//   cell size u8, version u8, width i16, height i16, offset x f32, offset y f32,
//   "MAP0", pp count u8, {file id u8, name string} x count,
//   "MAP1", fx count u8, {file id u8, name string} x count,
//   "GRID", width x height cells {height i16, pp id u8, fx id u8}, y outer.
// Version 1 has no markers and legacy kind codes in place of the tables;
// version 0 has no markers and 3-byte cells {height i16, territory code u8}.
// Everything a file claims is checked against the bytes left before anything
// is allocated, so a hostile file ends in a clean error.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/rect.h"
#include "core/referenced.h"
#include "math/mat3.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eLineMesh;
namespace IO {
class eStream;
}
namespace Render {
class eContext;
}

// The least-squares fit of a plane z = A x + B y + C through points; the
// vehicle chassis fits the ground under its wheels with it too.
class ePlaneFit {
 public:
  void Reset();
  // The new count.
  int32_t Add(float x, float y, float z);
  // False when the normal system is singular (|det| < 0.00001).
  [[nodiscard]] bool Solve();

  int32_t count = 0;
  float sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sxz = 0, syz = 0, sz = 0;
  float A = 0, B = 0, C = 0;
};

class eHeightmap : public eReferenced {
 public:
  struct eCell {
    int16_t height = 0;
    // Bits 0-3 terrain_pp, 4-10 terrain_fx, 11-14 slope class, 15 the
    // slope exclusion mark (left out of its neighbours' slope fits).
    uint16_t kind = 0;

    uint8_t GetPP() const { return static_cast<uint8_t>(kind & 0xF); }
    uint8_t GetFX() const { return static_cast<uint8_t>((kind >> 4) & 0x7F); }
    int GetSlope() const { return (kind >> 11) & 0xF; }
    bool IsExcluded() const { return (kind & 0x8000) != 0; }
    // Sets bits 0-10 from the two kinds, the others kept.
    void SetKinds(uint32_t pp, uint32_t fx) {
      kind = static_cast<uint16_t>((kind & 0xF800) | (pp & 0xF) | ((fx << 4) & 0x7F0));
    }
    constexpr bool operator==(const eCell&) const = default;
  };
  static_assert(sizeof(eCell) == 4, "a cell is as long as a file's record");
  static constexpr eCell kNoDataCell{-1000, 0};
  static constexpr eCell kFillCell{0, 0x11};
  static constexpr uint16_t kKindBits = 0x7FF;
  static constexpr uint16_t kExclusionMark = 0x8000;
  // The level's bounds: how far from the world origin a level's ground
  // reaches along either axis, either way (world units; 4096 cells of 10 a
  // side). A file whose offset lies beyond is refused, and no stamp grows a
  // grid past them.
  static constexpr float kLevelReach = 20480.0f;

  struct eLevel {
    int32_t cellSize = 10;
    float halfCell = 5.0f;
    eArray2D<eCell> grid;
  };

  eHeightmap();
  ~eHeightmap() override;

  // --- Files ---------------------------------------------------------------------------
  // Opens the resource and reads it (a missing file raises the repository's
  // error).
  void Load(const std::string& name);
  // With at least one level writes the file; otherwise creates none. A
  // file that cannot be stored whole (written, flushed, put in place) is the
  // fatal error "Can't write heightmap file - <name>", and the old file
  // stays.
  void Save(const std::string& name) const;
  // The format above. A damaged file (an offset not a number or beyond the
  // level's bounds among the faults) is the fatal error "Invalid heightmap
  // file - <name>", "string map not found" or "no GRID marker"; a truncated
  // one raises the stream's read error.
  void Read(IO::eStream& stream);
  void Write(IO::eStream& stream) const;
  // A deep copy of the other's levels, offsets, height range and extent.
  void Assign(const eHeightmap& other);

  // --- Queries -----------------------------------------------------------------------------
  int GetLevelCount() const { return static_cast<int>(levels_.size()); }
  const eLevel& GetLevel(int level) const { return *levels_[static_cast<size_t>(level)]; }
  // The cell at integer cell coordinates, each clamped into the grid.
  eCell* GetCell(int level, int x, int y);
  const eCell* GetCell(int level, int x, int y) const;
  // The cell under a world point, clamped into the grid.
  const eCell& GetCellAt(const Vec3& point, int level) const;
  // The height of the cell under the point, not interpolated.
  float GetCellHeight(const Vec3& point, int level) const;
  // The interpolated height (extrapolated up to one cell beyond the near
  // edges, the edge height further out).
  float GetHeight(const Vec3& point, int level) const;
  // The unit normal from the level-0 heights half a cell of the level apart.
  Vec3 GetNormal(const Vec3& point, int level) const;
  // Whether the segment enters the terrain, and where. A segment of squared
  // length up to 1e-10 hits nothing; no hit lies beyond the end point.
  bool TraceSegment(const Vec3& start, const Vec3& end, Vec3* hit) const;
  // The same from the given level down (the coarsest level: the level the
  // segment's length calls for).
  bool TraceLevel(const Vec3& start, const Vec3& end, Vec3* hit, int level) const;
  // The heights the segment tests have sampled so far (benchmarks report
  // the work).
  uint64_t GetTraceSamples() const { return traceSamples_; }

  // --- Levels and slopes ---------------------------------------------------------------------
  // Raises cells below the minimum height to it and, while play runs,
  // rebuilds the coarse levels over the cell rectangle (both corners (0, 0):
  // the whole grid, every coarse level made anew).
  void RebuildLevels(tPoint2<int> low, tPoint2<int> high);
  // All levels, or all but level 0.
  void ClearLevels(bool all);
  // The slope classes of the level-0 cells of the rectangle grown by 3.
  void UpdateSlopes(tPoint2<int> low, tPoint2<int> high);
  void UpdateAllSlopes();

  // --- Editing -----------------------------------------------------------------------------
  // Grows the grid by (dx, dy) cells, old cells moved by (sx, sy), new ones
  // the fill cell.
  void Grow(tPoint2<int> cells, tPoint2<int> shift, bool rebuild);
  // Cuts the grid to the world rectangle.
  void Crop(float x0, float y0, float x1, float y1);
  // Sets the level-0 cells of the integer world rectangle to the value.
  void FillRect(const Rect& rect, const eCell& value);
  // Raises this heightmap to the source placed at the position with the
  // rotation; within the rectangle when given. "Different grid cell sizes!"
  // when the level-0 cell sizes differ. A stamp that would grow the grid
  // beyond the level's bounds (or whose place is not a number) is refused
  // with the warning "Heightmap stamp beyond the level's bounds - <name>"
  // and changes nothing.
  void Stamp(const eHeightmap& source, const Vec3& position, const Mat3& rotation, const Rect* rect);

  // --- Debug view ----------------------------------------------------------------------------
  // Draws the grid as coloured lines (mode 0 by height, 1 by kinds, 2 by
  // slope class) into the context, moved by the offset.
  void DebugDraw(Render::eContext& context, const Vec3& origin, int mode);

  // --- State -------------------------------------------------------------------------------
  std::string name;
  Vec2 offset;
  float minHeight = 0.0f;
  float maxHeight = 0.0f;
  tPoint2<int32_t> extent;

  // A float truncated toward zero, kept inside the int range (positions far
  // outside any map, or not numbers, land on a grid edge instead of
  // overflowing).
  static int TruncCoord(float value);
  // The cell coordinate of a world coordinate along one axis, not clamped.
  static int CellCoord(float world, float offsetAxis, int32_t cellSize);

 private:
  void ReadFrom(IO::eStream& stream, const std::string& file);
  // The highest coarse cell above the level-0 cells that heights between
  // the two points read.
  float CoarseMax(const Vec3& a, const Vec3& b, int level) const;
  // Level 0 alone, of the grid.
  eLevel& MakeLevel0(int32_t cellSize, eArray2D<eCell> grid);
  void Widen(int16_t height);
  // The coarse levels over the rectangle of level-0 cells [low, end).
  void BuildCoarseLevels(tPoint2<int> low, tPoint2<int> end, bool whole);
  // The slope classes after a stamp over the cells [x0, x1) x [y0, y1):
  // UpdateSlopes over them, or the source's classes where that update would
  // class every cell, this grid is the source's cell for cell (size,
  // heights, exclusion marks) and the source's classes are fresh, since the
  // update would then find exactly those.
  void StampSlopes(const eHeightmap& source, int x0, int y0, int x1, int y1);

  std::vector<std::unique_ptr<eLevel>> levels_;
  tRef<eLineMesh> debugMesh_;
  mutable uint64_t traceSamples_ = 0;
  // Whether level 0's slope classes are those UpdateAllSlopes would give
  // its cells as they are now: set when the classes of the whole grid are
  // found, cleared by everything that may change a cell (handing out a
  // writable cell among them).
  bool slopesFresh_ = false;
};

// Inline: a stamp samples its source once for every cell it covers, and
// placing an entity on the ground asks for one height.
inline int eHeightmap::TruncCoord(float value) {
  if (!(value > -2.0e9f)) return value < 0.0f ? -2000000000 : 0;
  if (value > 2.0e9f) return 2000000000;
  return static_cast<int>(value);
}

inline int eHeightmap::CellCoord(float world, float offsetAxis, int32_t cellSize) {
  return TruncCoord(world + offsetAxis) / cellSize;
}

inline float eHeightmap::GetHeight(const Vec3& point, int level) const {
  const eLevel& l = *levels_[static_cast<size_t>(level)];
  const int cx = CellCoord(point.x, offset.x, l.cellSize);
  const int cy = CellCoord(point.y, offset.y, l.cellSize);
  const int w = l.grid.Width() - 1;
  const int h = l.grid.Height() - 1;
  const int x0 = std::clamp(cx, 0, w);
  const int x1 = std::clamp(cx + 1, 0, w);
  const int y0 = std::clamp(cy, 0, h);
  const int y1 = std::clamp(cy + 1, 0, h);
  const float h00 = l.grid.At(x0, y0).height;
  const float h10 = l.grid.At(x1, y0).height;
  const float h01 = l.grid.At(x0, y1).height;
  const float h11 = l.grid.At(x1, y1).height;
  const float size = static_cast<float>(l.cellSize);
  const float fy = (point.y + offset.y) / size - static_cast<float>(cy);
  const float fx = (point.x + offset.x) / size - static_cast<float>(cx);
  const float a = h00 + fy * (h01 - h00);
  const float b = h10 + fy * (h11 - h10);
  return a + fx * (b - a);
}
