/*
 * Searches two height grids for places to hide and measures how much the ground conceals. The
 * terrain scan and GetTerrainShadow read level 0 of the current territory's heightmap through a
 * small view built afresh in each call, while the bush functions read the visibility heightmap.
 * Each scan walks the cells of the square round the request's centre, applies its own cell tests
 * first and the request's filters after them, and appends what remains. Without the grid it needs,
 * a scan adds nothing and a measurement returns 0.
 */
#include "cover/cover_terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/rect.h"
#include "cover/cover_request.h"
#include "perception/visibility_heightmap.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"

namespace Cover {
namespace {

const eHeightmap* TerrainMap() {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  return territory && territory->HasTerrain() ? territory->GetHeightmap() : nullptr;
}

// The level-0 grid as the scans read it: cell of a world point, world
// position of a cell, height of a cell (clamped into the grid).
struct eTerrainGrid {
  // Null when there is no terrain or no level. Callers check it before using the methods, which
  // all dereference it.
  const eHeightmap* map = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t cellSize = 1;

  explicit eTerrainGrid(const eHeightmap* source) : map(source) {
    if (!map || map->GetLevelCount() == 0) {
      map = nullptr;
      return;
    }
    const eHeightmap::eLevel& level = map->GetLevel(0);
    width = level.grid.Width();
    height = level.grid.Height();
    // At least 1, because CellOf divides by it.
    cellSize = std::max(level.cellSize, 1);
  }
  // Not clamped: a point off the map can give a cell off the map. With cells of 20, a shifted
  // coordinate of 59 falls in cell 2.
  tPoint2<int> CellOf(const Vec2& p) const {
    return {eHeightmap::TruncCoord(p.x + map->offset.x) / cellSize,
            eHeightmap::TruncCoord(p.y + map->offset.y) / cellSize};
  }
  // Gives the cell's low corner, not its middle.
  Vec2 PositionOf(int x, int y) const {
    return Vec2(static_cast<float>(x * cellSize) - map->offset.x, static_cast<float>(y * cellSize) - map->offset.y);
  }
  float HeightAt(int x, int y) const {
    const eHeightmap::eLevel& level = map->GetLevel(0);
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return static_cast<float>(level.grid.At(x, y).height);
  }
};

constexpr float kNearResult = 0.6f * kMetre;
constexpr float kProviderClearance = 1.0f * kMetre;

}  // namespace

// These variables are function-local statics, so each exists as soon as other start-up code asks
// for it.
Core::eConsoleVariable& TerrainUplift() {
  static Core::eConsoleVariable variable("g_coverTerrainUplift", 10);
  return variable;
}

Core::eConsoleVariable& TerrainEnemy() {
  static Core::eConsoleVariable variable("g_coverTerrainEnemy", 0);
  return variable;
}

Core::eConsoleVariable& TerrainReject() {
  static Core::eConsoleVariable variable("g_coverTerrainReject", 3);
  return variable;
}

namespace {
// Registered at start-up, not at first use.
[[maybe_unused]] const bool g_variablesRegistered = (TerrainUplift(), TerrainEnemy(), TerrainReject(), true);
}  // namespace

// Walks from q's cell towards the observer's and projects each height along the sight line onto
// the vertical at q; the highest projection tells how far up the ground hides. Both points are
// snapped to their cells first, so two points in one cell give 0.
float GetTerrainShadow(const Vec3& observer, const Vec2& q, float h) {
  const eTerrainGrid grid(TerrainMap());
  if (!grid.map || h <= 0.0f) return 0.0f;
  const tPoint2<int> cp = grid.CellOf(Vec2(observer.x, observer.y));
  const tPoint2<int> cq = grid.CellOf(q);
  const Vec2 wp = grid.PositionOf(cp.x, cp.y);
  const Vec2 wq = grid.PositionOf(cq.x, cq.y);
  const float distance = std::sqrt(Vec2(wp.x - wq.x, wp.y - wq.y).LengthSquared());
  const float ground = grid.HeightAt(cq.x, cq.y);
  float top = ground;
  // An integer line from Q towards P, at most 5 steps.
  const int dx = cp.x - cq.x;
  const int dy = cp.y - cq.y;
  const int adx = std::abs(dx);
  const int ady = std::abs(dy);
  const int sx = dx < 0 ? -1 : 1;
  const int sy = dy < 0 ? -1 : 1;
  const bool xMajor = adx >= ady;
  const int major = xMajor ? adx : ady;
  const int minor = xMajor ? ady : adx;
  // Stops at the observer's cell if that is nearer than five steps; higher ground farther from q
  // is not considered.
  const int steps = std::min(5, major);
  int x = cq.x;
  int y = cq.y;
  int accumulated = 0;
  for (int i = 0; i < steps; ++i) {
    // The minor axis moves when the sum reaches major: for dx 4 and dy 2, y moves on the second
    // and fourth steps.
    accumulated += minor;
    if (xMajor) {
      x += sx;
      if (accumulated >= major) {
        accumulated -= major;
        y += sy;
      }
    } else {
      y += sy;
      if (accumulated >= major) {
        accumulated -= major;
        x += sx;
      }
    }
    const float hs = grid.HeightAt(x, y);
    const Vec2 w = grid.PositionOf(x, y);
    const float v = std::sqrt(Vec2(wp.x - w.x, wp.y - w.y).LengthSquared());
    // Similar triangles: with the observer at height 30, a cell of height 20 at v 80 and distance
    // 100, the line meets q at 30 - 10 * 100 / 80 = 17.5. In the observer's own cell v is 0, which
    // must not divide.
    if (v > 0.00001f) top = std::max(top, observer.z + (hs - observer.z) * distance / v);
  }
  return std::clamp((top - ground) / h, 0.0f, 1.0f);
}

float GetBushHeight(const Vec2& point) {
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  if (grid.GetWidth() == 0 || grid.GetHeight() == 0) return 0.0f;
  tPoint2<int> cell{static_cast<int>((point.x - grid.GetOriginX()) / eVisibilityHeightmap::kCellSize),
                    static_cast<int>((point.y - grid.GetOriginY()) / eVisibilityHeightmap::kCellSize)};
  grid.ClampCell(cell);
  return grid.ToHeight(grid.GetLevel(cell.x, cell.y)) - grid.GetFineHeight(cell.x, cell.y);
}

float GetBushFraction(int x, int y, int r, float t) {
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  if (!grid.IsOnGrid(x, y)) return 0.0f;
  // Measured from the centre's ground, so a neighbour on higher ground needs less bush to pass.
  const float need = grid.GetFineHeight(x, y) + t;
  int total = 0;
  int passing = 0;
  for (int j = std::max(y - r, 0); j <= std::min(y + r, grid.GetHeight() - 1); ++j) {
    for (int i = std::max(x - r, 0); i <= std::min(x + r, grid.GetWidth() - 1); ++i) {
      ++total;
      if (grid.ToHeight(grid.GetLevel(i, j)) >= need) ++passing;
    }
  }
  // Clipped cells do not count against the fraction: in a grid corner with r 1, three passing
  // cells of four give 0.75.
  return total == 0 ? 0.0f : static_cast<float>(passing) / static_cast<float>(total);
}

// --- The scans -------------------------------------------------------------------------------

void eRequest::AddTerrainCovers() {
  const eTerrainGrid grid(TerrainMap());
  if (!grid.map) return;
  const tPoint2<int> low = grid.CellOf(Vec2(centre.x - radius, centre.y - radius));
  const tPoint2<int> high = grid.CellOf(Vec2(centre.x + radius, centre.y + radius));
  // Four cells of margin keep every neighbour and direction sample inside.
  const int x0 = std::clamp(low.x - 4, 0, grid.width - 1) + 4;
  // Clamping before the margin is taken back limits x to 4 .. width - 5, so a grid narrower than
  // nine cells leaves the loop empty.
  const int x1 = std::clamp(high.x + 4, 0, grid.width - 1) - 4;
  const int y0 = std::clamp(low.y - 4, 0, grid.height - 1) + 4;
  const int y1 = std::clamp(high.y + 4, 0, grid.height - 1) - 4;
  const float reject = static_cast<float>(TerrainReject().GetInt());
  const float uplift = static_cast<float>(TerrainUplift().GetInt());
  const float enemy = static_cast<float>(TerrainEnemy().GetInt());
  static constexpr int kNeighbours[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  static constexpr int kDirections[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const float h0 = grid.HeightAt(x, y);
      bool candidate = false;
      for (const auto& n : kNeighbours) {
        if (grid.HeightAt(x + n[0], y + n[1]) - h0 > reject) {
          candidate = true;
          break;
        }
      }
      if (!candidate) continue;
      const float eye = h0 + uplift;
      bool shadowed = false;
      for (const auto& d : kDirections) {
        // Three diagonal steps span about 4.2 cells, close to the four straight ones.
        const int n = d[0] != 0 && d[1] != 0 ? 3 : 4;
        float hmax = grid.HeightAt(x + n * d[0], y + n * d[1]);
        float ray = -1e38f;
        for (int i = 1; i < n; ++i) {
          const float hi = grid.HeightAt(x + i * d[0], y + i * d[1]);
          hmax = std::max(hmax, hi);
          // Extends the line from the eye over cell i to cell n. With eye 10 and height 12 at the
          // first of four cells, ray is 10 + 2 * 4 / 1 = 18.
          ray = std::max(ray, eye + (hi - eye) * static_cast<float>(n) / static_cast<float>(i));
        }
        // One sheltered direction is enough. A ray of 18 clears a highest cell of 12, but not a
        // last cell of 18.
        if (hmax + enemy < ray) {
          shadowed = true;
          break;
        }
      }
      if (!shadowed) continue;
      const Vec2 p = grid.PositionOf(x, y);
      // Level 1 is the lying level, as in the bush scan, which does not ask for clearance from
      // providers.
      if (!IsCandidate(p, 1) || IsNearResult(p, kNearResult) || !IsClearOfProviders(p, kProviderClearance)) continue;
      results.emplace_back().Init(p, KindTerrainLie);
    }
  }
}

void eRequest::AddBushCovers() {
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  if (grid.GetWidth() == 0 || grid.GetHeight() == 0) return;
  const float originX = grid.GetOriginX();
  const float originY = grid.GetOriginY();
  const auto cellOf = [&](float px, float py) {
    tPoint2<int> cell{static_cast<int>((px - originX) / eVisibilityHeightmap::kCellSize),
                      static_cast<int>((py - originY) / eVisibilityHeightmap::kCellSize)};
    return grid.ClampCell(cell);
  };
  const tPoint2<int> low = cellOf(centre.x - radius, centre.y - radius);
  const tPoint2<int> high = cellOf(centre.x + radius, centre.y + radius);
  struct eTest {
    int radius;
    float height;
    int level;
  };
  // With radius 0 the fraction is either 0 or 1, so standing and squatting depend on the cell
  // alone.
  const eTest stand{0, 1.64f * kMetre, 3};
  const eTest squat{0, 1.31f * kMetre, 2};
  const eTest lie{static_cast<int>(0.7f * kMetre / eVisibilityHeightmap::kCellSize), 0.7f * kMetre, 1};
  for (int y = low.y; y <= high.y; ++y) {
    for (int x = low.x; x <= high.x; ++x) {
      if (grid.GetKind(x, y) != 2) continue;
      // Without this, a low cell amid tall bush could still pass the lying test on its neighbours,
      // as 8 of 9 cells make 0.89.
      if (grid.ToHeight(grid.GetLevel(x, y)) - grid.GetFineHeight(x, y) < 0.7f * kMetre) continue;
      int level = 0;
      float fraction = 0.0f;
      const auto tryTest = [&](const eTest& test) {
        // The first test to pass wins, so the order of the calls below decides the pose: a bush
        // tall enough for standing yields a lying spot when lie is tried first and passes.
        if (level != 0) return;
        const float value = GetBushFraction(x, y, test.radius, test.height);
        if (value >= 0.8f) {
          level = test.level;
          fraction = value;
        }
      };
      if (options.lieOnly) {
        tryTest(lie);
      } else if (options.bushBottomUp) {
        tryTest(lie);
        tryTest(squat);
        tryTest(stand);
      } else {
        tryTest(stand);
        tryTest(squat);
        tryTest(lie);
      }
      if (level == 0) continue;
      const Vec2 p(originX + eVisibilityHeightmap::kCellSize * static_cast<float>(x),
                   originY + eVisibilityHeightmap::kCellSize * static_cast<float>(y));
      if (!IsCandidate(p, level) || IsNearResult(p, kNearResult)) continue;
      const int32_t kind = level == 1 ? KindBushLie : level == 2 ? KindBushSquat : KindBushStand;
      eSpot& spot = results.emplace_back();
      spot.Init(p, kind);
      // Exactly 1 for standing and squatting; a lying spot keeps the share, from 0.8 up, that
      // passed.
      spot.evaluation.quality = fraction;
    }
  }
}

}  // namespace Cover
