#include "geometry/trace_volume_polyhedron.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/error.h"
#include "core/random.h"
#include "geometry/closest_point.h"
#include "geometry/physics_calls.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/stream.h"

namespace TraceVolume {

// One distinct face plane: the plane of its first triangle, the triangles
// that lie in it, and the half spaces in front (inside) and behind.
struct ePolyhedron::eNode {
  eCSGPlane3 plane;
  std::vector<const eTriangle*> triangles;
  std::unique_ptr<eNode> front;
  std::unique_ptr<eNode> back;
  eNode* parent = nullptr;
  // Where the current trace's ray meets the plane.
  mutable float scratch = 0.0f;
};

namespace {

constexpr const char* kInvalidBlock = "Invalid block in .VOL file!";
constexpr const char* kInvalidIndex = "Invalid index in .VOL file!";
constexpr const char* kInvalidSide = "Invalid SIDE block in .VOL file!";
constexpr const char* kDegenerate = "Degenerate polyhedron in .VOL file!";
constexpr const char* kNonConvex = "Non-convex polyhedron";

// A corner within this of a node's plane counts as lying in it.
constexpr float kPlaneTolerance = 0.01f;
// Crossings closer than this along the ray are one crossing.
constexpr float kSameCrossing = 0.0001f;
// How far past a crossing the walk looks at which side it is on.
constexpr float kStepPast = 0.0002f;
constexpr float kFar = 1e38f;
constexpr float kOneThird = 0.33333334f;
// A convex hull makes one node per face plane, at most one per triangle. Only
// a hull that is not convex sends triangles behind planes, where they can
// multiply; past this many nodes per triangle it is refused as such.
constexpr int kNodesPerTriangle = 4;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Colours and outward shifts of the sides for the side-coloured drawing.
struct eSideStyle {
  uint32_t argb;
  Vec3 shift;
};
constexpr eSideStyle kSideStyles[6] = {
    {0xff0000f0, Vec3(1, 0, 0)},  {0xffff00ff, Vec3(0, 0, 1)},  {0xff00ff00, Vec3(0, 1, 0)},
    {0xff00ffff, Vec3(0, -1, 0)}, {0xffff0000, Vec3(-1, 0, 0)}, {0xffffff00, Vec3(0, 0, -1)},
};

// The side of a SIDE byte: 1 to 6 are the sides 0 to 5, 0 is no side (-1),
// anything above 6 falls back to the front.
int32_t SideOfByte(uint8_t b) { return b <= 6 ? static_cast<int32_t>(b) - 1 : 0; }

}  // namespace

ePolyhedron::ePolyhedron() = default;

ePolyhedron::~ePolyhedron() {
  // A hull of many faces is a long chain: take it apart without recursing.
  std::vector<std::unique_ptr<eNode>> pending;
  if (root_) pending.push_back(std::move(root_));
  while (!pending.empty()) {
    std::unique_ptr<eNode> node = std::move(pending.back());
    pending.pop_back();
    if (node->front) pending.push_back(std::move(node->front));
    if (node->back) pending.push_back(std::move(node->back));
  }
}

void ePolyhedron::ReadBlocks(IO::eStream& stream) {
  // A strict stream raises its own error for a read past the end; any other
  // stream only marks it, and what it did not deliver is a broken block.
  const auto read = [&stream](void* target, size_t n) {
    stream.Read(target, static_cast<int32_t>(n));
    if (stream.HasFlags(IO::eStream::PastEnd)) ERROR_REPORT(kInvalidBlock);
  };
  uint8_t header[4] = {};
  read(header, 4);
  while (stream.GetPosition() < stream.GetLength() &&
         !stream.HasFlags(IO::eStream::OpenFailed | IO::eStream::PastEnd)) {
    uint8_t head[8] = {};
    read(head, 8);
    const uint32_t count = Le32(head + 4);
    // Every count is held against the bytes that are left before anything
    // is sized by it: a damaged count cannot ask for more memory than the
    // file could fill.
    const uint64_t left = static_cast<uint64_t>(stream.GetLength() - stream.GetPosition());
    if (std::memcmp(head, "SIDE", 4) == 0) {
      if (count > left) ERROR_REPORT(kInvalidBlock);
      std::vector<uint8_t> bytes(count);
      read(bytes.data(), bytes.size());
      for (uint8_t b : bytes) sides_.push_back(SideOfByte(b));
    } else if (std::memcmp(head, "VERT", 4) == 0) {
      if (count > left / 12) ERROR_REPORT(kInvalidBlock);
      std::vector<uint8_t> bytes(static_cast<size_t>(count) * 12);
      read(bytes.data(), bytes.size());
      vertices_.resize(count);
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + 12 * static_cast<size_t>(i);
        vertices_[i] =
            Vec3(std::bit_cast<float>(Le32(p)), std::bit_cast<float>(Le32(p + 4)), std::bit_cast<float>(Le32(p + 8)));
      }
    } else if (std::memcmp(head, "INDX", 4) == 0) {
      if (count > left / 2) ERROR_REPORT(kInvalidBlock);
      if (vertices_.empty() || count % 3 != 0) ERROR_REPORT(kInvalidIndex);
      std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
      read(bytes.data(), bytes.size());
      indices_.resize(count);
      for (uint32_t i = 0; i < count; ++i) {
        const int32_t index = bytes[2 * i] | bytes[2 * i + 1] << 8;
        if (static_cast<size_t>(index) >= vertices_.size()) ERROR_REPORT(kInvalidIndex);
        indices_[i] = index;
      }
    } else {
      ERROR_REPORT(kInvalidBlock);
    }
  }
}

void ePolyhedron::Load(const eResourceName& name) {
  triangles_.clear();
  root_.reset();
  vertices_.clear();
  indices_.clear();
  sides_.clear();
  outlinePoints_.clear();
  centre_ = Vec3::Zero;
  volume_ = 0.0f;
  nodeCount_ = 0;

  {
    const std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::eStream::ModeRead | IO::eStream::Strict);
    ReadBlocks(*stream);
  }

  const size_t triangleCount = indices_.size() / 3;
  if (triangleCount == 0) ERROR_REPORT(kDegenerate);
  // Each triangle needs its side: a short block would leave triangles that
  // report a side nobody wrote.
  if (sides_.size() != triangleCount) ERROR_REPORT(kInvalidSide);
  for (const Vec3& v : vertices_) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) ERROR_REPORT(kDegenerate);
  }
  // A later VERT block may have shortened the vertex list under indices read
  // before it.
  for (int32_t index : indices_) {
    if (static_cast<size_t>(index) >= vertices_.size()) ERROR_REPORT(kInvalidIndex);
  }

  // The triangles in file coordinates, for the inside test of the random
  // outline points.
  const auto buildTriangles = [this] {
    triangles_.clear();
    for (size_t i = 0; i + 2 < indices_.size(); i += 3) {
      eTriangle t;
      for (int k = 0; k < 3; ++k) t.corner[k] = vertices_[static_cast<size_t>(indices_[i + k])];
      t.side = sides_[i / 3];
      triangles_.push_back(t);
    }
  };
  const auto computeBounds = [this] {
    Box3 box(vertices_[0], vertices_[0]);
    for (const Vec3& v : vertices_) box.Extend(v);
    bounds_ = box;
  };
  buildTriangles();
  computeBounds();

  // Whether the hull has an inside is a property of the hull: its volume,
  // against its surface (their ratio is about a third of its thickness) and
  // the size of its coordinates (below a few hundred units of their rounding
  // no plane could tell inside from outside).
  const eHullMeasure measure = MeasureHull();
  if (!(measure.volume > kMinThickness * measure.scale * measure.surface)) ERROR_REPORT(kDegenerate);
  FillInsidePoints(measure);
  if (outlinePoints_.size() < static_cast<size_t>(kOutlinePointCount)) ERROR_REPORT(kDegenerate);

  // The mean of the inside points becomes the local origin.
  Vec3 sum;
  for (const Vec3& p : outlinePoints_) sum.Add(p);
  centre_.SetScaled(sum, 1.0f / static_cast<float>(outlinePoints_.size()));
  for (Vec3& v : vertices_) v.Minus(v, centre_);
  for (Vec3& p : outlinePoints_) p.Minus(p, centre_);
  computeBounds();

  buildTriangles();
  for (const eTriangle& t : triangles_) {
    eCSGPlane3 plane;
    plane.FromPoints(t.corner[0], t.corner[1], t.corner[2]);
    // The plane's normal points inward; the origin must lie strictly in
    // front of it. A triangle wound the other way round fails here too.
    if (!(plane.d > 0.0f)) ERROR_REPORT(kNonConvex);
    Vec3 e1, e2, n;
    t.corner[1].Minus(e1, t.corner[0]);
    t.corner[2].Minus(e2, t.corner[0]);
    const float area = n.SetCross(e1, e2).Length() * 0.5f;
    volume_ += plane.d * area * kOneThird;
  }
  BuildPartition();
}

ePolyhedron::eHullMeasure ePolyhedron::MeasureHull() const {
  eHullMeasure m;
  // The mean of the vertices that the triangles use: inside a solid hull.
  std::vector<bool> used(vertices_.size(), false);
  double sum[3] = {0.0, 0.0, 0.0};
  int usedCount = 0;
  for (int32_t index : indices_) {
    if (used[static_cast<size_t>(index)]) continue;
    used[static_cast<size_t>(index)] = true;
    const Vec3& v = vertices_[static_cast<size_t>(index)];
    sum[0] += v.x;
    sum[1] += v.y;
    sum[2] += v.z;
    m.scale = std::max({m.scale, std::fabs(static_cast<double>(v.x)), std::fabs(static_cast<double>(v.y)),
                        std::fabs(static_cast<double>(v.z))});
    ++usedCount;
  }
  for (int k = 0; k < 3; ++k) m.middle[k] = sum[k] / usedCount;
  // The hull as tetrahedra from the middle to each triangle.
  m.cumulative.reserve(triangles_.size());
  for (const eTriangle& t : triangles_) {
    double e[3][3];
    for (int c = 0; c < 3; ++c) {
      e[c][0] = t.corner[c].x - m.middle[0];
      e[c][1] = t.corner[c].y - m.middle[1];
      e[c][2] = t.corner[c].z - m.middle[2];
    }
    const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                       e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                       e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    const double tetrahedron = std::fabs(det) / 6.0;
    m.volume += tetrahedron;
    m.cumulative.push_back(m.volume);
    const double u[3] = {e[1][0] - e[0][0], e[1][1] - e[0][1], e[1][2] - e[0][2]};
    const double w[3] = {e[2][0] - e[0][0], e[2][1] - e[0][1], e[2][2] - e[0][2]};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    m.surface += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) * 0.5;
  }
  return m;
}

void ePolyhedron::FillInsidePoints(const eHullMeasure& measure) {
  // A generator of the hull's own, started the same way for every hull: the
  // same file gives the same points, and the program's generators are not
  // touched.
  eRandom random;
  random.SetSeed(kInsideSeed);
  const auto unit = [&random] { return static_cast<double>(random.Next()) * (1.0 / 16777216.0); };
  for (int draws = 0; outlinePoints_.size() < static_cast<size_t>(kOutlinePointCount) && draws < kMaxInsideDraws;
       ++draws) {
    // A tetrahedron by its share of the volume, then a point uniform in it:
    // a convex combination of the middle and the triangle's corners.
    const double pick = unit() * measure.volume;
    const size_t i = static_cast<size_t>(std::upper_bound(measure.cumulative.begin(), measure.cumulative.end(), pick) -
                                         measure.cumulative.begin());
    const eTriangle& t = triangles_[std::min(i, triangles_.size() - 1)];
    double a = unit();
    double b = unit();
    double c = unit();
    // Folding the unit cube into the corner simplex a + b + c <= 1.
    if (a + b > 1.0) {
      a = 1.0 - a;
      b = 1.0 - b;
    }
    if (b + c > 1.0) {
      const double keep = c;
      c = 1.0 - a - b;
      b = 1.0 - keep;
    } else if (a + b + c > 1.0) {
      const double keep = c;
      c = a + b + c - 1.0;
      a = 1.0 - b - keep;
    }
    const double m = 1.0 - a - b - c;
    Vec3 p;
    p.x = static_cast<float>(m * measure.middle[0] + a * t.corner[0].x + b * t.corner[1].x + c * t.corner[2].x);
    p.y = static_cast<float>(m * measure.middle[1] + a * t.corner[0].y + b * t.corner[1].y + c * t.corner[2].y);
    p.z = static_cast<float>(m * measure.middle[2] + a * t.corner[0].z + b * t.corner[1].z + c * t.corner[2].z);
    // Rounding may leave a point drawn next to a face just outside it.
    eSurfacePoint surface;
    const ePlacementPair identity{Mat34{Mat3::Identity, Vec3::Zero}, Mat34{Mat3::Identity, Vec3::Zero}};
    if (PointQuery(identity, p, surface) == 1) outlinePoints_.push_back(p);
  }
}

void ePolyhedron::BuildPartition() {
  const auto newNode = [this](const eTriangle& t, eNode* parent) {
    if (++nodeCount_ > kNodesPerTriangle * static_cast<int>(triangles_.size())) ERROR_REPORT(kNonConvex);
    auto node = std::make_unique<eNode>();
    node->plane.FromPoints(t.corner[0], t.corner[1], t.corner[2]);
    node->triangles.push_back(&t);
    node->parent = parent;
    return node;
  };
  root_ = newNode(triangles_[0], nullptr);
  std::vector<eNode*> pending;
  for (size_t i = 1; i < triangles_.size(); ++i) {
    const eTriangle& t = triangles_[i];
    pending.assign(1, root_.get());
    while (!pending.empty()) {
      eNode* node = pending.back();
      pending.pop_back();
      bool front = false;
      bool back = false;
      for (const Vec3& c : t.corner) {
        const float v = node->plane.Evaluate(c);
        if (v < -kPlaneTolerance) back = true;
        if (v > kPlaneTolerance) front = true;
      }
      if (!front && !back) {
        node->triangles.push_back(&t);
        continue;
      }
      if (front) {
        if (node->front) {
          pending.push_back(node->front.get());
        } else {
          node->front = newNode(t, node);
        }
      }
      if (back) {
        if (node->back) {
          pending.push_back(node->back.get());
        } else {
          node->back = newNode(t, node);
        }
      }
    }
  }
}

int ePolyhedron::CountPartitionNodes() const { return nodeCount_; }

int ePolyhedron::TraceSegment(const ePlacementPair& placement, const Vec3& start, const Vec3& direction,
                              eHit& hit) const {
  if (!root_) return kMissed;
  Vec3 s, d;
  TransformPoint(s, start, placement.inverse);
  RotateVector(d, direction, placement.inverse);

  struct eCrossing {
    float t;
    Vec3 normal;  // local, outward
    int32_t side;
  };
  // Reused from trace to trace, like the nodes' scratch values.
  static std::vector<eCrossing> crossings;
  crossings.clear();

  float t = 0.0f;
  Vec3 x = s;
  float lastRecorded = -kFar;
  int previousSide = -1;  // none yet; then 1 inside, 0 outside
  const eNode* crossed = nullptr;
  for (;;) {
    // Down from the root, noting where the ray meets each plane on the way.
    const eNode* node = root_.get();
    const eNode* last = nullptr;
    int side = 0;
    while (node) {
      node->scratch = eCSGPlane3::RayDistance(s, d, node->plane);
      last = node;
      side = node->plane.Evaluate(x) > 0.0f ? 1 : 0;
      node = side ? node->front.get() : node->back.get();
    }
    if (previousSide >= 0 && previousSide != side && std::fabs(t - lastRecorded) > kSameCrossing) {
      Vec3 outward;
      crossed->plane.normal.Negated(outward);
      crossings.push_back({t, outward, crossed->triangles.front()->side});
      lastRecorded = t;
    }
    previousSide = side;
    // The nearest plane ahead among those on the path.
    const eNode* next = nullptr;
    float nextT = kFar;
    for (const eNode* n = last; n; n = n->parent) {
      if (n->scratch > t && n->scratch < nextT) {
        next = n;
        nextT = n->scratch;
      }
    }
    if (!next) break;
    t = nextT;
    crossed = next;
    x.SetAddScaled(s, d, nextT + kStepPast);
  }

  const size_t n = crossings.size();
  if (n == 0) return kMissed;
  if (n % 2 == 1) {
    // The start was inside: the first crossing leaves.
    hit.entryT = 0.0f;
    hit.exitT = crossings[0].t;
    hit.exitSide = crossings[0].side;
    hit.exitNormal = Detail::WorldNormal(crossings[0].normal, placement.world);
    float thickness = crossings[0].t;
    for (size_t i = 1; i + 1 < n; i += 2) thickness += crossings[i + 1].t - crossings[i].t;
    hit.thickness = thickness;
    return kStartInside;
  }
  hit.entryT = crossings[0].t;
  hit.entrySide = crossings[0].side;
  hit.entryNormal = Detail::WorldNormal(crossings[0].normal, placement.world);
  hit.exitT = crossings[n - 1].t;
  hit.exitSide = crossings[n - 1].side;
  hit.exitNormal = Detail::WorldNormal(crossings[n - 1].normal, placement.world);
  float thickness = 0.0f;
  for (size_t i = 0; i + 1 < n; i += 2) thickness += crossings[i + 1].t - crossings[i].t;
  hit.thickness = thickness;
  return kEntered;
}

int ePolyhedron::PointQuery(const ePlacementPair& placement, const Vec3& point, eSurfacePoint& surface) const {
  Vec3 local;
  TransformPoint(local, point, placement.inverse);
  float best = kFar;
  float depth = 0.0f;
  Vec3 nearest = local;
  bool found = false;
  for (size_t i = triangles_.size(); i-- > 0;) {
    const eTriangle& t = triangles_[i];
    Vec3 c;
    const float distance = Geometry::ClosestPointOnTriangle(local, t.corner[0], t.corner[1], t.corner[2], c);
    if (std::fabs(distance) < best) {
      best = std::fabs(distance);
      depth = -distance;
      nearest = c;
      found = true;
    }
  }
  // Without a usable triangle (nothing loaded) the point is outside, on
  // itself.
  return Detail::FinishPointQuery(nearest, point, placement.world, !found || depth < 0.0f, surface);
}

void ePolyhedron::AppendOutline(const Mat34& placement, std::vector<Vec3>& out) const {
  for (const Vec3& v : vertices_) {
    Vec3 world;
    out.push_back(TransformPoint(world, v, placement));
  }
}

void ePolyhedron::DebugDraw(const Mat34& placement, eLineMesh* mesh, uint32_t argb) const {
  const bool bySide = v_volumeSides.GetInt() != 0;
  for (size_t i = 0; i + 2 < indices_.size(); i += 3) {
    Vec3 corner[3];
    for (int k = 0; k < 3; ++k) corner[k] = vertices_[static_cast<size_t>(indices_[i + k])];
    uint32_t colour = argb;
    const int32_t side = i / 3 < sides_.size() ? sides_[i / 3] : -1;
    // A triangle without a side keeps the plain colour and its place.
    if (bySide && side >= 0 && side < 6) {
      colour = kSideStyles[side].argb;
      for (Vec3& c : corner) c.Add(kSideStyles[side].shift);
    }
    Vec3 world[3];
    for (int k = 0; k < 3; ++k) TransformPoint(world[k], corner[k], placement);
    for (int k = 0; k < 3; ++k) Physics::ViewCalls().addDebugLine(mesh, world[k], world[(k + 1) % 3], colour);
  }
  eObject::DebugDraw(placement, mesh, argb);
}

Vec3& ePolyhedron::Support(Vec3& out, const Vec3& v) const {
  if (vertices_.empty()) {
    out = Vec3::Zero;
    return out;
  }
  size_t best = 0;
  float reach = DotProduct(v, vertices_[0]);
  for (size_t i = 1; i < vertices_.size(); ++i) {
    const float r = DotProduct(v, vertices_[i]);
    if (r > reach) {
      reach = r;
      best = i;
    }
  }
  out = vertices_[best];
  return out;
}

}  // namespace TraceVolume
