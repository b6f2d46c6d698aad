/*
 * Keeps the current territory and builds its heightmap from land extenders, which write their
 * cells into it in the order they were added. Adding one applies it and sorts the water cells
 * under it into depth classes; removing one blanks its rectangle and lets the remaining extenders
 * that overlap it write there again. The free functions at the end forward to the one current
 * territory and fall back to fixed answers when there is none.
 */
#include "scene/terrain/territory.h"

#include <algorithm>

#include "core/service.h"
#include "entity/land/land_extender.h"
#include "scene/terrain/terrain_types.h"

namespace {

eTerritory* g_currentTerritory = nullptr;
int32_t g_territoryInstances = 0;

// The level-0 cell range a world rectangle touches, grown by one cell on
// each side and kept inside the grid (its last column and row included):
// [x0, x1) x [y0, y1).
struct eTerritoryCellRange {
  int x0, y0, x1, y1;
};

// Adding the offset turns world into grid coordinates. With cell size 16 and offset 160, a
// rectangle from -32 to 32 gives 128 / 16 - 1 = 7 up to 192 / 16 + 1 = 13. A rectangle outside the
// grid can give an end at or below its start, so callers must check for an empty range.
eTerritoryCellRange TerritoryCells(const eHeightmap& heightmap, const Rect& rect) {
  const eHeightmap::eLevel& level = heightmap.GetLevel(0);
  const int size = level.cellSize;
  const int ox = static_cast<int>(heightmap.offset.x);
  const int oy = static_cast<int>(heightmap.offset.y);
  return {std::max((rect.left + ox) / size - 1, 0), std::max((rect.top + oy) / size - 1, 0),
          std::min((rect.right + ox) / size + 1, level.grid.Width()),
          std::min((rect.bottom + oy) / size + 1, level.grid.Height())};
}

}  // namespace

// The counter is never lowered, so a new territory does not reuse the number of a released one.
eTerritory::eTerritory() : instance_(++g_territoryInstances), heightmap_(new eHeightmap, kAdoptRef) {}

eTerritory::~eTerritory() = default;

float eTerritory::GetHeight(const Vec3& point) const { return HasTerrain() ? heightmap_->GetHeight(point, 0) : 0.0f; }

bool eTerritory::TraceSegment(const Vec3& start, const Vec3& end, Vec3* hit) const {
  // Without terrain the trace is not called and hit is left as it was.
  return HasTerrain() && heightmap_->TraceLevel(start, end, hit, heightmap_->GetLevelCount() - 1);
}

bool eTerritory::ClampToWater(Vec3& point) const {
  // The kind query reads the current territory; this one is asked.
  if (!HasTerrain()) return false;
  const eHeightmap::eCell& cell = heightmap_->GetCellAt(point, 0);
  if (!Scene::IsWaterPP(cell.GetPP()) || static_cast<float>(cell.height) > waterLevel_) return false;
  // The old z plays no part. Where the ground at the point is above the level, say 52 against 50,
  // the point stays on the ground, yet the result is still true.
  point.z = std::max(GetHeight(point), waterLevel_);
  return true;
}

void eTerritory::PutOnGround(Vec3& point, bool water) const {
  // The ground height is set first because ClampToWater leaves a dry point untouched.
  point.z = GetHeight(point);
  if (water) ClampToWater(point);
}

void eTerritory::AddLandExtender(Entity::eLandExtender* extender) {
  // The pointer is stored but not owned: the extender must be removed before it is destroyed. It
  // is listed even if Modify fails, so RestoreArea will still call it.
  extenders_.push_back(extender);
  // Modify runs before HasTerrain is asked, so the test sees the heightmap as the extender left
  // it. This matters in Rebuild, which starts from a new one.
  if (extender->Modify(nullptr) && HasTerrain()) {
    const eTerritoryCellRange cells = TerritoryCells(*heightmap_, extender->GetCellRect());
    // The range lies inside the grid: a row's cells follow its first one.
    for (int y = cells.y1 - 1; y >= cells.y0 && cells.x1 > cells.x0; --y) {
      eHeightmap::eCell* const row = heightmap_->GetCell(0, cells.x0, y);
      for (int x = cells.x1 - 1; x >= cells.x0; --x) {
        eHeightmap::eCell& cell = row[x - cells.x0];
        if (!Scene::IsWaterPP(cell.GetPP())) continue;
        Scene::eTerrainKind kind;
        // Lowering the height by 1 keeps a cell level with the surface wet, at depth 1. A cell 1
        // above the surface gets depth 0, comes back as (0, 0) and is made ground on the next
        // line.
        Scene::GetWaterTerrain(kind, static_cast<float>(cell.height) - 1.0f);
        if (kind == Scene::eTerrainKind{}) kind = Scene::eTerrainKind{1, 1};
        cell.SetKinds(kind.pp, kind.fx);
      }
    }
  }
  UpdateBounds();
}

void eTerritory::RemoveLandExtender(Entity::eLandExtender* extender) {
  const auto found = std::find(extenders_.begin(), extenders_.end(), extender);
  if (found == extenders_.end()) return;
  // Erased before the area is restored, or the removed extender would write its cells again. It
  // must still be alive here, as its rectangle is read next.
  extenders_.erase(found);
  RestoreArea(extender->GetCellRect());
  UpdateBounds();
}

void eTerritory::RestoreArea(const Rect& rect) {
  if (heightmap_) heightmap_->FillRect(rect, eHeightmap::kNoDataCell);
  for (Entity::eLandExtender* extender : extenders_) {
    const Rect other = extender->GetCellRect();
    // The comparisons are strict: rectangles that only share an edge, such as 0 to 100 and 100 to
    // 200, do not overlap.
    const bool overlaps = std::max(rect.left, other.left) < std::min(rect.right, other.right) &&
                          std::max(rect.top, other.top) < std::min(rect.bottom, other.bottom);
    if (overlaps) extender->Modify(&rect);
  }
}

void eTerritory::UpdateBounds() {
  if (extenders_.empty() || !HasTerrain()) return;
  const eHeightmap::eLevel& level = heightmap_->GetLevel(0);
  const float size = static_cast<float>(level.cellSize);
  // With cell size 16, width 512 and offset 4096, x runs from -4096 to 8192 - 4096 = 4096.
  bounds_.min = Vec2(-heightmap_->offset.x, -heightmap_->offset.y);
  bounds_.max = Vec2(size * static_cast<float>(level.grid.Width()) - heightmap_->offset.x,
                     size * static_cast<float>(level.grid.Height()) - heightmap_->offset.y);
}

void eTerritory::Rebuild() {
  heightmap_ = tRef<eHeightmap>(new eHeightmap, kAdoptRef);
  // The list is moved out first because AddLandExtender appends to extenders_, which would upset a
  // loop over that same vector. The order is kept, so later extenders still write over earlier
  // ones.
  const std::vector<Entity::eLandExtender*> extenders = std::move(extenders_);
  extenders_.clear();
  for (Entity::eLandExtender* extender : extenders) AddLandExtender(extender);
}

void eTerritory::DebugDraw(Render::eContext& context, int mode) {
  if (heightmap_) heightmap_->DebugDraw(context, Vec3(0.0f, 0.0f, 0.0f), mode);
}

namespace Scene {

void CreateTerritory() {
  Core::Journal("eTerritory::Create");
  // Gives up the global's reference; a pointer taken earlier from GetCurrentTerritory must not be
  // used after this unless its holder has a reference of its own.
  if (g_currentTerritory) g_currentTerritory->Release();
  g_currentTerritory = new eTerritory;
}

void ReleaseTerritory() {
  Core::Journal("eTerritory::Release");
  if (g_currentTerritory) g_currentTerritory->Release();
  // Cleared so that later queries take their fallback and a second release does nothing more than
  // write the journal line.
  g_currentTerritory = nullptr;
}

eTerritory* GetCurrentTerritory() { return g_currentTerritory; }

float GetTerrainHeight(const Vec3& point) { return g_currentTerritory ? g_currentTerritory->GetHeight(point) : 0.0f; }

Vec3& GetTerrainNormal(Vec3& out, const Vec3& point) {
  // Without terrain the ground counts as flat and the normal points straight up.
  out = g_currentTerritory && g_currentTerritory->HasTerrain() ? g_currentTerritory->GetHeightmap()->GetNormal(point, 0)
                                                               : Vec3(0.0f, 0.0f, 1.0f);
  return out;
}

bool GetHeightRange(float& low, float& high) {
  // On false, low and high are not written, so the caller must check the result before using them.
  if (!g_currentTerritory || !g_currentTerritory->HasTerrain()) return false;
  low = g_currentTerritory->GetHeightmap()->minHeight;
  high = g_currentTerritory->GetHeightmap()->maxHeight;
  return true;
}

}  // namespace Scene
