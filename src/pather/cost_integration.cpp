/*
 * Prices straight movement by turning the ground under a point into a cost per unit of length and
 * adding what the obstacles on the way cost. The plain integrator multiplies each step's length by
 * the factor of its end cell, and the area integrator then sweeps a capsule over the same step and
 * sums the obstacles found. The factor cache answers the same terrain question for many prices
 * over one box, reading the map block by block on first use. Blocked results are passed up as
 * kImpassableCost or more, so callers compare with >= and stop there.
 */
#include "pather/cost_integration.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "actor/actor.h"
#include "actor/services.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_colliders.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/game_entity/linker.h"
#include "pather/obstacle_kinds.h"
#include "pather/pather.h"
#include "scene/players.h"
#include "scene/scene_storage.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"

namespace Pather {

namespace {

// The obstacle storage of the scene.
constexpr int kObstacleStorage = 1;
// The drive state of a chassis that follows its path.
constexpr int32_t kDriveFollowing = 2;
// How far a moving vehicle must be to be passed as free (10 m, 3D).
constexpr float kMovingFreeDistance = 200.0f;
// A step shorter than this has no direction of its own (sqrt 0.00001).
constexpr float kShortStep = 0.0031622776f;
// A relation that lets a unit push an operatable body aside.
constexpr int32_t kRelationPushable = 1;

float Distance2D(const Vec2& a, const Vec2& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

float Distance3D(const Vec3& a, const Vec3& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Whether a rule between the unit's actor and an actor owning the obstacle
// frees it.
bool ActorOwnerIsFree(const eActor& self, const eActor& owner) {
  // A following chassis at the free distance or beyond settles the matter at once; a nearer one,
  // or one in another drive state, still has to pass the push rules below.
  const eResource* chassis = owner.GetChassis();
  if (chassis && Actor::ChassisCalls().getMovementState(chassis) == kDriveFollowing) {
    Vec3 a;
    Vec3 b;
    self.GetPosition(a);
    owner.GetPosition(b);
    if (Distance3D(a, b) >= kMovingFreeDistance) return true;
  }
  // The collider profiles are a scene's table; without it nothing pushes.
  if (eGameEntityColliders::Count() == 0) return false;
  const eColliderProfile& mine = eGameEntityColliders::ProfileOf(self);
  const uint8_t theirs = eGameEntityColliders::ProfileOf(owner).colliderId;
  if (eColliderProfile::Holds(mine.canPush, theirs)) {
    // An operatable owner needs the pushable relation as well. Without it the code does not refuse
    // yet but falls through to the rule for wrecks.
    if (!owner.HasActorState(eActor::StateOperatable)) return true;
    if (Scene::GetPlayerRelation(Scene::ePlayerId(self.GetPlayer()), Scene::ePlayerId(owner.GetPlayer())) == kRelationPushable) {
      return true;
    }
  }
  return eColliderProfile::Holds(mine.canPushBroken, theirs) && Entity::IsWrecked(owner);
}

// A power of two has a single bit set, so size & (size - 1) is zero and the count of trailing
// zeros is its exponent: 32 gives 5, while 48 gives -1 because 48 & 47 is 32. The -1 makes
// TerrainCellCoord divide.
int32_t CellShift(int32_t cellSize) {
  return cellSize > 0 && (cellSize & (cellSize - 1)) == 0 ? std::countr_zero(static_cast<uint32_t>(cellSize)) : -1;
}

}  // namespace

eTerrainClass GetTerrainClass(const eTerritory* territory, const Vec2& point) {
  eTerrainClass out;
  if (!territory || !territory->HasTerrain()) return out;
  const eHeightmap& map = *territory->GetHeightmap();
  const eHeightmap::eLevel& level = map.GetLevel(0);
  const int width = level.grid.Width();
  const int height = level.grid.Height();
  // With an empty grid the upper bound of the clamps below would be -1, under their lower bound,
  // which std::clamp does not allow.
  if (width <= 0 || height <= 0) return out;
  const int32_t shift = CellShift(level.cellSize);
  const int column = std::clamp(TerrainCellCoord(point.x, map.offset.x, level.cellSize, shift), 0, width - 1);
  const int row = std::clamp(TerrainCellCoord(point.y, map.offset.y, level.cellSize, shift), 0, height - 1);
  // The type sits in bits 0-3 and the slope class in bits 11-14: a kind of 0x1803 is type 3, slope
  // 3.
  const uint16_t kind = level.grid.At(column, row).kind;
  out.type = kind & 0xFu;
  out.slope = (kind >> 11) & 0xFu;
  return out;
}

float GetCellFactor(const eUnit& unit, const eTerrainClass& cell) {
  const eProfile* profile = unit.profile;
  if (!profile) return kImpassableCost;
  if (unit.Has(eUnit::AiControlled) && profile->aiOpen[cell.type] == 0) return kImpassableCost;
  const float terrain = profile->terrainCost[cell.type];
  // Class 15 is no class a profile prices: it reads as the steepest.
  const float slope = profile->slopeCost[std::min<size_t>(cell.slope, eProfile::kSlopeClasses - 1)];
  // Tested before the sum, because a negative entry added to a larger positive one would look like
  // an ordinary price.
  if (terrain < 0.0f || slope < 0.0f) return kImpassableCost;
  // The 1 is the plain length itself, so open ground costs at least its distance: terrain 0.5 and
  // slope 0.25 give 1.75, and 10 units of it cost 17.5.
  return terrain + slope + 1.0f;
}

eTerrainFactorCache::eTerrainFactorCache(const eUnit& unit, const Vec2& min, const Vec2& max)
    : unit_(unit), territory_(Scene::GetCurrentTerritory()) {
  // Filled before the early returns, since ClassFactor(0) is asked even when there is no terrain.
  std::fill(std::begin(classFactors_), std::end(classFactors_), -1.0f);
  if (!territory_ || !territory_->HasTerrain()) return;
  const eHeightmap& map = *territory_->GetHeightmap();
  const eHeightmap::eLevel& level = map.GetLevel(0);
  if (level.grid.Width() <= 0 || level.grid.Height() <= 0) return;
  level_ = &level;
  offset_ = Vec2(map.offset.x, map.offset.y);
  shift_ = CellShift(level.cellSize);
  lastColumn_ = level.grid.Width() - 1;
  lastRow_ = level.grid.Height() - 1;
  // The cell coordinate grows with the world coordinate: the cells of the
  // box's points lie between those of its corners.
  const auto column = [&](float x) {
    return std::clamp(TerrainCellCoord(x, offset_.x, level.cellSize, shift_), 0, lastColumn_);
  };
  const auto row = [&](float y) {
    return std::clamp(TerrainCellCoord(y, offset_.y, level.cellSize, shift_), 0, lastRow_);
  };
  // Grown by the margin Dearest looks round its samples.
  blockX0_ = std::max(column(min.x) - kMargin, 0) >> kBlockShift;
  blockY0_ = std::max(row(min.y) - kMargin, 0) >> kBlockShift;
  const int32_t blockX1 = std::min(column(max.x) + kMargin, lastColumn_) >> kBlockShift;
  const int32_t blockY1 = std::min(row(max.y) + kMargin, lastRow_) >> kBlockShift;
  // Columns 10 to 30 grow to 6 to 34, which is blocks 0 to 4, five wide. The floor of 0 keeps a
  // reversed box from turning into a huge unsigned count.
  blocksWide_ = static_cast<uint32_t>(std::max(blockX1 - blockX0_ + 1, 0));
  blocksHigh_ = static_cast<uint32_t>(std::max(blockY1 - blockY0_ + 1, 0));
  // The marks alone are set to 0 on purpose: a block's classes and dearest factor mean nothing
  // until its mark is 1.
  read_.assign(static_cast<size_t>(blocksWide_) * blocksHigh_, 0);
  classes_.resize(read_.size() * kBlockCells);
  blockDearest_.resize(read_.size());
}

// Takes the packed class, type in the low four bits and slope in the high four, and keeps the
// answer in its slot. Real factors are not negative, so -1 can stand for a class not asked yet;
// closed classes are kept too.
float eTerrainFactorCache::ClassFactor(uint32_t terrainClass) {
  float& factor = classFactors_[terrainClass];
  if (factor < 0.0f) factor = GetCellFactor(unit_, eTerrainClass{terrainClass & 0xFu, terrainClass >> 4});
  return factor;
}

namespace {

// Packs the two fields into one byte, the index ClassFactor expects: kind 0x1803 becomes 0x33.
uint8_t ClassOf(const eHeightmap::eLevel& level, int x, int y) {
  const uint16_t kind = level.grid.At(x, y).kind;
  return static_cast<uint8_t>((kind & 0xFu) | ((kind >> 11) & 0xFu) << 4);
}

}  // namespace

void eTerrainFactorCache::ReadBlock(size_t block, int32_t bx, int32_t by) {
  uint8_t* classes = classes_.data() + block * kBlockCells;
  // Cells past the grid's edge (a last block cut short) are never asked.
  const int32_t x0 = bx << kBlockShift;
  const int32_t y0 = by << kBlockShift;
  // With 100 columns, block 12 starts at column 96 and has 4 left to read.
  const int32_t columns = std::min(lastColumn_ + 1 - x0, 8);
  const int32_t rows = std::min(lastRow_ + 1 - y0, 8);
  float dearest = 0.0f;
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < columns; ++x) {
      const uint8_t terrainClass = ClassOf(*level_, x0 + x, y0 + y);
      // The row stride stays 8 even in a block cut short, so readers need one index formula for
      // all blocks.
      classes[(y << kBlockShift) + x] = terrainClass;
      // Asking for each cell's factor here also fills classFactors_, so the inline FactorAt can
      // answer from a read block without coming back to the slow path.
      dearest = std::max(dearest, ClassFactor(terrainClass));
    }
  }
  blockDearest_[block] = dearest;
  read_[block] = 1;
}

float eTerrainFactorCache::FactorSlowly(const Vec2& point) {
  if (!level_) return ClassFactor(0);
  const int column = std::clamp(TerrainCellCoord(point.x, offset_.x, level_->cellSize, shift_), 0, lastColumn_);
  const int row = std::clamp(TerrainCellCoord(point.y, offset_.y, level_->cellSize, shift_), 0, lastRow_);
  // A block left of the box gives a negative difference, which the cast turns into a very large
  // number; the single comparison below thus catches both sides.
  const uint32_t bx = static_cast<uint32_t>((column >> kBlockShift) - blockX0_);
  const uint32_t by = static_cast<uint32_t>((row >> kBlockShift) - blockY0_);
  if (bx >= blocksWide_ || by >= blocksHigh_) return ClassFactor(ClassOf(*level_, column, row));
  const size_t block = static_cast<size_t>(by) * blocksWide_ + bx;
  if (!read_[block]) ReadBlock(block, column >> kBlockShift, row >> kBlockShift);
  // Column 13, row 10 is cell 5 of row 2 in its block, index 2 * 8 + 5 = 21.
  return ClassFactor(classes_[block * kBlockCells + ((row & 7) << kBlockShift) + (column & 7)]);
}

float eTerrainFactorCache::Dearest(const Vec2& a, const Vec2& b) {
  if (!level_) return ClassFactor(0);
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // Samples at most four cells apart: a point of the segment lies within
  // two cells of one, its cell (truncation and clamping included) within
  // three of the sample's.
  const float count = std::ceil(length / static_cast<float>(kMargin * level_->cellSize));
  // Written as a negated comparison so that a NaN length is refused too, and a count too large for
  // the integer conversion below does not reach it.
  if (!(count < 1e6f)) return kImpassableCost;
  // With 32-unit cells the spacing is 128, so 300 units give 3 intervals and 4 sampled points. The
  // minimum of 1 keeps t from dividing by zero when both points coincide.
  const int32_t samples = std::max(static_cast<int32_t>(count), 1);
  float dearest = 0.0f;
  int32_t seen[4] = {-1, -1, -1, -1};
  for (int32_t j = 0; j <= samples; ++j) {
    const float t = static_cast<float>(j) / static_cast<float>(samples);
    const int column = std::clamp(TerrainCellCoord(a.x + dx * t, offset_.x, level_->cellSize, shift_), 0, lastColumn_);
    const int row = std::clamp(TerrainCellCoord(a.y + dy * t, offset_.y, level_->cellSize, shift_), 0, lastRow_);
    const int32_t bx0 = std::max(column - kMargin, 0) >> kBlockShift;
    const int32_t bx1 = std::min(column + kMargin, lastColumn_) >> kBlockShift;
    const int32_t by0 = std::max(row - kMargin, 0) >> kBlockShift;
    const int32_t by1 = std::min(row + kMargin, lastRow_) >> kBlockShift;
    // Neighbouring samples often cover the same blocks, which are already in the maximum. The
    // starting -1 matches no real block range, so the first sample is looked at.
    if (bx0 == seen[0] && bx1 == seen[1] && by0 == seen[2] && by1 == seen[3]) continue;
    seen[0] = bx0;
    seen[1] = bx1;
    seen[2] = by0;
    seen[3] = by1;
    for (int32_t by = by0; by <= by1; ++by) {
      for (int32_t bx = bx0; bx <= bx1; ++bx) {
        const uint32_t x = static_cast<uint32_t>(bx - blockX0_);
        const uint32_t y = static_cast<uint32_t>(by - blockY0_);
        // The cache holds nothing for blocks outside its box, so the bound is given up as closed
        // rather than guessed too low.
        if (x >= blocksWide_ || y >= blocksHigh_) return kImpassableCost;
        const size_t block = static_cast<size_t>(y) * blocksWide_ + x;
        if (!read_[block]) ReadBlock(block, bx, by);
        dearest = std::max(dearest, blockDearest_[block]);
      }
    }
    if (dearest >= kImpassableCost) return kImpassableCost;
  }
  return dearest;
}

eCostIntegrator::eCostIntegrator(const eUnit& unit, const Vec2& start)
    : unit_(unit), current_(start), territory_(Scene::GetCurrentTerritory()) {
  if (!territory_ || !territory_->HasTerrain()) return;
  const eHeightmap& map = *territory_->GetHeightmap();
  const eHeightmap::eLevel& level = map.GetLevel(0);
  if (level.grid.Width() <= 0 || level.grid.Height() <= 0) return;
  level_ = &level;
  offset_ = Vec2(map.offset.x, map.offset.y);
  shift_ = CellShift(level.cellSize);
}

eCostIntegrator::~eCostIntegrator() = default;

float eCostIntegrator::FactorAt(const Vec2& point) {
  // As GetTerrainClass reads the class: the type and the slope class.
  uint32_t terrainClass = 0;
  if (level_) {
    const int32_t size = level_->cellSize;
    const int column = std::clamp(TerrainCellCoord(point.x, offset_.x, size, shift_), 0, level_->grid.Width() - 1);
    const int row = std::clamp(TerrainCellCoord(point.y, offset_.y, size, shift_), 0, level_->grid.Height() - 1);
    const uint16_t kind = level_->grid.At(column, row).kind;
    terrainClass = (kind & 0xFu) | ((kind >> 11) & 0xFu) << 4;
  }
  // lastClass_ starts as ~0u, which no packed class (at most 255) equals, so the first call asks
  // for its factor.
  if (terrainClass != lastClass_) {
    lastClass_ = terrainClass;
    lastFactor_ = GetCellFactor(unit_, eTerrainClass{terrainClass & 0xFu, terrainClass >> 4});
  }
  return lastFactor_;
}

float eCostIntegrator::Step(const Vec2& point) {
  const Vec2 from = current_;
  // The point becomes current even when the step turns out blocked; the next step is then measured
  // from there.
  current_ = point;
  const float factor = FactorAt(point);
  // Returned before multiplying, because a step shorter than one unit would scale the blocked
  // value down below the limit.
  if (factor >= kImpassableCost) return kImpassableCost;
  // The end cell's factor applies to the whole length: a 64-unit step over two 32-unit cells pays
  // the second cell's price for both, so callers should take steps short against the cell size.
  return Distance2D(from, point) * factor;
}

eAreaCostIntegrator::eAreaCostIntegrator(const eUnit& unit, const Vec2& start, eBlockInfo* info)
    : eCostIntegrator(unit, start), info_(info), capsule_(start, start, unit.GetRadius()) {
  // The handle is given the address of capsule_, so Step can reshape the capsule in place and
  // query with the same handle. Copying is deleted in the base, which keeps that address valid.
  handle_.Init(&Scene::GetSpatialStorage(kObstacleStorage), &capsule_, kFootprintCategory, kObstacleMask);
}

eAreaCostIntegrator::~eAreaCostIntegrator() = default;

float eAreaCostIntegrator::Step(const Vec2& point) {
  // Read before the base's Step, which overwrites current_.
  const Vec2 from = current_;
  const float terrain = eCostIntegrator::Step(point);
  if (terrain >= kImpassableCost) {
    if (info_) *info_ = eBlockInfo{eBlockInfo::kTerrain, nullptr};
    return terrain;
  }
  if (Distance2D(from, point) < kShortStep) {
    // The capsule shrinks to a circle round the old point. The direction is an arbitrary unit
    // vector, there so that the core does not keep the last step's.
    capsule_.core.start = from;
    capsule_.core.end = from;
    capsule_.core.direction = Vec2(1.0f, 0.0f);
    capsule_.core.length = 0.0f;
  } else {
    capsule_.core.Init(from, point);
  }
  found_.clear();
  handle_.GetStorage()->Query(handle_, found_);
  if (found_.empty()) return terrain;
  list_.assign(found_.begin(), found_.end());
  // A blocked obstacle sum comes back with the terrain cost on top, so the result may exceed
  // kImpassableCost.
  return terrain + SumObstacleCosts(unit_, list_, info_);
}

float GetObstacleCost(const eUnit& unit, const eSpatialStorage::eHandle& handle) {
  // The cast is unchecked: handles passed in must be zone handles, as those in the obstacle
  // storage are.
  const eGameEntity* owner = static_cast<const Entity::eZoneHandle&>(handle).owner;
  if (owner && owner == unit.actor) return 0.0f;
  const eObstacleKind* kind = GetObstacleKind(handle.GetUserByte());
  // No kind means free, while an id the table lacks blocks further down. The owner rules stand
  // between the two, so a linked child of unknown kind is still free.
  if (handle.GetUserByte() == kNoObstacleKind) return 0.0f;
  if (unit.actor && owner) {
    if (owner->GetLinker().GetParent() == unit.actor) return 0.0f;
    const eActor* actor = Actor::FromEntity(owner);
    if (actor && ActorOwnerIsFree(*unit.actor, *actor)) return 0.0f;
  }
  // A kind the table does not hold blocks, as an unknown profile does.
  if (!kind) return kImpassableCost;
  // The order of these flags decides for kinds that carry several: ignoring damage obstacles wins
  // over HumansBlock, and HumansBlock wins over CrushInBattle.
  if (unit.Has(eUnit::IgnoreDamageObstacles) && kind->Has(eObstacleKind::FlagDamage)) return 0.0f;
  if (unit.Has(eUnit::HumansBlock) && kind->Has(eObstacleKind::FlagHuman)) return kImpassableCost;
  if (unit.Has(eUnit::CrushInBattle) && kind->Has(eObstacleKind::FlagCrushInBattle)) return 0.0f;
  return kind->CostFor(unit.profileId);
}

float SumObstacleCosts(const eUnit& unit, std::span<const eSpatialStorage::eHandle* const> handles,
                       eBlockInfo* info) {
  float sum = 0.0f;
  // Counts down inside the condition, so three handles are visited as 2, 1, 0 and an empty span
  // gives 0.
  for (size_t i = handles.size(); i-- > 0;) {
    sum += GetObstacleCost(unit, *handles[i]);
    if (sum >= kImpassableCost) {
      // The entity named is the one whose cost brought the sum to the limit; several passable
      // obstacles can block together. Without a block, info is left as the caller set it.
      if (info) *info = eBlockInfo{eBlockInfo::kObstacle, static_cast<const Entity::eZoneHandle*>(handles[i])->owner};
      return kImpassableCost;
    }
  }
  return sum;
}

void QueryObstacles(const eBoundingArea& area, std::vector<const eSpatialStorage::eHandle*>& out) {
  eSpatialStorage& storage = Scene::GetSpatialStorage(kObstacleStorage);
  eSpatialStorage::eHandle query;
  // The storage reads the object only; the handle never registers.
  query.Init(&storage, const_cast<eBoundingArea*>(&area), kFootprintCategory, kObstacleMask);
  // Collected apart and then appended, so entries already in out stay. The results are pointers to
  // the stored handles, not copies, and are good only while those handles exist.
  std::vector<eSpatialStorage::eHandle*> found;
  storage.Query(query, found);
  out.insert(out.end(), found.begin(), found.end());
}

}  // namespace Pather
