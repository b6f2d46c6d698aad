// The map's grass: small meshes ("models") standing one per cell of a
// regular grid over the terrain, one metre (20 world units) a cell. Each
// cell keeps a packed word saying which pattern, which of its variants and
// which turn stands there; the land editor's grass tool paints the cells and
// the map keeps them in its grass file "map.grs" beside the map.
//
// Patterns come from "/set/grass.set" (signature "grass"), read when the
// game data is loaded:
//
//   {grass
//     {"meadow" {models {"grass_tuft"} {"grass_tuft" "dry"}} {dencity 0.8} {strictangle} {canburn}}
//   }
//
// each model naming an entity description whose prototype's model is drawn,
// and optionally a texture modifier for it.
//
// The manager belongs to the land entity's grass extender, which makes it,
// loads and saves it and forwards its draw. Drawing works in clusters of
// 20 x 20 cells: a cluster keeps its models' vertices transformed and lit on
// the GPU, and each time the camera changes only the indices of the cells in
// sight are sorted by distance and uploaded again (grass_draw.h).
//
// Everything runs on the cooperative main loop; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/referenced.h"
#include "core/tag.h"
#include "math/box2.h"
#include "math/box3.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eBoundingArea;
class eLineMesh;
class eResource;

namespace IO {
class eStream;
}

namespace Render {
class eContext;
}

namespace Scene::Grass {

class eGrassMaterial;
class eGrassMesh;
struct eCluster;
struct eModelTemplate;

// One variant of a pattern: the entity description whose model is drawn and
// the texture modifier applied to that model (empty: none). Its template is
// made on first use by the drawing and kept until the patterns or the
// manager are cleared.
struct eModel {
  std::string description;
  eTag texMod;
  std::shared_ptr<eModelTemplate> model;
};

struct ePattern {
  std::string name;
  std::vector<eModel> models;  // at most 16 addressable from a cell
  float dencity = 1.0f;
  bool strictAngle = false;  // painted with a fixed turn
  bool canBurn = false;
};

// The packed word of a cell.
constexpr uint32_t kPatternMask = 0x0FFF;
constexpr uint32_t kVariantShift = 12;
constexpr uint32_t kVariantMask = 0xF000;
constexpr uint32_t kRotationShift = 16;
constexpr uint32_t kRotationMask = 0x00FF0000;
constexpr uint32_t kHasGrass = 0x08000000;

// Cells per cluster side.
constexpr int32_t kClusterCells = 20;

// A rectangle of cells, x1 and y1 exclusive.
struct eCellRect {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
};

// Reads "/set/grass.set" into the pattern list (after emptying it). A
// redefined pattern and a model whose description is unknown are warnings;
// the rest of the file is read.
void LoadPatterns();
// Empties the pattern list, its models and their meshes.
void ClearPatterns();
const std::vector<ePattern>& GetPatterns();

// The grass editing view: on while the land editor's grass tool is active;
// grass is then drawn at every distance.
void SetEditingView(bool on);
bool IsEditingView();

// The floor division of a cell coordinate by the cluster size.
int32_t ClusterOf(int32_t cell);

class eManager;

// What the land editor's grass tool hands the land's grass extender when the
// land has no grid yet: a whole grid to take over (eManager::Assign).
class eSource {
 public:
  explicit eSource(const eManager& grid) : grid_(grid) {}
  const eManager& GetGrid() const { return grid_; }

 private:
  const eManager& grid_;
};

class eManager : public eReferenced {
 public:
  explicit eManager(float cellSize = 20.0f);
  ~eManager() override;

  // Drops the cell grid, the clusters with their meshes, every model mesh of
  // every pattern and the material.
  void Clear();
  // Clear, InitMaterial, then an empty grid covering the area (world
  // units): the last column holds maximum x - 0.1, so an area ending exactly
  // on a cell edge does not reach into the next cell.
  void Reset(const Box2& area);
  // The other manager's cell size, grid and cells; the drawing is dropped
  // and made again from the new cells on the next draw.
  void Assign(const eManager& source);
  // Grows the grid to cover the area too (world units, as Reset counts
  // them); the cells already there keep their grass. Nothing when the grid
  // covers it already.
  void ExtendTo(const Box2& area);
  // The visible cells are chosen again on the next draw, whether the camera
  // moved or not (the land editor's grass display after a change of view).
  void RefreshDisplay() { cameraChanges_ = kForceRebuild; }
  // Whether no cell holds grass.
  bool IsEmpty() const;
  // Reads a grass file: the grid, the cell size and the cells, with pattern
  // numbers remapped by name when the file lists them. A file whose header
  // cannot be right is the fatal error "Invalid grass file - <name>" (the
  // stream's own description without a name).
  void Load(IO::eStream& stream, const std::string& name = {});
  // Writes the grass file: "GRAS", "PMAP", the pattern names, the grid, the
  // cell size and the cells.
  void Save(IO::eStream& stream) const;
  // Clears the cells with grass whose centre lies in the area and rebuilds
  // their clusters.
  void RemoveInArea(const eBoundingArea& area);

  // Makes the grass material over the common texture "grass"; without
  // patterns (a warning) no material, without that texture (a warning) the
  // manager is cleared.
  void InitMaterial();
  // Rebuilds the clusters the cell rectangle touches; an empty cluster grid
  // is first sized over the whole cell grid and every cluster built.
  void UpdateArea(const eCellRect& rect);
  // Queues the visible grass into the context; the visible cells are sorted
  // again only when the camera has changed since the last call. The
  // material is made again when the common texture "grass" has come or
  // changed since it was made (none: nothing is drawn, the cells stay).
  void Render(Render::eContext& context);

  // --- The cells -------------------------------------------------------------------
  float GetCellSize() const { return cellSize_; }
  eCellRect GetGrid() const { return {x0_, y0_, x0_ + width_, y0_ + height_}; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  // The packed word of a cell (0 outside the grid).
  uint32_t GetCell(int32_t x, int32_t y) const;
  // Sets a cell inside the grid (the grass tool's paint); outside nothing.
  void SetCell(int32_t x, int32_t y, uint32_t word);
  // The truncated terrain height at the cell's centre, as its cluster was
  // last built.
  int16_t GetCellHeight(int32_t x, int32_t y) const;
  Vec3 GetCellCentre(int32_t x, int32_t y) const;
  // The model a packed word names, or null.
  static const eModel* ModelOf(uint32_t word);

  // --- What tests and the benchmark read ---------------------------------------------
  struct eDrawStats {
    int32_t clusters = 0;  // valid clusters
    int32_t meshes = 0;    // their meshes
    int32_t visibleClusters = 0;
    int32_t drawnCells = 0;  // cells in the index buffers of the visible clusters
    int32_t rebuilds = 0;    // visible sets built so far
  };
  eDrawStats GetDrawStats() const;
  eGrassMaterial* GetMaterial() const { return material_.Get(); }
  // The cells of a visible cluster in the order their indices were last
  // uploaded (x, y pairs).
  std::vector<std::pair<int32_t, int32_t>> GetDrawOrder(int32_t clusterX, int32_t clusterY) const;

 private:
  static constexpr int32_t kForceRebuild = -0x7FFFFFFF;
  // A cluster in view this frame and its distance, for the draw order.
  struct eVisible {
    int32_t cluster = 0;  // index into the cluster grid
    float distanceSq = 0.0f;
  };
  void ResizeGrid(int32_t x0, int32_t y0, int32_t width, int32_t height);
  void DropDrawing();
  void BuildCluster(eCluster& cluster, int32_t clusterX, int32_t clusterY);
  void RebuildVisibleSet(int32_t changes);
  eCluster* ClusterAt(int32_t clusterX, int32_t clusterY);
  const eCluster* ClusterAt(int32_t clusterX, int32_t clusterY) const;

  // The cell side.
  float cellSize_ = 20.0f;
  int32_t x0_ = 0;
  int32_t y0_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint32_t> cells_;
  std::vector<int16_t> heights_;

  // The drawing side.
  int32_t clusterX0_ = 0;
  int32_t clusterY0_ = 0;
  int32_t clusterWidth_ = 0;
  int32_t clusterHeight_ = 0;
  std::vector<std::unique_ptr<eCluster>> clusters_;
  std::vector<eVisible> visible_;
  tRef<eGrassMaterial> material_;
  // The camera's change counter when the visible set was built; kForceRebuild
  // (a value the counter never has) makes the next draw build it.
  int32_t cameraChanges_ = kForceRebuild;
  int32_t rebuilds_ = 0;
  tRef<eLineMesh> clusterBoxes_;  // r_grassShowClusters
};

// Clears grass in the area through the land entity's grass manager, when it
// has one (the interaction action that removes grass).
void RemoveInArea(const eBoundingArea& area);
// The land entity's grass manager, or null.
eManager* GetLandManager();

}  // namespace Scene::Grass
