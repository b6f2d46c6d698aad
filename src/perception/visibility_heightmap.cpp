/*
 * Samples the terrain into byte levels, then lets occluders raise cells and be taken out again in
 * whatever order they come. The grid keeps no separate copy of the bare ground: what lay under an
 * occluder is stored in that occluder's own cells, so levels, kinds, saved values and block lists
 * must change together. Stamp appends to the lists, Unstamp and Patch unwind them from the end and
 * replay them forward. Build must run before stamping has an effect, and both Build and Free first
 * clear the stamped flags through the old lists.
 */
#include "perception/visibility_heightmap.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/format.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "math/vec3.h"
#include "perception/occluder.h"
#include "scene/scene_record.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"
#include "view/line_mesh.h"

namespace {

constexpr const char* kHeightmapSource = "eVisibilityHeightmap";

// Looks the terrain up afresh on each call, so no pointer outlives a change of territory. Null
// means no territory or one without terrain, and callers have to handle it.
const eHeightmap* TerrainHeightmap() {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  return territory && territory->HasTerrain() ? territory->GetHeightmap() : nullptr;
}

// A level clamped into a byte; a height that is no number lands on 0.
uint8_t LevelByte(float level) {
  if (!(level > 0.0f)) return 0;
  if (level >= 255.0f) return 255;
  return static_cast<uint8_t>(static_cast<int>(level));
}

// A coordinate truncated toward zero and kept inside the int range.
int TruncCell(float value) { return eHeightmap::TruncCoord(value); }

// Saves the cell's current level and kind in the patch, then raises the cell. The level is a
// maximum, so a lower occluder changes nothing: on ground 40, a stamp of 90 saves 40, and a later
// stamp of 60 saves 90 and leaves 90. Kind 1 is kept, so a screening occluder cannot downgrade a
// cell that is already blocked. The cell must lie on the grid, as the index is not checked here.
void StampCell(eVisibilityHeightmap::eKinds& kinds, std::vector<uint8_t>& levels, int32_t width,
               Visibility::ePatchCell& cell) {
  uint8_t& level = levels[static_cast<size_t>(cell.y * width + cell.x)];
  cell.savedLevel = level;
  level = std::max(level, cell.level);
  cell.savedKind = kinds.Get(cell.x, cell.y);
  if (cell.savedKind != 1) kinds.Set(cell.x, cell.y, cell.kind);
}

// Puts the saved values back without comparing them, so it is right only when cells are undone in
// the reverse order of stamping. With stamps of 90 and then 60 on ground 40, undoing the 90 first
// would write 40, and undoing the 60 would then bring 90 back.
void UnstampCell(eVisibilityHeightmap::eKinds& kinds, std::vector<uint8_t>& levels, int32_t width,
                 const Visibility::ePatchCell& cell) {
  levels[static_cast<size_t>(cell.y * width + cell.x)] = cell.savedLevel;
  kinds.Set(cell.x, cell.y, cell.savedKind);
}

bool InBlock(const Visibility::ePatchCell& cell, int bx, int by) {
  return cell.x / eVisibilityHeightmap::kBlockCells == bx && cell.y / eVisibilityHeightmap::kBlockCells == by;
}

}  // namespace

// Rounds each row up to whole 32-bit words, so rows start on a word: 16 cells take (32 + 31) / 32
// = 1 word, 17 take 2. All kinds are reset to 0, open ground.
void eVisibilityHeightmap::eKinds::Resize(int32_t w, int32_t h) {
  width = w;
  height = h;
  wordsPerRow = (w * bitsPerCell + 31) / 32;
  words.assign(static_cast<size_t>(wordsPerRow) * static_cast<size_t>(h), 0u);
}

// Defined here, where line_mesh.h is included, because the header only forward-declares the mesh
// type that debugMeshes_ refers to.
eVisibilityHeightmap::eVisibilityHeightmap() = default;
eVisibilityHeightmap::~eVisibilityHeightmap() = default;

// --- Build and free ---------------------------------------------------------------------

void eVisibilityHeightmap::Build() {
  // Has to come before blocks_ is cleared, since the lists are the way to reach the occluders
  // whose flags must drop.
  ForgetStamps();
  levels_.clear();
  width_ = height_ = 0;
  kinds_.Resize(0, 0);
  blocks_.clear();
  blocksX_ = blocksY_ = 0;
  const eHeightmap* terrain = TerrainHeightmap();
  if (!terrain) {
    base_ = 0.0f;
    top_ = 1.0f;
    scale_ = 256.0f;
    originX_ = originY_ = 0.0f;
    return;
  }
  originX_ = -terrain->offset.x;
  originY_ = -terrain->offset.y;
  base_ = terrain->minHeight;
  top_ = terrain->maxHeight + kHeadroom;
  // Maps base to level 0 and top to 256. With ground from 0 to 400, top is 640 and the scale 0.4,
  // so one level spans 2.5 units and a height of 100 becomes level 40. The headroom also keeps the
  // divisor above zero on flat ground.
  scale_ = 256.0f / (top_ - base_);
  const eHeightmap::eLevel& fine = terrain->GetLevel(0);
  // Converts the terrain's cell count into cells of 7 units: fine cells of 14 units give a ratio
  // of 2, so 100 of them become 200. A fraction of a cell at the far edge is dropped.
  const float ratio = static_cast<float>(fine.cellSize) / kCellSize;
  width_ = static_cast<int32_t>(ratio * static_cast<float>(fine.grid.Width()));
  height_ = static_cast<int32_t>(ratio * static_cast<float>(fine.grid.Height()));
  levels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
  kinds_.Resize(width_, height_);
  for (int j = 0; j < height_; ++j) {
    for (int i = 0; i < width_; ++i) {
      const Vec3 sample(originX_ + kCellSize * static_cast<float>(i), originY_ + kCellSize * static_cast<float>(j), 0.0f);
      const float z = terrain->GetHeight(sample, 0);
      levels_[static_cast<size_t>(j * width_ + i)] = LevelByte((z - base_) * scale_);
    }
  }
  // Rounded up, so that a partly filled last block has a list too: 101 cells make 11 blocks.
  blocksX_ = (width_ + kBlockCells - 1) / kBlockCells;
  blocksY_ = (height_ + kBlockCells - 1) / kBlockCells;
  blocks_.assign(static_cast<size_t>(blocksX_) * static_cast<size_t>(blocksY_), {});
}

// Dereferences the listed occluders, so they must still be alive. One that spans several blocks is
// visited more than once, which does no harm. With the flag at 0, a later Unstamp does nothing and
// Stamp accepts the occluder again.
void eVisibilityHeightmap::ForgetStamps() {
  for (std::vector<Visibility::eOccluder*>& list : blocks_) {
    for (Visibility::eOccluder* occluder : list) occluder->stamped = 0;
  }
}

void eVisibilityHeightmap::Free() {
  ForgetStamps();
  debugMeshes_.clear();
  blocks_.clear();
  blocks_.shrink_to_fit();
  blocksX_ = blocksY_ = 0;
  levels_.clear();
  levels_.shrink_to_fit();
  kinds_.Resize(0, 0);
  width_ = height_ = 0;
}

// --- Queries ------------------------------------------------------------------------------

float eVisibilityHeightmap::GetFineHeight(int i, int j) const {
  const eHeightmap* terrain = TerrainHeightmap();
  if (!terrain) return 0.0f;
  const eHeightmap::eLevel& fine = terrain->GetLevel(0);
  // The inverse of the ratio in Build, from grid cells to fine cells: with fine cells of 14 units
  // it is 0.5, and cell 5 reads fine cell 2. The clamp keeps indices past the edge on the border
  // cell.
  const float ratio = kCellSize / static_cast<float>(fine.cellSize);
  const int x = std::clamp(static_cast<int>(ratio * static_cast<float>(i)), 0, fine.grid.Width() - 1);
  const int y = std::clamp(static_cast<int>(ratio * static_cast<float>(j)), 0, fine.grid.Height() - 1);
  return static_cast<float>(fine.grid.At(x, y).height);
}

float eVisibilityHeightmap::GetHeight(float x, float y) const {
  const tPoint2<int> cell = NearestCell(x, y);
  if (!IsOnGrid(cell.x, cell.y)) return -3.0e38f;
  return ToHeight(static_cast<float>(GetLevel(cell.x, cell.y)));
}

tPoint2<int> eVisibilityHeightmap::NearestCell(float x, float y) const {
  // The added half cell turns truncation into rounding: 11 units from the origin gives 14.5 / 7,
  // cell 2, where CellOf gives 11 / 7, cell 1.
  return tPoint2<int>(TruncCell((x + kHalfCell - originX_) / kCellSize), TruncCell((y + kHalfCell - originY_) / kCellSize));
}

tPoint2<int> eVisibilityHeightmap::CellOf(float x, float y) const {
  return tPoint2<int>(TruncCell((x - originX_) / kCellSize), TruncCell((y - originY_) / kCellSize));
}

tPoint2<int>& eVisibilityHeightmap::ClampCell(tPoint2<int>& cell) const {
  // The inner max keeps the upper bound from falling below 0 on an empty grid, which std::clamp
  // does not allow. The result is then cell (0, 0), which IsOnGrid still refuses.
  cell.x = std::clamp(cell.x, 0, std::max(width_ - 1, 0));
  cell.y = std::clamp(cell.y, 0, std::max(height_ - 1, 0));
  return cell;
}

// --- Stamping ------------------------------------------------------------------------------

void eVisibilityHeightmap::StampInBlock(Visibility::eOccluder& occluder, int bx, int by) {
  for (Visibility::ePatchCell& cell : occluder.cells) {
    if (InBlock(cell, bx, by)) StampCell(kinds_, levels_, width_, cell);
  }
}

void eVisibilityHeightmap::UnstampInBlock(Visibility::eOccluder& occluder, int bx, int by) {
  for (auto cell = occluder.cells.rbegin(); cell != occluder.cells.rend(); ++cell) {
    if (InBlock(*cell, bx, by)) UnstampCell(kinds_, levels_, width_, *cell);
  }
}

void eVisibilityHeightmap::Stamp(Visibility::eOccluder& occluder) {
  if (occluder.cells.empty() || levels_.empty() || occluder.stamped) return;
  // Cells off this grid (a patch built for another) are not stamped at all.
  for (const Visibility::ePatchCell& cell : occluder.cells) {
    if (!IsOnGrid(cell.x, cell.y)) return;
  }
  // Runs after all cells have passed the check above, so a refused patch leaves no cell half
  // stamped.
  for (Visibility::ePatchCell& cell : occluder.cells) StampCell(kinds_, levels_, width_, cell);
  occluder.stamped = 1;
  // Lists the occluder in the blocks its bounds cover, at the end, so list order is stamping
  // order. The bounds must enclose all its cells, or Unstamp would miss some. Bounds from 8 to 21
  // cover blocks 0, 1 and 2.
  for (int by = occluder.minY / kBlockCells; by <= occluder.maxY / kBlockCells; ++by) {
    for (int bx = occluder.minX / kBlockCells; bx <= occluder.maxX / kBlockCells; ++bx) {
      Block(bx, by).push_back(&occluder);
    }
  }
}

void eVisibilityHeightmap::Unstamp(Visibility::eOccluder& occluder) {
  if (!occluder.stamped) return;
  occluder.stamped = 0;
  if (Scene::GetState() == Scene::StateDestroying) {
    // The grid goes with the scene: its cells stay as they are, but the
    // lists must not keep an occluder that is about to be freed.
    for (int by = occluder.minY / kBlockCells; by <= occluder.maxY / kBlockCells; ++by) {
      for (int bx = occluder.minX / kBlockCells; bx <= occluder.maxX / kBlockCells; ++bx) {
        std::vector<Visibility::eOccluder*>& list = Block(bx, by);
        list.erase(std::remove(list.begin(), list.end(), &occluder), list.end());
      }
    }
    return;
  }
  for (int by = occluder.minY / kBlockCells; by <= occluder.maxY / kBlockCells; ++by) {
    for (int bx = occluder.minX / kBlockCells; bx <= occluder.maxX / kBlockCells; ++bx) {
      std::vector<Visibility::eOccluder*>& list = Block(bx, by);
      size_t found = list.size();
      // Unwinds from the newest occluder down to the one leaving. In a list A, B, C, taking out B
      // undoes C, then B, and stops with found = 1. Blocks share no cells, so each can be unwound
      // by itself.
      for (size_t k = list.size(); k-- > 0;) {
        UnstampInBlock(*list[k], bx, by);
        if (list[k] == &occluder) {
          found = k;
          break;
        }
      }
      const size_t from = found == list.size() ? 0 : found + 1;
      // Stamps the later occluders again in their old order, which refreshes their saved values
      // without the one leaving. If it was not listed, the loop above undid the whole list, so all
      // of it is stamped again.
      for (size_t k = from; k < list.size(); ++k) StampInBlock(*list[k], bx, by);
      if (found != list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(found));
    }
  }
}

// --- Patching ------------------------------------------------------------------------------

void eVisibilityHeightmap::Patch(const eGameEntity* entity, const Box2& area) {
  const float gridX1 = originX_ + kCellSize * static_cast<float>(width_);
  const float gridY1 = originY_ + kCellSize * static_cast<float>(height_);
  // Written so that an area that is no number is refused too.
  const bool overlaps = width_ > 0 && height_ > 0 && area.max.x >= originX_ && area.max.y >= originY_ &&
                        area.min.x < gridX1 && area.min.y < gridY1 && area.min.x <= area.max.x &&
                        area.min.y <= area.max.y;
  if (!overlaps) {
    Error::WarningFmt(kHeightmapSource, __LINE__,
                      eFormat("Heightmap not patched with %1%, outside area") << Entity::GetDebugName(entity));
    return;
  }
  tPoint2<int> c0 = CellOf(area.min.x, area.min.y);
  tPoint2<int> c1 = CellOf(area.max.x, area.max.y);
  ClampCell(c0);
  ClampCell(c1);
  const int bx0 = c0.x / kBlockCells, bx1 = c1.x / kBlockCells;
  const int by0 = c0.y / kBlockCells, by1 = c1.y / kBlockCells;
  for (int by = by0; by <= by1; ++by) {
    for (int bx = bx0; bx <= bx1; ++bx) {
      std::vector<Visibility::eOccluder*>& list = Block(bx, by);
      // Bares the ground in the touched blocks first. Otherwise the occluders would keep the old
      // ground as their saved levels, and a later Unstamp would bring it back.
      for (size_t k = list.size(); k-- > 0;) UnstampInBlock(*list[k], bx, by);
    }
  }
  for (int j = c0.y; j <= c1.y; ++j) {
    for (int i = c0.x; i <= c1.x; ++i) {
      levels_[static_cast<size_t>(j * width_ + i)] = LevelByte((GetFineHeight(i, j) - base_) * scale_);
    }
  }
  // List order matters here, as each occluder saves what the earlier ones left, now on top of the
  // new ground.
  for (int by = by0; by <= by1; ++by) {
    for (int bx = bx0; bx <= bx1; ++bx) {
      for (Visibility::eOccluder* occluder : Block(bx, by)) StampInBlock(*occluder, bx, by);
    }
  }
}

namespace Visibility {

// Created on the first call as an empty grid, so queries before Build find nothing on it.
eVisibilityHeightmap& GetHeightmap() {
  static eVisibilityHeightmap heightmap;
  return heightmap;
}

}  // namespace Visibility
