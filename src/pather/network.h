// The path network: the coarse level of pathfinding. For every pather
// profile with the Network flag the scene keeps one eNetwork, a graph of
// convex regions (nodes) joined through straight crossing segments (portals).
//
// The map area is cut into large square cells (g_pnetGridSize a side). Every
// obstacle, an entity's collision area or a rectangle of uniform terrain, is
// turned into its outline grown by the profile's radius plus 0.1, so that a
// unit's centre may stand wherever no grown outline is; the outline's sides
// are cut into the cells they cross (the cell's edges). Each cell is then
// split by a binary partition built from its own edges: every leaf is a node,
// and portals join leaves along the partition lines inside the cell and along
// the borders between neighbouring cells. A node's cost factor is 1 plus the
// costs of the obstacles over its centre; kImpassableCost closes it.
//
// Because a cell's partition depends only on its own edges, a change of the
// map rebuilds only the cells it touches: changes are queued when they
// happen and applied by Update just before the next search on the network.
// Records live in index-addressed vectors with free lists (the most recently
// released index is reused first); indices, never pointers, are held across
// operations, and CheckInvariants says whether the cross references hold.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "math/box2.h"
#include "math/vec2.h"
#include "pather/portal_list.h"
#include "pather/priority_queue.h"

class eBoundingArea;
class eGameEntity;

namespace Pather {
struct eProfile;
struct eUnit;
}  // namespace Pather

namespace Pather::Network {

namespace Goal {
class eGeneric;
}  // namespace Goal

// The terrain type grid the terrain areas are made from: square tiles of an
// integer size; a tile's type word keeps its terrain type in bits 0-3 and
// its slope class in bits 11-14. World x of tile column i is
// i * TileSize() - Origin().x.
class eTerrainGrid {
 public:
  virtual ~eTerrainGrid() = default;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual int32_t TileSize() const = 0;
  virtual Vec2 Origin() const = 0;
  virtual uint16_t Kind(int32_t x, int32_t y) const = 0;
};

struct eEdge {
  Vec2 start;
  Vec2 extent;
  int32_t obstacle = -1;
};

// One record of a cell's split tree (record 0 is the root). Points p of the
// line have normal . p + offset = 0; a child with bit 31 set is a split
// record, with bit 31 clear a node.
struct eSplit {
  static constexpr uint32_t kRecordBit = 0x80000000u;
  Vec2 normal;
  float offset = 0.0f;
  int32_t inner = 0;  // normal . p + offset <= 0
  int32_t outer = 0;  // normal . p + offset > 0
  int32_t parent = 0;
};

// What remains of a segment pushed down a split tree, with its leaf.
struct ePiece {
  Vec2 start;
  Vec2 extent;
  float t0 = 0.0f;
  float t1 = 0.0f;
  int32_t node = -1;
};

struct eCell {
  std::vector<int32_t> obstacles;
  std::vector<eEdge> edges;
  std::vector<eSplit> splits;
  std::vector<int32_t> nodes;
};

struct eNode {
  static constexpr uint32_t kInHeap = 1u << 20;
  static constexpr uint32_t kClosed = 1u << 21;
  static constexpr uint32_t kGenerationShift = 22;
  static constexpr uint32_t kRegionMask = 0x3FFFFFFFu;
  static constexpr uint32_t kReleasedRegion = 0x3FFFFFFFu;
  // Blocked only by obstacles of actors that use the network.
  static constexpr uint32_t kActorBlocked = 1u << 30;
  // Inside a terrain area closed to AI units.
  static constexpr uint32_t kAiClosed = 1u << 31;
  static constexpr int16_t kReleasedCell = -2000;

  bool IsReleased() const { return (region & kRegionMask) == kReleasedRegion; }
  int32_t Split() const { return static_cast<int32_t>(region & kRegionMask); }

  float G() const { return search.g; }
  uint32_t Generation() const { return state >> kGenerationShift; }

  ePortalList portals;
  // The cost from the search's start (g) and the heap position, the record
  // the search heap moves; the heap position has its own word, so a
  // network of any size keeps its search state whole.
  eSearchCell search;
  int32_t parent = -1;  // the portal g came through; -1 at the start
  // In-heap bit, closed bit and search generation.
  uint32_t state = 0;
  uint32_t region = kReleasedRegion;
  int16_t cellX = kReleasedCell;
  int16_t cellY = kReleasedCell;
  Vec2 centre;
  float cost = 1.0f;
};

struct ePortal {
  bool IsReleased() const { return a < 0; }
  int32_t a = -1;
  int32_t b = -1;
  float cost = 0.0f;  // 0: not computed yet
  Vec2 start;
  Vec2 extent;
};

struct eObstacle {
  static constexpr uint8_t OwnsShape = 1;
  static constexpr uint8_t Damage = 2;
  static constexpr uint8_t NetworkActor = 4;
  static constexpr uint8_t Ignored = 8;
  static constexpr uint8_t AiClosed = 16;
  static constexpr uint8_t TerrainArea = 32;
  static constexpr uint8_t KeptFlags = 0xC0;

  bool Has(uint8_t flag) const { return (flags & flag) != 0; }
  bool IsLive() const { return !outline.empty(); }
  // On the inner side of, or on, every side of the outline.
  bool OutlineContains(const Vec2& p) const;

  const eGameEntity* entity = nullptr;
  const eBoundingArea* shape = nullptr;
  std::unique_ptr<eBoundingArea> owned;
  float cost = 0.0f;
  uint8_t flags = 0;
  std::vector<Vec2> outline;  // convex, counter-clockwise
  Box2 bounds;
  uint16_t range[4] = {0, 0, 0, 0};  // min x, min y, max x, max y
};

// The work done by Build and Update, for the profiling log and the tests.
struct eRebuildStats {
  int32_t cells = 0;
};

class eNetwork {
 public:
  // The profile's network over the map area; it reads the terrain while it
  // lives (null: no terrain areas).
  eNetwork(uint8_t profileId, const Box2& area, const eTerrainGrid* terrain);
  ~eNetwork();
  eNetwork(const eNetwork&) = delete;
  eNetwork& operator=(const eNetwork&) = delete;

  // Entity obstacles are added by the caller between the set-up and the
  // partition: BeginBuild sizes the grid and adds the terrain areas,
  // FinishBuild partitions the cells and makes the portals and costs.
  void Build();
  void BeginBuild();
  void FinishBuild();
  void Clear();

  int32_t FindNodeIndex(const Vec2& point) const;
  const eNode* FindNode(const Vec2& point) const;
  bool IsBlocked(const eUnit& unit, const Vec2& point) const;
  Vec2 NearestPortalPoint(const eNode& node, const Vec2& point) const;

  // --- Obstacles and the cell partition ---------------------------------------------
  std::vector<Vec2> ShapeToPolygon(const eBoundingArea& area) const;
  int32_t AddObstacle(const eBoundingArea& area, float cost, uint8_t open, bool copy);
  int32_t AddKindObstacle(const eBoundingArea& area, const eGameEntity* entity, uint8_t kind);
  void RasteriseEdge(int32_t obstacle, const Vec2& start, const Vec2& extent);
  void BuildCell(int32_t x, int32_t y);
  void AddSplitPortals(int32_t x, int32_t y);
  void AddBorderPortals(int32_t x, int32_t y, int32_t dx, int32_t dy);
  void CollectPieces(const eCell& cell, int32_t record, const Vec2& start, const Vec2& extent,
                     std::vector<ePiece>& list) const;
  int32_t FindLeaf(const eCell& cell, const Vec2& point) const;

  // --- Incremental updates ------------------------------------------------------------
  int32_t AddDynamicObstacle(const eBoundingArea& area, const eGameEntity* entity, uint8_t kind);
  void RemoveObstacle(int32_t index);
  void SetObstacleIgnored(int32_t index, bool ignored);
  void MarkTerrainDirty(const Box2& box) { dirtyTerrain_.push_back(box); }
  void QueueCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { dirtyCells_.push_back({x0, y0, x1, y1}); }
  bool HasQueuedWork() const { return !dirtyCells_.empty() || !dirtyTerrain_.empty(); }
  eRebuildStats Update();
  // Builds the cells of the rectangle again (cut to the network's cells).
  void RebuildCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

  // --- Search (network_search.cpp) -------------------------------------------------
  // The search from the start node until the goal takes a node or every
  // reachable node is taken; nothing when either index is -1.
  void Search(int32_t start, int32_t goal, Goal::eGeneric& search);
  // The generation of the last search, 1 to 999 (0 before the first).
  uint32_t GetGeneration() const { return generation_; }

  // --- Dumps --------------------------------------------------------------------------
  void Dump() const;
  void WriteDumpLog(const std::string& name) const;
  void WriteCostMap(const std::string& name) const;

  // The first broken cross reference, empty when every one holds.
  std::string CheckInvariants() const;

  // --- Reading -------------------------------------------------------------------------
  bool IsBuilt() const { return built_ != 0; }
  uint8_t GetProfileId() const { return profileId_; }
  float GetRadius() const { return radius_; }
  float GetPad() const { return pad_; }
  float GetCellSize() const { return size_; }
  const Box2& GetArea() const { return area_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetLastObstacle() const { return lastObstacle_; }
  const std::vector<eNode>& Nodes() const { return nodes_; }
  const std::vector<ePortal>& Portals() const { return portals_; }
  const std::vector<eObstacle>& Obstacles() const { return obstacles_; }
  const std::vector<eCell>& Cells() const { return cells_; }
  const eCell* GetCell(int32_t x, int32_t y) const;
  int32_t LiveNodeCount() const;
  int32_t LivePortalCount() const;

  // Cell arithmetic: the cell of a point (truncated toward zero, not
  // clamped) and the corner (i, j).
  void CellOf(const Vec2& p, int32_t& x, int32_t& y) const;
  Vec2 Corner(int32_t i, int32_t j) const;
  bool InGrid(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

 private:
  struct eRect {
    int32_t x0, y0, x1, y1;
  };

  eCell& CellAt(int32_t x, int32_t y) { return cells_[static_cast<size_t>(x + y * width_)]; }
  const eCell& CellAt(int32_t x, int32_t y) const { return cells_[static_cast<size_t>(x + y * width_)]; }
  int32_t NewNode(int32_t x, int32_t y);
  void ReleaseNode(int32_t index);
  int32_t NewPortal(int32_t a, int32_t b, const Vec2& start, const Vec2& extent);
  void ReleasePortal(int32_t index);
  int32_t NewObstacle();
  void PairPieces(std::vector<ePiece>& first, std::vector<ePiece>& second, const Vec2& start, const Vec2& extent);
  void BuildSplitTree(eCell& cell, std::vector<eEdge>& edges, size_t depth);
  void InsertSplitter(eCell& cell, const Vec2& start, const Vec2& extent);
  void ComputeNodes(int32_t x, int32_t y);
  void ComputePortalCosts(int32_t x, int32_t y);
  float PortalCost(const ePortal& portal) const;
  Vec2 LeafCentroid(const eNode& node) const;
  void AddTerrainAreas();
  void UpdateTerrain();
  // The square step over tiles (x0, y0) to (x0 + side, y0 + side).
  bool SquareStep(int32_t x0, int32_t y0, int32_t side, float& cost, uint8_t& open);
  void EmitTerrainArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float cost, uint8_t open);
  void RemoveCellPortalsInto(int32_t x, int32_t y, int32_t intoX, int32_t intoY);

  uint8_t built_ = 0;
  uint32_t generation_ = 0;
  uint8_t profileId_ = 0;
  float radius_ = 0.0f;
  float pad_ = 0.1f;
  float size_ = 640.0f;
  Box2 area_;
  const eTerrainGrid* terrain_ = nullptr;
  const eProfile* profile_ = nullptr;
  const eGameEntity* adding_ = nullptr;  // whose area AddObstacle outlines
  std::vector<eNode> nodes_;
  std::vector<int32_t> freeNodes_;
  int32_t lastNode_ = -1;
  std::vector<ePortal> portals_;
  std::vector<int32_t> freePortals_;
  int32_t lastPortal_ = -1;
  std::vector<eObstacle> obstacles_;
  std::vector<int32_t> freeObstacles_;
  int32_t lastObstacle_ = -1;
  std::vector<eCell> cells_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<eRect> dirtyCells_;
  std::vector<Box2> dirtyTerrain_;
  std::vector<int32_t> emitted_;
  // Scratch lists of the partition, kept so that a build does not allocate
  // them again for every cell.
  struct ePendingPiece {
    int32_t record;
    Vec2 start, extent;
  };
  mutable std::vector<ePendingPiece> pendingPieces_;
  std::vector<ePendingPiece> insertPending_;
  std::vector<ePiece> piecesA_, piecesB_;
  std::vector<eEdge> scratchEdges_;  // the cell's edges left after the cuts
  // The edges on either side of a splitter, one pair per depth of the
  // split tree.
  struct eSplitLevel {
    std::vector<eEdge> negative, positive;
  };
  std::deque<eSplitLevel> splitLevels_;
};

}  // namespace Pather::Network
