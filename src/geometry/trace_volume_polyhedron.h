// A convex hull trace volume read from a volume file (".VOL"). Its triangles
// carry the sides front, top, left, right, rear and bottom, so a trace
// reports which face it entered and left.
//
// The volume file, little-endian: a 4-byte header that nothing reads, then
// blocks of a four-character identifier, a u32 count and a payload:
//   "VERT"  count x (float x, y, z): the vertices;
//   "INDX"  count x u16 vertex indices, three per triangle;
//   "SIDE"  count bytes, one per triangle: 1 to 6 give the sides 0 to 5, 0
//           gives -1 (no side), 7 and more give 0.
//
// Loading centres the hull on the mean of 16 random points inside it, so the
// local origin lies inside, and builds a partition of the triangles' planes.
// The points are drawn from the hull itself (uniformly, as convex combinations
// of its vertices) with a generator of its own: a file loads the same way
// every time, and the program's random sequences are left alone.
// Every face plane has the origin on its inner side, which makes the
// partition a chain of front children, one node per face plane: a segment
// trace walks it plane by plane, and a point query scans the triangles.
//
// Traces write scratch values into the partition: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/csg_plane3.h"
#include "geometry/trace_volume.h"
#include "io/resource_name.h"

namespace IO {
class eStream;
}

namespace TraceVolume {

class ePolyhedron : public eConvex {
 public:
  struct eTriangle {
    Vec3 corner[3];  // local
    int32_t side = 0;
  };

  ePolyhedron();
  ~ePolyhedron() override;

  // Reads the volume file through the repository (strictly: a missing or
  // short file is a fatal error), centres the hull, computes the volume and
  // the bounds and builds the partition. A bad file is a fatal error:
  //   "Invalid block in .VOL file!"      an unknown block, or a count larger
  //                                      than the bytes left;
  //   "Invalid index in .VOL file!"      indices before the vertices, an index
  //                                      past the vertices, or an index count
  //                                      that is not a multiple of 3;
  //   "Invalid SIDE block in .VOL file!" not one side per triangle;
  //   "Degenerate polyhedron in .VOL file!" no triangles, a vertex that is not
  //                                      a finite number, or a hull without
  //                                      inside: a volume not above
  //                                      kMinThickness x its surface x the
  //                                      size of its coordinates (flat, or
  //                                      thinner than their rounding can
  //                                      tell);
  //   "Non-convex polyhedron"            a face whose plane does not have the
  //                                      centre strictly inside (a triangle
  //                                      wound the wrong way round included).
  void Load(const eResourceName& name);

  // A trace records a crossing each time the walk changes between inside and
  // outside; entry and exit come from the first and last crossing, the
  // thickness from the sum of the inside stretches. A zero direction misses.
  int TraceSegment(const ePlacementPair& placement, const Vec3& start, const Vec3& direction, eHit& hit) const override;
  // The nearest point over all triangles (the later triangle on ties).
  int PointQuery(const ePlacementPair& placement, const Vec3& point, eSurfacePoint& surface) const override;
  // Every vertex, in file order.
  void AppendOutline(const Mat34& placement, std::vector<Vec3>& out) const override;
  // The triangles' edges; with "v_volumeSides" each triangle in its side's
  // colour, pushed out by one unit along its side's axis (a triangle without
  // a side in the given colour, in place).
  void DebugDraw(const Mat34& placement, eLineMesh* mesh, uint32_t argb) const override;
  int GetShapeType() const override { return kPolyhedron; }

  // The vertex with the largest dot product with v (the first on ties).
  Vec3& Support(Vec3& out, const Vec3& v) const override;

  // The file-space point that loading subtracted from every vertex.
  const Vec3& GetCentre() const { return centre_; }
  const std::vector<eTriangle>& GetTriangles() const { return triangles_; }
  const std::vector<Vec3>& GetVertices() const { return vertices_; }
  const std::vector<int32_t>& GetSides() const { return sides_; }
  // The number of partition nodes: one per distinct face plane.
  int CountPartitionNodes() const;

  // A hull whose volume is not above this times its surface times the
  // largest magnitude of its coordinates (at least 1) has no inside.
  static constexpr double kMinThickness = 1e-5;
  // The seed of the generator that draws the inside points, and how many
  // draws may be made for the 16 (a solid hull needs few more than 16).
  static constexpr uint32_t kInsideSeed = 0x56f1u;
  static constexpr int kMaxInsideDraws = 1024;

 private:
  struct eNode;

  // The hull (the triangles in file coordinates) measured in double: the
  // mean of the vertices it uses, the volume of the tetrahedra from there to
  // each triangle (and their running sum), the surface, and the largest
  // coordinate magnitude (at least 1).
  struct eHullMeasure {
    double middle[3] = {0.0, 0.0, 0.0};
    double volume = 0.0;
    double surface = 0.0;
    double scale = 1.0;
    std::vector<double> cumulative;
  };

  // The blocks of an open volume file, up to its end.
  void ReadBlocks(IO::eStream& stream);
  eHullMeasure MeasureHull() const;
  // Up to 16 points inside the hull, uniform in it, from the hull's own
  // generator.
  void FillInsidePoints(const eHullMeasure& measure);
  void BuildPartition();
  void Insert(eNode& node, const eTriangle& triangle);

  std::vector<eTriangle> triangles_;
  std::unique_ptr<eNode> root_;
  std::vector<Vec3> vertices_;
  std::vector<int32_t> indices_;
  std::vector<int32_t> sides_;
  Vec3 centre_;
  int nodeCount_ = 0;
};

}  // namespace TraceVolume
