/*
 * Divides an area into a grid of cells, each partitioned into nodes, and joins neighbouring nodes
 * by portals that carry a travel cost. BeginBuild sizes the grid and turns the terrain into
 * obstacles; FinishBuild then partitions the cells, creates the portals, places and prices the
 * nodes, and prices the portals last, as each step reads the results of the one before. Nodes,
 * portals and obstacles live in vectors and refer to each other by index, and released records go
 * on free lists so that the other indices stay valid. The lookups read the finished grid.
 */
#include "pather/network.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "actor/actor.h"
#include "core/log_message.h"
#include "geometry/bounding_area.h"
#include "pather/network_geometry.h"
#include "pather/network_variables.h"
#include "pather/obstacle_kinds.h"
#include "pather/pather.h"
#include "pather/profiles.h"
#include "pather/unit.h"
#include "platform/clock.h"

namespace Pather::Network {

namespace {

using Geometry::Cross;
float Length(const Vec2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

double MillisecondsSince(int64_t start) {
  const int64_t frequency = Platform::QueryPerformanceFrequency();
  // Without a usable counter frequency the elapsed time is reported as 0 rather than divided by
  // zero.
  if (frequency <= 0) return 0.0;
  return static_cast<double>(Platform::QueryPerformanceCounter() - start) * 1000.0 / static_cast<double>(frequency);
}

std::string FormatG(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

void DebugLine(const std::string& text) { Core::eLogMessage(Core::eLogMessage::Debug) << text; }

template <typename T>
size_t Capacity(const T& list) {
  return list.capacity();
}

}  // namespace

// Tests the point against each side in turn, which is right for a convex outline only. A point
// exactly on a side gives a cross product of 0 and counts as inside; an outline of fewer than
// three corners contains nothing.
bool eObstacle::OutlineContains(const Vec2& p) const {
  const size_t count = outline.size();
  if (count < 3) return false;
  for (size_t k = 0; k < count; ++k) {
    const Vec2& a = outline[k];
    const Vec2& b = outline[(k + 1) % count];
    // Counter-clockwise: the inside lies left of every side.
    if (Cross(b - a, p - a) < 0.0f) return false;
  }
  return true;
}

eNetwork::eNetwork(uint8_t profileId, const Box2& area, const eTerrainGrid* terrain)
    : profileId_(profileId), area_(area), terrain_(terrain) {}

eNetwork::~eNetwork() { Clear(); }

const eCell* eNetwork::GetCell(int32_t x, int32_t y) const { return InGrid(x, y) ? &CellAt(x, y) : nullptr; }

// The indices are not checked against the grid, so callers pass them through InGrid before they
// touch a cell. Truncation goes toward zero: with cells of size 8, an offset of 20 gives index 2.
void eNetwork::CellOf(const Vec2& p, int32_t& x, int32_t& y) const {
  x = static_cast<int32_t>(std::trunc((p.x - area_.min.x) / size_));
  y = static_cast<int32_t>(std::trunc((p.y - area_.min.y) / size_));
}

// The indices name grid lines, not cells, so one past a cell's own index gives its far corner, as
// LeafCentroid uses it.
Vec2 eNetwork::Corner(int32_t i, int32_t j) const {
  return Vec2(area_.min.x + static_cast<float>(i) * size_, area_.min.y + static_cast<float>(j) * size_);
}

// Released records stay in the vector, so its size is not the number of nodes in use.
int32_t eNetwork::LiveNodeCount() const {
  return static_cast<int32_t>(std::count_if(nodes_.begin(), nodes_.end(), [](const eNode& n) { return !n.IsReleased(); }));
}

int32_t eNetwork::LivePortalCount() const {
  return static_cast<int32_t>(
      std::count_if(portals_.begin(), portals_.end(), [](const ePortal& p) { return !p.IsReleased(); }));
}

// --- Records ----------------------------------------------------------------------------

int32_t eNetwork::NewNode(int32_t x, int32_t y) {
  int32_t index;
  if (!freeNodes_.empty()) {
    index = freeNodes_.back();
    freeNodes_.pop_back();
  } else {
    index = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  eNode& node = nodes_[static_cast<size_t>(index)];
  // A reused slot still holds its former values, so each field is set again. Clearing the portal
  // list keeps its storage.
  node.portals.clear();
  node.search = eSearchCell();
  node.parent = -1;
  node.state = 0;
  node.region = 0;
  node.cellX = static_cast<int16_t>(x);
  node.cellY = static_cast<int16_t>(y);
  node.centre = Vec2(0.0f, 0.0f);
  node.cost = 1.0f;
  lastNode_ = index;
  return index;
}

// Portals that name this node are not touched here, so they have to be released on their own. The
// slot stays in place, marked by its region and cell values, until NewNode hands it out again.
void eNetwork::ReleaseNode(int32_t index) {
  eNode& node = nodes_[static_cast<size_t>(index)];
  node.portals.clear();
  node.centre = Vec2(0.0f, 0.0f);
  node.state = 0;
  node.search = eSearchCell();
  node.region = eNode::kReleasedRegion;
  node.cellX = eNode::kReleasedCell;
  node.cellY = eNode::kReleasedCell;
  freeNodes_.push_back(index);
}

int32_t eNetwork::NewPortal(int32_t a, int32_t b, const Vec2& start, const Vec2& extent) {
  int32_t index;
  if (!freePortals_.empty()) {
    index = freePortals_.back();
    freePortals_.pop_back();
  } else {
    index = static_cast<int32_t>(portals_.size());
    portals_.emplace_back();
  }
  ePortal& portal = portals_[static_cast<size_t>(index)];
  portal.a = a;
  portal.b = b;
  // A cost of 0 means not priced yet, and ComputePortalCosts fills in only such portals.
  portal.cost = 0.0f;
  portal.start = start;
  portal.extent = extent;
  // Both nodes list the portal, so it can be reached from either side.
  nodes_[static_cast<size_t>(a)].portals.push_back(index);
  nodes_[static_cast<size_t>(b)].portals.push_back(index);
  lastPortal_ = index;
  return index;
}

// The portal's index stays in the lists of the nodes it joined. Whoever keeps those nodes has to
// take it out, or it will name another portal once the slot is reused.
void eNetwork::ReleasePortal(int32_t index) {
  ePortal& portal = portals_[static_cast<size_t>(index)];
  portal.a = -1;
  portal.b = -1;
  portal.cost = 0.0f;
  freePortals_.push_back(index);
}

int32_t eNetwork::NewObstacle() {
  int32_t index;
  if (!freeObstacles_.empty()) {
    index = freeObstacles_.back();
    freeObstacles_.pop_back();
  } else {
    index = static_cast<int32_t>(obstacles_.size());
    obstacles_.emplace_back();
  }
  eObstacle& obstacle = obstacles_[static_cast<size_t>(index)];
  // The flags in KeptFlags belong to the slot and survive its reuse, so they are read before the
  // record is reset.
  const uint8_t kept = static_cast<uint8_t>(obstacle.flags & eObstacle::KeptFlags);
  obstacle.entity = nullptr;
  obstacle.shape = nullptr;
  obstacle.owned.reset();
  obstacle.cost = 0.0f;
  obstacle.flags = kept;
  obstacle.outline.clear();
  obstacle.bounds = Box2();
  std::fill(std::begin(obstacle.range), std::end(obstacle.range), uint16_t{0});
  return index;
}

// --- Build ------------------------------------------------------------------------------

void eNetwork::Build() {
  BeginBuild();
  FinishBuild();
}

// Prepares an empty grid and registers the terrain areas, leaving the cells without nodes until
// FinishBuild. The order matters: the radius gives the pad by which terrain areas are inset, and
// the cell size gives the grid's dimensions. Without a profile the radius is 0 and the pad 0.1.
void eNetwork::BeginBuild() {
  built_ = 1;
  profile_ = GetProfile(profileId_);
  radius_ = profile_ ? profile_->radius : 0.0f;
  pad_ = radius_ + 0.1f;
  size_ = GridSize();

  portals_.clear();
  freePortals_.clear();
  nodes_.clear();
  freeNodes_.clear();
  for (eObstacle& obstacle : obstacles_) obstacle.owned.reset();
  obstacles_.clear();
  freeObstacles_.clear();
  lastNode_ = lastPortal_ = lastObstacle_ = -1;
  dirtyCells_.clear();
  dirtyTerrain_.clear();
  const size_t portalReserve = static_cast<size_t>(std::max(0, g_pnetPreallocatePortals.GetInt()));
  const size_t nodeReserve = static_cast<size_t>(std::max(0, g_pnetPreallocateNodes.GetInt()));
  if (portals_.capacity() < portalReserve) portals_.reserve(portalReserve);
  if (nodes_.capacity() < nodeReserve) nodes_.reserve(nodeReserve);

  // The added 1 keeps the far border inside the grid: a width of 96 with cells of 8 gives 13
  // columns, so a point at exactly 96 falls in column 12. A width of 100 also gives 13.
  width_ = static_cast<int32_t>(std::trunc((area_.max.x - area_.min.x) / size_ + 1.0f));
  height_ = static_cast<int32_t>(std::trunc((area_.max.y - area_.min.y) / size_ + 1.0f));
  width_ = std::max(width_, 1);
  height_ = std::max(height_, 1);
  // Every cell emptied; a network built again keeps its cells' storage.
  for (eCell& cell : cells_) {
    cell.obstacles.clear();
    cell.edges.clear();
    cell.splits.clear();
    cell.nodes.clear();
  }
  cells_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));

  AddTerrainAreas();
}

// Needs the grid of BeginBuild, with the obstacles already entered in their cells, since node
// costs are taken from those lists during this pass.
void eNetwork::FinishBuild() {
  const int64_t start = Platform::QueryPerformanceCounter();
  // Three sweeps in one, a row apart, so that a row's cells, nodes and
  // portals are still in the cache when the next step reads them: the
  // partition of row y, the portals and node centres of row y - 1 (whose
  // upper border needs row y partitioned) and the portal costs of row
  // y - 2 (which need the nodes on both sides done). Each step still sees
  // the cells in the order of its own sweep, so the records, their indices
  // and the generator's draws are those of three separate sweeps.
  for (int32_t y = 0; y < height_ + 2; ++y) {
    // The loop runs two turns past the last row to finish the delayed steps. With 3 rows, turn 3
    // does the portals of row 2 and the costs of row 1, and turn 4 does the costs of row 2.
    if (y < height_) {
      for (int32_t x = 0; x < width_; ++x) BuildCell(x, y);
    }
    if (const int32_t row = y - 1; row >= 0 && row < height_) {
      for (int32_t x = 0; x < width_; ++x) {
        AddSplitPortals(x, row);
        AddBorderPortals(x, row, 1, 0);
        AddBorderPortals(x, row, 0, 1);
        // By now the cell's nodes have their portals on all four borders: the left ones came with
        // the previous cell, the lower ones with the previous row. Run earlier, the centres would
        // be averaged over part of them.
        ComputeNodes(x, row);
      }
    }
    // No upper bound is needed, as the last turn gives exactly the last row.
    if (const int32_t row = y - 2; row >= 0) {
      for (int32_t x = 0; x < width_; ++x) ComputePortalCosts(x, row);
    }
  }

  // What follows only reports. The byte figures are estimates from list capacities and fixed sizes
  // per record, and the shift by 10 turns them into units of 1024 bytes.
  if (!pro_pnetBuild.GetBool()) return;
  size_t cellBytes = cells_.capacity() * 64;
  for (const eCell& cell : cells_) {
    cellBytes += Capacity(cell.obstacles) * 4 + Capacity(cell.edges) * 20 + Capacity(cell.splits) * 24 +
                 Capacity(cell.nodes) * 4;
  }
  size_t portalListBytes = 0;
  for (const eNode& node : nodes_) portalListBytes += Capacity(node.portals) * 4;
  DebugLine("build time: " + FormatG(MillisecondsSince(start)) + " ms");
  DebugLine("nodes: " + std::to_string(nodes_.size()) + " portals: " + std::to_string(portals_.size()));
  DebugLine("cells gap " + std::to_string(cellBytes >> 10) + "K");
  DebugLine("nodes gap " + std::to_string((nodes_.capacity() * 48) >> 10) + "K");
  DebugLine("edges gap " + std::to_string((portalListBytes + portals_.capacity() * 28) >> 10) + "K");
  DebugLine("obstacles gap " + std::to_string((obstacles_.capacity() * 60) >> 10) + "K");
}

// Returns the network to its unbuilt state with a grid of no cells. InGrid then has nothing to
// accept, and earlier indices and node pointers are no longer valid.
void eNetwork::Clear() {
  for (eObstacle& obstacle : obstacles_) obstacle.owned.reset();
  obstacles_.clear();
  freeObstacles_.clear();
  nodes_.clear();
  freeNodes_.clear();
  portals_.clear();
  freePortals_.clear();
  cells_.clear();
  dirtyCells_.clear();
  dirtyTerrain_.clear();
  width_ = height_ = 0;
  lastNode_ = lastPortal_ = lastObstacle_ = -1;
  built_ = 0;
}

// --- Lookups ----------------------------------------------------------------------------

int32_t eNetwork::FindNodeIndex(const Vec2& point) const {
  int32_t x, y;
  CellOf(point, x, y);
  if (!InGrid(x, y)) return -1;
  const eCell& cell = CellAt(x, y);
  if (cell.splits.empty()) return -1;
  return FindLeaf(cell, point);
}

const eNode* eNetwork::FindNode(const Vec2& point) const {
  const int32_t index = FindNodeIndex(point);
  return index < 0 ? nullptr : &nodes_[static_cast<size_t>(index)];
}

// Tests the obstacles of the point's own cell, so the answer does not depend on nodes or portals.
// A point outside the grid is not blocked.
bool eNetwork::IsBlocked(const eUnit& unit, const Vec2& point) const {
  int32_t x, y;
  CellOf(point, x, y);
  if (!InGrid(x, y)) return false;
  const eGameEntity* own = unit.actor;
  for (int32_t index : CellAt(x, y).obstacles) {
    const eObstacle& obstacle = obstacles_[static_cast<size_t>(index)];
    // Obstacles that merely make ground dearer do not block; the cost is compared first because it
    // is cheaper than the outline test.
    if (obstacle.cost < kImpassableCost || !obstacle.OutlineContains(point)) continue;
    // The test for a null actor keeps a unit without one from matching obstacles that have no
    // entity, which would make it pass through them.
    if (own && obstacle.entity == own) continue;
    if (unit.Has(eUnit::IgnoreDamageObstacles) && obstacle.Has(eObstacle::Damage)) continue;
    return true;
  }
  return false;
}

// Projects the point onto each portal and keeps the nearest result, starting from the node's
// centre so that a node without portals still gives an answer. For a portal from (0, 0) with
// extent (10, 0) and the point (4, 1), t is 40 / 100 = 0.4 and the candidate is (4, 0).
Vec2 eNetwork::NearestPortalPoint(const eNode& node, const Vec2& point) const {
  Vec2 best = node.centre;
  float bestDistance = (point - node.centre).LengthSquared();
  for (int32_t index : node.portals) {
    const ePortal& portal = portals_[static_cast<size_t>(index)];
    const float lengthSquared = portal.extent.LengthSquared();
    float t = 0.0f;
    if (lengthSquared > 0.0f) t = std::clamp(DotProduct(point - portal.start, portal.extent) / lengthSquared, 0.0f, 1.0f);
    const Vec2 candidate = portal.start + portal.extent * t;
    const float distance = (point - candidate).LengthSquared();
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
    }
  }
  // The result moves 1% of the way to the centre, off the border shared with the neighbour: (4, 0)
  // with a centre at (4, 6) becomes (4, 0.06).
  return best + (node.centre - best) * 0.01f;
}

// --- Centres and costs ------------------------------------------------------------------

// The cell square clipped to the side of every split ancestor on which the
// node's leaf lies; its centroid, or the cell centre when it has no area.
Vec2 eNetwork::LeafCentroid(const eNode& node) const {
  const Vec2 lo = Corner(node.cellX, node.cellY);
  const Vec2 hi = Corner(node.cellX + 1, node.cellY + 1);
  const Vec2 cellCentre = (lo + hi) * 0.5f;
  if (!InGrid(node.cellX, node.cellY)) return cellCentre;
  const eCell& cell = CellAt(node.cellX, node.cellY);
  std::vector<Vec2> polygon{lo, Vec2(hi.x, lo.y), hi, Vec2(lo.x, hi.y)};
  int32_t record = node.Split();
  if (record < 0 || static_cast<size_t>(record) >= cell.splits.size()) return cellCentre;
  // The node's own slot decides the first side; a cell without splits has
  // its one node in both slots and the whole square.
  const int32_t self = static_cast<int32_t>(&node - nodes_.data());
  const eSplit& own = cell.splits[static_cast<size_t>(record)];
  if (own.inner == self && own.outer == self) return cellCentre;
  bool outer = own.inner != self;
  std::vector<Vec2> clipped;
  for (;;) {
    const eSplit& split = cell.splits[static_cast<size_t>(record)];
    // The outer side is where the split's normal and offset give a value of zero or more; flipping
    // the sign lets one clipping loop serve both sides.
    const float sign = outer ? 1.0f : -1.0f;
    clipped.clear();
    for (size_t k = 0; k < polygon.size(); ++k) {
      const Vec2& a = polygon[k];
      const Vec2& b = polygon[(k + 1) % polygon.size()];
      const float da = sign * (DotProduct(split.normal, a) + split.offset);
      const float db = sign * (DotProduct(split.normal, b) + split.offset);
      if (da >= 0.0f) clipped.push_back(a);
      // An edge that changes sides adds its crossing point. With distances 3 and -1 the fraction
      // is 3 / 4. The signs differ, so the divisor cannot be 0.
      if ((da >= 0.0f) != (db >= 0.0f)) clipped.push_back(a + (b - a) * (da / (da - db)));
    }
    polygon.swap(clipped);
    // Record 0 is the root and ends the climb. Fewer than three corners enclose nothing, and the
    // area test below then returns the cell centre.
    if (record == 0 || polygon.size() < 3) break;
    const int32_t parent = split.parent;
    // A slot holding a child record, rather than a node, has kRecordBit set, so the index needs
    // that bit before it is compared with the parent's slot.
    const int32_t encoded = static_cast<int32_t>(static_cast<uint32_t>(record) | eSplit::kRecordBit);
    outer = cell.splits[static_cast<size_t>(parent)].outer == encoded;
    record = parent;
  }
  // Shoelace sums, where area is twice the signed area, hence the divisor of 3 rather than 6. The
  // unit square gives 2 for area and 3 for cx, so x = 3 / 6 = 0.5. Doubles limit the rounding when
  // large coordinates nearly cancel.
  double area = 0.0, cx = 0.0, cy = 0.0;
  for (size_t k = 0; k < polygon.size(); ++k) {
    const Vec2& a = polygon[k];
    const Vec2& b = polygon[(k + 1) % polygon.size()];
    const double cross = static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    area += cross;
    cx += (static_cast<double>(a.x) + b.x) * cross;
    cy += (static_cast<double>(a.y) + b.y) * cross;
  }
  if (std::fabs(area) < 1e-9) return cellCentre;
  return Vec2(static_cast<float>(cx / (3.0 * area)), static_cast<float>(cy / (3.0 * area)));
}

void eNetwork::ComputeNodes(int32_t x, int32_t y) {
  eCell& cell = CellAt(x, y);
  for (int32_t index : cell.nodes) {
    eNode& node = nodes_[static_cast<size_t>(index)];
    Vec2 sum(0.0f, 0.0f);
    float total = 0.0f;
    for (int32_t p : node.portals) {
      const ePortal& portal = portals_[static_cast<size_t>(p)];
      const float length = Length(portal.extent);
      // Each portal's midpoint counts by its length, so wide crossings pull the centre toward
      // them: lengths 2 and 6 with midpoints at x = 0 and x = 8 give x = 6.
      sum = sum + (portal.start + portal.extent * 0.5f) * length;
      total += length;
    }
    // A node without crossings stands at the middle of its own region,
    // never at the origin.
    node.centre = total > 0.00001f ? sum * (1.0f / total) : LeafCentroid(node);

    float cost = 1.0f;
    bool aiClosed = false;
    for (int32_t o : cell.obstacles) {
      const eObstacle& obstacle = obstacles_[static_cast<size_t>(o)];
      if (obstacle.Has(eObstacle::Ignored) || !obstacle.OutlineContains(node.centre)) continue;
      if (obstacle.Has(eObstacle::AiClosed)) aiClosed = true;
      cost += obstacle.cost;
      if (obstacle.cost >= kImpassableCost) {
        if (!obstacle.Has(eObstacle::NetworkActor)) {
          // An impassable obstacle that is not a network actor settles the matter: it removes the
          // mark an earlier actor may have set and ends the search. The mark thus stays on nodes
          // closed by network actors alone.
          node.region &= ~eNode::kActorBlocked;
          break;
        }
        node.region |= eNode::kActorBlocked;
      }
    }
    if (aiClosed) node.region |= eNode::kAiClosed;
    // Costs of overlapping obstacles add up, so the sum is capped to keep closed nodes at one
    // common value.
    node.cost = std::min(cost, kImpassableCost);
  }
}

// Prices the way from one centre to the other through the portal, each part at its own node's
// cost. With centres (0, 0) and (10, 0), costs 1 and 2, and a portal from (4, -2) with extent (0,
// 4), t is 0.5, the crossing is (4, 0) and the cost is 6 * 2 + 4 * 1 = 16.
float eNetwork::PortalCost(const ePortal& portal) const {
  const eNode& a = nodes_[static_cast<size_t>(portal.a)];
  const eNode& b = nodes_[static_cast<size_t>(portal.b)];
  if (a.cost >= kImpassableCost || b.cost >= kImpassableCost) return kImpassableCost;
  const Vec2 direction = b.centre - a.centre;
  const float denominator = Cross(portal.extent, direction);
  float t = 0.0f;
  if (std::fabs(denominator) >= 0.00001f) t = Cross(a.centre - portal.start, direction) / denominator;
  // The crossing keeps 5% of the portal's length from either end, also where the straight line
  // between the centres misses the portal. A line parallel to the portal leaves t at 0, which
  // becomes 0.05.
  t = std::clamp(t, 0.05f, 0.95f);
  const Vec2 crossing = portal.start + portal.extent * t;
  return Length(b.centre - crossing) * b.cost + Length(a.centre - crossing) * a.cost;
}

void eNetwork::ComputePortalCosts(int32_t x, int32_t y) {
  for (int32_t index : CellAt(x, y).nodes) {
    for (int32_t p : nodes_[static_cast<size_t>(index)].portals) {
      ePortal& portal = portals_[static_cast<size_t>(p)];
      // A portal is met once from each of its nodes, and the second visit finds it priced. After a
      // node's cost changes, its portals must be set back to 0 to be priced again.
      if (portal.cost == 0.0f) portal.cost = PortalCost(portal);
    }
  }
}

// --- Terrain areas ----------------------------------------------------------------------

bool eNetwork::SquareStep(int32_t x0, int32_t y0, int32_t side, float& cost, uint8_t& open) {
  cost = 0.0f;
  open = 0;
  // The starting square is rounded up to a power of two, so parts of it can lie beyond the
  // terrain; they end here without an area.
  if (!terrain_ || x0 < 0 || y0 < 0 || x0 >= terrain_->Width() || y0 >= terrain_->Height()) return false;
  if (side <= 1) {
    if (!profile_) return false;
    const uint16_t kind = terrain_->Kind(x0, y0);
    // The low four bits give the terrain type and bits 11 to 14 the slope class, so 0x1803 is type
    // 3 with slope 3. Slopes past the profile's last class use that class.
    const uint32_t type = kind & 0xFu;
    const uint32_t slope = std::min<uint32_t>((kind >> 11) & 0xFu, eProfile::kSlopeClasses - 1);
    open = profile_->aiOpen[type];
    const float tcost = profile_->terrainCost[type];
    if (tcost < 0.0f) {
      cost = kImpassableCost;
      return true;
    }
    // Types 4 and 5 skip the slope table altogether, so a negative slope entry cannot close them.
    const float hcost = (type == 4 || type == 5) ? 0.0f : profile_->slopeCost[slope];
    if (hcost < 0.0f) {
      cost = kImpassableCost;
      return true;
    }
    cost = 1.0f + tcost + hcost;
    // Ground that costs nothing extra and is open needs no obstacle, so it is reported as nothing
    // to emit.
    return !(tcost + hcost == 0.0f && open != 0);
  }
  const int32_t half = side / 2;
  bool uniform[4];
  float costs[4];
  uint8_t opens[4];
  int32_t qx[4], qy[4];
  for (int32_t k = 0; k < 4; ++k) {
    qx[k] = x0 + (k & 1) * half;
    qy[k] = y0 + ((k >> 1) & 1) * half;
    uniform[k] = SquareStep(qx[k], qy[k], half, costs[k], opens[k]);
  }
  const auto same = [&](int32_t a, int32_t b) {
    return uniform[a] && uniform[b] && costs[a] == costs[b] && opens[a] == opens[b];
  };
  // Four equal quarters are passed up unemitted, so that the caller can merge them into something
  // larger.
  if (same(0, 1) && same(0, 2) && same(0, 3)) {
    cost = costs[0];
    open = opens[0];
    return true;
  }
  // Pairs of quarters that share a side; diagonal ones are absent, as they do not form a
  // rectangle. The first of each pair has the lower corner, from which the joined area is spanned.
  static constexpr int32_t kPairs[4][2] = {{0, 1}, {1, 3}, {2, 3}, {0, 2}};
  for (const auto& pair : kPairs) {
    const int32_t a = pair[0], b = pair[1];
    if (!same(a, b)) continue;
    // Both quarters are used up, so neither is emitted twice. If quarters 0, 1 and 2 are equal, 0
    // and 1 go out as one rectangle and 2 goes out alone below.
    uniform[a] = uniform[b] = false;
    EmitTerrainArea(qx[a], qy[a], qx[b] + half, qy[b] + half, costs[a], opens[a]);
  }
  for (int32_t k = 0; k < 4; ++k) {
    if (uniform[k]) EmitTerrainArea(qx[k], qy[k], qx[k] + half, qy[k] + half, costs[k], opens[k]);
  }
  return false;
}

// The upper tile indices are exclusive. With tiles of 2, an origin of 0 and a pad of 0.6, tiles 0
// to 4 give a box from 0.6 to 7.4, which grows back to 0 to 8.
void eNetwork::EmitTerrainArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float cost, uint8_t open) {
  const float tile = static_cast<float>(terrain_->TileSize());
  const Vec2 origin = terrain_->Origin();
  // Every outline grows by pad, so the area ends exactly on the tile borders.
  const eBoundingBox2 box(Vec2(static_cast<float>(x0) * tile - origin.x + pad_, static_cast<float>(y0) * tile - origin.y + pad_),
                          Vec2(static_cast<float>(x1) * tile - origin.x - pad_, static_cast<float>(y1) * tile - origin.y - pad_));
  const int32_t index = AddObstacle(box, cost, open, true);
  if (index >= 0) emitted_.push_back(index);
}

void eNetwork::AddTerrainAreas() {
  if (!terrain_ || terrain_->Width() <= 0 || terrain_->Height() <= 0 || terrain_->TileSize() <= 0) return;
  const int32_t larger = std::max(terrain_->Width(), terrain_->Height());
  // Halving must arrive at single tiles exactly, so the side is a power of two: a terrain 300
  // tiles wide starts from 512.
  int32_t n = 1;
  while (n < larger) n *= 2;
  float cost;
  uint8_t open;
  (void)SquareStep(0, 0, n, cost, open);
  emitted_.clear();  // the build partitions every cell anyway
}

}  // namespace Pather::Network
