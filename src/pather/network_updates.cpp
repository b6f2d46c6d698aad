// The network following the map: obstacles that start or stop blocking or
// are ignored for their own unit, and terrain edits. Changes queue the cells
// they touch; Update rebuilds those cells just before the next search.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/log_message.h"
#include "geometry/bounding_area.h"
#include "pather/network.h"
#include "pather/network_geometry.h"
#include "pather/network_variables.h"
#include "pather/pather.h"
#include "platform/clock.h"

namespace Pather::Network {

namespace {

// A square of terrain tiles, half open: it covers x up to but not including x + side, and y alike.
struct eTileSquare {
  int32_t x, y, side;
};

// Shared edges count as inside, so equal squares lie inside each other; DropContainedSquares needs
// its index test to keep one of them.
bool SquareInside(const eTileSquare& inner, const eTileSquare& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.side <= outer.x + outer.side &&
         inner.y + inner.side <= outer.y + outer.side;
}

bool SquareEqual(const eTileSquare& a, const eTileSquare& b) { return a.x == b.x && a.y == b.y && a.side == b.side; }

// Drops every square inside another one still kept (of two equal ones the
// later), the order of the rest kept.
void DropContainedSquares(std::vector<eTileSquare>& squares) {
  std::vector<bool> kept(squares.size(), true);
  for (size_t i = 0; i < squares.size(); ++i) {
    for (size_t j = 0; j < squares.size() && kept[i]; ++j) {
      // Skipping dropped squares loses nothing: containment is transitive, so whatever a dropped
      // square held also lies inside the square that displaced it.
      if (i == j || !kept[j]) continue;
      if (SquareInside(squares[i], squares[j]) && (!SquareEqual(squares[i], squares[j]) || j < i)) kept[i] = false;
    }
  }
  std::vector<eTileSquare> rest;
  for (size_t i = 0; i < squares.size(); ++i)
    if (kept[i]) rest.push_back(squares[i]);
  squares.swap(rest);
}

// Rounds towards minus infinity, where plain division rounds towards zero: with step 4, 5 gives 4,
// while -5 has quotient -1, is lowered to -2 and gives -8. The step must not be zero.
int32_t FloorToMultiple(int32_t value, int32_t step) {
  const int32_t q = value / step;
  return (value % step != 0 && value < 0 ? q - 1 : q) * step;
}

// At least 1, even for 0 or less, so the result can serve as a step for FloorToMultiple; 5 gives
// 8.
int32_t PowerOfTwoNotBelow(int32_t value) {
  int32_t n = 1;
  while (n < value) n *= 2;
  return n;
}

double UpdateMilliseconds(int64_t start) {
  const int64_t frequency = Platform::QueryPerformanceFrequency();
  if (frequency <= 0) return 0.0;
  return static_cast<double>(Platform::QueryPerformanceCounter() - start) * 1000.0 / static_cast<double>(frequency);
}

}  // namespace

// Registers the obstacle and queues the cells it covers. Their nodes and portals are not rebuilt
// here but in the next Update. Returns the obstacle's index, or -1 when none was added.
int32_t eNetwork::AddDynamicObstacle(const eBoundingArea& area, const eGameEntity* entity, uint8_t kind) {
  const int32_t index = AddKindObstacle(area, entity, kind);
  if (index < 0) return -1;
  const eObstacle& obstacle = obstacles_[static_cast<size_t>(index)];
  QueueCells(obstacle.range[0], obstacle.range[1], obstacle.range[2], obstacle.range[3]);
  return index;
}

// Unhooks the obstacle from every cell in its range, queues those cells for rebuilding and puts
// the index on the free list. An index out of range, or one already removed, is ignored, so no
// index enters the free list twice.
void eNetwork::RemoveObstacle(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= obstacles_.size()) return;
  eObstacle& obstacle = obstacles_[static_cast<size_t>(index)];
  if (!obstacle.IsLive()) return;  // removed already
  for (int32_t y = obstacle.range[1]; y <= obstacle.range[3]; ++y) {
    for (int32_t x = obstacle.range[0]; x <= obstacle.range[2]; ++x) {
      eCell& cell = CellAt(x, y);
      const auto at = std::find(cell.obstacles.begin(), cell.obstacles.end(), index);
      if (at != cell.obstacles.end()) cell.obstacles.erase(at);
      std::erase_if(cell.edges, [index](const eEdge& edge) { return edge.obstacle == index; });
    }
  }
  // Must come before the range is zeroed below, or the wrong cells would be queued.
  QueueCells(obstacle.range[0], obstacle.range[1], obstacle.range[2], obstacle.range[3]);
  obstacle.outline.clear();
  obstacle.owned.reset();
  obstacle.shape = nullptr;
  obstacle.entity = nullptr;
  obstacle.flags &= eObstacle::KeptFlags;
  obstacle.cost = 0.0f;
  std::fill(std::begin(obstacle.range), std::end(obstacle.range), uint16_t{0});
  freeObstacles_.push_back(index);
}

// Switches an obstacle off or on without a rebuild: the node layout stays and only costs change.
// Each affected node's cost is summed afresh from the obstacles still counting, so clearing the
// mark brings the obstacle's share back.
void eNetwork::SetObstacleIgnored(int32_t index, bool ignored) {
  if (index < 0 || static_cast<size_t>(index) >= obstacles_.size()) return;
  eObstacle& target = obstacles_[static_cast<size_t>(index)];
  if (!target.IsLive()) return;
  // The flag changes before the loops because the summing below reads it, for this obstacle as for
  // the others.
  if (ignored) {
    target.flags |= eObstacle::Ignored;
  } else {
    target.flags &= static_cast<uint8_t>(~eObstacle::Ignored);
  }
  for (int32_t y = target.range[1]; y <= target.range[3]; ++y) {
    for (int32_t x = target.range[0]; x <= target.range[2]; ++x) {
      const eCell& cell = CellAt(x, y);
      for (int32_t n : cell.nodes) {
        eNode& node = nodes_[static_cast<size_t>(n)];
        if (!target.OutlineContains(node.centre)) continue;
        // Open ground costs 1 and each counting obstacle over the centre adds its own: with costs
        // 5 and 3 a node costs 9, and ignoring the first leaves 4. The sum stops once it reaches
        // the impassable cost.
        float cost = 1.0f;
        for (int32_t o : cell.obstacles) {
          const eObstacle& obstacle = obstacles_[static_cast<size_t>(o)];
          if (obstacle.Has(eObstacle::Ignored) || !obstacle.OutlineContains(node.centre)) continue;
          cost += obstacle.cost;
          if (cost >= kImpassableCost) break;
        }
        node.cost = cost;
        // Portal costs are stored, so each portal of a repriced node has to be priced again too.
        for (int32_t p : node.portals) {
          ePortal& portal = portals_[static_cast<size_t>(p)];
          portal.cost = PortalCost(portal);
        }
      }
    }
  }
}

// Carries out all queued work and reports how many cells were rebuilt. With nothing queued it
// returns at once with default figures.
eRebuildStats eNetwork::Update() {
  eRebuildStats stats;
  if (!HasQueuedWork()) return stats;
  const int64_t start = Platform::QueryPerformanceCounter();
  // Terrain goes first because it adds to dirtyCells_, which the steps below consume.
  if (!dirtyTerrain_.empty()) UpdateTerrain();
  if (dirtyCells_.size() >= 2) {
    std::vector<bool> kept(dirtyCells_.size(), true);
    const auto inside = [](const eRect& a, const eRect& b) {
      return a.x0 >= b.x0 && a.y0 >= b.y0 && a.x1 <= b.x1 && a.y1 <= b.y1;
    };
    const auto equal = [](const eRect& a, const eRect& b) {
      return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
    };
    for (size_t i = 0; i < dirtyCells_.size(); ++i) {
      for (size_t j = 0; j < dirtyCells_.size() && kept[i]; ++j) {
        if (i == j || !kept[j]) continue;
        // Rectangles within another are dropped so their cells are not built twice; of equal ones
        // the first stays. Rectangles that overlap only in part both remain, and their common
        // cells are rebuilt and counted for each.
        if (inside(dirtyCells_[i], dirtyCells_[j]) && (!equal(dirtyCells_[i], dirtyCells_[j]) || j < i)) kept[i] = false;
      }
    }
    std::vector<eRect> rest;
    for (size_t i = 0; i < dirtyCells_.size(); ++i)
      if (kept[i]) rest.push_back(dirtyCells_[i]);
    dirtyCells_.swap(rest);
  }
  const std::vector<eRect> rects = std::move(dirtyCells_);
  dirtyCells_.clear();
  for (const eRect& rect : rects) {
    const int32_t x0 = std::clamp(rect.x0, 0, width_ - 1), x1 = std::clamp(rect.x1, 0, width_ - 1);
    const int32_t y0 = std::clamp(rect.y0, 0, height_ - 1), y1 = std::clamp(rect.y1, 0, height_ - 1);
    if (x0 > x1 || y0 > y1) continue;
    RebuildCells(x0, y0, x1, y1);
    stats.cells += (x1 - x0 + 1) * (y1 - y0 + 1);
  }
  if (pro_pnetBuild.GetBool()) {
    char ms[64];
    std::snprintf(ms, sizeof ms, "%g", UpdateMilliseconds(start));
    Core::eLogMessage(Core::eLogMessage::Debug) << "rebuild " << std::to_string(stats.cells) << " cells "
                                                << " in " << std::string(ms) << " ms";
  }
  return stats;
}

// Turns edited boxes into tile squares, widens the set by the terrain obstacles they cut into,
// removes the terrain obstacles there and emits new ones from the current terrain. The cells of
// both old and new obstacles end up in dirtyCells_. Without usable terrain the queued boxes are
// discarded.
void eNetwork::UpdateTerrain() {
  const std::vector<Box2> boxes = std::move(dirtyTerrain_);
  dirtyTerrain_.clear();
  if (!terrain_ || terrain_->TileSize() <= 0) return;
  const int32_t tile = terrain_->TileSize();
  const Vec2 origin = terrain_->Origin();
  const auto toTile = [tile](float world) { return static_cast<int32_t>(std::trunc(world)) / tile; };
  std::vector<eTileSquare> squares;
  for (const Box2& box : boxes) {
    const int32_t x0 = toTile(box.min.x + origin.x), y0 = toTile(box.min.y + origin.y);
    const int32_t x1 = toTile(box.max.x + origin.x), y1 = toTile(box.max.y + origin.y);
    // The side is at least the box's tile extent, so aligned squares of that side cover the box
    // with at most two per axis. Tiles 3 to 6 have extent 3, giving n = 4 and X = 0; since 6 - 0
    // >= 4, the square starting at 4 is added as well.
    const int32_t n = PowerOfTwoNotBelow(std::max(x1 - x0, y1 - y0));
    const int32_t X = FloorToMultiple(x0, n), Y = FloorToMultiple(y0, n);
    squares.push_back({X, Y, n});
    const bool right = x1 - X >= n, below = y1 - Y >= n;
    if (right) squares.push_back({X + n, Y, n});
    if (below) squares.push_back({X, Y + n, n});
    if (right && below) squares.push_back({X + n, Y + n, n});
  }
  DropContainedSquares(squares);

  const float ts = static_cast<float>(tile);
  const auto worldBox = [&](const eTileSquare& s) {
    return Box2(Vec2(static_cast<float>(s.x) * ts - origin.x, static_cast<float>(s.y) * ts - origin.y),
                Vec2(static_cast<float>(s.x + s.side) * ts - origin.x, static_cast<float>(s.y + s.side) * ts - origin.y));
  };
  // Fixed before the loop appends to the list, so only the edited squares are tested and an
  // appended square does not draw in further obstacles.
  const size_t queried = squares.size();
  for (const eObstacle& obstacle : obstacles_) {
    if (!obstacle.Has(eObstacle::TerrainArea) || !obstacle.IsLive()) continue;
    const Box2& b = obstacle.bounds;
    for (size_t k = 0; k < queried; ++k) {
      const Box2 w = worldBox(squares[k]);
      const bool overlaps = b.min.x < w.max.x && w.min.x < b.max.x && b.min.y < w.max.y && w.min.y < b.max.y;
      const bool contains = b.min.x >= w.min.x && b.min.y >= w.min.y && b.max.x <= w.max.x && b.max.y <= w.max.y;
      // An obstacle wholly within the square is replaced with it anyway. One that sticks out would
      // lose its outer part on removal, so its own square joins the list: an area over tiles 0 to
      // 8 cut by an edit at 4 to 6 adds the square at 0 with side 8.
      if (!overlaps || contains) continue;
      // Rounded to the nearest tile, since the float bounds may fall slightly beside a tile edge
      // and truncation would then pick the tile before it.
      const int32_t tx0 = static_cast<int32_t>(std::lround((b.min.x + origin.x) / ts));
      const int32_t ty0 = static_cast<int32_t>(std::lround((b.min.y + origin.y) / ts));
      const int32_t tx1 = static_cast<int32_t>(std::lround((b.max.x + origin.x) / ts));
      const int32_t ty1 = static_cast<int32_t>(std::lround((b.max.y + origin.y) / ts));
      // Not below 1, which keeps the step of FloorToMultiple from being zero.
      const int32_t side = std::max({tx1 - tx0, ty1 - ty0, 1});
      squares.push_back({FloorToMultiple(tx0, side), FloorToMultiple(ty0, side), side});
      break;
    }
  }
  // Again, because an appended square can contain edited ones or equal another; each left over
  // would emit its ground a second time.
  DropContainedSquares(squares);

  for (size_t index = 0; index < obstacles_.size(); ++index) {
    const eObstacle& obstacle = obstacles_[index];
    if (!obstacle.Has(eObstacle::TerrainArea) || !obstacle.IsLive()) continue;
    const Box2& b = obstacle.bounds;
    for (const eTileSquare& square : squares) {
      Box2 w = worldBox(square);
      // Shrunk by one world unit on every side so that neighbours merely sharing an edge with the
      // square are kept, although the test below counts touching as overlap.
      w.min = w.min + Vec2(1.0f, 1.0f);
      w.max = w.max - Vec2(1.0f, 1.0f);
      if (b.min.x <= w.max.x && w.min.x <= b.max.x && b.min.y <= w.max.y && w.min.y <= b.max.y) {
        RemoveObstacle(static_cast<int32_t>(index));
        break;
      }
    }
  }

  for (const eTileSquare& square : squares) {
    float cost;
    uint8_t open;
    // Emptied for each square, so that the loop below queues only the cells of obstacles made for
    // this one.
    emitted_.clear();
    if (SquareStep(square.x, square.y, square.side, cost, open))
      EmitTerrainArea(square.x, square.y, square.x + square.side, square.y + square.side, cost, open);
    for (int32_t made : emitted_) {
      const eObstacle& area = obstacles_[static_cast<size_t>(made)];
      QueueCells(area.range[0], area.range[1], area.range[2], area.range[3]);
    }
    emitted_.clear();
  }
}

// Makes the nodes of cell (x, y) forget their portals into the other cell. Only the references go;
// the portal records are released by RebuildCells from the other side.
void eNetwork::RemoveCellPortalsInto(int32_t x, int32_t y, int32_t intoX, int32_t intoY) {
  if (!InGrid(x, y)) return;
  for (int32_t n : CellAt(x, y).nodes) {
    eNode& node = nodes_[static_cast<size_t>(n)];
    node.portals.EraseIf([&](int32_t p) {
      const ePortal& portal = portals_[static_cast<size_t>(p)];
      if (portal.IsReleased()) return false;
      const eNode& other = nodes_[static_cast<size_t>(portal.a == n ? portal.b : portal.a)];
      return other.cellX == intoX && other.cellY == intoY;
    });
  }
}

// Rebuilds a rectangle of cells in fixed stages: cut the links from outside, release the old nodes
// and portals, build all cells, join them, then compute nodes and portal costs. Each stage
// finishes for the whole rectangle before the next begins.
void eNetwork::RebuildCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Only the cells of the network: a rectangle reaching past them is cut.
  if (width_ <= 0 || height_ <= 0) return;
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, width_ - 1), y1 = std::min(y1, height_ - 1);
  if (x0 > x1 || y0 > y1) return;
  // The surrounding cells keep their nodes, so their references must go while the portals and the
  // nodes at both ends can still be read.
  for (int32_t x = x0; x <= x1; ++x) {
    RemoveCellPortalsInto(x, y0 - 1, x, y0);
    RemoveCellPortalsInto(x, y1 + 1, x, y1);
  }
  for (int32_t y = y0; y <= y1; ++y) {
    RemoveCellPortalsInto(x0 - 1, y, x0, y);
    RemoveCellPortalsInto(x1 + 1, y, x1, y);
  }
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      eCell& cell = CellAt(x, y);
      cell.splits.clear();
      for (int32_t n : cell.nodes) {
        // A portal between two nodes of the rectangle can be met from both of them; the test keeps
        // it from being released twice.
        for (int32_t p : nodes_[static_cast<size_t>(n)].portals)
          if (!portals_[static_cast<size_t>(p)].IsReleased()) ReleasePortal(p);
        ReleaseNode(n);
      }
      cell.nodes.clear();
    }
  }
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) BuildCell(x, y);
  // Runs after all cells are built because a border portal needs the nodes of both cells.
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      AddSplitPortals(x, y);
      AddBorderPortals(x, y, 0, 1);
      AddBorderPortals(x, y, 1, 0);
    }
  }
  // Each cell joins only the neighbours at +y and +x, so the borders on the low sides have to be
  // made from the cells just outside.
  for (int32_t x = x0; x <= x1; ++x) AddBorderPortals(x, y0 - 1, 0, 1);
  for (int32_t y = y0; y <= y1; ++y) AddBorderPortals(x0 - 1, y, 1, 0);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) ComputeNodes(x, y);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) ComputePortalCosts(x, y);
}

}  // namespace Pather::Network
