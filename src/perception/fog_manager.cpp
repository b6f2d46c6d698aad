/*
 * Keeps the fog of war as a list of sectors and a grid of cells, 1 for fogged and 0 for seen. Each
 * update drops the units' sectors, keeps the zones, makes sectors for the units that clear fog,
 * marks the actors standing in a zone and draws all sectors into the grid. Point questions read
 * the grid, sphere questions test the sectors themselves, and entity questions use visor cones
 * alone and also need a clear line of sight. Init has to run first, since it sets the size of the
 * grid; a zone opened later reaches the grid with the next update.
 */
#include "perception/fog_manager.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <numbers>
#include <utility>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/game_time.h"
#include "core/tag.h"
#include "core/tags.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/files/descriptions.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "mission/remapable_id.h"
#include "perception/occluder.h"
#include "perception/sensor.h"
#include "perception/view_cone.h"
#include "perception/vision.h"
#include "perception/visor.h"
#include "scene/files/scene_manager.h"
#include "scene/id_registries.h"
#include "scene/players.h"
#include "scene/scene_record.h"
#include "view/fog/fog_vision_mesh.h"

namespace Visibility {

namespace {

// The tags of the entity's description (its own without one).
bool DescriptionCarries(const eGameEntity& unit, const eTag& tag) {
  // The kind is tested before the cast, since a description may be of an entity that is no game
  // entity; such a one falls back to the unit's own tags.
  const eEntity* prototype = Entity::Raw::GetPrototype(unit.GetDescName());
  if (prototype && (prototype->GetKind() & eEntity::KindGameEntity) != 0) {
    return static_cast<const eGameEntity*>(prototype)->GetTags().Contains(tag);
  }
  return unit.GetTags().Contains(tag);
}

// Whether the actor clears fog for the current player.
bool Contributes(const eActor& actor) {
  static const eTag select("select");
  static const eTag human("human");
  if (!Perception::IsSensorWorking(actor)) return false;
  if (actor.HasState(eEntity::StateHidden)) return false;  // dead
  if (actor.GetPlayer() != Scene::GetCurrentPlayer().Get()) return false;
  if (!actor.HasTaggedFlag(select)) return false;
  // A human thrown about by the physics sees nothing for the while.
  return !(actor.HasFlag(eGameEntity::FlagSimulated) && DescriptionCarries(actor, human));
}

// The revision of a cone whose visor has no bone: a fresh one every update.
uint16_t g_boneless = 0;

}  // namespace

Core::eConsoleVariable& FogSimple() {
  static Core::eConsoleVariable variable("g_fogSimple", true);
  return variable;
}

Core::eConsoleVariable& FogCircleRadius() {
  static Core::eConsoleVariable variable("g_fogCircleRadius", 42.0f);
  return variable;
}

Core::eConsoleVariable& FogDebug() {
  static Core::eConsoleVariable variable("dbg_fog", false);
  return variable;
}

namespace {

// Registered for the settings that name it; the fog itself never reads it.
Core::eConsoleVariable& FogFadeDistance() {
  static Core::eConsoleVariable variable("r_fogFadeDistance", 500.0f);
  return variable;
}
// Calling the accessors during static initialisation creates the variables at startup instead of
// at the first question about the fog.
[[maybe_unused]] const Core::eConsoleVariable& g_fogFadeDistance = FogFadeDistance();
[[maybe_unused]] const Core::eConsoleVariable& g_fogSimpleVariable = FogSimple();
[[maybe_unused]] const Core::eConsoleVariable& g_fogCircleVariable = FogCircleRadius();
[[maybe_unused]] const Core::eConsoleVariable& g_fogDebugVariable = FogDebug();

}  // namespace

// --- The manager ------------------------------------------------------------------------------

void eFogManager::Init(const Box2& map) {
  box_ = map;
  const float width = map.max.x - map.min.x;
  const float height = map.max.y - map.min.y;
  // The count is rounded down, then the cells are stretched to fill the map: with a kCellSize of
  // 100, a width of 1050 would give 10 columns of 105. A map without width still gets one column,
  // but its cell width of 0 makes Rasterise stop early and IsPointFogged answer fogged.
  columns_ = std::max(1, static_cast<int32_t>(width / kCellSize));
  rows_ = std::max(1, static_cast<int32_t>(height / kCellSize));
  cellW_ = width / static_cast<float>(columns_);
  cellH_ = height / static_cast<float>(rows_);
  // Clears a deadline left from an earlier map, which could otherwise hold back Tick if the clock
  // starts again from a lower time.
  nextUpdate_ = 0;
  Update();
}

// Drops the zones as well, which Update keeps and Init does not clear; without this call they
// would carry over into the next map.
void eFogManager::Done() { sectors_.clear(); }

void eFogManager::Tick() {
  const int32_t now = Core::GetTime();
  if (now < nextUpdate_) return;
  // Counted from now and not from the old deadline, so a long gap is followed by one update, not a
  // burst of them.
  nextUpdate_ = now + kUpdatePeriod;
  Update();
}

void eFogManager::Update() {
  // Zones stay; every unit's sector is made again.
  std::erase_if(sectors_, [](const std::unique_ptr<eSectorFog>& sector) {
    return sector->GetKind() != eSectorFog::KindArea;
  });
  // Taken before any unit sector is added, so StateInFogZone depends on zones alone. The plain
  // pointers stay good while sectors_ grows below, because the vector moves only its unique_ptrs,
  // not the sectors they own.
  std::vector<const eSectorFog*> zones;
  zones.reserve(sectors_.size());
  for (const std::unique_ptr<eSectorFog>& sector : sectors_) zones.push_back(sector.get());

  // Read once, so that all units in one update get the same kind of sector.
  const bool simple = IsFogSimple();
  for (const auto& [id, actor] : Scene::GetActorMap()) {
    if (!actor) continue;
    if (Contributes(*actor)) AddUnitSectors(*actor, simple);
    // Done for every actor in the map, whoever owns it and whether or not it clears fog.
    const Vec3& at = actor->GetPosition();
    const bool inZone =
        std::any_of(zones.begin(), zones.end(), [&at](const eSectorFog* zone) { return zone->Contains(at); });
    actor->SetActorState(eActor::StateInFogZone, inZone);
  }
  Rasterise();
}

void eFogManager::AddUnitSectors(eActor& actor, bool simple) {
  if (simple) {
    auto circle = std::make_unique<eSectorFog>();
    circle->centre = actor.GetPosition();
    // The default of 42 gives 42 * 20 = 840 world units.
    circle->radius = FogCircleRadius().GetFloat() * 20.0f;
    circle->keyNumber = eSectorFog::KindCircle;
    circle->keyPointer = &actor;
    const eSkeleton* skeleton = actor.GetSkeleton();
    // Draw hands the revision to the mesh cache, which lays the circle on the ground again when
    // the skeleton's counter has changed.
    circle->revision = skeleton ? skeleton->GetChangeCounter() : 0;
    sectors_.push_back(std::move(circle));
    return;
  }
  const Actor::eSensor* sensor = Actor::AsSensor(actor.GetSensor());
  if (!sensor) return;
  constexpr float kPi = std::numbers::pi_v<float>;
  for (const std::unique_ptr<Actor::eVisor>& visor : sensor->GetVisors()) {
    if (!visor || !visor->IsActive()) continue;
    const Actor::eVision& vision = *visor->GetVision();
    auto cone = std::unique_ptr<eSectorVisor>(new eSectorVisor());
    cone->centre = visor->GetPosition();
    cone->radius = vision.range;
    cone->rangeSq = cone->radius * cone->radius;
    cone->uncover = vision.uncover;
    cone->halfFov = vision.hFov / 2.0f;
    const Vec3 look = visor->GetDirection();
    cone->heading = std::atan2(look.y, look.x);
    cone->power = vision.hFov >= kPi ? 0.0f : static_cast<float>(vision.wide) * vision.power;
    // Chosen so that curve * across^power equals the distance along the axis at the cone's outer
    // corner. For radius 100, half angle 30 degrees and power 2, along is 86.6 and across is 50,
    // so the curve is 86.6 / 2500, about 0.035. With power 0 the divisor is 1 and the curve is
    // simply the distance along.
    cone->curve = std::fabs(cone->radius * std::cos(cone->halfFov)) /
                  std::pow(std::fabs(cone->radius * std::sin(cone->halfFov)), cone->power);
    // IsEntityFogged reads the unit back from here and passes over the cone when it gets null.
    cone->unit.Set(&actor);
    cone->keyNumber = vision.GetSerial();
    cone->keyPointer = visor.get();
    cone->revision = visor->GetBone() ? visor->GetBone()->GetChangeCounter() : ++g_boneless;
    sectors_.push_back(std::move(cone));
  }
}

void eFogManager::Rasterise() {
  // Everything starts fogged and sectors only clear cells, so the order of the sectors does not
  // matter.
  grid_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), 1);
  if (cellW_ <= 0.0f || cellH_ <= 0.0f) return;
  for (const std::unique_ptr<eSectorFog>& sector : sectors_) {
    const Box2 box = sector->GetBox(box_);
    const auto nx = static_cast<int32_t>((box.max.x - box.min.x) / cellW_);
    const auto ny = static_cast<int32_t>((box.max.y - box.min.y) / cellH_);
    // From the box's maximum corner back: a box smaller than a cell
    // samples nothing.
    for (int32_t l = 0; l < ny; ++l) {
      const float y = box.max.y - static_cast<float>(l) * cellH_;
      // With cells of 10 from 0, y = 27 gives 2.2 and row 2, while y = 23 gives 1.8 and row 1.
      // IsPointFogged uses the same half-cell shift and rounding, and the two must change together
      // or questions would read other cells than those cleared here.
      const auto j = static_cast<int32_t>((y - box_.min.y) / cellH_ - 0.5f);
      if (j < 0 || j >= rows_) continue;
      for (int32_t k = 0; k < nx; ++k) {
        const float x = box.max.x - static_cast<float>(k) * cellW_;
        const auto i = static_cast<int32_t>((x - box_.min.x) / cellW_ - 0.5f);
        if (i < 0 || i >= columns_) continue;
        uint8_t& cell = grid_[static_cast<size_t>(j) * static_cast<size_t>(columns_) + static_cast<size_t>(i)];
        // The cheap cell test comes first, so a cell cleared by one sector costs the later ones no
        // shape test. The sample is taken at height 0.
        if (cell != 0 && sector->Contains(Vec3(x, y, 0.0f))) cell = 0;
      }
    }
  }
}

void eFogManager::SetZoneOpen(const eBoundingArea& area, const Helper::eRemapableId& zone, bool open) {
  // The zone id alone identifies a zone: opening one that is already open changes nothing, even
  // with a different area.
  const auto found = std::find_if(sectors_.begin(), sectors_.end(), [&zone](const std::unique_ptr<eSectorFog>& s) {
    return s->GetKind() == eSectorFog::KindArea && static_cast<const eSectorArea&>(*s).GetZone() == zone;
  });
  if (open && found == sectors_.end()) {
    sectors_.push_back(std::make_unique<eSectorArea>(area, zone));
  } else if (!open && found != sectors_.end()) {
    sectors_.erase(found);
  } else {
    return;
  }
  // A zone's mesh is keyed by its copy of the area, whose address a later
  // zone or cone may take once it is freed: the cached shapes go, and those
  // in view are built again at the next draw (zones change seldom).
  Render::Fog::ClearMeshCache();
}

bool eFogManager::IsPointFogged(const Vec3& point) const {
  if (grid_.empty() || cellW_ <= 0.0f || cellH_ <= 0.0f) return true;
  // The test below is written as a negated "inside", so a NaN coordinate, which fails every
  // comparison, also answers fogged.
  const float fx = (point.x - box_.min.x) / cellW_ - 0.5f;
  const float fy = (point.y - box_.min.y) / cellH_ - 0.5f;
  // Compared in float first: a far point must not overflow the conversion.
  if (!(fx > -1.0f && fy > -1.0f && fx < static_cast<float>(columns_) && fy < static_cast<float>(rows_))) return true;
  // The conversion cuts towards zero, so values between -1 and 0, from the outer half cell at the
  // map's minimum edge, land in cell 0.
  const auto i = static_cast<int32_t>(fx);
  const auto j = static_cast<int32_t>(fy);
  if (i >= columns_ || j >= rows_) return true;
  return grid_[static_cast<size_t>(j) * static_cast<size_t>(columns_) + static_cast<size_t>(i)] != 0;
}

bool eFogManager::IsSphereFogged(const Vec3& centre, float radius) const {
  for (const std::unique_ptr<eSectorFog>& sector : sectors_) {
    const float reach = sector->radius + radius;
    // Squared distances avoid a root and reject far sectors before the shape test. The radius only
    // widens this first test; the sector must still contain the centre.
    if (Vec3::DistanceSquared(sector->centre, centre) < reach * reach && sector->Contains(centre)) return false;
  }
  return true;
}

bool eFogManager::IsEntityFogged(eGameEntity& entity, const Vec3& target) const {
  // This lift lasts for the whole search, while each looker's lasts only for its own line test.
  const eLift own(entity.GetOccluder());
  for (const std::unique_ptr<eSectorFog>& sector : sectors_) {
    if (sector->GetKind() != eSectorFog::KindVisor) continue;
    const auto& cone = static_cast<const eSectorVisor&>(*sector);
    eActor* unit = cone.unit.Get();
    if (!unit || !cone.Contains(target)) continue;
    const eLift looker(unit->GetOccluder());
    if (IsLineClear(cone.centre, target, cone.uncover)) return false;
  }
  return true;
}

eFogManager& GetFogManager() {
  // Made at the first call and never deleted, so it can still be used while other static objects
  // are being destroyed at exit.
  static auto* manager = new eFogManager;
  return *manager;
}

// --- The questions ----------------------------------------------------------------------------

bool IsFogSimple() {
  static const eTag tactics("tactics");
  if (!FogSimple().GetBool()) return false;
  const Scene::eManager* manager = Scene::GetManager();
  // The tactics difficulty turns to visor cones even with g_fogSimple on; without a scene manager
  // the variable alone decides.
  return !manager || manager->GetDifficulty() != tactics;
}

bool IsPointFogged(const Vec3& point) { return GetFogManager().IsPointFogged(point); }

bool IsSphereFogged(const Vec3& centre, float radius) {
  // Outside a running scene no sphere counts as fogged; the point question has no such test.
  if (Scene::GetState() != Scene::StateRunning) return false;
  return GetFogManager().IsSphereFogged(centre, radius);
}

bool IsEntityFogged(eGameEntity& entity) {
  Vec3 target = entity.GetPosition();
  if (const eSkeleton* skeleton = entity.eEntity::GetSkeleton()) {
    const eBoundingBox3& box = skeleton->GetBounds();
    // Aims at the middle of the box in plan but at its top in height: a box from z 0 to 40 is
    // looked for at 40, so a unit showing only its top over cover can still be seen.
    target = Vec3((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, box.max.z);
  }
  return GetFogManager().IsEntityFogged(entity, target);
}

bool IsEntityFogged(eGameEntity& entity, const Vec3& target) { return GetFogManager().IsEntityFogged(entity, target); }

}  // namespace Visibility
