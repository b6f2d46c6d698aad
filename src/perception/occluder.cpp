#include "perception/occluder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "geometry/trace_volume.h"
#include "geometry/trace_volume_box.h"
#include "math/box3.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "perception/visibility_heightmap.h"
#include "scene/terrain/heightmap.h"

namespace Visibility {

namespace {

// Where the vertical sample lines start, far below any ground.
constexpr float kSampleDepth = -1000.0f;
// A thin wall is longer than a cell along its own x and thinner than one
// along its own y.
constexpr float kThinWallLength = 7.0f;
constexpr float kThinWallWidth = 7.0f;
// An occluder narrower than half a cell both ways is never stamped.
constexpr float kSmallSize = 3.5f;

bool g_suspended = false;

// The level of a height as a byte: truncated, then clamped to 0..255 (a
// height that is no number lands on 0).
uint8_t LevelOf(const eVisibilityHeightmap& grid, float z) {
  const float level = grid.ToLevel(z);
  if (!(level >= 1.0f)) return 0;
  if (level >= 255.0f) return 255;
  return static_cast<uint8_t>(static_cast<int>(level));
}

// One coordinate of the cell nearest to v: the cell under it, one more when
// the remainder past its sample exceeds half a cell.
int RoundedCell(float v, float origin) {
  const float d = v - origin;
  const float q = std::trunc(d / eVisibilityHeightmap::kCellSize);
  const float rest = d - q * eVisibilityHeightmap::kCellSize;
  return eHeightmap::TruncCoord(q) + (rest > eVisibilityHeightmap::kHalfCell ? 1 : 0);
}

tPoint2<int> RoundedCell(const eVisibilityHeightmap& grid, const Vec3& p) {
  return tPoint2<int>(RoundedCell(p.x, grid.GetOriginX()), RoundedCell(p.y, grid.GetOriginY()));
}

ePatchCell PatchCell(int x, int y, uint8_t level, int kind) {
  ePatchCell cell;
  cell.x = x;
  cell.y = y;
  cell.level = level;
  cell.kind = kind;
  return cell;
}

int KindOf(uint16_t flags) { return (flags & eOccluder::kBlocks) != 0 ? 1 : 2; }

// The builder's scratch lists, kept between builds.
struct eBuildScratch {
  std::vector<Entity::eVolume*> occluding;
  std::vector<Entity::eVolume*> inner;
  std::vector<Vec3> outline;
  std::vector<ePatchCell> cells;
};
eBuildScratch& Scratch() {
  static eBuildScratch scratch;
  return scratch;
}

// The crossing of the vertical line up from start through the volume, in
// distances along it: false when the line misses.
bool Crossing(const Entity::eVolume& volume, const Vec3& start, float& nearDistance, float& farDistance) {
  TraceVolume::eHit hit;
  const int result =
      volume.traceVolume->TraceSegment(TraceVolume::ePlacementPair{volume.world, volume.inverse}, start, Vec3::UnitZ, hit);
  if (result == TraceVolume::kMissed) return false;
  nearDistance = hit.entryT;
  farDistance = hit.exitT;
  return true;
}

// The line of cells along the top of a single thin box, or false when the
// volume is no thin wall.
bool BuildThinWall(const eVisibilityHeightmap& grid, const Entity::eVolume& volume, std::vector<ePatchCell>& cells) {
  if (volume.traceVolume->GetShapeType() != TraceVolume::kBox || (volume.flags & eOccluder::kCutByInner) != 0) {
    return false;
  }
  const Vec3& half = static_cast<const TraceVolume::eBox&>(*volume.traceVolume).GetHalfExtents();
  if (!(half.x > kThinWallLength) || !(half.y < kThinWallWidth)) return false;
  const int kind = KindOf(volume.flags);
  bool any = false;
  tPoint2<int> previous(0, 0);
  for (float t = -half.x; t < half.x; t += 1.0f) {
    Vec3 world;
    TransformPoint(world, Vec3(t, 0.0f, half.z), volume.world);
    const tPoint2<int> cell = RoundedCell(grid, world);
    if (any && cell.x == previous.x && cell.y == previous.y) continue;
    any = true;
    previous = cell;
    if (grid.IsOnGrid(cell.x, cell.y)) cells.push_back(PatchCell(cell.x, cell.y, LevelOf(grid, world.z), kind));
  }
  return true;
}

}  // namespace

bool AreOccludersSuspended() { return g_suspended; }
void SetOccludersSuspended(bool suspended) { g_suspended = suspended; }

void eOccluder::Build(eGameEntity& entity) {
  Remove();
  Clear();
  minX = minY = maxX = maxY = 0;
  small = 0;
  revision = entity.GetMoveCounter();
  const eVisibilityHeightmap& grid = GetHeightmap();
  eBuildScratch& scratch = Scratch();
  scratch.occluding.clear();
  scratch.inner.clear();
  scratch.cells.clear();

  Box3 box;
  bool empty = true;
  for (Entity::eVolume* volume : entity.GetVolumeSet().Volumes()) {
    if (!volume->traceVolume) continue;
    if (volume->flags & kInner) scratch.inner.push_back(volume);
    if (!(volume->flags & kOccludes)) continue;
    volume->Sync();
    scratch.outline.clear();
    volume->traceVolume->AppendOutline(volume->world, scratch.outline);
    for (const Vec3& point : scratch.outline) {
      if (empty) box = Box3(point, point);
      box.Extend(point);
      empty = false;
    }
    scratch.occluding.push_back(volume);
  }
  // The inner volumes that cut others are placed where they are now too.
  for (Entity::eVolume* volume : scratch.inner) volume->Sync();
  if (scratch.occluding.empty()) return;

  small = (box.max.x - box.min.x < kSmallSize && box.max.y - box.min.y < kSmallSize) ? 1 : 0;
  tPoint2<int> c0 = grid.CellOf(box.min.x, box.min.y);
  tPoint2<int> c1 = grid.CellOf(box.max.x, box.max.y);
  grid.ClampCell(c0);
  grid.ClampCell(c1);

  if (scratch.occluding.size() == 1) (void)BuildThinWall(grid, *scratch.occluding.front(), scratch.cells);

  if (scratch.cells.empty()) {
    for (int j = c0.y; j <= c1.y; ++j) {
      for (int i = c0.x; i <= c1.x; ++i) {
        if (!grid.IsOnGrid(i, j)) continue;
        const Vec3 start(grid.GetOriginX() + eVisibilityHeightmap::kCellSize * static_cast<float>(i),
                         grid.GetOriginY() + eVisibilityHeightmap::kCellSize * static_cast<float>(j), kSampleDepth);
        bool crossed = false;
        float height = 0.0f;
        int kind = 2;
        for (const Entity::eVolume* volume : scratch.occluding) {
          float nearDistance = 0.0f;
          float farDistance = 0.0f;
          if (!Crossing(*volume, start, nearDistance, farDistance)) continue;
          float top = kSampleDepth + farDistance;
          if (volume->flags & kCutByInner) {
            for (const Entity::eVolume* inner : scratch.inner) {
              float innerNear = 0.0f;
              float innerFar = 0.0f;
              if (Crossing(*inner, start, innerNear, innerFar)) top = std::min(top, kSampleDepth + innerNear);
            }
          }
          height = crossed ? std::max(height, top) : top;
          crossed = true;
          if (KindOf(volume->flags) == 1) kind = 1;
        }
        if (crossed) scratch.cells.push_back(PatchCell(i, j, LevelOf(grid, height), kind));
      }
    }
  }

  if (scratch.cells.empty()) {
    const tPoint2<int> cell = RoundedCell(grid, entity.GetPosition());
    if (grid.IsOnGrid(cell.x, cell.y)) scratch.cells.push_back(PatchCell(cell.x, cell.y, LevelOf(grid, box.max.z), 1));
  }
  SetCells(scratch.cells);
}

void eOccluder::Rebuild() {
  if (!owner) return;
  const bool wasApplied = applied != 0;
  Build(*owner);
  if (wasApplied) Apply();
}

void eOccluder::Apply() {
  if (applied) return;
  if (!small) GetHeightmap().Stamp(*this);
  applied = 1;
}

void eOccluder::Remove() {
  if (!applied) return;
  if (!small) GetHeightmap().Unstamp(*this);
  applied = 0;
}

void eOccluder::Clear() { cells.clear(); }

void eOccluder::SetCells(std::vector<ePatchCell> patch) {
  cells = std::move(patch);
  minX = minY = maxX = maxY = 0;
  if (cells.empty()) return;
  minX = maxX = cells.front().x;
  minY = maxY = cells.front().y;
  for (const ePatchCell& cell : cells) {
    minX = std::min(minX, cell.x);
    maxX = std::max(maxX, cell.x);
    minY = std::min(minY, cell.y);
    maxY = std::max(maxY, cell.y);
  }
}

void eOccluder::Lift() {
  if (!applied) return;
  lifted = 1;
  Remove();
}

void eOccluder::PutBack() {
  if (!lifted) return;
  lifted = 0;
  Apply();
}

}  // namespace Visibility
