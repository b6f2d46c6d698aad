// The cross references of a network, checked: what the tests and the
// console command dbg_pnetCheck rely on after every change.
#include <algorithm>
#include <string>
#include <vector>

#include "pather/network.h"
#include "pather/network_geometry.h"

namespace Pather::Network {

// Walks the whole network read-only and returns a description of the first broken reference, or an
// empty string. The cell pass comes first and tallies how often each node turns up in cell lists
// and in split slots; the node pass needs those tallies complete. Portals and obstacles follow,
// checked back against the lists that should name them. Indices held in the records are
// range-checked before use, so a bad one yields a message instead of an out-of-bounds read.
std::string eNetwork::CheckInvariants() const {
  using Geometry::IsRecord;
  using Geometry::RecordIndex;
  const auto fail = [](const std::string& what) { return what; };
  std::vector<int32_t> cellHits(nodes_.size(), 0), slotHits(nodes_.size(), 0);
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      const eCell& cell = CellAt(x, y);
      const std::string where = " in cell " + std::to_string(x) + "," + std::to_string(y);
      for (int32_t n : cell.nodes) {
        if (n < 0 || static_cast<size_t>(n) >= nodes_.size()) return fail("node index out of range" + where);
        const eNode& node = nodes_[static_cast<size_t>(n)];
        if (node.IsReleased()) return fail("released node " + std::to_string(n) + where);
        if (node.cellX != x || node.cellY != y) return fail("node " + std::to_string(n) + " names another cell" + where);
        ++cellHits[static_cast<size_t>(n)];
      }
      for (size_t k = 0; k < cell.splits.size(); ++k) {
        const eSplit& split = cell.splits[k];
        // The one node of an unsplit cell fills both slots of its record.
        const bool shared = !IsRecord(split.inner) && split.inner == split.outer;
        for (int32_t side = 0; side < 2; ++side) {
          const int32_t child = side == 0 ? split.inner : split.outer;
          if (IsRecord(child)) {
            const int32_t r = RecordIndex(child);
            // Record 0 is the root and can be nobody's child, hence r <= 0. A child value of
            // 0x80000002 names record 2, whose parent must be k in return.
            if (r <= 0 || static_cast<size_t>(r) >= cell.splits.size() ||
                cell.splits[static_cast<size_t>(r)].parent != static_cast<int32_t>(k))
              return fail("split record " + std::to_string(k) + " has a broken child" + where);
            continue;
          }
          if (child < 0 || static_cast<size_t>(child) >= nodes_.size())
            return fail("split slot names no node" + where);
          // A cell whose single node 5 fills both inner and outer counts once; counting both would
          // give 2 and fail the one-slot test in the node pass.
          if (!(shared && side == 1)) ++slotHits[static_cast<size_t>(child)];
          // Split() masks off the two flag bits, so kActorBlocked and kAiClosed do not disturb the
          // comparison.
          if (nodes_[static_cast<size_t>(child)].Split() != static_cast<int32_t>(k))
            return fail("node " + std::to_string(child) + " names another split record" + where);
        }
      }
      for (const eEdge& edge : cell.edges) {
        if (edge.obstacle < 0 || static_cast<size_t>(edge.obstacle) >= obstacles_.size() ||
            !obstacles_[static_cast<size_t>(edge.obstacle)].IsLive())
          return fail("edge of a dead obstacle" + where);
      }
      for (int32_t o : cell.obstacles) {
        if (o < 0 || static_cast<size_t>(o) >= obstacles_.size() || !obstacles_[static_cast<size_t>(o)].IsLive())
          return fail("dead obstacle " + std::to_string(o) + where);
      }
    }
  }
  for (size_t n = 0; n < nodes_.size(); ++n) {
    const eNode& node = nodes_[n];
    // Released slots skip the tallies, since the cell pass has already refused any that a cell
    // list names.
    if (node.IsReleased()) {
      if (!node.portals.empty()) return fail("released node " + std::to_string(n) + " keeps portals");
      continue;
    }
    // Exactly one is required: 0 means a live node no cell lists, 2 that two lists, or one list
    // twice, hold it.
    if (cellHits[n] != 1) return fail("node " + std::to_string(n) + " stands in " + std::to_string(cellHits[n]) + " cell lists");
    if (slotHits[n] != 1) return fail("node " + std::to_string(n) + " stands in " + std::to_string(slotHits[n]) + " split slots");
    for (int32_t p : node.portals) {
      if (p < 0 || static_cast<size_t>(p) >= portals_.size() || portals_[static_cast<size_t>(p)].IsReleased())
        return fail("node " + std::to_string(n) + " lists a dead portal");
    }
  }
  for (size_t p = 0; p < portals_.size(); ++p) {
    const ePortal& portal = portals_[p];
    if (portal.IsReleased()) continue;
    // A released portal is known by a alone, so a negative b on a live one is caught here.
    for (int32_t n : {portal.a, portal.b}) {
      if (n < 0 || static_cast<size_t>(n) >= nodes_.size() || nodes_[static_cast<size_t>(n)].IsReleased())
        return fail("portal " + std::to_string(p) + " joins a dead node");
      const ePortalList& list = nodes_[static_cast<size_t>(n)].portals;
      // Each end must list the portal exactly once; a duplicate entry fails with the same message
      // as an absent one.
      if (std::count(list.begin(), list.end(), static_cast<int32_t>(p)) != 1)
        return fail("portal " + std::to_string(p) + " missing from node " + std::to_string(n));
    }
  }
  for (size_t o = 0; o < obstacles_.size(); ++o) {
    const eObstacle& obstacle = obstacles_[o];
    if (!obstacle.IsLive()) continue;
    // The range is inclusive at both ends: {2, 3, 4, 3} covers cells (2,3), (3,3) and (4,3), and
    // each must list the obstacle.
    for (int32_t y = obstacle.range[1]; y <= obstacle.range[3]; ++y) {
      for (int32_t x = obstacle.range[0]; x <= obstacle.range[2]; ++x) {
        if (!InGrid(x, y)) return fail("obstacle " + std::to_string(o) + " ranges off the grid");
        const std::vector<int32_t>& list = CellAt(x, y).obstacles;
        if (std::find(list.begin(), list.end(), static_cast<int32_t>(o)) == list.end())
          return fail("obstacle " + std::to_string(o) + " missing from cell " + std::to_string(x) + "," + std::to_string(y));
      }
    }
  }
  return {};
}

}  // namespace Pather::Network
