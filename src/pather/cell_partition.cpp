// The partition of one network cell: blocked edges cut away, a binary split
// tree built from what remains, a node per leaf, and the portals along the
// split lines and the borders between cells.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/random.h"
#include "pather/network.h"
#include "pather/network_geometry.h"
#include "pather/pather.h"

namespace Pather::Network {

namespace {

using Geometry::Classify;
using Geometry::EncodeRecord;
using Geometry::eSide;
using Geometry::IsRecord;
using Geometry::kEpsilon;
using Geometry::RecordIndex;

// Removes from the edge what lies inside the blocking outline; the parts
// outside stay (at most two). An edge along one of the outline's sides stays
// whole when its obstacle's index is not lower than the blocking one's, so
// of two coincident sides one remains.
void CutEdge(const eObstacle& blocker, int32_t blockerIndex, std::vector<eEdge>& scratch, size_t i) {
  const eEdge edge = scratch[i];
  const float length = std::sqrt(edge.extent.LengthSquared());
  if (length <= 0.0f) return;
  float s0 = 0.0f, s1 = 1.0f;
  const size_t count = blocker.outline.size();
  for (size_t k = 0; k < count; ++k) {
    const Vec2& a = blocker.outline[k];
    const Vec2& b = blocker.outline[(k + 1) % count];
    Vec2 normal(b.y - a.y, -(b.x - a.x));  // outward for a counter-clockwise outline
    const float sideLength = std::sqrt(normal.LengthSquared());
    if (sideLength <= 0.0f) continue;
    normal = normal * (1.0f / sideLength);
    const float h = DotProduct(normal, edge.start - a);
    const float t = DotProduct(normal, edge.extent);
    if (std::fabs(h) < kEpsilon && std::fabs(h + t) < kEpsilon) {
      if (edge.obstacle >= blockerIndex) return;
      continue;  // along the side: its overlap counts as inside
    }
    if (std::fabs(t) < 1e-9f) {
      if (h > 0.0f) return;  // parallel and outside
      continue;
    }
    const float s = -h / t;
    if (t > 0.0f) {
      s1 = std::min(s1, s);
    } else {
      s0 = std::max(s0, s);
    }
    if (s0 >= s1) return;
  }
  if ((s1 - s0) * length < kEpsilon) return;
  const bool keepHead = s0 * length >= kEpsilon;
  const bool keepTail = (1.0f - s1) * length >= kEpsilon;
  eEdge& first = scratch[i];
  if (keepHead) {
    first.extent = edge.extent * s0;
    if (keepTail) scratch.push_back({edge.start + edge.extent * s1, edge.extent * (1.0f - s1), edge.obstacle});
  } else if (keepTail) {
    first.start = edge.start + edge.extent * s1;
    first.extent = edge.extent * (1.0f - s1);
  } else {
    first.extent = Vec2(0.0f, 0.0f);
  }
}

bool IsEmptyEdge(const eEdge& edge) { return edge.extent.x == 0.0f && edge.extent.y == 0.0f; }

// Splits the edges by the line into the negative and positive lists; edges
// on the line vanish.
void SplitEdges(const eSplit& line, const std::vector<eEdge>& edges, size_t skip, std::vector<eEdge>& negative,
                std::vector<eEdge>& positive) {
  for (size_t k = 0; k < edges.size(); ++k) {
    if (k == skip) continue;
    const eEdge& edge = edges[k];
    float cut = 0.0f;
    switch (Classify(line.normal, line.offset, edge.start, edge.extent, cut)) {
      case eSide::Negative:
        negative.push_back(edge);
        break;
      case eSide::Positive:
        positive.push_back(edge);
        break;
      case eSide::Crossing: {
        const eEdge head{edge.start, edge.extent * cut, edge.obstacle};
        const eEdge tail{edge.start + edge.extent * cut, edge.extent * (1.0f - cut), edge.obstacle};
        const float h = DotProduct(line.normal, edge.start) + line.offset;
        (h > 0.0f ? positive : negative).push_back(head);
        (h > 0.0f ? negative : positive).push_back(tail);
        break;
      }
      case eSide::OnLine:
        break;
    }
  }
}

size_t ChooseSplitter(const std::vector<eEdge>& edges) {
  const size_t count = edges.size();
  // A lone edge is its own splitter (fewer than eight draw nothing).
  if (count == 1) return 0;
  const auto score = [&](size_t candidate) {
    const eSplit line = Geometry::MakeSplit(edges[candidate].start, edges[candidate].extent, 0);
    int32_t negative = 0, positive = 0, crossing = 0;
    for (size_t k = 0; k < count; ++k) {
      if (k == candidate) continue;
      float cut = 0.0f;
      switch (Classify(line.normal, line.offset, edges[k].start, edges[k].extent, cut)) {
        case eSide::Negative:
          ++negative;
          break;
        case eSide::Positive:
          ++positive;
          break;
        case eSide::Crossing:
          ++crossing;
          break;
        case eSide::OnLine:
          break;
      }
    }
    return std::abs(negative - positive) + 2 * crossing;
  };
  size_t best = 0;
  int32_t bestScore = 0;
  if (count < 8) {
    for (size_t k = 0; k < count; ++k) {
      const int32_t s = score(k);
      if (k == 0 || s < bestScore) {
        best = k;
        bestScore = s;
      }
    }
    return best;
  }
  // Four candidates from the simulation's shared generator, in draw order.
  for (int32_t draw = 0; draw < 4; ++draw) {
    const size_t k = Core::Random() % count;
    const int32_t s = score(k);
    if (draw == 0 || s < bestScore) {
      best = k;
      bestScore = s;
    }
  }
  return best;
}

// The direction the pieces along a segment are measured in.
Vec2 Direction(const Vec2& extent) {
  Vec2 d(1.0f, 0.0f);
  const float lengthSquared = extent.LengthSquared();
  if (lengthSquared > 0.0f) d = extent * (1.0f / std::sqrt(lengthSquared));
  return d;
}

// The one node of a cell that no edge splits (it stands in both slots of
// the root record), -1 for a partitioned cell.
int32_t SoleNode(const eCell& cell) {
  const eSplit& root = cell.splits[0];
  return !IsRecord(root.inner) && root.inner == root.outer ? root.inner : -1;
}

// Whether the segment comes out of the cell's split tree as one piece: it
// crosses no line of the tree (a sole node's root line lies a cell away
// from the cell's borders, so a border never crosses it).
bool WholeInSoleNode(const eCell& cell, const Vec2& start, const Vec2& extent) {
  const eSplit& root = cell.splits[0];
  float cut = 0.0f;
  return Classify(root.normal, root.offset, start, extent, cut) != eSide::Crossing;
}

}  // namespace

int32_t eNetwork::FindLeaf(const eCell& cell, const Vec2& point) const {
  int32_t record = 0;
  for (;;) {
    const eSplit& split = cell.splits[static_cast<size_t>(record)];
    const int32_t child = DotProduct(split.normal, point) + split.offset > 0.0f ? split.outer : split.inner;
    if (!IsRecord(child)) return child;
    record = RecordIndex(child);
  }
}

void eNetwork::InsertSplitter(eCell& cell, const Vec2& start, const Vec2& extent) {
  if (cell.splits.empty()) {
    cell.splits.push_back(Geometry::MakeSplit(start, extent, 0));
    return;
  }
  std::vector<ePendingPiece>& pending = insertPending_;
  pending.clear();
  pending.push_back({0, start, extent});
  while (!pending.empty()) {
    const ePendingPiece piece = pending.back();
    pending.pop_back();
    const eSplit split = cell.splits[static_cast<size_t>(piece.record)];
    float cut = 0.0f;
    const auto descend = [&](bool outer, const Vec2& s, const Vec2& e) {
      eSplit& holder = cell.splits[static_cast<size_t>(piece.record)];
      const int32_t child = outer ? holder.outer : holder.inner;
      if (IsRecord(child)) {
        pending.push_back({RecordIndex(child), s, e});
        return;
      }
      const int32_t index = static_cast<int32_t>(cell.splits.size());
      (outer ? holder.outer : holder.inner) = EncodeRecord(index);
      cell.splits.push_back(Geometry::MakeSplit(s, e, piece.record));
    };
    switch (Classify(split.normal, split.offset, piece.start, piece.extent, cut)) {
      case eSide::Negative:
        descend(false, piece.start, piece.extent);
        break;
      case eSide::Positive:
        descend(true, piece.start, piece.extent);
        break;
      case eSide::Crossing: {
        const float h = DotProduct(split.normal, piece.start) + split.offset;
        const Vec2 head = piece.extent * cut;
        const Vec2 tailStart = piece.start + head;
        const Vec2 tail = piece.extent * (1.0f - cut);
        descend(h > 0.0f, piece.start, head);
        descend(h <= 0.0f, tailStart, tail);
        break;
      }
      case eSide::OnLine:
        break;
    }
  }
}

void eNetwork::BuildSplitTree(eCell& cell, std::vector<eEdge>& edges, size_t depth) {
  if (edges.empty()) return;
  const size_t chosen = ChooseSplitter(edges);
  const eEdge splitter = edges[chosen];
  InsertSplitter(cell, splitter.start, splitter.extent);
  if (edges.size() == 1) {
    // Nothing left on either side of the last edge.
    edges.clear();
    return;
  }
  const eSplit line = Geometry::MakeSplit(splitter.start, splitter.extent, 0);
  // The two sides' lists of this depth: a deque keeps the upper depths'
  // lists in place while a deeper call adds its own.
  if (splitLevels_.size() <= depth) splitLevels_.resize(depth + 1);
  eSplitLevel& level = splitLevels_[depth];
  level.negative.clear();
  level.positive.clear();
  SplitEdges(line, edges, chosen, level.negative, level.positive);
  edges.clear();
  BuildSplitTree(cell, level.negative, depth + 1);
  BuildSplitTree(cell, level.positive, depth + 1);
}

void eNetwork::BuildCell(int32_t x, int32_t y) {
  eCell& cell = CellAt(x, y);
  std::vector<eEdge>& scratch = scratchEdges_;
  scratch.assign(cell.edges.begin(), cell.edges.end());
  for (int32_t blockerIndex : cell.obstacles) {
    const eObstacle& blocker = obstacles_[static_cast<size_t>(blockerIndex)];
    if (blocker.cost < kImpassableCost || blocker.Has(eObstacle::NetworkActor)) continue;
    for (size_t i = 0; i < scratch.size(); ++i) {
      const eEdge& edge = scratch[i];
      if (edge.obstacle == blockerIndex || IsEmptyEdge(edge)) continue;
      const Vec2 mid = edge.start + edge.extent * 0.5f;
      const Vec2 q(std::clamp(mid.x, blocker.bounds.min.x, blocker.bounds.max.x),
                   std::clamp(mid.y, blocker.bounds.min.y, blocker.bounds.max.y));
      // The quick test: an edge shorter than its middle's distance from the
      // outline's box cannot reach the outline.
      if (!(edge.extent.LengthSquared() > (q - mid).LengthSquared())) continue;
      CutEdge(blocker, blockerIndex, scratch, i);
    }
  }
  std::erase_if(scratch, IsEmptyEdge);
  cell.splits.clear();
  BuildSplitTree(cell, scratch, 0);

  if (cell.splits.empty()) {
    cell.splits.push_back(Geometry::MakeSplit(Corner(x - 1, y), Corner(x - 1, y + 1) - Corner(x - 1, y), 0));
    const int32_t node = NewNode(x, y);
    cell.splits[0].inner = node;
    cell.splits[0].outer = node;
    eNode& created = nodes_[static_cast<size_t>(node)];
    created.region = 0;
    created.centre = (Corner(x, y) + Corner(x + 1, y + 1)) * 0.5f;
    cell.nodes.push_back(node);
    return;
  }
  for (size_t k = 0; k < cell.splits.size(); ++k) {
    for (int32_t side = 0; side < 2; ++side) {
      int32_t& slot = side == 0 ? cell.splits[k].inner : cell.splits[k].outer;
      if (IsRecord(slot)) continue;
      const int32_t node = NewNode(x, y);
      nodes_[static_cast<size_t>(node)].region = static_cast<uint32_t>(k);
      // NewNode may not touch the cell; the slot reference stays valid.
      slot = node;
      cell.nodes.push_back(node);
    }
  }
}

void eNetwork::CollectPieces(const eCell& cell, int32_t record, const Vec2& start, const Vec2& extent,
                             std::vector<ePiece>& list) const {
  // A depth-first walk whose pieces come out in the order of a plain stack
  // of pending pieces (the last one pushed taken first). The piece that
  // stack would take next is kept in hand instead of pushed and taken back,
  // so a piece that crosses no line walks down without touching the stack.
  std::vector<ePendingPiece>& pending = pendingPieces_;
  pending.clear();
  ePendingPiece piece{record, start, extent};
  for (;;) {
    const eSplit& split = cell.splits[static_cast<size_t>(piece.record)];
    float cut = 0.0f;
    int32_t child;
    Vec2 s = piece.start, e = piece.extent;
    switch (Classify(split.normal, split.offset, piece.start, piece.extent, cut)) {
      case eSide::Negative:
        child = split.inner;
        break;
      case eSide::Positive:
        child = split.outer;
        break;
      case eSide::Crossing: {
        const float h = DotProduct(split.normal, piece.start) + split.offset;
        const Vec2 head = piece.extent * cut;
        const int32_t first = h > 0.0f ? split.outer : split.inner;
        if (IsRecord(first)) {
          pending.push_back({RecordIndex(first), piece.start, head});
        } else {
          list.push_back({piece.start, head, 0.0f, 0.0f, first});
        }
        child = h > 0.0f ? split.inner : split.outer;
        s = piece.start + head;
        e = piece.extent * (1.0f - cut);
        break;
      }
      case eSide::OnLine:
      default:
        // A border within a hair of a split line: the inner side, where the
        // line's outline lies, takes it whole, so no crossing is lost.
        child = split.inner;
        break;
    }
    if (IsRecord(child)) {
      piece = {RecordIndex(child), s, e};
      continue;
    }
    list.push_back({s, e, 0.0f, 0.0f, child});
    if (pending.empty()) return;
    piece = pending.back();
    pending.pop_back();
  }
}

void eNetwork::PairPieces(std::vector<ePiece>& first, std::vector<ePiece>& second, const Vec2& start,
                          const Vec2& extent) {
  const Vec2 d = Direction(extent);
  // One piece a side, the usual case: the merge below in one step.
  if (first.size() == 1 && second.size() == 1) {
    ePiece& r = first[0];
    ePiece& p = second[0];
    r.t0 = DotProduct(r.start - start, d);
    r.t1 = r.t0 + DotProduct(r.extent, d);
    p.t0 = DotProduct(p.start - start, d);
    p.t1 = p.t0 + DotProduct(p.extent, d);
    if (p.t0 + 0.01f < r.t1 && r.t0 + 0.01f < p.t1) {
      const float t0 = std::max(r.t0, p.t0);
      const float t1 = std::min(r.t1, p.t1);
      NewPortal(r.node, p.node, start + d * t0, d * (t1 - t0));
    }
    return;
  }
  for (std::vector<ePiece>* list : {&first, &second}) {
    for (ePiece& piece : *list) {
      piece.t0 = DotProduct(piece.start - start, d);
      piece.t1 = piece.t0 + DotProduct(piece.extent, d);
    }
    // Insertion sort, stable: a list holds a handful of pieces, and the
    // library sort's buffer cost more than the sorting.
    for (size_t k = 1; k < list->size(); ++k) {
      const ePiece piece = (*list)[k];
      size_t at = k;
      for (; at > 0 && piece.t0 < (*list)[at - 1].t0; --at) (*list)[at] = (*list)[at - 1];
      (*list)[at] = piece;
    }
  }
  size_t i = 0, j = 0;
  while (i < first.size() && j < second.size()) {
    const ePiece& r = first[i];
    const ePiece& p = second[j];
    if (p.t0 + 0.01f < r.t1 && r.t0 + 0.01f < p.t1) {
      const float t0 = std::max(r.t0, p.t0);
      const float t1 = std::min(r.t1, p.t1);
      NewPortal(r.node, p.node, start + d * t0, d * (t1 - t0));
    }
    if (r.t1 >= p.t1) {
      ++j;
    } else {
      ++i;
    }
  }
}

void eNetwork::AddSplitPortals(int32_t x, int32_t y) {
  const eCell& cell = CellAt(x, y);
  if (cell.nodes.size() < 2) return;
  const Vec2 lo = Corner(x, y);
  const Vec2 hi = Corner(x + 1, y + 1);
  const Vec2 centre = (lo + hi) * 0.5f;
  std::vector<ePiece>& inner = piecesA_;
  std::vector<ePiece>& outer = piecesB_;
  for (int32_t k = static_cast<int32_t>(cell.splits.size()) - 1; k >= 0; --k) {
    const eSplit& split = cell.splits[static_cast<size_t>(k)];
    const Vec2 along(-split.normal.y, split.normal.x);
    const Vec2 foot = centre - split.normal * (DotProduct(split.normal, centre) + split.offset);
    Vec2 s = foot - along * (1.5f * size_);
    Vec2 e = along * (3.0f * size_);
    if (!Geometry::ClipToSquare(s, e, lo, hi)) continue;
    bool empty = false;
    for (int32_t child = k; child != 0 && !empty;) {
      const int32_t parent = cell.splits[static_cast<size_t>(child)].parent;
      const eSplit& ancestor = cell.splits[static_cast<size_t>(parent)];
      const bool onOuter = ancestor.outer == EncodeRecord(child);
      const Vec2 q = ancestor.normal * (-ancestor.offset);
      const Vec2 n = onOuter ? ancestor.normal : ancestor.normal * -1.0f;
      empty = !Geometry::ClipHalfPlane(s, e, q, n);
      child = parent;
    }
    if (empty) continue;
    inner.clear();
    outer.clear();
    if (IsRecord(split.inner)) {
      CollectPieces(cell, RecordIndex(split.inner), s, e, inner);
    } else {
      inner.push_back({s, e, 0.0f, 0.0f, split.inner});
    }
    if (IsRecord(split.outer)) {
      CollectPieces(cell, RecordIndex(split.outer), s, e, outer);
    } else {
      outer.push_back({s, e, 0.0f, 0.0f, split.outer});
    }
    PairPieces(inner, outer, s, e);
  }
}

void eNetwork::AddBorderPortals(int32_t x, int32_t y, int32_t dx, int32_t dy) {
  if (!InGrid(x, y) || !InGrid(x + dx, y + dy)) return;
  const eCell& here = CellAt(x, y);
  const eCell& there = CellAt(x + dx, y + dy);
  if (here.splits.empty() || there.splits.empty()) return;
  const Vec2 start = dx ? Corner(x + 1, y) : Corner(x, y + 1);
  const Vec2 end = Corner(x + 1, y + 1);
  const Vec2 extent = end - start;
  // Most borders join two cells that no edge splits: each side is one
  // piece, the whole border, and the pairing below reduces to one portal
  // over it, measured as PairPieces measures it.
  const int32_t a = SoleNode(here), b = SoleNode(there);
  if (a >= 0 && b >= 0 && WholeInSoleNode(here, start, extent) && WholeInSoleNode(there, start, extent)) {
    const Vec2 d = Direction(extent);
    const float t0 = DotProduct(start - start, d);
    const float t1 = t0 + DotProduct(extent, d);
    if (t0 + 0.01f < t1) NewPortal(a, b, start + d * t0, d * (t1 - t0));
    return;
  }
  std::vector<ePiece>& first = piecesA_;
  std::vector<ePiece>& second = piecesB_;
  first.clear();
  second.clear();
  CollectPieces(here, 0, start, extent, first);
  CollectPieces(there, 0, start, extent, second);
  PairPieces(first, second, start, extent);
}

}  // namespace Pather::Network
