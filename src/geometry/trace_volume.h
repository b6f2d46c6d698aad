// Trace volumes: the hit-test shapes of the parts of an object (sphere,
// cylinder, box; the polyhedron builds on the same base). Owners share them
// by reference count and place each one with a world transform and its
// inverse. A volume answers, in its local frame, where a segment enters and
// leaves it, which surface point is nearest to a point, and where its outline
// lies; every convex one also offers the support mapping of the GJK queries.
//
// Local frame: +x front, +y left, +z top. Sides: 0 front (+x), 1 top (+z),
// 2 left (+y), 3 right (-y), 4 rear (-x), 5 bottom (-z).
//
// Single-threaded (the quant and render steps of the main loop).
#pragma once

#include <cstdint>
#include <vector>

#include "core/console.h"
#include "core/referenced.h"
#include "geometry/bounding_volume.h"
#include "geometry/convex_shape.h"
#include "math/box3.h"
#include "math/mat34.h"
#include "math/vec3.h"

class eLineMesh;

namespace TraceVolume {

// The world placement of a volume followed by its inverse. World inputs are
// mapped into the local frame with the inverse; local results go back with
// the placement (points with TransformPoint, normals rotated and normalised).
struct ePlacementPair {
  Mat34 world;
  Mat34 inverse;
};

// Where a segment start + t * direction passes through a volume. t is in
// units of the direction vector. Normals are world unit vectors pointing out
// of the volume.
struct eHit {
  Vec3 entryNormal;
  Vec3 exitNormal;
  float entryT = 0.0f;
  float exitT = 0.0f;
  float thickness = 0.0f;  // the length of t inside the volume
  int32_t entrySide = 0;
  int32_t exitSide = 0;
};

// The surface point of a volume nearest to a query point.
struct eSurfacePoint {
  Vec3 point;          // world
  Vec3 normal;         // world unit vector from the query point towards the surface point
  float depth = 0.0f;  // distance to the surface point: positive inside, negative outside
};

// Results of eObject::TraceSegment.
enum eTraceResult : int { kMissed = 0, kStartInside = 1, kEntered = 2 };

enum eSide : int32_t { kFront = 0, kTop = 1, kLeft = 2, kRight = 3, kRear = 4, kBottom = 5 };

enum eShapeType : int { kSphere = 1, kCylinder = 2, kBox = 3, kPolyhedron = 4 };

// Debug drawing switches: "v_volumeDetails" 1 marks the stored outline
// points, 2 the outline of AppendOutline, anything else no marks;
// "v_volumeSides" not 0 draws polyhedra coloured by side.
extern Core::eConsoleVariable v_volumeDetails;
extern Core::eConsoleVariable v_volumeSides;

// Colours of the debug marks.
inline constexpr uint32_t kMarkColour = 0xffff0000;    // outline points
inline constexpr uint32_t kOriginColour = 0xff00ff00;  // the placement's origin
inline constexpr uint32_t kBoundsColour = 0xff0000f0;  // the local bounds

class eObject : public eReferenced {
 public:
  ~eObject() override = default;

  // Traces the segment start + t * direction (world) through the volume:
  // kMissed, kStartInside (entry t 0; the entry normal and side are left as
  // they were) or kEntered. A zero direction never hits.
  virtual int TraceSegment(const ePlacementPair& placement, const Vec3& start, const Vec3& direction,
                           eHit& hit) const = 0;
  // Finds the surface point nearest to the world point: 1 when the point
  // counts as inside, 0 outside.
  virtual int PointQuery(const ePlacementPair& placement, const Vec3& point, eSurfacePoint& surface) const = 0;
  // Appends the volume's outline points carried through placement.
  virtual void AppendOutline(const Mat34& placement, std::vector<Vec3>& out) const = 0;
  // Draws the marks "v_volumeDetails" asks for into mesh (null: the shared
  // debug line mesh). Each shape draws its wire in the colour first and then
  // calls this.
  virtual void DebugDraw(const Mat34& placement, eLineMesh* mesh, uint32_t argb) const;
  virtual int GetShapeType() const = 0;

  // The stored outline points (local), filled first when there are none.
  const std::vector<Vec3>& GetOutlinePoints();
  // Draws random points in the bounds (from the current random generator,
  // z, y, then x) and keeps those inside until 16 are stored. A volume
  // without interior never yields one: after kMaxOutlineDraws draws without
  // reaching 16 it stops with what it has (possibly nothing).
  void FillOutlinePoints();
  static constexpr int kOutlinePointCount = 16;
  static constexpr int kMaxOutlineDraws = 4096;

  const std::vector<Vec3>& StoredOutlinePoints() const { return outlinePoints_; }
  float GetVolume() const { return volume_; }
  // The local axis box.
  const eBoundingBox3& GetBounds() const { return bounds_; }

 protected:
  std::vector<Vec3> outlinePoints_;
  float volume_ = 0.0f;
  eBoundingBox3 bounds_;
};

// A volume that also offers its support mapping to the convex queries.
class eConvex : public eObject, public DT_Convex {};

// The 12 edges of the box (+-halfExtents) under placement.
void DrawBox(const Vec3& halfExtents, const Mat34& placement, uint32_t argb, eLineMesh* mesh);
// DrawBox of the box min..max (local to placement).
void DrawBounds(const eBoundingBox3& bounds, const Mat34& placement, uint32_t argb, eLineMesh* mesh);
// The edges of every triangle of the sphere mesh for this radius, under
// placement scaled by the radius.
void DrawSphere(float radius, const Mat34& placement, uint32_t argb, eLineMesh* mesh);

// Helpers the shapes share.
namespace Detail {

// The world unit normal of a local normal: rotated by the placement and
// normalised; a vector too short to normalise becomes UnitZ.
Vec3 WorldNormal(const Vec3& local, const Mat34& placement);
// Fills surface from the nearest local surface point and returns 1 when the
// query point counts as inside, 0 outside.
int FinishPointQuery(const Vec3& localSurface, const Vec3& queryPoint, const Mat34& placement, bool outside,
                     eSurfacePoint& surface);

}  // namespace Detail

}  // namespace TraceVolume
