/*
 * Turns an area of the mission into a list of cells that sappers work through, either places to
 * lay a mine or mines to defuse. Fill builds the laying grid and scans it for mines already there;
 * Collect makes one cell per armed mine instead. Both fields then hand out the nearest cell nobody
 * has taken, as a small reference that holds the field and an index. Orders write their progress
 * back through that reference, and the next search and the laid ratio read it from the shared
 * cells.
 */
#include "mission/objects/mine_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/random.h"
#include "entity/extenders/mine_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"
#include "mission/unit_services.h"
#include "scene/scene_object.h"
#include "scene/scene_storage.h"

namespace Helper {

// A field copies its step when it is made, so a change here affects later fields only. At 25 a
// square of 100 by 100 units has room for about 16 cells, at 50 for about 4.
Core::eConsoleVariable g_mineApStep("g_mineApStep", 25);
Core::eConsoleVariable g_mineAtStep("g_mineAtStep", 50);

namespace {

const eTags& MineTagSet(const char* text) {
  // Built once; a field only reads them.
  static std::vector<std::pair<std::string, eTags>> sets;
  for (const auto& [name, tags] : sets) {
    if (name == text) return tags;
  }
  eTags tags;
  tags.FromString(text, ' ');
  sets.emplace_back(text, tags);
  return sets.back().second;
}

const eTags& AnyMineTags() {
  static const eTags& tags = MineTagSet("mine");
  return tags;
}

Entity::eMineExtender* MineOf(eGameEntity* entity) {
  static const eTag kind("mine");
  return dynamic_cast<Entity::eMineExtender*>(entity->FindExtender(kind));
}

// Extra tags on the item do no harm: a field asking for "mine" also accepts an item tagged "mine
// antitank", but not the other way round.
bool HoldsItemTagged(eGameEntity* entity, const eTags& tags) {
  eTags held;
  return InventoryCalls().getGroundItem(entity, held) && held.ContainsAll(tags);
}

// The packed id of a cell: x index low, y index high.
int32_t PackCellId(int16_t x, int16_t y) {
  // Going through uint16_t keeps a negative x from spreading its sign bits over the y half: x -1
  // and y 2 give 0x0002FFFF.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

// The lower bound of 1 matters to Fill, which divides by the step and advances its loops by it; 0
// would never reach the end.
float StepOf(const Core::eConsoleVariable& variable) { return static_cast<float>(std::max(variable.GetInt(), 1)); }

}  // namespace

bool IsCountingMine(eGameEntity* entity, const eTags& tags, uint8_t player) {
  if (!entity || !HoldsItemTagged(entity, tags)) return false;
  // An entity carrying a mine item without the mine's state counts as
  // unarmed.
  const Entity::eMineExtender* mine = MineOf(entity);
  return mine && mine->IsMined() && mine->GetMiner() == player;
}

namespace Mining {

// --- Cell references -------------------------------------------------------------------------

void eCellRef::Reserve(eEntity* unit) const {
  // The index points into the field's cell list, so a reference is good only until Fill builds
  // that list anew.
  if (field && index >= 0) field->GetCells()[static_cast<size_t>(index)].miner.Set(unit);
}

void eCellRef::Release(eEntity*) const {
  if (field && id != -1 && index >= 0) field->GetCells()[static_cast<size_t>(index)].miner.Set(nullptr);
}

void eCellRef::Rescan() const {
  if (field && id != -1 && index >= 0) field->ScanCell(field->GetCells()[static_cast<size_t>(index)]);
}

void eCellRef::MarkLaid() const {
  if (!field || id == -1 || index < 0) return;
  eLayingCell& cell = field->GetCells()[static_cast<size_t>(index)];
  cell.laid = true;
  field->ScanCell(cell);
}

Vec2 eCellRef::RandomPoint() const {
  if (!field || index < 0) return Vec2(0.0f, 0.0f);
  const eLayingCell& cell = field->GetCells()[static_cast<size_t>(index)];
  const float step = field->GetStep();
  const float u1 = Core::RandomSigned();
  const float u2 = Core::RandomSigned();
  // With a step of 50, cell 3 has its centre at 150 and the point lies between 137.5 and 162.5,
  // well inside the cell's own square of 125 to 175.
  return Vec2(cell.x * step + step * 0.25f * u1, cell.y * step + step * 0.25f * u2);
}

// --- The laying field ---------------------------------------------------------------------------

eLayingField::eLayingField(uint8_t player, int32_t kind)
    : kind_(kind), player_(player), step_(StepOf(kind == KindAntitank ? g_mineAtStep : g_mineApStep)) {}

const eTags& eLayingField::GetMineTags() const {
  if (kind_ == KindAntipersonnel) return MineTagSet("mine antipersonnel");
  if (kind_ == KindAntitank) return MineTagSet("mine antitank");
  return AnyMineTags();
}

void eLayingField::Fill(const eBoundingArea& area, const std::string& zoneName) {
  cells_.clear();
  eBoundingBox2 rect;
  area.GetBoundingRect(rect);
  const float h = step_ / 2.0f;
  // Indices are truncated toward zero and kept in 16 bits: an area beyond
  // them would wrap onto cells elsewhere.
  constexpr float kLimit = static_cast<float>(std::numeric_limits<int16_t>::max());
  const auto fits = [&](float low, float high) {
    return std::isfinite(low) && std::isfinite(high) && std::fabs((low + h) / step_) <= kLimit &&
           std::fabs((high + h) / step_) <= kLimit;
  };
  // Infinite bounds have to be turned away too, since the loops below would not end. With a step
  // of 25 the index limit is reached about 819175 units from the origin.
  if (!fits(rect.min.x, rect.max.x) || !fits(rect.min.y, rect.max.y)) {
    ERROR_WARNING_FMT(eFormat("Mine field of zone %1% too large") << zoneName);
    return;
  }
  // The half step moves each probe off the grid line before the division. With a step of 50 and x
  // from 60 to 240 the probes are 85, 135, 185 and 235, giving indices 1 to 4 and centres 50, 100,
  // 150 and 200; the area test then drops 50.
  for (float y = rect.min.y + h; y < rect.max.y + h; y += step_) {
    for (float x = rect.min.x + h; x < rect.max.x + h; x += step_) {
      eLayingCell cell;
      cell.x = static_cast<int16_t>(std::trunc(x / step_));
      cell.y = static_cast<int16_t>(std::trunc(y / step_));
      // The centre decides: a cell whose square only overlaps the edge of the area is left out.
      if (area.Contains2(CellCentre(cell))) cells_.push_back(cell);
    }
  }
  Rescan();
}

void eLayingField::Rescan() {
  // All links are dropped before the first scan, because ScanCell passes over a mine that any cell
  // still holds. Otherwise a mine that had moved to an earlier cell would be refused there on
  // account of its old one.
  for (eLayingCell& cell : cells_) cell.mine.Set(nullptr);
  for (eLayingCell& cell : cells_) ScanCell(cell);
  for (size_t i = 0; i < cells_.size(); ++i) {
    eEntity* mine = cells_[i].mine.Get();
    if (!mine) continue;
    for (size_t j = 0; j < i; ++j) {
      if (cells_[j].mine.Get() != mine) continue;
      const Vec2 centre = CellCentre(cells_[i]);
      Core::eLogMessage line(Core::eLogMessage::Debug);
      line << (eFormat("Mine %1% duplicated in cell (%2%, %3%)") << mine->GetOwnerDebugName() << centre.x << centre.y)
                  .GetText();
      break;
    }
  }
}

void eLayingField::ScanCell(eLayingCell& cell) {
  const Vec2 centre = CellCentre(cell);
  const float h = step_ / 2.0f;
  eBoundingBox2 square(Vec2(centre.x - h, centre.y - h), Vec2(centre.x + h, centre.y + h));
  eSpatialStorage::eHandle query;
  query.Init(&Scene::GetSpatialStorage(0), &square, 0, eGameEntityZone::MaskBody);
  std::vector<eSpatialStorage::eHandle*> handles;
  query.Query(handles);
  // The cell's own link must be cleared before the search below, or its own mine would count as
  // taken and the cell would come out empty.
  cell.mine.Set(nullptr);
  const eTags& tags = GetMineTags();
  for (eSpatialStorage::eHandle* handle : handles) {
    // The cast is unchecked and relies on the body mask yielding zone handles only.
    eGameEntity* entity = static_cast<Entity::eZoneHandle*>(handle)->owner;
    if (!entity || !HoldsItemTagged(entity, tags)) continue;
    // Neighbouring squares share an edge, so one mine's body can turn up in both; the cell scanned
    // first keeps it.
    const bool taken = std::any_of(cells_.begin(), cells_.end(),
                                   [entity](const eLayingCell& other) { return other.mine.Get() == entity; });
    if (taken) continue;
    if (IsCountingMine(entity, tags, player_)) {
      cell.mine.Set(entity);
      return;
    }
  }
}

eCellRef eLayingField::FindNearestFreeCell(const Vec3& point) {
  eCellRef found;
  float best = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < cells_.size(); ++i) {
    const eLayingCell& cell = cells_[i];
    if (cell.mine || cell.miner || cell.laid) continue;
    const Vec2 centre = CellCentre(cell);
    const float dx = centre.x - point.x;
    const float dy = centre.y - point.y;
    const float distance = dx * dx + dy * dy;
    // Squared distances are enough for comparing, and the strict test lets the earlier cell win a
    // tie.
    if (distance < best) {
      best = distance;
      found.index = static_cast<int32_t>(i);
    }
  }
  if (found.index >= 0) {
    found.field = tRef<eLayingField>(this);
    const eLayingCell& cell = cells_[static_cast<size_t>(found.index)];
    found.id = PackCellId(cell.x, cell.y);
  }
  return found;
}

float eLayingField::GetLaidRatio() const {
  if (cells_.empty()) return 0.0f;
  // Mines actually found are counted, not the laid flag, so a failed laying leaves the ratio
  // short: 6 mined cells of 8 give 0.75.
  const auto mined =
      std::count_if(cells_.begin(), cells_.end(), [](const eLayingCell& cell) { return bool(cell.mine); });
  return static_cast<float>(mined) / static_cast<float>(cells_.size());
}

// A field without cells has ratio 0 and so does not count as complete.
bool eLayingField::IsComplete() const { return std::fabs(GetLaidRatio() - 1.0f) <= 0.00001f; }

}  // namespace Mining

namespace Defusing {

void eCellRef::SetDefuser(eEntity* unit) const {
  if (field && index >= 0) field->GetCells()[static_cast<size_t>(index)].defuser.Set(unit);
}

void eCellRef::ClearDefuser() const { SetDefuser(nullptr); }

eEntity* eCellRef::GetMine() const {
  return field && index >= 0 ? field->GetCells()[static_cast<size_t>(index)].mine.Get() : nullptr;
}

void eCellRef::CheckDefused() const {
  eGameEntity* mine = dynamic_cast<eGameEntity*>(GetMine());
  // This also covers a reference without a field or cell, for which GetMine returns null, so the
  // field can be used below without another test.
  if (!mine) return;
  const Entity::eMineExtender* state = MineOf(mine);
  if (state && !state->IsMined()) field->GetCells()[static_cast<size_t>(index)].mine.Set(nullptr);
}

void eScavengingField::Collect(const eBoundingArea& area) {
  eScene* scene = Scene::GetCurrent();
  if (!scene) return;
  const std::vector<tRef<eGameEntity>> entities = scene->GetEntities();
  for (const tRef<eGameEntity>& entity : entities) {
    // Both kinds of mine are taken, but only those laid by this field's player. The list is not
    // emptied first: a second call adds to it.
    if (!entity || !IsCountingMine(entity.Get(), AnyMineTags(), player_)) continue;
    const Vec3 position = entity->GetPosition();
    // The mine's radius counts, so one of radius 5 whose centre lies 3 units outside the edge
    // still gets a cell.
    const eBoundingCircle2 circle(Vec2(position.x, position.y), entity->GetRadius());
    if (!eBoundingArea::Intersects(circle.GetType(), circle, area.GetType(), area)) continue;
    cells_.emplace_back();
    cells_.back().mine.Set(entity.Get());
  }
}

eCellRef eScavengingField::FindNearestMine(const Vec3& point) {
  eCellRef found;
  float best = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < cells_.size(); ++i) {
    const eMineCell& cell = cells_[i];
    if (!cell.mine || cell.defuser) continue;
    // Collect stores game entities only, which is what makes this cast valid.
    const Vec3 at = static_cast<eGameEntity*>(cell.mine.Get())->GetPosition();
    const float dx = at.x - point.x;
    const float dy = at.y - point.y;
    // Height counts here, unlike in the search for a free laying cell.
    const float dz = at.z - point.z;
    const float distance = dx * dx + dy * dy + dz * dz;
    if (distance < best) {
      best = distance;
      found.index = static_cast<int32_t>(i);
    }
  }
  if (found.index >= 0) found.field = tRef<eScavengingField>(this);
  return found;
}

}  // namespace Defusing

}  // namespace Helper
