#include "pather/cost_integration.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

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
    if (!owner.HasActorState(eActor::StateOperatable)) return true;
    if (Scene::GetPlayerRelation(Scene::ePlayerId(self.GetPlayer()), Scene::ePlayerId(owner.GetPlayer())) == kRelationPushable) {
      return true;
    }
  }
  return eColliderProfile::Holds(mine.canPushBroken, theirs) && Entity::IsWrecked(owner);
}

// The cell coordinate along one axis as eHeightmap::CellCoord finds it. A
// cell size that is a power of two (the maps' 32 units) takes a shift for a
// coordinate within the map, where it gives what the division gives: every
// step of a search and of a price asks for two coordinates.
// `shift`: the cell size's power of two, or -1 when it is none (CellShift).
int TerrainCellCoord(float world, float offsetAxis, int32_t cellSize, int32_t shift) {
  const int value = eHeightmap::TruncCoord(world + offsetAxis);
  return value >= 0 && shift >= 0 ? value >> shift : value / cellSize;
}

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
  if (width <= 0 || height <= 0) return out;
  const int32_t shift = CellShift(level.cellSize);
  const int column = std::clamp(TerrainCellCoord(point.x, map.offset.x, level.cellSize, shift), 0, width - 1);
  const int row = std::clamp(TerrainCellCoord(point.y, map.offset.y, level.cellSize, shift), 0, height - 1);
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
  if (terrain < 0.0f || slope < 0.0f) return kImpassableCost;
  return terrain + slope + 1.0f;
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
  if (terrainClass != lastClass_) {
    lastClass_ = terrainClass;
    lastFactor_ = GetCellFactor(unit_, eTerrainClass{terrainClass & 0xFu, terrainClass >> 4});
  }
  return lastFactor_;
}

float eCostIntegrator::Step(const Vec2& point) {
  const Vec2 from = current_;
  current_ = point;
  const float factor = FactorAt(point);
  if (factor >= kImpassableCost) return kImpassableCost;
  return Distance2D(from, point) * factor;
}

eAreaCostIntegrator::eAreaCostIntegrator(const eUnit& unit, const Vec2& start, eBlockInfo* info)
    : eCostIntegrator(unit, start), info_(info), capsule_(start, start, unit.GetRadius()) {
  handle_.Init(&Scene::GetSpatialStorage(kObstacleStorage), &capsule_, kFootprintCategory, kObstacleMask);
}

eAreaCostIntegrator::~eAreaCostIntegrator() = default;

float eAreaCostIntegrator::Step(const Vec2& point) {
  const Vec2 from = current_;
  const float terrain = eCostIntegrator::Step(point);
  if (terrain >= kImpassableCost) {
    if (info_) *info_ = eBlockInfo{eBlockInfo::kTerrain, nullptr};
    return terrain;
  }
  if (Distance2D(from, point) < kShortStep) {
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
  return terrain + SumObstacleCosts(unit_, list_, info_);
}

float GetObstacleCost(const eUnit& unit, const eSpatialStorage::eHandle& handle) {
  const eGameEntity* owner = static_cast<const Entity::eZoneHandle&>(handle).owner;
  if (owner && owner == unit.actor) return 0.0f;
  const eObstacleKind* kind = GetObstacleKind(handle.GetUserByte());
  if (handle.GetUserByte() == kNoObstacleKind) return 0.0f;
  if (unit.actor && owner) {
    if (owner->GetLinker().GetParent() == unit.actor) return 0.0f;
    const eActor* actor = Actor::FromEntity(owner);
    if (actor && ActorOwnerIsFree(*unit.actor, *actor)) return 0.0f;
  }
  // A kind the table does not hold blocks, as an unknown profile does.
  if (!kind) return kImpassableCost;
  if (unit.Has(eUnit::IgnoreDamageObstacles) && kind->Has(eObstacleKind::FlagDamage)) return 0.0f;
  if (unit.Has(eUnit::HumansBlock) && kind->Has(eObstacleKind::FlagHuman)) return kImpassableCost;
  if (unit.Has(eUnit::CrushInBattle) && kind->Has(eObstacleKind::FlagCrushInBattle)) return 0.0f;
  return kind->CostFor(unit.profileId);
}

float SumObstacleCosts(const eUnit& unit, std::span<const eSpatialStorage::eHandle* const> handles,
                       eBlockInfo* info) {
  float sum = 0.0f;
  for (size_t i = handles.size(); i-- > 0;) {
    sum += GetObstacleCost(unit, *handles[i]);
    if (sum >= kImpassableCost) {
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
  std::vector<eSpatialStorage::eHandle*> found;
  storage.Query(query, found);
  out.insert(out.end(), found.begin(), found.end());
}

}  // namespace Pather
