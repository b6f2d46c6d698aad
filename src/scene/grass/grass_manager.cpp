// The grass manager's cell side: the grid, the grass file, clearing grass in
// an area, the console command that turns grass into entities, the entries
// the land's grass extender calls, and the grass file written with the map.
//
// The grass file is a user file: its header is checked before anything is
// sized from it, so a hostile file ends in "Invalid grass file - <name>"
// rather than in a huge allocation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/service.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/grass_extender.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "geometry/bounding_area.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/stream.h"
#include "platform/little_endian.h"
#include "scene/files/scene_manager.h"
#include "scene/grass/grass.h"
#include "scene/grass/grass_draw.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/terrain/territory.h"
#include "view/line_mesh.h"

namespace Scene::Grass {

namespace {

constexpr int32_t kMaxGrassFilePatterns = 4096;
constexpr float kGrassFullTurn = 6.28318530717958647692f;

int32_t ReadGrassInt(IO::eStream& stream) {
  uint8_t bytes[4] = {};
  stream.Read(bytes, 4);
  return static_cast<int32_t>(Platform::LoadLe32(bytes));
}

float ReadGrassFloat(IO::eStream& stream) {
  const uint32_t bits = static_cast<uint32_t>(ReadGrassInt(stream));
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

void WriteGrassInt(IO::eStream& stream, uint32_t value) { stream.WriteInt(4, value); }

void WriteGrassFloat(IO::eStream& stream, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  WriteGrassInt(stream, bits);
}

int32_t GrassFloorCell(float value, float cellSize) {
  const double cell = std::floor(static_cast<double>(value) / static_cast<double>(cellSize));
  // Coordinates far outside any map land on a far cell instead of overflowing.
  if (!(cell > -1.0e9)) return -1000000000;
  if (cell > 1.0e9) return 1000000000;
  return static_cast<int32_t>(cell);
}

float GrassCellGround(const Vec3& point) {
  return Scene::GetCurrentTerritory() ? Scene::GetTerrainHeight(point) : 0.0f;
}

}  // namespace

eManager::eManager(float cellSize) : cellSize_(cellSize) {}

eManager::~eManager() { Clear(); }

void eManager::ResizeGrid(int32_t x0, int32_t y0, int32_t width, int32_t height) {
  x0_ = x0;
  y0_ = y0;
  width_ = width;
  height_ = height;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  cells_.assign(count, 0u);
  heights_.assign(count, int16_t{0});
}

void eManager::Clear() {
  ResizeGrid(0, 0, 0, 0);
  DropDrawing();
}

void eManager::Reset(const Box2& area) {
  Clear();
  InitMaterial();
  const int32_t x0 = GrassFloorCell(area.min.x, cellSize_);
  const int32_t y0 = GrassFloorCell(area.min.y, cellSize_);
  const int32_t lastX = GrassFloorCell(area.max.x - 0.1f, cellSize_);
  const int32_t lastY = GrassFloorCell(area.max.y - 0.1f, cellSize_);
  if (lastX < x0 || lastY < y0) return;
  ResizeGrid(x0, y0, lastX - x0 + 1, lastY - y0 + 1);
}

void eManager::Assign(const eManager& source) {
  if (&source == this) return;
  DropDrawing();
  cellSize_ = source.cellSize_;
  x0_ = source.x0_;
  y0_ = source.y0_;
  width_ = source.width_;
  height_ = source.height_;
  cells_ = source.cells_;
  heights_ = source.heights_;
}

void eManager::ExtendTo(const Box2& area) {
  const int32_t ax0 = GrassFloorCell(area.min.x, cellSize_);
  const int32_t ay0 = GrassFloorCell(area.min.y, cellSize_);
  const int32_t alastX = GrassFloorCell(area.max.x - 0.1f, cellSize_);
  const int32_t alastY = GrassFloorCell(area.max.y - 0.1f, cellSize_);
  if (alastX < ax0 || alastY < ay0) return;
  const bool empty = width_ <= 0 || height_ <= 0;
  const int32_t x0 = empty ? ax0 : std::min(x0_, ax0);
  const int32_t y0 = empty ? ay0 : std::min(y0_, ay0);
  const int32_t x1 = empty ? alastX + 1 : std::max(x0_ + width_, alastX + 1);
  const int32_t y1 = empty ? alastY + 1 : std::max(y0_ + height_, alastY + 1);
  if (!empty && x0 == x0_ && y0 == y0_ && x1 == x0_ + width_ && y1 == y0_ + height_) return;
  const std::vector<uint32_t> oldCells = std::move(cells_);
  const std::vector<int16_t> oldHeights = std::move(heights_);
  const int32_t oldX0 = x0_, oldY0 = y0_, oldWidth = width_, oldHeight = height_;
  // The clusters are laid over the old grid: made again on the next update.
  DropDrawing();
  ResizeGrid(x0, y0, x1 - x0, y1 - y0);
  for (int32_t y = 0; y < oldHeight; ++y) {
    for (int32_t x = 0; x < oldWidth; ++x) {
      const size_t from = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(oldWidth);
      const size_t to = static_cast<size_t>(x + oldX0 - x0_) + static_cast<size_t>(y + oldY0 - y0_) * static_cast<size_t>(width_);
      cells_[to] = oldCells[from];
      heights_[to] = oldHeights[from];
    }
  }
}

bool eManager::IsEmpty() const {
  for (const uint32_t cell : cells_) {
    if (cell & kHasGrass) return false;
  }
  return true;
}

uint32_t eManager::GetCell(int32_t x, int32_t y) const {
  if (x < x0_ || y < y0_ || x >= x0_ + width_ || y >= y0_ + height_) return 0;
  return cells_[static_cast<size_t>(x - x0_) + static_cast<size_t>(y - y0_) * static_cast<size_t>(width_)];
}

void eManager::SetCell(int32_t x, int32_t y, uint32_t word) {
  if (x < x0_ || y < y0_ || x >= x0_ + width_ || y >= y0_ + height_) return;
  cells_[static_cast<size_t>(x - x0_) + static_cast<size_t>(y - y0_) * static_cast<size_t>(width_)] = word;
}

int16_t eManager::GetCellHeight(int32_t x, int32_t y) const {
  if (x < x0_ || y < y0_ || x >= x0_ + width_ || y >= y0_ + height_) return 0;
  return heights_[static_cast<size_t>(x - x0_) + static_cast<size_t>(y - y0_) * static_cast<size_t>(width_)];
}

Vec3 eManager::GetCellCentre(int32_t x, int32_t y) const {
  return Vec3((static_cast<float>(x) + 0.5f) * cellSize_, (static_cast<float>(y) + 0.5f) * cellSize_, 0.0f);
}

const eModel* eManager::ModelOf(uint32_t word) {
  const std::vector<ePattern>& patterns = GetPatterns();
  const uint32_t pattern = word & kPatternMask;
  if (pattern >= patterns.size()) return nullptr;
  const std::vector<eModel>& models = patterns[pattern].models;
  const uint32_t variant = (word & kVariantMask) >> kVariantShift;
  return variant < models.size() ? &models[variant] : nullptr;
}

void eManager::Load(IO::eStream& stream, const std::string& name) {
  const auto invalid = [&] {
    ERROR_RAISE(eFormat("Invalid grass file - %1%") << (name.empty() ? stream.Describe() : name));
  };
  const auto bytesLeft = [&stream] {
    return static_cast<int64_t>(stream.GetLength()) - static_cast<int64_t>(stream.GetPosition());
  };
  Clear();
  InitMaterial();

  char tag[4] = {};
  stream.Read(tag, 4);  // "GRAS", not checked
  stream.Read(tag, 4);
  std::vector<int32_t> remap;
  bool remapped = false;
  int32_t x0;
  if (std::memcmp(tag, "PMAP", 4) == 0) {
    remapped = true;
    const int32_t count = ReadGrassInt(stream);
    // Every name takes at least its length byte.
    if (count < 0 || count > kMaxGrassFilePatterns || count > bytesLeft()) invalid();
    const std::vector<ePattern>& patterns = GetPatterns();
    remap.assign(static_cast<size_t>(count), -1);
    for (int32_t i = 0; i < count; ++i) {
      const std::string patternName = stream.ReadString();
      for (size_t p = 0; p < patterns.size(); ++p) {
        if (patterns[p].name == patternName) {
          remap[static_cast<size_t>(i)] = static_cast<int32_t>(p);
          break;
        }
      }
    }
    x0 = ReadGrassInt(stream);
  } else {
    // An older file: the four bytes were the grid's first coordinate.
    x0 = static_cast<int32_t>(Platform::LoadLe32(reinterpret_cast<const uint8_t*>(tag)));
  }
  const int32_t y0 = ReadGrassInt(stream);
  const int32_t x1 = ReadGrassInt(stream);
  const int32_t y1 = ReadGrassInt(stream);
  const float cellSize = ReadGrassFloat(stream);
  const int64_t width = static_cast<int64_t>(x1) - x0;
  const int64_t height = static_cast<int64_t>(y1) - y0;
  if (width < 0 || height < 0 || !std::isfinite(cellSize) || !(cellSize > 0.0f)) invalid();
  // A side a cell coordinate cannot reach is no map's, even with no cells.
  if (width > std::numeric_limits<int32_t>::max() || height > std::numeric_limits<int32_t>::max()) invalid();
  if (width > 0 && height > bytesLeft() / 4 / width) invalid();
  cellSize_ = cellSize;
  ResizeGrid(x0, y0, static_cast<int32_t>(width), static_cast<int32_t>(height));

  const std::vector<ePattern>& patterns = GetPatterns();
  for (uint32_t& cell : cells_) {
    cell = static_cast<uint32_t>(ReadGrassInt(stream));
    if (!(cell & kHasGrass)) continue;
    int64_t pattern = cell & kPatternMask;
    if (remapped) pattern = pattern < static_cast<int64_t>(remap.size()) ? remap[static_cast<size_t>(pattern)] : -1;
    // A pattern gone, or one left without models, has nothing to stand here.
    if (pattern < 0 || pattern >= static_cast<int64_t>(patterns.size()) ||
        patterns[static_cast<size_t>(pattern)].models.empty()) {
      cell = 0;
      continue;
    }
    const uint32_t last = static_cast<uint32_t>(patterns[static_cast<size_t>(pattern)].models.size()) - 1;
    const uint32_t variant = std::min((cell & kVariantMask) >> kVariantShift, last);
    cell = (cell & ~0xFFFFu) | (variant << kVariantShift) | static_cast<uint32_t>(pattern);
  }
  for (const ePattern& pattern : patterns) {
    for (const eModel& model : pattern.models) (void)Entity::Raw::GetPrototype(model.description);
  }
}

void eManager::Save(IO::eStream& stream) const {
  stream.Write("GRAS", 4);
  stream.Write("PMAP", 4);
  const std::vector<ePattern>& patterns = GetPatterns();
  WriteGrassInt(stream, static_cast<uint32_t>(patterns.size()));
  for (const ePattern& pattern : patterns) stream.WriteString(pattern.name);
  WriteGrassInt(stream, static_cast<uint32_t>(x0_));
  WriteGrassInt(stream, static_cast<uint32_t>(y0_));
  WriteGrassInt(stream, static_cast<uint32_t>(x0_ + width_));
  WriteGrassInt(stream, static_cast<uint32_t>(y0_ + height_));
  WriteGrassFloat(stream, cellSize_);
  for (const uint32_t cell : cells_) WriteGrassInt(stream, cell);
}

void eManager::RemoveInArea(const eBoundingArea& area) {
  if (width_ <= 0 || height_ <= 0) return;
  eBoundingBox2 bounds;
  area.GetBoundingRect(bounds);
  const auto clampX = [this](int32_t x) { return std::clamp(x, x0_, x0_ + width_ - 1); };
  const auto clampY = [this](int32_t y) { return std::clamp(y, y0_, y0_ + height_ - 1); };
  const int32_t cx0 = clampX(GrassFloorCell(bounds.min.x, cellSize_));
  const int32_t cy0 = clampY(GrassFloorCell(bounds.min.y, cellSize_));
  const int32_t cx1 = clampX(GrassFloorCell(bounds.max.x, cellSize_));
  const int32_t cy1 = clampY(GrassFloorCell(bounds.max.y, cellSize_));
  for (int32_t y = cy0; y <= cy1; ++y) {
    for (int32_t x = cx0; x <= cx1; ++x) {
      if (!(GetCell(x, y) & kHasGrass)) continue;
      const Vec3 centre = GetCellCentre(x, y);
      if (area.Contains2(Vec2(centre.x, centre.y))) SetCell(x, y, 0);
    }
  }
  UpdateArea({cx0, cy0, cx1 + 1, cy1 + 1});
}

eManager* GetLandManager() {
  Entity::eLandGrassExtender* extender = Entity::eLandGrassExtender::Find(Scene::Land());
  return extender ? extender->GetGrass() : nullptr;
}

void RemoveInArea(const eBoundingArea& area) {
  if (eManager* manager = GetLandManager()) manager->RemoveInArea(area);
}

namespace {

// ed_separateGrass: every grass cell becomes an entity of its model,
// standing at the cell's centre on the ground and turned as the cell is; the
// cells keep their grass.
void SeparateGrass(ActiveTemplate::eParser&) {
  const eManager* manager = GetLandManager();
  if (!manager) return;
  const eCellRect grid = manager->GetGrid();
  for (int32_t y = grid.y0; y < grid.y1; ++y) {
    for (int32_t x = grid.x0; x < grid.x1; ++x) {
      const uint32_t word = manager->GetCell(x, y);
      if (!(word & kHasGrass)) continue;
      const eModel* model = eManager::ModelOf(word);
      if (!model) continue;
      Vec3 at = manager->GetCellCentre(x, y);
      at.z = GrassCellGround(at);
      const float angle = static_cast<float>((word & kRotationMask) >> kRotationShift) * kGrassFullTurn / 255.0f;
      (void)Entity::eSpawn()
          .SetName(model->description)
          .SetPosition(at)
          .SetDirection(Vec3(std::cos(angle), std::sin(angle), std::cos(kGrassFullTurn / 4.0f)))
          .Spawn();
    }
  }
}

const Core::eCommandRegistrar g_separateGrass("ed_separateGrass", &SeparateGrass, "");

// The map's grass goes with the map: once a map file is written, the land's
// grass is written to "map.grs" in the level's folder when the map was saved
// under a new name (the new folder must not be left without it, or keep
// another map's) or when the folder has no grass file yet. A map saved in
// place keeps its grass file as it is. Saved games and the editor's play
// backup leave the level's folder alone: the one carries the write-mask bit
// that keeps land files out, the other is quiet and sends no event. The
// event comes once the map file is stored, never for one that failed.
class eGrassGoesWithTheMap : public eEventable {
 public:
  eGrassGoesWithTheMap() { Subscribe(kEventMapSaved); }
  void HandleEvent(eEvent& event) override {
    if (event.id != kEventMapSaved) return;
    constexpr uint32_t kKeepLandFiles = 0x20;
    if (Record().saveFlags & kKeepLandFiles) return;
    const std::string file = GetLevelLocation().GetFileInFolder("map.grs");
    Entity::eLandGrassExtender* extender = Entity::eLandGrassExtender::Find(Scene::Land());
    if (file.empty() || !extender) return;
    const eResourceName name(file);
    const bool renamed = event.param != 0;
    // A map whose grass could not be stored is not saved whole: the save
    // fails, naming both.
    if ((renamed || !IO::Repository::Exists(name)) && !extender->Save(name)) {
      ERROR_RAISE(eFormat("Map \"%1%\" saved without its grass \"%2%\"") << GetLevelLocation().GetMapFile() << file);
    }
  }
};

const eGrassGoesWithTheMap g_grassGoesWithTheMap;

// The land's grass extender reaches its manager through these.
// A new manager comes with one reference: the extender's.
eManager* CreateLandGrass(float cellSize) { return new eManager(cellSize); }

Box2 GrassGridOf(const eManager* manager) {
  const eCellRect grid = manager->GetGrid();
  return Box2(Vec2(static_cast<float>(grid.x0), static_cast<float>(grid.y0)),
              Vec2(static_cast<float>(grid.x1), static_cast<float>(grid.y1)));
}

// The extender hands back the grid it was given (GrassGridOf): whole cells.
void UpdateLandArea(const Box2& cells) {
  if (eManager* manager = GetLandManager()) {
    manager->UpdateArea({static_cast<int32_t>(std::floor(cells.min.x)), static_cast<int32_t>(std::floor(cells.min.y)),
                         static_cast<int32_t>(std::ceil(cells.max.x)), static_cast<int32_t>(std::ceil(cells.max.y))});
  }
}

const Core::tBinding g_createGrass(Entity::SceneCalls().createGrass, &CreateLandGrass);
const Core::tBinding g_addGrassRef(Entity::SceneCalls().addGrassRef, [](eManager* grass) { grass->AddRef(); });
const Core::tBinding g_releaseGrass(Entity::SceneCalls().releaseGrass, [](eManager* grass) { grass->Release(); });
const Core::tBinding g_loadGrass(Entity::SceneCalls().loadGrass,
                                 [](eManager* grass, IO::eStream& stream, const std::string& name) {
                                   grass->Load(stream, name);
                                 });
const Core::tBinding g_saveGrass(Entity::SceneCalls().saveGrass,
                                 [](eManager* grass, IO::eStream& stream) { grass->Save(stream); });
const Core::tBinding g_isGrassEmpty(Entity::SceneCalls().isGrassEmpty,
                                    [](const eManager* grass) { return grass->IsEmpty(); });
const Core::tBinding g_grassArea(Entity::SceneCalls().getGrassArea, &GrassGridOf);
// Without a source the manager keeps what it has.
const Core::tBinding g_assignGrass(Entity::SceneCalls().assignGrass, [](eManager* grass, const eSource* source) {
  if (source) grass->Assign(source->GetGrid());
});
const Core::tBinding g_renderGrass(Entity::SceneCalls().renderGrass,
                                   [](eManager* grass, Render::eContext& context) { grass->Render(context); });
const Core::tBinding g_updateGrass(Entity::SceneCalls().updateGrassArea, &UpdateLandArea);

}  // namespace

}  // namespace Scene::Grass
